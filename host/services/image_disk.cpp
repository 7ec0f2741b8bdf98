/*
** The image-file disk driver (see image_disk.h).
**
** The driver process owns the image's file descriptor; the host side (test
** hooks and counters) shares the rest of the state under a mutex.
*/
#include "image_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "options.h"

/* Images reach past 2 GiB: 32-bit builds need _FILE_OFFSET_BITS=64 (set by
** the top-level CMakeLists.txt). */
static_assert(sizeof(off_t) == 8, "image offsets need a 64-bit off_t");

namespace host {

struct ImageDisk::State {
  mutable std::mutex mutex;
  ImageDiskConfig config;
  uint32_t registration = UINT32_MAX;
  uint32_t mount_failure = DDB_STATUS_OK;
  std::map<uint32_t, uint32_t> bad_reads;  /* sector -> status */
  std::map<uint32_t, uint32_t> bad_writes;
  OSTIME write_delay_ms = 0;
  OSTIME read_delay_ms = 0;
  std::set<uint32_t> mounted;
  uint32_t drains = 0;
  uint32_t formats = 0;
  std::vector<SIGSELECT> requests;
  int fd = -1;          /* only the driver process uses it */
  uint64_t sectors = 0; /* the image's size as last looked at, by the driver process */
};

namespace {

constexpr SIGSELECT kHuntFss = 0x7FFE0201;

class DiskDriver {
 public:
  explicit DiskDriver(std::shared_ptr<ImageDisk::State> state) : s_(std::move(state)) {}

  void run() {
    if (!register_with_fss()) return;
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *sig = receive(any);
      serve(sig);
      if (sig != nullptr) free_buf(&sig);
    }
  }

 private:
  std::shared_ptr<ImageDisk::State> s_;

  bool register_with_fss() {
    SIGNAL *hunt_sig = alloc(sizeof(SIGSELECT), kHuntFss);
    hunt("ose_fss", 0, nullptr, &hunt_sig);
    static const SIGSELECT hunt_sel[] = {1, kHuntFss};
    SIGNAL *found = receive(hunt_sel);
    PROCESS fss = sender(&found);
    free_buf(&found);

    const std::string &name = s_->config.device;
    SIGNAL *sig = alloc(fss_register_size(name.c_str()), FSS_REGISTER_DRIVER_REQ);
    auto *req = reinterpret_cast<FssRegisterDriver *>(sig);
    req->version = FSS_DRIVER_VERSION;
    req->kind = FSS_KIND_BLOCK_DEVICE;
    memcpy(req->name, name.c_str(), name.size() + 1);
    send(&sig, fss);
    static const SIGSELECT rsp_sel[] = {1, FSS_REGISTER_DRIVER_RSP};
    SIGNAL *rsp = receive(rsp_sel);
    uint32_t status = sigsize(&rsp) >= 8 ? reinterpret_cast<FssRegisterDriver *>(rsp)->status : FSS_EBAD_REQUEST;
    free_buf(&rsp);
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->registration = status;
    return status == FSS_OK;
  }

  void serve(SIGNAL *&sig) {
    SIGSELECT number = sig->sig_no;
    if (number >= DDB_INTERFACE_REQUEST && number <= DDB_FORMAT_DISK_REPLY && number % 2 == 0) {
      std::lock_guard<std::mutex> lock(s_->mutex);
      if (s_->requests.size() >= 2 * ImageDisk::kRequestLogSize)
        s_->requests.erase(s_->requests.begin(), s_->requests.begin() + ImageDisk::kRequestLogSize);
      s_->requests.push_back(number);
    }
    switch (number) {
      case DDB_INTERFACE_REQUEST: interface(sig); break;
      case DDB_SHUTDOWN_REQUEST: shutdown(sig); break;
      case DDB_EXAMINE_REQUEST:
      case DDB_SET_CACHE_REQUEST: reply(sig, DDB_STATUS_OK); break;
      case DDB_EXAMINE_DISK_REQUEST: examine_disk(sig); break;
      case DDB_MOUNT_REQUEST: mount(sig); break;
      case DDB_UNMOUNT_REQUEST: unmount(sig); break;
      case DDB_DRAIN_REQUEST: drain(sig); break;
      case DDB_READ_REQUEST:
        slow_down(false);
        if (requester_lives(sig)) transfer(sig, false);
        break;
      case DDB_WRITE_REQUEST:
        slow_down(true);
        if (requester_lives(sig)) transfer(sig, true);
        break;
      case DDB_FORMAT_DISK_REQUEST: format(sig); break;
      default: break; /* not a request of this driver: freed */
    }
  }

