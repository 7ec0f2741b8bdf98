/*
** The device-driver interface of the file-system server "ose_fss": how a
** block-device driver registers with the server, the DDB_ requests the
** server sends to a registered driver (reply = request + 1), their layouts
** and status words, and the run-time call fss_lookup.
**
** Words are in host order. Layouts without addresses keep their offsets
** and sizes exactly (checked below). Read and write segments carry a buffer
** address, which widens to pointer size; their sizes are computed from the
** structures, so these requests never cross processors.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel.h"

/* ---- driver registration ---- */

constexpr SIGSELECT FSS_REGISTER_DRIVER_REQ = 30004;
constexpr SIGSELECT FSS_REGISTER_DRIVER_RSP = 30005;

constexpr uint32_t FSS_DRIVER_VERSION = 1;     /* interface version a driver registers with */
constexpr uint32_t FSS_KIND_BLOCK_DEVICE = 4;  /* kind of a block-device driver */

/* Registration status words. */
constexpr uint32_t FSS_OK = 0;
constexpr uint32_t FSS_EBAD_REQUEST = 1;  /* short request or name without its NUL */
constexpr uint32_t FSS_ENAME_IN_USE = 2;  /* another live driver holds the name */

/* Request {30004, 0, version, kind, name}; the reply is the same buffer
** renumbered to 30005 with the status filled in. */
struct FssRegisterDriver {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t version;
  uint32_t kind;
  char name[4]; /* NUL-terminated; runs on to the end of the buffer */
};
static_assert(offsetof(FssRegisterDriver, status) == 4);
static_assert(offsetof(FssRegisterDriver, version) == 8);
static_assert(offsetof(FssRegisterDriver, kind) == 12);
static_assert(offsetof(FssRegisterDriver, name) == 16);

/* Buffer size of a registration request for a name: the name's length + 20. */
inline OSBUFSIZE fss_register_size(const char *name) {
  return static_cast<OSBUFSIZE>(strlen(name) + 20);
}

/* The process registered under the name with the file-system server, or 0.
** kind 0 matches any kind; version -1 matches any version. The driver's
** initialisation calls it as fss_lookup(device, 4, -1). */
PROCESS fss_lookup(const char *name, uint32_t kind, int32_t version);

/* ---- DDB_ requests ---- */

constexpr SIGSELECT DDB_INTERFACE_REQUEST = 0x75F8;
constexpr SIGSELECT DDB_INTERFACE_REPLY = 0x75F9;
constexpr SIGSELECT DDB_SHUTDOWN_REQUEST = 0x75FA;
constexpr SIGSELECT DDB_SHUTDOWN_REPLY = 0x75FB;
constexpr SIGSELECT DDB_EXAMINE_REQUEST = 0x75FC;
constexpr SIGSELECT DDB_EXAMINE_REPLY = 0x75FD;
constexpr SIGSELECT DDB_MOUNT_REQUEST = 0x75FE;
constexpr SIGSELECT DDB_MOUNT_REPLY = 0x75FF;
constexpr SIGSELECT DDB_UNMOUNT_REQUEST = 0x7600;
constexpr SIGSELECT DDB_UNMOUNT_REPLY = 0x7601;
constexpr SIGSELECT DDB_SET_CACHE_REQUEST = 0x7602;
constexpr SIGSELECT DDB_SET_CACHE_REPLY = 0x7603;
constexpr SIGSELECT DDB_DRAIN_REQUEST = 0x7604;
constexpr SIGSELECT DDB_DRAIN_REPLY = 0x7605;
constexpr SIGSELECT DDB_READ_REQUEST = 0x7606;
constexpr SIGSELECT DDB_READ_REPLY = 0x7607;
constexpr SIGSELECT DDB_WRITE_REQUEST = 0x7608;
constexpr SIGSELECT DDB_WRITE_REPLY = 0x7609;
constexpr SIGSELECT DDB_EXAMINE_DISK_REQUEST = 0x760A;
constexpr SIGSELECT DDB_EXAMINE_DISK_REPLY = 0x760B;
constexpr SIGSELECT DDB_FORMAT_DISK_REQUEST = 0x760C;
constexpr SIGSELECT DDB_FORMAT_DISK_REPLY = 0x760D;

constexpr uint32_t DDB_SECTOR_SIZE = 512;

/* Status words of the replies. */
constexpr uint32_t DDB_STATUS_OK = 0;
constexpr uint32_t DDB_STATUS_NOT_MOUNTED = 308;  /* also a failed sector read */
constexpr uint32_t DDB_STATUS_REFUSED = 309;
constexpr uint32_t DDB_STATUS_WRONG_ROLE = 310;
constexpr uint32_t DDB_STATUS_IO_ERROR = 311;     /* failed write, mount, format or drain */
constexpr uint32_t DDB_STATUS_BAD_REQUEST = 312;  /* short request, or sectors beyond the disk */

