/*
** Fuzz target: the device-driver requests the file-system server sends the
** mirror driver, from a process of its node. Segment buffers of reads and
** writes are addresses, trusted on one processor: the fuzzer's words there
** are replaced by buffers of this program as large as the segment says
** (none above the disk's size, which the driver must refuse unread).
*/
#include <cstring>

#include "mirror_world.h"

namespace {

using fuzz::Bytes;
using namespace fuzz_mirror;

std::vector<std::vector<uint8_t>> buffers;

Bytes with_own_buffers(Bytes record) {
  SIGSELECT number = fuzz::number_of(record);
  if ((number != DDB_READ_REQUEST && number != DDB_WRITE_REQUEST) || record.size() < sizeof(DdbIo)) return record;
  buffers.clear();
  for (size_t at = sizeof(DdbIo); at + sizeof(DdbSegment) <= record.size(); at += sizeof(DdbSegment)) {
    DdbSegment segment;
    memcpy(&segment, record.data() + at, sizeof segment);
    segment.buffer = nullptr;
    if (segment.sector_count <= kImageSectors) {
      buffers.emplace_back(size_t{segment.sector_count} * DDB_SECTOR_SIZE + 1);
      segment.buffer = buffers.back().data();
    }
    memcpy(record.data() + at, &segment, sizeof segment);
  }
  return record;
}

Bytes io(SIGSELECT number, std::vector<uint32_t> segments) {
  Bytes b = fuzz::signal_bytes(number, {0, 0, static_cast<uint32_t>(segments.size() / 2)});
  for (size_t i = 0; i + 1 < segments.size(); i += 2) {
    DdbSegment s{segments[i], segments[i + 1], 0, nullptr};
    const auto *p = reinterpret_cast<const uint8_t *>(&s);
    b.insert(b.end(), p, p + sizeof s);
  }
  return b;
}

std::vector<Bytes> seeds() {
  using fuzz::join_records;
  using fuzz::signal_bytes;
  const std::string options = "unit=0,lo=100,hi=1099,global";
  return {
      join_records({signal_bytes(DDB_INTERFACE_REQUEST, {0, 0})}),
      join_records({signal_bytes(DDB_EXAMINE_REQUEST, {0, 0})}),
      join_records({text_request(DDB_MOUNT_REQUEST, 0, options), io(DDB_WRITE_REQUEST, {400, 2}),
                    io(DDB_READ_REQUEST, {400, 2, 500, 1}), signal_bytes(DDB_DRAIN_REQUEST, {0, 0, 0}, "x"),
                    text_request(DDB_UNMOUNT_REQUEST, 0, options)}),
      join_records({text_request(DDB_FORMAT_DISK_REQUEST, 0, options)}),
      join_records({signal_bytes(DDB_EXAMINE_DISK_REQUEST, {0, 0})}),
      join_records({signal_bytes(DDB_SET_CACHE_REQUEST, {0, 0, 1})}),
      join_records({signal_bytes(DDB_SHUTDOWN_REQUEST, {0, 0})}),
      join_records({signal_bytes(VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ)}),
  };
}

void run(const uint8_t *data, size_t size) {
  fuzz::World &w = world();
  for (const Bytes &record : fuzz::split_records(data, size)) {
    w.deliver(with_own_buffers(record), w.find(kDriver));
    w.settle();
  }
  w.expect_alive(kDriver);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"mirror_requests",
                        [] {
                          std::vector<SIGSELECT> all(std::begin(DDB_ALL_REQUESTS), std::end(DDB_ALL_REQUESTS));
                          all.push_back(VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ);
                          all.push_back(VLS_MIRRORDD_SHUTDOWN_REQUEST);
                          return all;
                        }(),
                        seeds, run};
  return t;
}
