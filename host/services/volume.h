/*
** The volume interface: the file-system side of the DDB_ requests, for
** tests and for the node program. A Volume names a driver registered with
** "ose_fss" (the mirror driver "mirrordd", or a disk's device name) and a
** unit; each call sends one request to the driver (found with fss_lookup at
** every call, so a driver that registers again is followed) and waits for
** its reply.
**
** Calls work from a process (a tester) and from a host thread, which
** becomes a process of the platform block for the call. Each returns the
** reply's status word, or one of the kVolume codes when no usable reply
** came. Segment buffers are the caller's memory, 512 bytes a sector.
*/
#pragma once

#include <string>
#include <vector>

#include "device_driver.h"

namespace host {

class Node;

struct VolumeSegment {
  uint32_t first_sector = 0;
  uint32_t sector_count = 0;
  void *buffer = nullptr;
  uint32_t sectors_done = 0; /* from the reply */
};

struct VolumeInterface {
  uint32_t status = 0;
  std::string name; /* the 32 name characters as sent */
  std::vector<SIGSELECT> requests;
};

constexpr uint32_t kVolumeNoDriver = 0xFFFFFF01;   /* nothing registered under the name */
constexpr uint32_t kVolumeDriverGone = 0xFFFFFF02; /* the driver died before it answered */
constexpr uint32_t kVolumeNoReply = 0xFFFFFF03;    /* no reply within the time-out */
constexpr uint32_t kVolumeBadReply = 0xFFFFFF04;   /* a reply too short for its layout */

class Volume {
 public:
  Volume(Node &node, std::string driver, uint32_t unit = 0, OSTIME timeout_ms = 60000);

  uint32_t mount(const std::string &options);
  uint32_t unmount(const std::string &options);
  uint32_t read(std::vector<VolumeSegment> &segments);
  uint32_t write(std::vector<VolumeSegment> &segments);
  uint32_t drain(const std::string &options = "");
  uint32_t format(const std::string &text);
  uint32_t shutdown();
  VolumeInterface interface();
  /* The sector count of the image-file disk's examine-disk reply. */
  uint32_t examine_disk(uint32_t *sector_count);

  /* One segment. */
  uint32_t read_sectors(uint32_t first, uint32_t count, void *buffer, uint32_t *done = nullptr);
  uint32_t write_sectors(uint32_t first, uint32_t count, const void *buffer, uint32_t *done = nullptr);

 private:
  Node &node_;
  std::string driver_;
  uint32_t unit_;
  OSTIME timeout_;

  SIGNAL *exchange(SIGNAL *request, SIGSELECT reply_number, uint32_t *status);
  uint32_t text_request(SIGSELECT number, const std::string &text);
  uint32_t transfer(SIGSELECT number, std::vector<VolumeSegment> &segments);
};

/* A master record as the file system commits it to a mirrored volume:
** magic, sequence number, record count (big-endian) and the CRC the driver
** checks (reflected CRC-32 of bytes 0-507, not inverted). */
std::vector<uint8_t> file_system_master_record(uint32_t sequence, uint32_t records);

}  // namespace host