  /* Sends the request back as its reply; a buffer without room for the
  ** status word cannot be answered and is freed. */
  static void reply(SIGNAL *&sig, uint32_t status) {
    if (sigsize(&sig) < offsetof(DdbHeader, unit)) return;
    sig->sig_no += 1;
    reinterpret_cast<DdbHeader *>(sig)->status = status;
    send(&sig, sender(&sig));
  }

  bool is_mounted(uint32_t unit) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->mounted.count(unit) != 0;
  }

  bool ensure_open() {
    if (s_->fd < 0) s_->fd = open(s_->config.image.c_str(), O_RDWR | O_CLOEXEC);
    return s_->fd >= 0;
  }

  void close_image() {
    if (s_->fd >= 0) close(s_->fd);
    s_->fd = -1;
  }

  /* Looks at the image's size again (a mount, a format, an examination). */
  uint64_t sector_count() {
    struct stat st;
    int rc = s_->fd >= 0 ? fstat(s_->fd, &st) : stat(s_->config.image.c_str(), &st);
    s_->sectors = rc == 0 ? static_cast<uint64_t>(st.st_size) / DDB_SECTOR_SIZE : 0;
    return s_->sectors;
  }

  /* The size as last seen, looked at again only when a transfer reaches
  ** past it (the image may have grown): no system call per transfer. */
  uint64_t capacity_for(uint64_t end) { return end <= s_->sectors ? s_->sectors : sector_count(); }

  static std::string text_of(SIGNAL *sig, size_t offset) {
    size_t size = sigsize(&sig);
    if (offset >= size) return {};
    const char *text = reinterpret_cast<const char *>(sig) + offset;
    return std::string(text, strnlen(text, size - offset));
  }

  void interface(SIGNAL *&sig) {
    PROCESS to = sender(&sig);
    auto *rsp = alloc_as<DdbInterfaceReply>(DDB_INTERFACE_REPLY);
    rsp->status = DDB_STATUS_OK;
    memcpy(rsp->name, kImageDiskInterfaceName, sizeof rsp->name);
    rsp->count = DDB_INTERFACE_REQUESTS;
    memcpy(rsp->requests, DDB_ALL_REQUESTS, sizeof rsp->requests);
    send(as_sig(&rsp), to);
  }

