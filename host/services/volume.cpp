/*
** The volume interface (see volume.h).
*/
#include "volume.h"

#include <cstring>

#include "caller_process.h"

namespace host {
namespace {

// Number of the signal that attach() hands back when the supervised driver ends. exchange selects
// it beside the reply, so a driver's death ends the wait at once instead of running out the
// time-out.
constexpr SIGSELECT kDriverGone = 0x7FFE0301; /* attach signal while a reply is awaited */

}  // namespace

// The constructor only stores the values. The driver is looked up by name on each call, and the
// time-out applies to every wait in exchange.
Volume::Volume(Node &node, std::string driver, uint32_t unit, OSTIME timeout_ms)
    : node_(node), driver_(std::move(driver)), unit_(unit), timeout_(timeout_ms) {}

/* Sends the request (which it always takes over) and returns the reply, or
** null with the reason in *status. The driver is supervised meanwhile, so
** its death ends the wait at once. */
SIGNAL *Volume::exchange(SIGNAL *request, SIGSELECT reply_number, uint32_t *status) {
  // The driver is looked up afresh on every call, so one that registered again under the same name
  // is still reached. A result of 0 means nothing is registered under that name.
  PROCESS driver = fss_lookup(driver_.c_str(), 0, -1);
  if (driver == 0) {
    // exchange owns the request in every path, so it frees it here as well; callers never free
    // what they pass in.
    free_buf(&request);
    *status = kVolumeNoDriver;
    return nullptr;
  }
  // attach takes this buffer over and sends it back to this process if the driver ends before
  // detach.
  SIGNAL *gone = alloc(sizeof(SIGSELECT), kDriverGone);
  OSATTREF supervision = attach(&gone, driver);
  send(&request, driver);
  // The first element is the count. Only the reply and the attach signal are taken, and any other
  // signal stays queued for the caller.
  const SIGSELECT sel[] = {2, reply_number, kDriverGone};
  for (;;) {
    SIGNAL *reply = receive_w_tmo(timeout_, sel);
    // Null means the time-out ran out. The supervision is removed so the driver's later end sends
    // nothing to this caller.
    if (reply == nullptr) {
      detach(&supervision);
      *status = kVolumeNoReply;
      return nullptr;
    }
    // An attach signal can also come from another driver supervised by an earlier call. That one
    // is dropped, and the wait restarts with the full time-out.
    if (reply->sig_no == kDriverGone) {
      bool ours = sender(&reply) == driver;
      free_buf(&reply);
      if (!ours) continue; /* left over from an earlier call */
      *status = kVolumeDriverGone;
      return nullptr;
    }
    // Detached before the size check, so a short reply also leaves no supervision behind.
    detach(&supervision);
    // Every reply layout starts with DdbHeader, and a shorter buffer cannot carry a status word.
    if (sigsize(&reply) < sizeof(DdbHeader)) {
      free_buf(&reply);
      *status = kVolumeBadReply;
      return nullptr;
    }
    *status = reinterpret_cast<DdbHeader *>(reply)->status;
    return reply;
  }
}

// Requests that carry one text: the text is copied with its terminator, and the reply number is
// the request number plus one.
uint32_t Volume::text_request(SIGSELECT number, const std::string &text) {
  CallerProcess caller(node_, "volume_client");
  SIGNAL *sig;
  // Drain has its own layout and size function; every other text request uses DdbText.
  if (number == DDB_DRAIN_REQUEST) {
    sig = alloc(ddb_drain_size(text.c_str()), number);
    memcpy(reinterpret_cast<DdbDrain *>(sig)->text, text.c_str(), text.size() + 1);
  } else {
    sig = alloc(ddb_text_size(text.c_str()), number);
    memcpy(reinterpret_cast<DdbText *>(sig)->text, text.c_str(), text.size() + 1);
  }
  // The unit goes in through the header shared by both layouts.
  reinterpret_cast<DdbHeader *>(sig)->unit = unit_;
  uint32_t status;
  // Only the status is used, and the reply body is freed unread.
  SIGNAL *reply = exchange(sig, number + 1, &status);
  if (reply != nullptr) free_buf(&reply);
  return status;
}

// Sends every segment in one request. Each segment's sectors_done comes back from the reply, in
// the same order as sent.
uint32_t Volume::transfer(SIGSELECT number, std::vector<VolumeSegment> &segments) {
  CallerProcess caller(node_, "volume_client");
  auto count = static_cast<uint32_t>(segments.size());
  SIGNAL *sig = alloc(ddb_io_size(count), number);
  auto *io = reinterpret_cast<DdbIo *>(sig);
  io->unit = unit_;
  io->segment_count = count;
  DdbSegment *out = ddb_segments(io);
  for (uint32_t i = 0; i < count; i++) {
    out[i].first_sector = segments[i].first_sector;
    out[i].sector_count = segments[i].sector_count;
    out[i].buffer = segments[i].buffer;
    // Reset before sending, so any failure below leaves every count at 0.
    segments[i].sectors_done = 0;
  }
  uint32_t status;
  SIGNAL *reply = exchange(sig, number + 1, &status);
  // No usable reply came, so the sectors_done values stay at 0.
  if (reply == nullptr) return status;
  DdbIo *answer = ddb_io_view(reply);
  // The reply must describe exactly the segments sent; otherwise nothing is copied and the status
  // becomes kVolumeBadReply.
  if (answer == nullptr || answer->segment_count != count) {
    status = kVolumeBadReply;
  } else {
    for (uint32_t i = 0; i < count; i++) segments[i].sectors_done = ddb_segments(answer)[i].sectors_done;
  }
  free_buf(&reply);
  return status;
}

// The four text requests differ only in their signal number.
uint32_t Volume::mount(const std::string &options) { return text_request(DDB_MOUNT_REQUEST, options); }
uint32_t Volume::unmount(const std::string &options) { return text_request(DDB_UNMOUNT_REQUEST, options); }
uint32_t Volume::drain(const std::string &options) { return text_request(DDB_DRAIN_REQUEST, options); }
uint32_t Volume::format(const std::string &text) { return text_request(DDB_FORMAT_DISK_REQUEST, text); }
// Both directions share transfer, and the driver works directly on the caller's buffers.
uint32_t Volume::read(std::vector<VolumeSegment> &segments) { return transfer(DDB_READ_REQUEST, segments); }
uint32_t Volume::write(std::vector<VolumeSegment> &segments) { return transfer(DDB_WRITE_REQUEST, segments); }

// A single-segment read; done, when given, receives that segment's sectors_done, including 0 after
// a failure.
uint32_t Volume::read_sectors(uint32_t first, uint32_t count, void *buffer, uint32_t *done) {
  std::vector<VolumeSegment> segments{{first, count, buffer, 0}};
  uint32_t status = read(segments);
  if (done != nullptr) *done = segments[0].sectors_done;
  return status;
}

uint32_t Volume::write_sectors(uint32_t first, uint32_t count, const void *buffer, uint32_t *done) {
  /* The driver only reads a write's buffer. */
  std::vector<VolumeSegment> segments{{first, count, const_cast<void *>(buffer), 0}};
  uint32_t status = write(segments);
  if (done != nullptr) *done = segments[0].sectors_done;
  return status;
}

// The request carries only the header, and its reply number is named explicitly.
uint32_t Volume::shutdown() {
  CallerProcess caller(node_, "volume_client");
  SIGNAL *sig = alloc(sizeof(DdbHeader), DDB_SHUTDOWN_REQUEST);
  reinterpret_cast<DdbHeader *>(sig)->unit = unit_;
  uint32_t status;
  SIGNAL *reply = exchange(sig, DDB_SHUTDOWN_REPLY, &status);
  if (reply != nullptr) free_buf(&reply);
  return status;
}

uint32_t Volume::examine_disk(uint32_t *sector_count) {
  CallerProcess caller(node_, "volume_client");
  SIGNAL *sig = alloc(sizeof(DdbExamineDisk), DDB_EXAMINE_DISK_REQUEST);
  reinterpret_cast<DdbHeader *>(sig)->unit = unit_;
  uint32_t status;
  SIGNAL *reply = exchange(sig, DDB_EXAMINE_DISK_REPLY, &status);
  if (reply == nullptr) return status;
  // A view that is null is counted as a bad reply. In that case *sector_count is left as it was.
  auto *view = sig_view<DdbExamineDisk>(reply);
  if (view == nullptr) status = kVolumeBadReply;
  if (view != nullptr && sector_count != nullptr) *sector_count = view->sector_count;
  free_buf(&reply);
  return status;
}

// result.status is filled in by exchange. With no usable reply, name and requests stay empty.
VolumeInterface Volume::interface() {
  CallerProcess caller(node_, "volume_client");
  VolumeInterface result;
  SIGNAL *sig = alloc(sizeof(DdbHeader), DDB_INTERFACE_REQUEST);
  reinterpret_cast<DdbHeader *>(sig)->unit = unit_;
  SIGNAL *reply = exchange(sig, DDB_INTERFACE_REPLY, &result.status);
  if (reply == nullptr) return result;
  OSBUFSIZE size = sigsize(&reply);
  // The reply must at least reach the start of the request numbers.
  if (size < offsetof(DdbInterfaceReply, requests)) {
    result.status = kVolumeBadReply;
  } else {
    auto *view = reinterpret_cast<DdbInterfaceReply *>(reply);
    // All bytes of the field are copied, so any zero padding stays inside the string.
    result.name.assign(view->name, sizeof view->name);
    // Count is clipped to what the reply actually holds. For example, room for 3 numbers with a
    // count of 5 keeps 3.
    uint32_t room = (size - offsetof(DdbInterfaceReply, requests)) / sizeof(SIGSELECT);
    uint32_t count = view->count < room ? view->count : room;
    const auto *numbers = reinterpret_cast<const SIGSELECT *>(reinterpret_cast<char *>(reply) +
                                                              offsetof(DdbInterfaceReply, requests));
    result.requests.assign(numbers, numbers + count);
  }
  free_buf(&reply);
  return result;
}

namespace {

// Most significant byte first: 0x12345678 is stored as 12 34 56 78.
void put_be32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

// Builds a 512-byte zero-filled sector with the magic at 0, the sequence at 4 and the record count
// at 12. Bytes 8 to 11 stay zero, and the CRC sits in the last four bytes.
std::vector<uint8_t> file_system_master_record(uint32_t sequence, uint32_t records) {
  std::vector<uint8_t> r(512, 0);
  put_be32(r.data(), 0x8FD526FC);
  put_be32(r.data() + 4, sequence);
  put_be32(r.data() + 12, records);
  // A bitwise reflected CRC-32 with polynomial 0xEDB88320, started from all ones. It covers bytes
  // 0 to 507 and is stored without the final inversion.
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < 508; i++) {
    crc ^= r[i];
    for (int b = 0; b < 8; b++) crc = (crc >> 1) ^ ((crc & 1) ? 0xEDB88320u : 0);
  }
  put_be32(r.data() + 508, crc);
  return r;
}

}  // namespace host