/* What every request and reply begins with. */
struct DdbHeader {
  SIGSELECT sig_no;
  uint32_t status; /* set in replies */
  uint32_t unit;
};
static_assert(offsetof(DdbHeader, status) == 4);
static_assert(offsetof(DdbHeader, unit) == 8);
static_assert(sizeof(DdbHeader) == 12);

/* Mount, unmount and format: the option string (format: its text) from +12.
** Requests are allocated with the text's length + 16 bytes. */
struct DdbText {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t unit; /* format: word 2 of the request */
  char text[4];
};
static_assert(offsetof(DdbText, text) == 12);

inline OSBUFSIZE ddb_text_size(const char *text) { return static_cast<OSBUFSIZE>(strlen(text) + 16); }

/* Drain: +12 a word 0, the option string from +16; the text's length + 20 bytes. */
struct DdbDrain {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t unit;
  uint32_t reserved;
  char text[4];
};
static_assert(offsetof(DdbDrain, reserved) == 12);
static_assert(offsetof(DdbDrain, text) == 16);

inline OSBUFSIZE ddb_drain_size(const char *text) { return static_cast<OSBUFSIZE>(strlen(text) + 20); }

/* Read and write: segment count at +12, the segments from +16. */
struct DdbSegment {
  uint32_t first_sector;
  uint32_t sector_count;
  uint32_t sectors_done; /* set in replies */
  void *buffer;          /* sector_count * 512 bytes */
};

struct DdbIo {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t unit;
  uint32_t segment_count;
  /* DdbSegment segments[segment_count] follow */
};
static_assert(offsetof(DdbIo, segment_count) == 12);
static_assert(sizeof(DdbIo) == 16);
static_assert(sizeof(DdbIo) % alignof(DdbSegment) == 0);

constexpr OSBUFSIZE ddb_io_size(uint32_t segments) {
  return static_cast<OSBUFSIZE>(sizeof(DdbIo) + segments * sizeof(DdbSegment));
}
/* On the 32-bit target a segment is 16 bytes, and a request with one is 32. */
static_assert(sizeof(void *) != 4 ||
              (offsetof(DdbSegment, buffer) == 12 && sizeof(DdbSegment) == 16 && ddb_io_size(1) == 32));

inline DdbSegment *ddb_segments(DdbIo *io) {
  return reinterpret_cast<DdbSegment *>(reinterpret_cast<char *>(io) + sizeof(DdbIo));
}

/* The read or write request in a buffer, or null when the buffer is too
** short for its header or for the segments its count announces. */
inline DdbIo *ddb_io_view(SIGNAL *sig) {
  DdbIo *io = sig_view<DdbIo>(sig);
  if (io == nullptr) return nullptr;
  uint64_t room = (sigsize(&sig) - sizeof(DdbIo)) / sizeof(DdbSegment);
  return io->segment_count <= room ? io : nullptr;
}

/* The interface reply: a 32-character name without NUL, and the request
** numbers the driver serves. */
constexpr uint32_t DDB_INTERFACE_REQUESTS = 11;

struct DdbInterfaceReply {
  SIGSELECT sig_no;
  uint32_t status;
  char name[32];
  uint32_t reserved;
  uint32_t count;
  SIGSELECT requests[DDB_INTERFACE_REQUESTS];
};
static_assert(offsetof(DdbInterfaceReply, name) == 8);
static_assert(offsetof(DdbInterfaceReply, reserved) == 40);
static_assert(offsetof(DdbInterfaceReply, count) == 44);
static_assert(offsetof(DdbInterfaceReply, requests) == 48);
static_assert(sizeof(DdbInterfaceReply) == 92);

/* The request numbers in the order an interface reply lists them. */
constexpr SIGSELECT DDB_ALL_REQUESTS[DDB_INTERFACE_REQUESTS] = {
    DDB_INTERFACE_REQUEST, DDB_SHUTDOWN_REQUEST, DDB_EXAMINE_REQUEST,     DDB_MOUNT_REQUEST,
    DDB_UNMOUNT_REQUEST,   DDB_SET_CACHE_REQUEST, DDB_DRAIN_REQUEST,      DDB_READ_REQUEST,
    DDB_WRITE_REQUEST,     DDB_EXAMINE_DISK_REQUEST, DDB_FORMAT_DISK_REQUEST};

/* The examine-disk reply of the image-file disk: sector size and count. */
struct DdbExamineDisk {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t unit;
  uint32_t sector_size;
  uint32_t sector_count;
};
static_assert(offsetof(DdbExamineDisk, sector_size) == 12);
static_assert(offsetof(DdbExamineDisk, sector_count) == 16);
