/*
** mirrordd: the mirrored block-device driver of the redundancy module.
**
** One process, Vls_mirrordd_proc, registers with the file-system server
** "ose_fss" as the driver "mirrordd", serves the server's DDB_ requests for
** the mirrored volume and passes them on to the real disk driver of the local
** disk. The side whose volume is mounted with the option "global" is the
** master: it sends every write to the driver of the other processor (the
** slave) through a write log, and brings the slave's disk up to date after a
** separation, by replaying the log or by copying the whole partition.
**
** This header holds what the rest of the system sees of the driver: the
** process entry, the start hooks, the error handler, the status read of the
** "mirror" command, the state records, the peer and System Manager signals
** and the driver's error codes. The units of the driver:
**   mirrordd.cpp           process, initialisation, receive loop, shutdown,
**                          error handler
**   mirrordd_requests.cpp  the DDB_ requests of the file-system server
**   mirrordd_writelog.cpp  write log, remote writes, flush and drain
**   mirrordd_peer.cpp      peer protocol and System Manager signals
**   mirrordd_sync.cpp      master-record handshake, replay and total sync
**   mirrordd_cmd.cpp       the shell command "mirror"
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

#include "mirror_bool.h"

/* ---- peer and System Manager signals ---- */

constexpr SIGSELECT VLS_MIRRORDD_PEER_IND = 0x60137;
constexpr SIGSELECT VLS_MIRRORDD_MR_REQ = 0x60138;
constexpr SIGSELECT VLS_MIRRORDD_MR_RSP = 0x60139;
constexpr SIGSELECT VLS_MIRRORDD_SYNC_IND = 0x6013A;
constexpr SIGSELECT VLS_MIRRORDD_WRITE_REQUEST = 0x6013B;
constexpr SIGSELECT VLS_MIRRORDD_WRITE_REPLY = 0x6013C;
constexpr SIGSELECT VLS_MIRRORDD_MOUNT_REQUEST = 0x6013D;
constexpr SIGSELECT VLS_MIRRORDD_MOUNT_REPLY = 0x6013E;
constexpr SIGSELECT VLS_MIRRORDD_UNMOUNT_REQUEST = 0x6013F;
constexpr SIGSELECT VLS_MIRRORDD_UNMOUNT_REPLY = 0x60140;
constexpr SIGSELECT VLS_MIRRORDD_FORMAT_REQUEST = 0x60141;
constexpr SIGSELECT VLS_MIRRORDD_FORMAT_REPLY = 0x60142;
constexpr SIGSELECT VLS_MIRRORDD_HUNT_FSS = 0x60143;
constexpr SIGSELECT VLS_MIRRORDD_HUNT_PEER = 0x60144;
constexpr SIGSELECT VLS_MIRRORDD_ATTACH_FSS = 0x60145;
constexpr SIGSELECT VLS_MIRRORDD_ATTACH_DD = 0x60146;
constexpr SIGSELECT VLS_MIRRORDD_ATTACH_PEER = 0x60147;
constexpr SIGSELECT VLS_MIRRORDD_PEER_CFM = 0x60164;
constexpr SIGSELECT VLS_MIRRORDD_OK_MOUNT_IND = 0x60165;
constexpr SIGSELECT VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ = 0x601E9;
constexpr SIGSELECT VLS_MIRRORDD_LOCAL_DISK_MOUNTED_RSP = 0x601EA;
constexpr SIGSELECT VLS_MIRRORDD_SHUTDOWN_REQUEST = 0x601EB;
constexpr SIGSELECT VLS_MIRRORDD_SHUTDOWN_REPLY = 0x601EC;
constexpr SIGSELECT VLS_MIRRORDD_OK_START_SYNC_IND = 0x601FD;

/* Peer signals carry no addresses, so they cross processors byte for byte.
** Mount, unmount and format requests and replies have the layout of the
** DDB_ text requests (DdbText, device_driver.h). */

/* System Manager -> driver: +4 alive (0: gone), +8 the peer path with its NUL. */
struct VlsPeerInd {
  SIGSELECT sig_no;
  uint32_t alive;
  char path[1];
};
static_assert(offsetof(VlsPeerInd, path) == 8);

/* slave -> master: +4 status (0 mounted, 1 not), +8 the slave's sequence number. */
struct VlsMrRsp {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t sequence;
};
static_assert(sizeof(VlsMrRsp) == 12);