  void shutdown(SIGNAL *&sig) {
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      s_->mounted.clear();
    }
    close_image();
    reply(sig, DDB_STATUS_OK);
  }

  void examine_disk(SIGNAL *&sig) {
    if (auto *view = sig_view<DdbExamineDisk>(sig)) {
      view->sector_size = DDB_SECTOR_SIZE;
      view->sector_count = static_cast<uint32_t>(sector_count());
    }
    reply(sig, DDB_STATUS_OK);
  }

  /* A partition the options name ("lo=", "hi=") must lie on the image. */
  bool partition_fits(const std::string &options) {
    uint64_t sectors = sector_count();
    uint32_t lo = 0, hi = 0;
    bool has_lo = option_get_value(options.c_str(), "lo", &lo) == OPTION_OK;
    bool has_hi = option_get_value(options.c_str(), "hi", &hi) == OPTION_OK;
    return (!has_lo || lo < sectors) && (!has_hi || hi < sectors) && (!has_lo || !has_hi || lo <= hi);
  }

  void mount(SIGNAL *&sig) {
    auto *req = sig_view<DdbText>(sig);
    if (req == nullptr) return reply(sig, DDB_STATUS_BAD_REQUEST);
    uint32_t status;
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      status = s_->mount_failure;
    }
    if (status == DDB_STATUS_OK && !ensure_open()) status = DDB_STATUS_IO_ERROR;
    if (status == DDB_STATUS_OK && !partition_fits(text_of(sig, offsetof(DdbText, text))))
      status = DDB_STATUS_IO_ERROR;
    if (status == DDB_STATUS_OK) {
      std::lock_guard<std::mutex> lock(s_->mutex);
      s_->mounted.insert(req->unit);
    }
    reply(sig, status);
  }

  void unmount(SIGNAL *&sig) {
    auto *req = sig_view<DdbHeader>(sig);
    if (req == nullptr) return reply(sig, DDB_STATUS_BAD_REQUEST);
    uint32_t status;
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      status = s_->mounted.erase(req->unit) != 0 ? DDB_STATUS_OK : DDB_STATUS_NOT_MOUNTED;
    }
    reply(sig, status); /* never hold the mutex across a kernel call: the token may pass */
  }

  void drain(SIGNAL *&sig) {
    auto *req = sig_view<DdbHeader>(sig);
    if (req == nullptr) return reply(sig, DDB_STATUS_BAD_REQUEST);
    if (!is_mounted(req->unit)) return reply(sig, DDB_STATUS_NOT_MOUNTED);
    if (fsync(s_->fd) != 0) return reply(sig, DDB_STATUS_IO_ERROR);
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      s_->drains++;
    }
    reply(sig, DDB_STATUS_OK);
  }

  /* Whether the process that sent a transfer still lives. Its segments
  ** point into buffers it holds, and a process that dies (here, while a
  ** slow disk took its time) has them freed with it: the disk would move
  ** bytes to or from freed memory. Nobody is left to answer, so the
  ** request is dropped. Asked just before the transfer: no other process
  ** of the node runs until this one makes its next kernel call. */
  static bool requester_lives(SIGNAL *sig) {
    PROCESS_TYPE type = get_ptype(sender(&sig));
    return type != OS_ZOOMBIE && type != OS_ILLEGAL;
  }

  /* A slow disk takes its time over each write (or read), on the node's clock. */
  void slow_down(bool write) {
    OSTIME ms;
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      ms = write ? s_->write_delay_ms : s_->read_delay_ms;
    }
    if (ms != 0) delay(ms);
  }

  /* The first sector of [first, first + count) with an injected fault, and
  ** the fault's status; first + count and 0 when there is none. */
  std::pair<uint64_t, uint32_t> first_fault(uint32_t first, uint32_t count, bool write) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    const auto &faults = write ? s_->bad_writes : s_->bad_reads;
    auto it = faults.lower_bound(first);
    if (it != faults.end() && it->first < uint64_t{first} + count) return {it->first, it->second};
    return {uint64_t{first} + count, DDB_STATUS_OK};
  }

  bool move_bytes(void *buffer, uint64_t first, uint64_t count, bool write) {
    auto *p = static_cast<char *>(buffer);
    size_t left = count * DDB_SECTOR_SIZE;
    auto offset = static_cast<off_t>(first * DDB_SECTOR_SIZE);
    while (left > 0) {
      ssize_t n = write ? pwrite(s_->fd, p, left, offset) : pread(s_->fd, p, left, offset);
      if (n <= 0) return false;
      p += n;
      left -= static_cast<size_t>(n);
      offset += n;
    }
    return true;
  }

  uint32_t transfer_segment(DdbSegment &seg, bool write) {
    if (seg.sector_count == 0) return DDB_STATUS_OK;
    uint64_t end = uint64_t{seg.first_sector} + seg.sector_count;
    if (seg.buffer == nullptr || end > capacity_for(end)) return DDB_STATUS_BAD_REQUEST;
    auto [stop, fault] = first_fault(seg.first_sector, seg.sector_count, write);
    uint64_t good = stop - seg.first_sector;
    if (!move_bytes(seg.buffer, seg.first_sector, good, write))
      return write ? DDB_STATUS_IO_ERROR : DDB_STATUS_NOT_MOUNTED;
    seg.sectors_done = static_cast<uint32_t>(good);
    return fault;
  }

  void transfer(SIGNAL *&sig, bool write) {
    DdbIo *io = ddb_io_view(sig);
    if (io == nullptr) return reply(sig, DDB_STATUS_BAD_REQUEST);
    DdbSegment *segments = ddb_segments(io);
    for (uint32_t i = 0; i < io->segment_count; i++) segments[i].sectors_done = 0;
    if (!is_mounted(io->unit)) return reply(sig, DDB_STATUS_NOT_MOUNTED);
    uint32_t status = DDB_STATUS_OK;
    for (uint32_t i = 0; i < io->segment_count && status == DDB_STATUS_OK; i++)
      status = transfer_segment(segments[i], write);
    reply(sig, status);
  }

  bool zero_fill(uint64_t lo, uint64_t hi) {
    static const char zeros[64 * DDB_SECTOR_SIZE] = {};
    for (uint64_t s = lo; s <= hi;) {
      uint64_t n = hi - s + 1 < 64 ? hi - s + 1 : 64;
      if (!move_bytes(const_cast<char *>(zeros), s, n, true)) return false;
      s += n;
    }
    return true;
  }

  void format(SIGNAL *&sig) {
    if (sig_view<DdbText>(sig) == nullptr) return reply(sig, DDB_STATUS_BAD_REQUEST);
    std::string text = text_of(sig, offsetof(DdbText, text));
    if (!ensure_open()) return reply(sig, DDB_STATUS_IO_ERROR);
    uint64_t sectors = sector_count();
    uint32_t lo = 0, hi = sectors > 0 ? static_cast<uint32_t>(sectors - 1) : 0;
    option_get_value(text.c_str(), "lo", &lo);
    option_get_value(text.c_str(), "hi", &hi);
    if (sectors == 0 || lo > hi || hi >= sectors) return reply(sig, DDB_STATUS_BAD_REQUEST);
    if (!zero_fill(lo, hi)) return reply(sig, DDB_STATUS_IO_ERROR);
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      s_->formats++;
    }
    reply(sig, DDB_STATUS_OK);
  }
};

}  // namespace

