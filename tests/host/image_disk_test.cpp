/*
** The image-file disk driver through the volume interface, on a real image
** file: multi-segment reads and writes at 512 * sector, drain as fsync,
** 308 for units not mounted, injected failures, format, interface and
** shutdown, requests too short for their layout, and sectors past 4 GiB.
*/
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "device_driver.h"
#include "file_system_server.h"
#include "image_disk.h"
#include "testkit.h"
#include "volume.h"

using namespace testkit;

namespace {

// The image holds 64 sectors, numbered 0 to 63.
constexpr uint32_t kSectors = 64;
using Sector = std::vector<uint8_t>;

/* A sector whose bytes say which sector and which pass wrote them. */
Sector pattern(uint32_t sector, uint8_t pass) {
  Sector s(512);
  // The pattern wraps modulo 256. For example, sector 3, pass 1, byte 0 gives 21 + 31 = 52.
  // Different passes give different bytes, so a rewritten sector never matches its pass-0
  // contents.
  for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<uint8_t>(sector * 7 + i + pass * 31);
  return s;
}

struct ImageDiskTest : ::testing::Test {
  TempDir dir;
  std::string image = dir.file("hd0.img");
  TestNode node{dir};
  Tester t{node};
  host::ImageDisk *disk = nullptr;
  host::Volume volume{node, "hd0"};

  // The image is written in full before the disk starts, so its size is known from the first
  // request on.
  void SetUp() override {
    std::ofstream out(image, std::ios::binary);
    for (uint32_t s = 0; s < kSectors; s++) {
      Sector data = pattern(s, 0);
      out.write(reinterpret_cast<char *>(data.data()), 512);
    }
    out.close();
    disk = &host::start_image_disk(node, {"hd0", image});
    // The disk registers asynchronously; it is polled for up to 100 ticks.
    for (int i = 0; i < 100 && disk->registration_status() != FSS_OK; i++) t.run_for(1);
    ASSERT_EQ(disk->registration_status(), FSS_OK);
  }

  Sector on_image(uint32_t sector) {
    std::ifstream in(image, std::ios::binary);
    // The cast comes before the multiplication so that offsets past 4 GiB, used by the 5 GiB test,
    // do not overflow.
    in.seekg(static_cast<std::streamoff>(sector) * 512);
    Sector s(512);
    in.read(reinterpret_cast<char *>(s.data()), 512);
    return s;
  }
};

TEST_F(ImageDiskTest, RegistersUnderItsDeviceName) {
  EXPECT_EQ(fss_lookup("hd0", FSS_KIND_BLOCK_DEVICE, -1), disk->pid());
}

TEST_F(ImageDiskTest, MultiSegmentWriteLandsAtSectorOffsets) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  Sector a = pattern(3, 1), a2 = pattern(4, 1), b = pattern(10, 1), c = pattern(0, 1);
  Sector two(1024);
  memcpy(two.data(), a.data(), 512);
  memcpy(two.data() + 512, a2.data(), 512);
  // The segments are out of order and not adjacent. Each one's sectors_done is filled in
  // separately.
  std::vector<host::VolumeSegment> segments{{3, 2, two.data(), 0}, {10, 1, b.data(), 0}, {0, 1, c.data(), 0}};
  ASSERT_EQ(volume.write(segments), DDB_STATUS_OK);
  EXPECT_EQ(segments[0].sectors_done, 2u);
  EXPECT_EQ(segments[1].sectors_done, 1u);
  EXPECT_EQ(segments[2].sectors_done, 1u);
  EXPECT_EQ(on_image(3), a);
  EXPECT_EQ(on_image(4), a2);
  EXPECT_EQ(on_image(10), b);
  EXPECT_EQ(on_image(0), c);
  // Sectors next to the written ones keep their pass-0 bytes, which shows that no segment spilled
  // over.
  for (uint32_t untouched : {1u, 2u, 5u, 9u, 11u, 63u}) EXPECT_EQ(on_image(untouched), pattern(untouched, 0));
}

TEST_F(ImageDiskTest, MultiSegmentReadReturnsTheImageBytes) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  Sector first(3 * 512), second(512);
  std::vector<host::VolumeSegment> segments{{20, 3, first.data(), 0}, {63, 1, second.data(), 0}};
  ASSERT_EQ(volume.read(segments), DDB_STATUS_OK);
  EXPECT_EQ(segments[0].sectors_done, 3u);
  EXPECT_EQ(segments[1].sectors_done, 1u);
  // The three-sector buffer is compared one 512-byte slice at a time.
  for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(Sector(first.begin() + i * 512, first.begin() + (i + 1) * 512), pattern(20 + i, 0));
  EXPECT_EQ(second, pattern(63, 0));
}