/* master -> slave: +4 first sector, +8 sector count, +12 sequence number,
** +16 the sector data; allocated count x 512 + 19 bytes. */
struct VlsWriteRequest {
  SIGSELECT sig_no;
  uint32_t firstSector;
  uint32_t sectorCount;
  uint32_t sequence;
};
static_assert(sizeof(VlsWriteRequest) == 16);

constexpr OSBUFSIZE vls_write_request_size(uint32_t sectors) {
  return static_cast<OSBUFSIZE>(sizeof(VlsWriteRequest) + sectors * 512u + 3u);
}

inline uint8_t *vls_write_data(VlsWriteRequest *request) {
  return reinterpret_cast<uint8_t *>(request) + sizeof(VlsWriteRequest);
}

/* slave -> master: +4 status, +8 sectors done, +12 the request's sequence number. */
struct VlsWriteReply {
  SIGSELECT sig_no;
  uint32_t status;
  uint32_t sectorsDone;
  uint32_t sequence;
};
static_assert(sizeof(VlsWriteReply) == 16);

/* driver -> requester: +4 local.mounted. */
struct VlsLocalDiskMountedRsp {
  SIGSELECT sig_no;
  uint32_t mounted;
};
static_assert(sizeof(VlsLocalDiskMountedRsp) == 8);

/* ---- error codes the driver raises ---- */

constexpr OSERRCODE MIRRORDD_ESLAVE_UNMOUNT = 0x77100000;  /* slave could not unmount after losing its master */
constexpr OSERRCODE MIRRORDD_EREMOTE_WRITE = 0x77100003;   /* a remote write failed on the slave */
constexpr OSERRCODE MIRRORDD_EREAD_FAILURE = 0x77100004;   /* local read failure with a valid peer, or during a sync */
constexpr OSERRCODE MIRRORDD_ESYNC_MISMATCH = 0x77100005;  /* sync read returned another sector count */
constexpr OSERRCODE MIRRORDD_EREGISTER = 0x80900000;       /* ose_fss refused the registration; extra = status */
constexpr OSERRCODE MIRRORDD_EFSS_SYNC = 0x900005;         /* handled while a sync runs; never raised here */

/* ---- driver state ---- */

constexpr size_t MIRRORDD_OPTIONS_SIZE = 128; /* local.options with its NUL */
constexpr size_t MIRRORDD_PATH_SIZE = 80;     /* remote.path with its NUL */
constexpr uint32_t MIRRORDD_DEFAULT_WRITE_LOG_SIZE = 4000;

struct MirrorddLocal {
  uint32_t mounted;
  uint32_t master;
  uint32_t logOverflow;
  uint32_t sequence;
  uint32_t masterRecordCount;
  uint32_t unit;
  uint32_t lo;
  uint32_t hi;
  char options[MIRRORDD_OPTIONS_SIZE];
  PROCESS ddPid;
  PROCESS systemManagerPid;
  uint32_t confirmPending;
  uint32_t writeSequence;
};

/* The total-sync window; the "mirror" command reads it as one record. */
struct MirrorddSyncWindow {
  uint32_t syncStart;
  uint32_t syncEnd;
  uint32_t syncPosition;
};

/* The write log ring: entries has writeLogSize + 1 places; empty when head =
** tail, full when the next head would be tail. */
struct MirrorddWriteLog {
  uint32_t head;
  uint32_t tail;
  SIGNAL **entries;
};

struct MirrorddRemote {
  uint32_t valid;
  uint32_t syncing;
  uint32_t sequence;
  uint32_t mountRetries;
  PROCESS pid;
  PROCESS previousPid;
  OSATTREF attachRef;
  char path[MIRRORDD_PATH_SIZE];
  uint32_t mounted;
  MirrorddSyncWindow window;
  MirrorddWriteLog *writeLog;
};

/* ---- interfaces ---- */

/* The driver process; never returns. */
void Vls_mirrordd_proc();

/* Early start hook: the driver's error handler for the module's own block. */
void mirrordd_installErrorHandler();

/* 1: the error is handled and the failing call returns; 0: the kernel's own
** handling proceeds. */
OSADDRESS mirrordd_errorHandler(OSBOOLEAN userCalled, OSERRCODE code, OSADDRESS extra);

/* Late start hook: registers the shell command "mirror". */
void mirror_registerCommand();

/* For each non-null argument: the local and remote records, the write log,
** and the sync window. */
void mirrordd_getStatus(const MirrorddLocal **local, const MirrorddRemote **remote,
                        const MirrorddWriteLog **writeLog, const MirrorddSyncWindow **window);
