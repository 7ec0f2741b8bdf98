/*
** The image-file disk: a block-device driver process that serves the DDB_
** requests (device_driver.h) on an image file, sector s at byte offset
** 512 * s, registered with "ose_fss" under its device name.
**
** - Mount and unmount work per unit; read, write and drain of a unit that is
**   not mounted are answered with 308. Mounting opens the image (311 when it
**   cannot be opened) and refuses with 311 a partition its options place
**   past the end of the image ("lo=", "hi=", as the mirror driver mounts).
**   The disk is as large as the image file; sectors beyond it are answered
**   with 312.
** - Read and write serve every segment in order and report the sectors done
**   per segment; the first failing segment ends the request with its status.
** - Drain is an fsync of the image (311 when it fails).
** - Format zero-fills sectors lo to hi of the format text's options ("lo=",
**   "hi="), or the whole image without them; it needs no mount.
** - Shutdown unmounts every unit and closes the image; examine, set-cache
**   and examine-disk are answered (examine-disk with sector size and count).
** - Replies are the request buffers renumbered to request + 1.
**
** Test hooks make a mount, or a read or write touching a chosen sector,
** fail with a chosen status; counters and a request log show what the disk
** was asked to do.
*/
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device_driver.h"
#include "node.h"

namespace host {

struct ImageDiskConfig {
  std::string device;  /* the name the driver registers under */
  std::string image;   /* host path of the image file */
  OSPRIORITY priority = 10;
};

class ImageDisk : public Service {
 public:
  struct State;
  ImageDisk(Node &node, ImageDiskConfig config);
  ~ImageDisk() override;

  PROCESS pid() const { return pid_; }
  const std::string &device() const;
  const std::string &image() const;
  /* Registration answer from ose_fss (FSS_OK when registered); the driver
  ** ends when it is refused. UINT32_MAX while no answer came yet. */
  uint32_t registration_status() const;

  /* Every mount is answered with the status; 0 lets mounts work again. */
  void fail_mounts(uint32_t status);
  /* A read or write touching the sector stops before it with the status. */
  void fail_reads_at(uint32_t sector, uint32_t status = DDB_STATUS_NOT_MOUNTED);
  void fail_writes_at(uint32_t sector, uint32_t status = DDB_STATUS_IO_ERROR);
  /* Every write (read) is answered ms later (on the node's clock): a slow disk. */
  void delay_writes(OSTIME ms);
  void delay_reads(OSTIME ms);
  void clear_faults();

  bool mounted(uint32_t unit) const;
  uint32_t drains() const;  /* fsyncs done */
  uint32_t formats() const;
  /* Numbers of the requests served, in order (the newest kRequestLogSize or more). */
  std::vector<SIGSELECT> requests() const;
  static constexpr size_t kRequestLogSize = 65536;

 private:
  std::shared_ptr<State> state_;
  PROCESS pid_ = 0;
};

/* Starts a disk driver in the node's platform block; the node owns it. */
ImageDisk &start_image_disk(Node &node, ImageDiskConfig config);
/* The node's image disk of that device name, or null. */
ImageDisk *find_image_disk(Node &node, const std::string &device);

/* The first interface-name text of the image-file disk (32 characters). */
constexpr char kImageDiskInterfaceName[] = "Image file disk driver          ";

}  // namespace host