TEST_F(ImageDiskTest, UnitsNotMountedAnswer308) {
  Sector buf(512);
  // Preset to 99 to show that the call writes 0 rather than leaving the value alone.
  uint32_t done = 99;
  EXPECT_EQ(volume.read_sectors(1, 1, buf.data(), &done), DDB_STATUS_NOT_MOUNTED);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(volume.write_sectors(1, 1, buf.data()), DDB_STATUS_NOT_MOUNTED);
  EXPECT_EQ(volume.drain(), DDB_STATUS_NOT_MOUNTED);
  EXPECT_EQ(volume.unmount(""), DDB_STATUS_NOT_MOUNTED);
  EXPECT_EQ(on_image(1), pattern(1, 0)) << "the refused write changed nothing";

  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  EXPECT_TRUE(disk->mounted(0));
  host::Volume unit1(node, "hd0", 1);
  // Unit 1 of the same device stays unmounted while unit 0 is mounted.
  EXPECT_EQ(unit1.read_sectors(1, 1, buf.data()), DDB_STATUS_NOT_MOUNTED) << "mounts are per unit";
  EXPECT_EQ(volume.read_sectors(1, 1, buf.data()), DDB_STATUS_OK);
  EXPECT_EQ(volume.unmount(""), DDB_STATUS_OK);
  EXPECT_FALSE(disk->mounted(0));
  EXPECT_EQ(volume.read_sectors(1, 1, buf.data()), DDB_STATUS_NOT_MOUNTED);
}

TEST_F(ImageDiskTest, DrainIsAnFsync) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  EXPECT_EQ(disk->drains(), 0u);
  EXPECT_EQ(volume.drain("unit=0"), DDB_STATUS_OK);
  EXPECT_EQ(volume.drain(), DDB_STATUS_OK);
  EXPECT_EQ(disk->drains(), 2u);
}

TEST_F(ImageDiskTest, InjectedReadAndWriteFailuresStopAtTheSector) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  // Without a status argument, a read of sector 5 fails with the status the cases below expect,
  // DDB_STATUS_NOT_MOUNTED. Sector 30 fails with 0x4711, and writes to sector 9 fail with
  // DDB_STATUS_IO_ERROR.
  disk->fail_reads_at(5);
  disk->fail_reads_at(30, 0x4711);
  disk->fail_writes_at(9);
  struct Case {
    bool write;
    std::vector<std::pair<uint32_t, uint32_t>> ranges; /* first, count */
    uint32_t status;
    std::vector<uint32_t> done;
  };
  // Worked through: {4,3} reads sector 4 and stops at 5, so done is 1. In the three-segment read,
  // 0–1 succeed, 28–29 succeed, 30 fails, and 40 is never tried. The write {8,4} writes 8 and
  // stops at 9.
  const Case cases[] = {
      {false, {{4, 3}}, DDB_STATUS_NOT_MOUNTED, {1}},
      {false, {{5, 1}}, DDB_STATUS_NOT_MOUNTED, {0}},
      {false, {{0, 2}, {28, 4}, {40, 1}}, 0x4711, {2, 2, 0}},
      {false, {{6, 3}}, DDB_STATUS_OK, {3}},
      {true, {{8, 4}}, DDB_STATUS_IO_ERROR, {1}},
      {true, {{10, 2}}, DDB_STATUS_OK, {2}},
  };
  for (const Case &c : cases) {
    std::vector<Sector> buffers;
    std::vector<host::VolumeSegment> segments;
    // Every buffer starts as 0xEE, so a sector that was written becomes all 0xEE on the image.
    for (auto [first, count] : c.ranges) buffers.emplace_back(count * 512, 0xEE);
    for (size_t i = 0; i < c.ranges.size(); i++)
      segments.push_back({c.ranges[i].first, c.ranges[i].second, buffers[i].data(), 0});
    uint32_t status = c.write ? volume.write(segments) : volume.read(segments);
    EXPECT_EQ(status, c.status) << (c.write ? "write at " : "read at ") << c.ranges[0].first;
    for (size_t i = 0; i < segments.size(); i++) EXPECT_EQ(segments[i].sectors_done, c.done[i]);
  }
  EXPECT_EQ(on_image(8), Sector(512, 0xEE)) << "the sector before the bad one is written";
  EXPECT_EQ(on_image(9), pattern(9, 0)) << "the bad sector is not";
  EXPECT_EQ(on_image(10), Sector(512, 0xEE));

  // Clears every injected fault, so sector 5 reads again.
  disk->clear_faults();
  Sector buf(512);
  EXPECT_EQ(volume.read_sectors(5, 1, buf.data()), DDB_STATUS_OK);
}