ImageDisk::ImageDisk(Node &node, ImageDiskConfig config) : state_(std::make_shared<State>()) {
  state_->config = std::move(config);
  auto state = state_;
  pid_ = node.start_platform_process("disk_" + state_->config.device, [state] { DiskDriver(state).run(); },
                                     state_->config.priority);
}

ImageDisk::~ImageDisk() {
  /* The node ends services after its processes: the driver is gone. */
  if (state_->fd >= 0) close(state_->fd);
  state_->fd = -1;
}

const std::string &ImageDisk::device() const { return state_->config.device; }
const std::string &ImageDisk::image() const { return state_->config.image; }

uint32_t ImageDisk::registration_status() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->registration;
}

void ImageDisk::fail_mounts(uint32_t status) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->mount_failure = status;
}

/* Status 0 would answer a request as done that was not: no fault at all,
** but data lost unseen. */
void ImageDisk::fail_reads_at(uint32_t sector, uint32_t status) {
  assert(status != DDB_STATUS_OK);
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->bad_reads[sector] = status;
}

void ImageDisk::fail_writes_at(uint32_t sector, uint32_t status) {
  assert(status != DDB_STATUS_OK);
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->bad_writes[sector] = status;
}

void ImageDisk::delay_writes(OSTIME ms) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->write_delay_ms = ms;
}

void ImageDisk::delay_reads(OSTIME ms) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->read_delay_ms = ms;
}

void ImageDisk::clear_faults() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->write_delay_ms = 0;
  state_->read_delay_ms = 0;
  state_->mount_failure = DDB_STATUS_OK;
  state_->bad_reads.clear();
  state_->bad_writes.clear();
}

bool ImageDisk::mounted(uint32_t unit) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->mounted.count(unit) != 0;
}

uint32_t ImageDisk::drains() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->drains;
}

uint32_t ImageDisk::formats() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->formats;
}

std::vector<SIGSELECT> ImageDisk::requests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

ImageDisk &start_image_disk(Node &node, ImageDiskConfig config) {
  auto disk = std::make_unique<ImageDisk>(node, std::move(config));
  ImageDisk &handle = *disk;
  node.add_service(std::move(disk));
  return handle;
}

ImageDisk *find_image_disk(Node &node, const std::string &device) {
  return node.find_service<ImageDisk>([&](ImageDisk &disk) { return disk.device() == device; });
}

}  // namespace host