TEST_F(ImageDiskTest, InjectedMountFailureLeavesTheUnitUnmounted) {
  // Mounts fail with the given status until it is set back to OK.
  disk->fail_mounts(DDB_STATUS_IO_ERROR);
  EXPECT_EQ(volume.mount("unit=0"), DDB_STATUS_IO_ERROR);
  EXPECT_FALSE(disk->mounted(0));
  disk->fail_mounts(DDB_STATUS_OK);
  EXPECT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
}

TEST_F(ImageDiskTest, MountFailsWhenTheImageIsMissing) {
  host::ImageDisk &ghost = host::start_image_disk(node, {"hd9", dir.file("missing.img")});
  // The loop does not assert, so this test does not depend on registration succeeding. The failure
  // is expected at mount, when the image is opened.
  for (int i = 0; i < 100 && ghost.registration_status() != FSS_OK; i++) t.run_for(1);
  host::Volume v(node, "hd9");
  EXPECT_EQ(v.mount("unit=0"), DDB_STATUS_IO_ERROR);
}

TEST_F(ImageDiskTest, MountRefusesAPartitionPastTheEndOfTheImage) {
  struct Case {
    const char *options;
    uint32_t status;
  };
  // With 64 sectors the highest valid sector is 63. So hi=64, hi=100 and lo=64 lie past the end,
  // and lo=20,hi=10 is reversed.
  const Case cases[] = {
      {"unit=0,lo=0,hi=63", DDB_STATUS_OK},       {"unit=0,lo=10,hi=64", DDB_STATUS_IO_ERROR},
      {"unit=0,hi=100", DDB_STATUS_IO_ERROR},     {"unit=0,lo=64", DDB_STATUS_IO_ERROR},
      {"unit=0,lo=20,hi=10", DDB_STATUS_IO_ERROR}, {"unit=0,global", DDB_STATUS_OK},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(volume.mount(c.options), c.status) << c.options;
    EXPECT_EQ(disk->mounted(0), c.status == DDB_STATUS_OK) << c.options;
    // Unmounting after each accepted case lets the next case start unmounted.
    if (disk->mounted(0)) {
      ASSERT_EQ(volume.unmount("unit=0"), DDB_STATUS_OK);
    }
  }
  // The image now has 128 sectors; the mount below checks against the new size.
  std::filesystem::resize_file(image, 128 * 512);
  EXPECT_EQ(volume.mount("unit=0,lo=10,hi=100"), DDB_STATUS_OK) << "the image grew";
  Sector data = pattern(100, 2);
  EXPECT_EQ(volume.write_sectors(100, 1, data.data()), DDB_STATUS_OK);
  EXPECT_EQ(on_image(100), data);
}

TEST_F(ImageDiskTest, SectorsBeyondTheImageAreABadRequest) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  Sector buf(4 * 512);
  uint32_t done = 99;
  // Sectors 62 to 65 run past 63. The whole request is refused, and done stays 0 instead of 2.
  EXPECT_EQ(volume.read_sectors(kSectors - 2, 4, buf.data(), &done), DDB_STATUS_BAD_REQUEST);
  EXPECT_EQ(done, 0u);
  // The first sector plus the count would wrap to 1 in 32-bit arithmetic, and the request is still
  // refused.
  EXPECT_EQ(volume.write_sectors(0xFFFFFFFF, 2, buf.data()), DDB_STATUS_BAD_REQUEST);
  EXPECT_EQ(volume.read_sectors(kSectors - 1, 1, buf.data()), DDB_STATUS_OK);
  uint32_t sectors = 0;
  EXPECT_EQ(volume.examine_disk(&sectors), DDB_STATUS_OK);
  EXPECT_EQ(sectors, kSectors);
}

TEST_F(ImageDiskTest, SectorsPastFourGibibytesAreReachableOnEveryWordSize) {
  /* A sparse image of 5 GiB: its last sector lies past what a 32-bit file
  ** offset or a 32-bit byte count reaches. */
  constexpr uint32_t kImageSectors = 10485760, kLast = kImageSectors - 1;
  // The widening happens before the multiplication: 10485760 * 512 is 5368709120 bytes, past 2^32.
  std::filesystem::resize_file(image, uint64_t{kImageSectors} * 512);
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  uint32_t sectors = 0;
  EXPECT_EQ(volume.examine_disk(&sectors), DDB_STATUS_OK);
  EXPECT_EQ(sectors, kImageSectors);
  Sector data = pattern(kLast, 3), back(512);
  ASSERT_EQ(volume.write_sectors(kLast, 1, data.data()), DDB_STATUS_OK);
  EXPECT_EQ(on_image(kLast), data);
  // Sector 10485759 starts at byte 5368708608. Kept to 32 bits, that offset is 1073741312, which
  // is the start of sector 2097151, so the check would catch a truncated offset.
  EXPECT_EQ(on_image(2097151), Sector(512, 0)) << "the write did not wrap to 1 GiB";
  ASSERT_EQ(volume.read_sectors(kLast, 1, back.data()), DDB_STATUS_OK);
  EXPECT_EQ(back, data);
}

TEST_F(ImageDiskTest, FormatZeroFillsItsRangeWithoutAMount) {
  // lo and hi are inclusive, so sectors 2 and 3 are zeroed and 1 and 4 keep their bytes. No mount
  // is needed.
  EXPECT_EQ(volume.format("clustersize=16,lo=2,hi=3"), DDB_STATUS_OK);
  EXPECT_EQ(on_image(1), pattern(1, 0));
  EXPECT_EQ(on_image(2), Sector(512, 0));
  EXPECT_EQ(on_image(3), Sector(512, 0));
  EXPECT_EQ(on_image(4), pattern(4, 0));
  EXPECT_EQ(volume.format("lo=3,hi=64"), DDB_STATUS_BAD_REQUEST) << "beyond the image";
  // With no range given, the format covers the whole image, up to sector 63.
  EXPECT_EQ(volume.format(""), DDB_STATUS_OK);
  EXPECT_EQ(on_image(63), Sector(512, 0));
  // Two formats succeeded; the refused one is not counted.
  EXPECT_EQ(disk->formats(), 2u);
}

TEST_F(ImageDiskTest, InterfaceListsTheElevenRequests) {
  host::VolumeInterface info = volume.interface();
  EXPECT_EQ(info.status, DDB_STATUS_OK);
  // The name is compared as a fixed 32-byte field, padding included.
  EXPECT_EQ(info.name, std::string(host::kImageDiskInterfaceName, 32));
  EXPECT_EQ(info.requests, std::vector<SIGSELECT>(DDB_ALL_REQUESTS, DDB_ALL_REQUESTS + DDB_INTERFACE_REQUESTS));
}

TEST_F(ImageDiskTest, ShutdownUnmountsEverything) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  // Shutdown unmounts every unit; a later mount opens the image again.
  EXPECT_EQ(volume.shutdown(), DDB_STATUS_OK);
  Sector buf(512);
  EXPECT_EQ(volume.read_sectors(0, 1, buf.data()), DDB_STATUS_NOT_MOUNTED);
  EXPECT_EQ(volume.mount("unit=0"), DDB_STATUS_OK) << "the image opens again";
  EXPECT_EQ(volume.read_sectors(0, 1, buf.data()), DDB_STATUS_OK);
  EXPECT_EQ(buf, pattern(0, 0));
}

TEST_F(ImageDiskTest, RequestsTooShortForTheirLayoutAreRefused) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  struct Case {
    SIGSELECT number;
    OSBUFSIZE size;
    uint32_t segments; /* announced at +12 when there is room */
  };
  // Each layout lacks what it needs: a read with no count word, a read announcing two segments but
  // holding one, a write announcing one segment with no room for it, a mount with no unit or text,
  // and a drain with no unit word.
  const Case cases[] = {
      {DDB_READ_REQUEST, 12, 0},
      {DDB_READ_REQUEST, 16 + sizeof(DdbSegment), 2}, /* announces more segments than it holds */
      {DDB_WRITE_REQUEST, 16, 1},
      {DDB_MOUNT_REQUEST, 12, 0},
      {DDB_DRAIN_REQUEST, 8, 0},
  };
  for (const Case &c : cases) {
    SIGNAL *sig = alloc(c.size, c.number);
    // The segment count sits at offset 12, so it is only written when the buffer reaches 16 bytes.
    if (c.size >= 16) reinterpret_cast<DdbIo *>(sig)->segment_count = c.segments;
    send(&sig, disk->pid());
    // The reply number is the request number plus one, the same rule capture uses.
    SIGNAL *rsp = t.receive_w_tmo(1000, {c.number + 1});
    ASSERT_NE(rsp, nullptr) << std::hex << c.number;
    EXPECT_EQ(reinterpret_cast<DdbHeader *>(rsp)->status, DDB_STATUS_BAD_REQUEST);
    free_buf(&rsp);
  }
  SIGNAL *tiny = alloc(4, DDB_READ_REQUEST);
  send(&tiny, disk->pid());
  // A 4-byte buffer holds only the signal number, so the driver sends nothing and the wait runs
  // out after 100 ticks.
  EXPECT_EQ(t.receive_w_tmo(100, {DDB_READ_REPLY}), nullptr) << "no room for a status: dropped";
  Sector buf(512);
  EXPECT_EQ(volume.read_sectors(0, 1, buf.data()), DDB_STATUS_OK) << "the driver serves on";
}

/* A process that sends a write to a slow disk and dies before the disk
** takes it has its buffers freed with it, the sector data among them: the
** disk drops the request rather than write from freed memory, and the
** image keeps what it held. */
TEST_F(ImageDiskTest, AWriteWhoseSenderDiedWhileTheDiskWaitedIsDropped) {
  ASSERT_EQ(volume.mount("unit=0"), DDB_STATUS_OK);
  // Each write is held for 1000 ticks before the disk carries it out.
  disk->delay_writes(1000);
  const PROCESS to = disk->pid();
  PROCESS writer = node.start_platform_process("writer", [to] {
    // Owned by the writer; killing the writer frees this buffer together with the writer's other
    // buffers.
    SIGNAL *data = alloc(4 + 512, 0x7A00); /* held until the process ends */
    memset(reinterpret_cast<char *>(data) + 4, 0xEE, 512);
    SIGNAL *sig = alloc(ddb_io_size(1), DDB_WRITE_REQUEST);
    DdbIo *io = ddb_io_view(sig);
    io->unit = 0;
    io->segment_count = 1;
    *ddb_segments(io) = DdbSegment{5, 1, 0, reinterpret_cast<char *>(data) + 4};
    send(&sig, to);
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *s = receive(any);
      free_buf(&s);
    }
  });
  t.run_for(10); /* the disk waits over the write now */
  kill_proc(writer);
  // 2000 ticks cover the 1000-tick write delay, so the held request has been dealt with before the
  // image is checked.
  t.run_for(2000);
  EXPECT_EQ(on_image(5), pattern(5, 0)) << "written from the dead writer's freed buffer";
  disk->delay_writes(0);
  Sector b = pattern(5, 1);
  EXPECT_EQ(volume.write_sectors(5, 1, b.data()), DDB_STATUS_OK) << "the driver serves on";
  EXPECT_EQ(on_image(5), b);
}

TEST(ImageDiskSettings, NodeSettingStartsADiskUnderTheRoot) {
  TempDir dir;
  // Four sectors, every byte 'x'.
  std::ofstream(dir.file("boot.img"), std::ios::binary) << std::string(4 * 512, 'x');
  NodeConfig config;
  // A "disk.<name>" setting starts an image disk named "boot" on the image file found under the
  // node's root directory.
  config.settings["disk.boot"] = "boot.img";
  TestNode node(dir, config);
  Tester t(node);
  // Gives the disk time to register during node start.
  t.run_for(10);
  host::Volume v(node, "boot");
  ASSERT_EQ(v.mount("unit=0"), DDB_STATUS_OK);
  Sector buf(512);
  EXPECT_EQ(v.read_sectors(3, 1, buf.data()), DDB_STATUS_OK);
  EXPECT_EQ(buf, Sector(512, 'x'));
}

}  // namespace

namespace {

TEST(ImageDiskHostThread, VolumeCallsWorkFromAThreadThatIsNoProcess) {
  TempDir dir;
  std::ofstream(dir.file("hd.img"), std::ios::binary) << std::string(8 * 512, '\0');
  NodeConfig config;
  // Real time is used here, so waits take wall-clock time.
  config.virtual_time = false;
  config.settings["disk.hd"] = "hd.img";
  TestNode node(dir, config);
  // The calling test thread is not a kernel process. The fourth argument bounds each wait for a
  // reply at 5000 ticks.
  host::Volume v(node, "hd", 0, 5000);
  /* The disk registers with the file-system server as the node starts; a
  ** loaded machine may take its time. */
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Retries only while no driver is registered; any other status ends the loop, and the later
  // calls check the disk.
  while (v.mount("unit=0") == host::kVolumeNoDriver && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  Sector data = pattern(2, 9), back(512);
  EXPECT_EQ(v.write_sectors(2, 1, data.data()), DDB_STATUS_OK);
  EXPECT_EQ(v.read_sectors(2, 1, back.data()), DDB_STATUS_OK);
  EXPECT_EQ(back, data);
  // The thread was never made into a process; the Volume calls worked without that.
  EXPECT_EQ(host::current_kernel(), nullptr);
}

}  // namespace
