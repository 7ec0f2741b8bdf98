/*
** The mirror driver on one processor: the redundancy module loaded into a
** node with an image-file disk, driven through the volume interface as the
** file-system server drives it, and by raw signals where the bytes matter.
** Registration, the interface reply, shutdown, master and plain mounts with
** the master records of the image, the file-system process awaited at a
** master mount, reads and writes byte for byte, drain, format, unmount,
** unexpected signals and malformed requests.
*/
#include <gtest/gtest.h>

#include <atomic>

#include "file_system_server.h"
#include "hafs.h"
#include "mirror_support.h"

using namespace mirror_test;

namespace {

struct MirrorDriverTest : ::testing::Test {
  TempDir dir;
  DriverNode side{dir};
  TestNode &node = side.node;
  Tester t{node};
  PROCESS driver = 0;

  // Disk parameters are set and the disk started before the mirror module is loaded. Each step is
  // followed by ten units of run time so the started processes can settle. The two asserts stop
  // any test whose driver process did not come up or did not register under "mirrordd" with the
  // file-system server.
  void SetUp() override {
    side.parameters(volume_parameters());
    side.start_disk();
    t.run_for(10);
    side.load();
    t.run_for(10);
    driver = side.driver();
    ASSERT_NE(driver, 0u);
    ASSERT_EQ(fss_lookup("mirrordd", 4, -1), driver) << "registered with the file-system server";
  }

  host::Volume volume() { return side.volume(); }
  host::ImageDisk &disk() { return *side.disk; }

  // Defaults to kGlobalOptions, the master-mount options most tests use. Returns the status word
  // of the mount reply, 0 when mounted.
  uint32_t mount_master(const std::string &options = kGlobalOptions) { return volume().mount(options); }

  /* Sends a request from the tester and waits for the reply number. */
  SIGNAL *exchange(SIGNAL *request, SIGSELECT reply) {
    // send hands the request buffer over to the driver. The wait selects only the given reply
    // number, so other signals stay queued for later receives. It yields null after 5000 without a
    // reply.
    send(&request, driver);
    return t.receive_w_tmo(5000, {reply});
  }

  // Counts the recorded disk requests with this signal number. Tests take the difference of two
  // counts to learn how many requests one step caused.
  uint32_t disk_requests(SIGSELECT number) {
    uint32_t n = 0;
    for (SIGSELECT s : disk().requests()) n += s == number;
    return n;
  }

  // Only the text output of the shell command is kept. Tests search it for exact "Mount Status",
  // "Peer Disk" and "Write Log" lines, including their padding and CRLF ends.
  std::string status_output() { return host::shell_execute(node, "mirror status").output; }

  // A match needs both the trace group and the text. traces_with narrows the records, and the find
  // checks the text again on each one.
  bool traced(const std::string &text, uint32_t group) {
    for (const auto &r : node.traces_with(text))
      if (r.group == group && r.text.find(text) != std::string::npos) return true;
    return false;
  }

  /* The sequence number the driver reads from its disk now. */
  uint32_t sequence_on_disk() {
    // The request is 4 bytes, the signal number alone. In the reply, word 4 is the status (0 when
    // mounted) and word 8 is the sequence. Returning UINT32_MAX on a timeout makes the callers'
    // comparisons fail instead of touching a null buffer.
    SIGNAL *rsp = exchange(alloc(4, VLS_MIRRORDD_MR_REQ), VLS_MIRRORDD_MR_RSP);
    EXPECT_NE(rsp, nullptr);
    if (rsp == nullptr) return UINT32_MAX;
    EXPECT_EQ(word_at(rsp, 4), 0u) << "mounted";
    uint32_t sequence = word_at(rsp, 8);
    free_buf(&rsp);
    return sequence;
  }
};

/* ---- interface and shutdown ---- */

TEST_F(MirrorDriverTest, InterfaceReplyIs92BytesWith32NameCharactersAndElevenRequests) {
  SIGNAL *rsp = exchange(alloc(sizeof(DdbHeader), DDB_INTERFACE_REQUEST), DDB_INTERFACE_REPLY);
  ASSERT_NE(rsp, nullptr);
  // The 92 bytes are the signal number and status words, 32 name bytes, the reserved and count
  // words, and eleven 4-byte request numbers: 4+4+32+4+4+44.
  ASSERT_EQ(sigsize(&rsp), 92u);
  auto *reply = reinterpret_cast<DdbInterfaceReply *>(rsp);
  EXPECT_EQ(reply->status, 0u);
  // The name is compared as exactly 32 bytes with no terminator, and it contains an embedded
  // quote.
  EXPECT_EQ(std::string(reply->name, 32), "EFS \"Mirror Device Driver, R1A01");
  EXPECT_EQ(reply->reserved, 0u);
  EXPECT_EQ(reply->count, 11u);
  // The numbers run from 0x75F8 to 0x760C in steps of two: (0x760C − 0x75F8)/2 + 1 = 20/2 + 1 =
  // 11. memcmp also checks their order.
  const SIGSELECT expected[11] = {0x75F8, 0x75FA, 0x75FC, 0x75FE, 0x7600, 0x7602,
                                  0x7604, 0x7606, 0x7608, 0x760A, 0x760C};
  EXPECT_EQ(memcmp(reply->requests, expected, sizeof expected), 0);
  free_buf(&rsp);
  EXPECT_TRUE(traced("DDB_INTERFACE_REQUEST", 17));
  EXPECT_EQ(volume().interface().name, "EFS \"Mirror Device Driver, R1A01") << "through the volume interface";
}

TEST_F(MirrorDriverTest, ShutdownRequestIsAlwaysRefusedWith309AndChangesNothing) {
  // Status 309 is returned both before and after a master mount. The checks after it show the disk
  // still mounted, no shutdown forwarded to the disk, and writes still accepted.
  EXPECT_EQ(volume().shutdown(), 309u);
  ASSERT_EQ(mount_master(), 0u);
  EXPECT_EQ(volume().shutdown(), 309u);
  EXPECT_TRUE(disk().mounted(0)) << "the disk is not shut down";
  EXPECT_EQ(disk_requests(DDB_SHUTDOWN_REQUEST), 0u);
  Bytes data = pattern(200, 1, 1);
  EXPECT_EQ(volume().write_sectors(200, 1, data.data()), 0u) << "still serving";
}

TEST_F(MirrorDriverTest, LocalDiskMountedRequestAnswersTheMountFlag) {
  // The first pass runs unmounted and expects flag 0. The second runs after a master mount and
  // expects 1. The reply is 8 bytes: the signal number and the flag.
  for (uint32_t expected : {0u, 1u}) {
    if (expected == 1) {
      ASSERT_EQ(mount_master(), 0u);
    }
    SIGNAL *rsp = exchange(alloc(4, VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ), VLS_MIRRORDD_LOCAL_DISK_MOUNTED_RSP);
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(sigsize(&rsp), 8u);
    EXPECT_EQ(word_at(rsp, 4), expected);
    free_buf(&rsp);
  }
}

TEST_F(MirrorDriverTest, AfterTheShutdownRequestEverySignalIsFreedUnanswered) {
  ASSERT_EQ(mount_master(), 0u);
  // The 4-byte reply confirms the shutdown. With no peer there is no "Write Log flushed" trace.
  SIGNAL *rsp = exchange(alloc(4, VLS_MIRRORDD_SHUTDOWN_REQUEST), VLS_MIRRORDD_SHUTDOWN_REPLY);
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(sigsize(&rsp), 4u);
  free_buf(&rsp);
  EXPECT_TRUE(node.traces_with("Write Log flushed").empty()) << "no peer: nothing to flush";
  // A volume handle with a short wait gets kVolumeNoReply for both the interface and a read. Yet
  // the process is still alive, so signals are taken in without answers rather than the driver
  // ending.
  host::Volume shortWait(node, "mirrordd", 0, 1000);
  EXPECT_EQ(shortWait.interface().status, host::kVolumeNoReply);
  Bytes data(kSector);
  EXPECT_EQ(shortWait.read_sectors(200, 1, data.data()), host::kVolumeNoReply);
  EXPECT_TRUE(node.kernel().process_alive(driver));
}

/* ---- master mount and the master records ---- */

TEST_F(MirrorDriverTest, MasterMountTakesPartitionAndOptionsAndReadsTheSequence) {
  // Four records with sequences 7, 8, 8 and 6, each giving count 4. The mount reads all four, one
  // disk read each, and the highest sequence, 8, is what the driver reports afterwards.
  write_records(side.image, {master_record(7, 4), master_record(8, 4), master_record(8, 4), master_record(6, 4)});
  uint32_t readsBefore = disk_requests(DDB_READ_REQUEST);
  ASSERT_EQ(mount_master(), 0u);
  EXPECT_TRUE(traced("Disk is mounted as master.", 4));
  EXPECT_EQ(disk_requests(DDB_READ_REQUEST) - readsBefore, 4u) << "one read per master record";
  EXPECT_TRUE(disk().mounted(0));
  EXPECT_EQ(sequence_on_disk(), 8u);
  std::string status = status_output();
  EXPECT_NE(status.find("  Mount Status:      Active\r\n"), std::string::npos) << status;
  EXPECT_NE(status.find("  Peer Disk:         Not Connected\r\n"), std::string::npos) << status;
  EXPECT_NE(status.find("  Write Log:         Empty\r\n"), std::string::npos) << status;
  EXPECT_TRUE(node.errors().empty());
}

TEST_F(MirrorDriverTest, SequenceNumberCasesOfTheRecordsOnTheImage) {
  struct Case {
    const char *name;
    std::vector<Bytes> records;
    uint32_t sequence;
    uint32_t reads;
  };
  // Flipping byte 508 spoils the CRC kept in the record's last bytes. For swapped, the bytes from
  // 508 to the end are reversed, so the CRC is stored in the other byte order.
  Bytes badCrc = master_record(9, 3);
  badCrc[508] ^= 0xFF;
  Bytes swapped = master_record(5, 1); /* the CRC written little-endian */
  std::reverse(swapped.begin() + 508, swapped.end());
  // Worked cases: count 1 reads only the first record, giving 3. Records 7 8 8 6 give 8 after four
  // reads. A bad second record ends reading after two reads with 7 kept, so the 10 is never seen.
  // Count 0 reads one record, giving 4. A swapped CRC gives 0 after one read.
  const std::vector<Case> cases = {
      {"n = 1 reads only the first", {master_record(3, 1), master_record(9, 1)}, 3, 1},
      {"7 8 8 6", {master_record(7, 4), master_record(8, 4), master_record(8, 4), master_record(6, 4)}, 8, 4},
      {"second record with a bad CRC", {master_record(7, 3), badCrc, master_record(10, 3)}, 7, 2},
      {"count 0", {master_record(4, 0), master_record(9, 0)}, 4, 1},
      {"byte-swapped CRC", {swapped}, 0, 1},
  };
  // The driver is mounted once. Each case rebuilds the image, and sequence_on_disk makes the
  // driver read the records again, so each read count belongs to one master-record request.
  ASSERT_EQ(mount_master(), 0u);
  for (const Case &c : cases) {
    make_image(side.image);
    write_records(side.image, c.records);
    uint32_t before = disk_requests(DDB_READ_REQUEST);
    EXPECT_EQ(sequence_on_disk(), c.sequence) << c.name;
    EXPECT_EQ(disk_requests(DDB_READ_REQUEST) - before, c.reads) << c.name;
  }
}

TEST_F(MirrorDriverTest, RecordCountBeyondThePartitionIsBoundedWithATrace) {
  /* A partition of 10 sectors holds at most 8 records after its two leading sectors. */
  std::vector<Bytes> records;
  // Twelve records with sequences 20 to 31, each claiming a count of 5000.
  for (uint32_t i = 0; i < 12; i++) records.push_back(master_record(20 + i, 5000));
  write_records(side.image, records);
  uint32_t before = disk_requests(DDB_READ_REQUEST);
  // lo=100,hi=109 gives 10 sectors. After two leading sectors, 8 records fit, holding sequences 20
  // to 27. So exactly 8 reads are made, the highest sequence is 27, and the trace names both the
  // claimed count and the bounded one.
  ASSERT_EQ(mount_master("unit=0,lo=100,hi=109,global"), 0u);
  EXPECT_EQ(disk_requests(DDB_READ_REQUEST) - before, 8u) << "no read past the partition";
  EXPECT_EQ(sequence_on_disk(), 27u);
  EXPECT_TRUE(traced("Master record count 5000 does not fit the partition, 8 records read", 1));
}

TEST_F(MirrorDriverTest, FailedMasterRecordReadIsReportedAndTheMountStillAnswered) {
  write_records(side.image, {master_record(7, 2), master_record(8, 2)});
  // Failing the sector two past kLo, where the first record lies after the leading sectors, raises
  // HAFS_READ_ERROR from hafs.cpp. The mount still answers 0 and the node keeps running.
  disk().fail_reads_at(kLo + 2);
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(node.has_error(HAFS_READ_ERROR)) << "0xDEAD0000 is not handled";
  EXPECT_NE(node.errors().front().file.find("hafs.cpp"), std::string::npos);
  EXPECT_FALSE(node.halted());
}

TEST_F(MirrorDriverTest, MountOptionsKeepTheBoundsTheyDoNotName) {
  write_records(side.image, {master_record(11, 1)});
  // Sequence 11 goes at the default partition start and 22 at sector 0, the last argument. Which
  // one a mount reports shows the lo the driver used.
  write_records(side.image, {master_record(22, 1)}, 0);
  ASSERT_EQ(mount_master("unit=0,lo=100,hi=999,global"), 0u);
  EXPECT_EQ(sequence_on_disk(), 11u) << "lo = 100";
  ASSERT_EQ(volume().unmount("unit=0"), 0u);
  struct Case {
    const char *options;
    uint32_t sequence;
  };
  /* "global" contains "lo" but is no "lo" option; "lo" without a value is none either. */
  for (const Case &c : {Case{"unit=0,hi=999,global", 11}, Case{"global,hi=5", 11}, Case{"unit=0,lo,global", 11},
                        Case{"unit=0,lo=0,hi=999,global", 22}, Case{"global,lo=0x64", 11}}) {
    ASSERT_EQ(mount_master(c.options), 0u) << c.options;
    EXPECT_EQ(sequence_on_disk(), c.sequence) << c.options;
    ASSERT_EQ(volume().unmount("unit=0"), 0u);
  }
}

TEST_F(MirrorDriverTest, FailedMasterMountIsTracedAndLeavesTheSideUnmounted) {
  // The trace shows the status in hex: 311 is 0x137.
  disk().fail_mounts(311);
  EXPECT_EQ(mount_master(), 311u) << "the disk's status reaches the file system";
  EXPECT_TRUE(traced("Failed to mount disk as master. Status: 0x00000137.", 1));
  EXPECT_NE(status_output().find("  Mount Status:      Not Mounted\r\n"), std::string::npos);
}

TEST_F(MirrorDriverTest, PlainMountChangesNoMirrorState) {
  // Without "global" the mount reaches the disk but the mirror status stays Not Mounted. A failing
  // plain mount on unit 1 relays the disk's 311 and traces "Disk mount failed".
  EXPECT_EQ(volume().mount("unit=0,lo=100,hi=1099"), 0u);
  EXPECT_TRUE(disk().mounted(0));
  std::string status = status_output();
  EXPECT_NE(status.find("Not Mounted"), std::string::npos) << status;
  disk().fail_mounts(311);
  EXPECT_EQ(side.volume(1).mount("unit=1"), 311u);
  EXPECT_TRUE(traced("Disk mount failed", 1));
}

/* ---- reads, writes, drain ---- */

TEST_F(MirrorDriverTest, ReadsAndWritesReachTheImageByteForByte) {
  ASSERT_EQ(mount_master(), 0u);
  Bytes a = pattern(300, 3, 1), b = pattern(500, 1, 2), c = pattern(1000, 5, 3);
  // Each segment holds first sector, sector count, buffer and sectors_done. sectors_done starts at
  // 0 and the driver fills it in the reply.
  std::vector<host::VolumeSegment> segments = {{300, 3, a.data(), 0}, {500, 1, b.data(), 0}, {1000, 5, c.data(), 0}};
  ASSERT_EQ(volume().write(segments), 0u);
  EXPECT_EQ(segments[0].sectors_done, 3u);
  EXPECT_EQ(segments[2].sectors_done, 5u);
  EXPECT_EQ(read_image(side.image, 300, 3), a);
  EXPECT_EQ(read_image(side.image, 500, 1), b);
  EXPECT_EQ(read_image(side.image, 1000, 5), c);

  Bytes ra(3 * kSector), rc(5 * kSector);
  // The reads are given in the reverse order of the writes. Each buffer is sized count × kSector.
  std::vector<host::VolumeSegment> reads = {{1000, 5, rc.data(), 0}, {300, 3, ra.data(), 0}};
  ASSERT_EQ(volume().read(reads), 0u);
  EXPECT_EQ(ra, a);
  EXPECT_EQ(rc, c);
  EXPECT_EQ(reads[0].sectors_done, 5u);
}

TEST_F(MirrorDriverTest, MasterWithoutPeerLogsEachWriteInChunksOfTwoSectors) {
  ASSERT_EQ(mount_master(), 0u);
  Bytes data = pattern(400, 5, 1);
  // Five sectors are logged as chunks of at most two: 2+2+1 = 3 entries. The later one-sector
  // write adds a fourth.
  ASSERT_EQ(volume().write_sectors(400, 5, data.data()), 0u);
  EXPECT_NE(status_output().find("  Write Log:         3 entries\r\n"), std::string::npos) << "2 + 2 + 1 sectors";
  ASSERT_EQ(volume().write_sectors(410, 1, data.data()), 0u);
  EXPECT_NE(status_output().find("  Write Log:         4 entries\r\n"), std::string::npos);
}

TEST_F(MirrorDriverTest, FullLogWithoutPeerOverflowsAndStopsLogging) {
  // A log of four entries. The parameter is set after SetUp has loaded the driver, yet the test
  // expects it to take effect at this mount.
  side.parameters(volume_parameters("qvb/sw/write_log size=4\n"));
  ASSERT_EQ(mount_master(), 0u);
  Bytes data = pattern(400, 10, 1);
  // Ten sectors make five two-sector chunks. The fifth overflows the log of four: a trace goes to
  // group 6, the log is emptied and only the fifth chunk is kept, leaving 1 entry.
  ASSERT_EQ(volume().write_sectors(400, 10, data.data()), 0u) << "five chunks for a log of four";
  EXPECT_TRUE(traced("Peer is not mounted and log is full", 6));
  EXPECT_NE(status_output().find("  Write Log:         1 entries\r\n"), std::string::npos)
      << "emptied, the fifth chunk stored";
  ASSERT_EQ(volume().write_sectors(420, 2, data.data()), 0u);
  // After the overflow a new two-sector write adds nothing, yet the image holds all ten sectors.
  // After an unmount and mount, the same write shows 1 entry again, so logging resumes with a
  // fresh log.
  EXPECT_NE(status_output().find("  Write Log:         1 entries\r\n"), std::string::npos) << "no longer logged";
  EXPECT_EQ(read_image(side.image, 400, 10), data) << "the local writes all happened";
  ASSERT_EQ(volume().unmount("unit=0"), 0u);
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_EQ(volume().write_sectors(420, 2, data.data()), 0u);
  EXPECT_NE(status_output().find("  Write Log:         1 entries\r\n"), std::string::npos) << "logging again";
}

TEST_F(MirrorDriverTest, DrainIsAnsweredWithTheDisksOwnReply) {
  ASSERT_EQ(mount_master(), 0u);
  uint32_t drains = disk().drains();
  /* A drain reply from elsewhere is queued before the driver forwards the
  ** request; it is not the disk's answer and must not be relayed as one. */
  SIGNAL *request = alloc(ddb_drain_size("unit=0"), DDB_DRAIN_REQUEST);
  strcpy(reinterpret_cast<DdbDrain *>(request)->text, "unit=0");
  send(&request, driver);
  SIGNAL *stray = alloc(sizeof(DdbHeader), DDB_DRAIN_REPLY);
  reinterpret_cast<DdbHeader *>(stray)->status = 0xBAD;
  send(&stray, driver);
  SIGNAL *rsp = t.receive_w_tmo(5000, {DDB_DRAIN_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 0u) << "the disk's status";
  EXPECT_EQ(disk().drains(), drains + 1) << "answered only after the disk synced the image";
  free_buf(&rsp);
  EXPECT_EQ(t.receive_w_tmo(100, {DDB_DRAIN_REPLY}), nullptr) << "one answer";
  EXPECT_TRUE(traced("Unsupported Signal: 0x00007605.", 17));
}

TEST_F(MirrorDriverTest, ForwardedRequestsCarryTheDisksStatusBack) {
  Bytes data(kSector);
  // Status 308 comes from the disk before any mount. After the mount, a failing read at 205 also
  // relays 308, and no error is raised while no peer is valid.
  EXPECT_EQ(volume().read_sectors(200, 1, data.data()), 308u) << "disk not mounted";
  ASSERT_EQ(mount_master(), 0u);
  disk().fail_reads_at(205);
  EXPECT_EQ(volume().read_sectors(205, 1, data.data()), 308u) << "read failure relayed; the peer is not valid";
  EXPECT_TRUE(node.errors().empty()) << "no error without a valid peer";
  uint32_t sectors = 0;
  // Examine relays the disk's own size, kImageSectors.
  EXPECT_EQ(volume().examine_disk(&sectors), 0u);
  EXPECT_EQ(sectors, kImageSectors);
  // A write failure with 311 at sector 210 reaches the caller unchanged.
  disk().fail_writes_at(210, 311);
  EXPECT_EQ(volume().write_sectors(210, 1, data.data()), 311u);
}

/* ---- unmount and format ---- */

TEST_F(MirrorDriverTest, UnmountWithAFailingLocalStatusLeavesTheSideMounted) {
  ASSERT_EQ(mount_master(), 0u);
  // Unit 5 was never mounted, so its unmount fails with 308 and the master on unit 0 stays Active.
  // Only the unit-0 unmount ends the mount.
  EXPECT_EQ(side.volume(5).unmount("unit=5"), 308u) << "unit 5 was never mounted";
  EXPECT_NE(status_output().find("Active"), std::string::npos);
  EXPECT_EQ(volume().unmount("unit=0"), 0u);
  EXPECT_NE(status_output().find("Not Mounted"), std::string::npos);
  EXPECT_FALSE(disk().mounted(0));
}

TEST_F(MirrorDriverTest, FormatOnlyOnTheMaster) {
  write_image(side.image, 150, pattern(150, 1, 1));
  // Before any mount, format is refused with 310 and the disk sees no format.
  EXPECT_EQ(volume().format("lo=100,hi=199"), 310u);
  EXPECT_EQ(disk().formats(), 0u) << "the disk is not touched";
  ASSERT_EQ(mount_master(), 0u);
  Bytes data = pattern(400, 3, 1);
  ASSERT_EQ(volume().write_sectors(400, 3, data.data()), 0u);
  // On the mounted master, format succeeds, zeroes sector 150 inside lo=100..hi=199, and empties
  // the log that the three written sectors had filled.
  EXPECT_EQ(volume().format("lo=100,hi=199"), 0u);
  EXPECT_EQ(disk().formats(), 1u);
  EXPECT_EQ(read_image(side.image, 150, 1), Bytes(kSector, 0));
  EXPECT_NE(status_output().find("Write Log:         Empty"), std::string::npos) << "the format clears the log";
}

/* ---- what the driver does not expect ---- */

TEST_F(MirrorDriverTest, SignalsOutsideTheDispatchAreTracedAndFreed) {
  struct Case {
    SIGSELECT number;
    const char *received; /* group 17 text */
    bool unknown;         /* also traced in group 1 */
  };
  const Case cases[] = {
      {0x12345, "Unknown Signal: 0x00012345.", true},
      {0x601FE, "Unknown Signal: 0x000601fe.", true},
      {DDB_INTERFACE_REPLY, "DDB_INTERFACE_REPLY", false},
      {DDB_SHUTDOWN_REPLY, "DDB_SHUTDOWN_REPLY", false},
      {DDB_READ_REPLY, "Unsupported Signal: 0x00007607.", false},
      {DDB_FORMAT_DISK_REPLY, "Unsupported Signal: 0x0000760d.", false},
  };
  for (const Case &c : cases) {
    // Traces are cleared so each case sees only its own. Each signal is 16 bytes with no contents
    // set.
    node.traces().clear();
    send_empty(driver, c.number, 16);
    t.run_for(10);
    EXPECT_TRUE(traced(c.received, 17)) << c.received;
    char unexpected[80];
    // The group-1 text carries the number and the tester's pid. Only the two unknown numbers are
    // expected to produce it; known replies are traced in group 17 alone.
    snprintf(unexpected, sizeof unexpected, "Received unexpected signal: 0x%08x from 0x%x.", c.number, t.pid());
    EXPECT_EQ(traced(unexpected, 1), c.unknown) << c.received;
  }
  // After all the unexpected signals the driver still answers the interface request with status 0.
  EXPECT_EQ(volume().interface().status, 0u) << "still serving";
  EXPECT_TRUE(node.errors().empty());
}

TEST_F(MirrorDriverTest, AttachSignalOfTheFileSystemProcessIsTraced) {
  ASSERT_EQ(mount_master(), 0u);
  // The file-system process found at the mount is supervised, so its end gives a group-4 trace
  // with its pid. The text must keep the driver's spelling "recevied" to match.
  PROCESS afm = node.kernel().find_process("ose_afm_/c");
  kill_proc(afm);
  t.run_for(10);
  char text[64];
  snprintf(text, sizeof text, "OS_ATTACH_SIG signal recevied from 0x%x", afm);
  EXPECT_TRUE(traced(text, 4));
}

/* A master mount looks for the file-system process "ose_afm_/c" for ten
** seconds of (virtual) time: one that appears within them is supervised and
** its end traced; one that appears later is reported missing and never
** supervised. */
TEST_F(MirrorDriverTest, TheFileSystemProcessIsAwaitedTenSecondsAtAMasterMount) {
  struct Case {
    const char *name;
    OSTIME appearsAfterMs;
    bool supervised;
  };
  const Case cases[] = {
      {"there already", 0, true},
      {"appearing after 9 s", 9000, true},
      {"appearing after 11 s", 11000, false},
  };
  // The process is killed first, so every mount has to wait for it. send_text sends the mount
  // without waiting, and run_for lets the chosen delay pass before the process is started.
  kill_proc(node.kernel().find_process("ose_afm_/c"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    size_t missing = node.traces_with("ose_afm_/c not found").size();
    send_text(driver, DDB_MOUNT_REQUEST, 0, kGlobalOptions);
    t.run_for(c.appearsAfterMs);
    PROCESS afm = node.start_platform_process("ose_afm_/c", [] {
      static const SIGSELECT any[] = {0};
      for (;;) {
        SIGNAL *sig = receive(any);
        free_buf(&sig);
      }
    });
    // The 20000 wait is longer than the ten-second search. Worked: 9000 < 10000 gives supervision
    // and no "not found" trace. 11000 > 10000 gives one "not found" trace, and the later kill is
    // not traced.
    SIGNAL *rsp = t.receive_w_tmo(20000, {DDB_MOUNT_REPLY});
    ASSERT_NE(rsp, nullptr);
    EXPECT_EQ(word_at(rsp, 4), 0u) << "mounted either way";
    free_buf(&rsp);
    EXPECT_EQ(node.traces_with("ose_afm_/c not found").size(), missing + (c.supervised ? 0 : 1));

    kill_proc(afm);
    t.run_for(10);
    char ended[64];
    snprintf(ended, sizeof ended, "OS_ATTACH_SIG signal recevied from 0x%x", afm);
    EXPECT_EQ(traced(ended, 4), c.supervised);
    // The unmount lets the next case mount as master again.
    ASSERT_EQ(volume().unmount("unit=0"), 0u);
  }
}

TEST_F(MirrorDriverTest, MalformedRequestsAreRefusedWithoutTouchingTheDisk) {
  uint32_t before = static_cast<uint32_t>(disk().requests().size());
  // The options are 29 characters before the padding: 29 + 120 = 149, beyond the 127 the driver
  // keeps.
  std::string longOptions = "unit=0,lo=100,hi=1099,global," + std::string(120, 'x');
  EXPECT_EQ(volume().mount(longOptions), DDB_STATUS_BAD_REQUEST) << "options longer than the driver keeps";
  EXPECT_TRUE(traced("does not fit the 127 of the driver", 1));

  struct Case {
    const char *name;
    SIGSELECT number;
    OSBUFSIZE size;
    OSBUFSIZE replySize;
  };
  // Each request is too short for its kind. The reply number is the request number plus one, has
  // the given size and carries DDB_STATUS_BAD_REQUEST.
  const Case cases[] = {
      {"mount of 4 bytes", DDB_MOUNT_REQUEST, 4, 12},
      {"mount without its text", DDB_MOUNT_REQUEST, 12, 12},
      {"unmount of 8 bytes", DDB_UNMOUNT_REQUEST, 8, 8},
      {"read without segments room", DDB_READ_REQUEST, 12, 12},
      {"write of 4 bytes", DDB_WRITE_REQUEST, 4, 12},
      {"format without text", DDB_FORMAT_DISK_REQUEST, 12, 12},
      {"examine of 4 bytes", DDB_EXAMINE_REQUEST, 4, 12},
  };
  for (const Case &c : cases) {
    SIGNAL *sig = alloc(c.size, c.number);
    SIGNAL *rsp = exchange(sig, c.number + 1);
    ASSERT_NE(rsp, nullptr) << c.name;
    EXPECT_EQ(sigsize(&rsp), c.replySize) << c.name;
    EXPECT_EQ(word_at(rsp, 4), DDB_STATUS_BAD_REQUEST) << c.name;
    free_buf(&rsp);
  }
  /* A write whose segment count runs past its buffer. */
  SIGNAL *sig = alloc(ddb_io_size(1), DDB_WRITE_REQUEST);
  reinterpret_cast<DdbIo *>(sig)->segment_count = 3;
  SIGNAL *rsp = exchange(sig, DDB_WRITE_REPLY);
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), DDB_STATUS_BAD_REQUEST);
  free_buf(&rsp);
  // Across all the refused requests the disk recorded nothing new, and the driver still serves.
  EXPECT_EQ(disk().requests().size(), before) << "nothing reached the disk";
  EXPECT_EQ(volume().interface().status, 0u);
  EXPECT_TRUE(node.errors().empty());
}

TEST_F(MirrorDriverTest, WriteSegmentsThatWrapTheSectorNumbersAreRefused) {
  ASSERT_EQ(mount_master(), 0u);
  Bytes data = pattern(0, 2, 1);
  // A start of 0xFFFFFFFF with two sectors would wrap to sector 0. The write is refused and
  // nothing is logged.
  EXPECT_EQ(volume().write_sectors(0xFFFFFFFF, 2, data.data()), DDB_STATUS_BAD_REQUEST);
  EXPECT_NE(status_output().find("Write Log:         Empty"), std::string::npos);
}

TEST_F(MirrorDriverTest, SupervisionSignalsOfServerAndDiskMakeItInitialiseAgain) {
  // Each supervision signal after a master mount resets the state to Not Mounted, registers again
  // with the same pid and keeps serving. The next pass's mount succeeds only because the reset
  // left the side unmounted.
  for (SIGSELECT number : {VLS_MIRRORDD_ATTACH_FSS, VLS_MIRRORDD_ATTACH_DD}) {
    ASSERT_EQ(mount_master(), 0u);
    send_empty(driver, number);
    t.run_for(10);
    EXPECT_NE(status_output().find("Not Mounted"), std::string::npos) << "the state starts afresh";
    EXPECT_EQ(fss_lookup("mirrordd", 4, -1), driver) << "registered again";
    EXPECT_EQ(volume().interface().status, 0u) << "and serving";
  }
  EXPECT_TRUE(traced("VLS_MIRRORDD_ATTACH_FSS", 17));
  EXPECT_TRUE(traced("VLS_MIRRORDD_ATTACH_DD", 17));
}

/* ---- peer signals from a stand-in peer ---- */

/* The tester plays the master: it allows mounting and asks this driver to
** mount as its slave. */
struct SlaveSideTest : MirrorDriverTest {
  uint32_t mount_as_slave(const std::string &options = "unit=0,lo=100,hi=1099") {
    // The mount indication comes before the request. UINT32_MAX on a timeout makes callers' checks
    // fail.
    send_empty(driver, VLS_MIRRORDD_OK_MOUNT_IND);
    send_text(driver, VLS_MIRRORDD_MOUNT_REQUEST, 0, options);
    SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_MOUNT_REPLY});
    if (rsp == nullptr) return UINT32_MAX;
    uint32_t status = word_at(rsp, 4);
    free_buf(&rsp);
    return status;
  }
  void send_write(uint32_t first, uint32_t count, uint32_t sequence, const Bytes &data, OSBUFSIZE size = 0) {
    // A size of 0 means the exact size for count sectors. The copy is bounded by the buffer past
    // its 16-byte header, so a smaller explicit size truncates the data.
    SIGNAL *sig = alloc(size != 0 ? size : vls_write_request_size(count), VLS_MIRRORDD_WRITE_REQUEST);
    auto *req = reinterpret_cast<VlsWriteRequest *>(sig);
    req->firstSector = first;
    req->sectorCount = count;
    req->sequence = sequence;
    memcpy(vls_write_data(req), data.data(), std::min<size_t>(data.size(), sigsize(&sig) - 16));
    send(&sig, driver);
  }
};

TEST_F(SlaveSideTest, WriteRequestBeforeTheMountWaitsAndIsServedAfterIt) {
  Bytes data = pattern(400, 2, 1);
  send_write(400, 2, 77, data);
  // With no slave mount yet, the write gets no reply within 100 and stays queued.
  EXPECT_EQ(t.receive_w_tmo(100, {VLS_MIRRORDD_WRITE_REPLY}), nullptr) << "queued while unmounted";
  ASSERT_EQ(mount_as_slave(), 0u);
  EXPECT_TRUE(traced("Disk is mounted as slave.", 4));
  EXPECT_TRUE(traced("DDB_MOUNT_REQUEST params unit=0,lo=100,hi=1099", 9));
  SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_WRITE_REPLY});
  ASSERT_NE(rsp, nullptr);
  // The 16-byte reply holds the signal number, status, sectors done (2) and the request's sequence
  // (77). The data then reaches the image and the side shows Passive.
  EXPECT_EQ(sigsize(&rsp), 16u);
  EXPECT_EQ(word_at(rsp, 4), 0u);
  EXPECT_EQ(word_at(rsp, 8), 2u) << "sectors done";
  EXPECT_EQ(word_at(rsp, 12), 77u) << "the request's sequence number";
  free_buf(&rsp);
  EXPECT_EQ(read_image(side.image, 400, 2), data);
  EXPECT_NE(status_output().find("  Mount Status:      Passive\r\n"), std::string::npos);
}

TEST_F(SlaveSideTest, MountRequestsOnEachSide) {
  EXPECT_EQ(mount_as_slave(), 0u);
  uint32_t mounts = disk_requests(DDB_MOUNT_REQUEST);
  // The second slave mount is answered at once and sends no mount to the disk.
  EXPECT_EQ(mount_as_slave(), 0u) << "already mounted: answered at once";
  EXPECT_EQ(disk_requests(DDB_MOUNT_REQUEST), mounts) << "without touching the disk";
  EXPECT_TRUE(traced("Disk is already mounted as slave.", 4));
  std::string longOptions(130, 'x');
  // 130 characters exceed the 127 the driver keeps.
  EXPECT_EQ(mount_as_slave(longOptions), DDB_STATUS_BAD_REQUEST);
}

TEST_F(SlaveSideTest, AMasterRefusesToMountAsSlaveAndToUnmount) {
  ASSERT_EQ(mount_master(), 0u);
  // A mounted master refuses the slave mount with 310, traced as 0x136. The peer's unmount and
  // format are refused the same way, and the disk is neither formatted nor unmounted.
  EXPECT_EQ(mount_as_slave(), 310u);
  EXPECT_TRUE(traced("Failed to mount disk as slave. Status: 0x00000136.", 1));
  send_text(driver, VLS_MIRRORDD_UNMOUNT_REQUEST, 0, "unit=0");
  SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_UNMOUNT_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 310u);
  free_buf(&rsp);
  send_text(driver, VLS_MIRRORDD_FORMAT_REQUEST, 0, "lo=100,hi=199");
  rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_FORMAT_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 310u);
  free_buf(&rsp);
  EXPECT_EQ(disk().formats(), 0u);
  EXPECT_NE(status_output().find("Active"), std::string::npos) << "still the mounted master";
}

TEST_F(SlaveSideTest, WriteRequestsThatCannotBeServed) {
  ASSERT_EQ(mount_master(), 0u);
  Bytes data = pattern(400, 1, 1);
  send_write(400, 1, 5, data);
  SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_WRITE_REPLY});
  ASSERT_NE(rsp, nullptr);
  // The refusal echoes sequence 5 and raises MIRRORDD_EREMOTE_WRITE.
  EXPECT_EQ(word_at(rsp, 4), 310u) << "a master takes no remote writes";
  EXPECT_EQ(word_at(rsp, 12), 5u);
  free_buf(&rsp);
  EXPECT_TRUE(traced("Invalid request local.master= 1, local.mounted =1, status = 0x00000136", 1));
  EXPECT_TRUE(node.has_error(MIRRORDD_EREMOTE_WRITE));

  ASSERT_EQ(volume().unmount("unit=0"), 0u);
  ASSERT_EQ(mount_as_slave(), 0u);
  // The write announces three sectors but has room for one. It is refused as a bad request with
  // sequence 6 echoed, and sector 400 stays zero.
  send_write(400, 3, 6, data, vls_write_request_size(1)); /* three sectors announced, room for one */
  rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_WRITE_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), DDB_STATUS_BAD_REQUEST);
  EXPECT_EQ(word_at(rsp, 12), 6u);
  free_buf(&rsp);
  EXPECT_EQ(read_image(side.image, 400, 1), Bytes(kSector, 0)) << "nothing written";

  // With the failure at sector 401, the two-sector write completes sector 400 and then stops: 311
  // with one sector done, traced with the disk's pid.
  disk().fail_writes_at(401, 311);
  send_write(400, 2, 7, pattern(400, 2, 1));
  rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_WRITE_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 311u);
  EXPECT_EQ(word_at(rsp, 8), 1u) << "one sector done";
  free_buf(&rsp);
  char text[80];
  snprintf(text, sizeof text, "Write failure. Status: 0x00000137, process = 0x%x", disk().pid());
  EXPECT_TRUE(traced(text, 1));
}

TEST_F(SlaveSideTest, OnlyTheMasterItMountedForMayWriteFormatUnmountOrMountIt) {
  write_records(side.image, {master_record(9, 1)});
  ASSERT_EQ(mount_as_slave(), 0u); /* the tester is the master */
  // statuses is shared with the stranger's process, and `to` is a plain copy of the driver pid, so
  // the lambda needs nothing from the fixture.
  auto statuses = std::make_shared<std::vector<uint32_t>>();
  PROCESS to = driver;
  node.start_platform_process("stranger", [statuses, to] {
    // Only the given reply number is selected (first element 1 counts the numbers that follow). A
    // timeout records UINT32_MAX.
    auto ask = [&](SIGSELECT reply) {
      const SIGSELECT sel[] = {1, reply};
      SIGNAL *answer = receive_w_tmo(5000, sel);
      statuses->push_back(answer != nullptr ? word_at(answer, 4) : UINT32_MAX);
      if (answer != nullptr) free_buf(&answer);
    };
    SIGNAL *sig = alloc(vls_write_request_size(1), VLS_MIRRORDD_WRITE_REQUEST);
    auto *write = reinterpret_cast<VlsWriteRequest *>(sig);
    write->firstSector = 400;
    write->sectorCount = 1;
    memset(vls_write_data(write), 0xEE, kSector);
    send(&sig, to);
    ask(VLS_MIRRORDD_WRITE_REPLY);
    send_text(to, VLS_MIRRORDD_FORMAT_REQUEST, 0, "lo=100,hi=199");
    ask(VLS_MIRRORDD_FORMAT_REPLY);
    send_text(to, VLS_MIRRORDD_UNMOUNT_REQUEST, 0, "unit=0");
    ask(VLS_MIRRORDD_UNMOUNT_REPLY);
    send_text(to, VLS_MIRRORDD_MOUNT_REQUEST, 0, "unit=0,lo=100,hi=1099");
    ask(VLS_MIRRORDD_MOUNT_REPLY);
  });
  // The stranger's four requests (write, format, unmount, mount) are all refused with 310. The
  // image, the disk mount and the master record are left unchanged, and no remote-write error is
  // raised.
  t.run_for(1000);
  EXPECT_EQ(*statuses, (std::vector<uint32_t>{310, 310, 310, 310}));
  EXPECT_EQ(read_image(side.image, 400, 1), Bytes(kSector, 0)) << "not written";
  EXPECT_EQ(disk().formats(), 0u);
  EXPECT_TRUE(disk().mounted(0));
  EXPECT_EQ(sequence_on_disk(), 9u) << "the master record is where it was";
  EXPECT_TRUE(traced("VLS_MIRRORDD_WRITE_REQUEST from 0x", 1));
  EXPECT_TRUE(traced("not from the master 0x", 1));
  EXPECT_FALSE(node.has_error(MIRRORDD_EREMOTE_WRITE)) << "a refused stranger is no failed remote write";

  Bytes data = pattern(400, 1, 1);
  // The tester, the master this side mounted for, can still write and then unmount.
  send_write(400, 1, 8, data);
  SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_WRITE_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 0u) << "its master still writes";
  free_buf(&rsp);
  EXPECT_EQ(read_image(side.image, 400, 1), data);
  send_text(driver, VLS_MIRRORDD_UNMOUNT_REQUEST, 0, "unit=0");
  rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_UNMOUNT_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 0u) << "and unmounts it";
  free_buf(&rsp);
  EXPECT_FALSE(disk().mounted(0));
}

TEST_F(SlaveSideTest, AMountedSlavesOwnFileSystemMayNotWriteUnmountFormatOrMountItAsMaster) {
  ASSERT_EQ(mount_as_slave(), 0u);
  uint32_t mounts = disk_requests(DDB_MOUNT_REQUEST);
  Bytes data = pattern(400, 1, 1);
  // The slave side's own file system gets 310 for write, unmount, format and master mount. The
  // master mount never reaches the disk, while reads still succeed.
  EXPECT_EQ(volume().write_sectors(400, 1, data.data()), 310u);
  EXPECT_EQ(volume().unmount("unit=0"), 310u);
  EXPECT_EQ(volume().format("lo=100,hi=199"), 310u);
  EXPECT_EQ(volume().mount(kGlobalOptions), 310u);
  EXPECT_EQ(read_image(side.image, 400, 1), Bytes(kSector, 0));
  EXPECT_TRUE(disk().mounted(0));
  EXPECT_EQ(disk_requests(DDB_MOUNT_REQUEST), mounts) << "the master mount never reached the disk";
  EXPECT_TRUE(traced("DDB_WRITE_REQUEST refused with status 0x00000136: the disk is mounted as slave of 0x", 1));
  EXPECT_TRUE(traced("DDB_UNMOUNT_REQUEST refused with status 0x00000136", 1));
  EXPECT_TRUE(traced("DDB_MOUNT_REQUEST refused with status 0x00000136: the disk is mounted as slave of 0x", 1));
  EXPECT_FALSE(traced("Disk is mounted as master.", 4));
  EXPECT_NE(status_output().find("  Mount Status:      Passive\r\n"), std::string::npos) << "still the slave";
  EXPECT_EQ(volume().read_sectors(400, 1, data.data()), 0u) << "reading is harmless";

  // Writes from the peer master are still served.
  send_write(400, 1, 3, data);
  SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_WRITE_REPLY});
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(word_at(rsp, 4), 0u) << "its master still writes";
  free_buf(&rsp);
  EXPECT_EQ(read_image(side.image, 400, 1), data);
}

TEST_F(SlaveSideTest, AnUnmountedSlaveFormatsOnlyForItsPeer) {
  send_text(driver, VLS_MIRRORDD_FORMAT_REQUEST, 0, "lo=100,hi=199");
  SIGNAL *rsp = t.receive_w_tmo(5000, {VLS_MIRRORDD_FORMAT_REPLY});
  ASSERT_NE(rsp, nullptr);
  // Unmounted and with no peer known, the format is refused with 310 and the disk is not
  // formatted.
  EXPECT_EQ(word_at(rsp, 4), 310u) << "no peer known";
  free_buf(&rsp);
  EXPECT_EQ(disk().formats(), 0u);
}

TEST_F(SlaveSideTest, MasterRecordRequestIsAnsweredOnEitherSide) {
  write_records(side.image, {master_record(9, 1)});
  SIGNAL *rsp = exchange(alloc(4, VLS_MIRRORDD_MR_REQ), VLS_MIRRORDD_MR_RSP);
  ASSERT_NE(rsp, nullptr);
  EXPECT_EQ(sigsize(&rsp), 12u);
  // Before a mount the 12-byte reply carries status 1. After the slave mount, the sequence 9 from
  // the image is returned.
  EXPECT_EQ(word_at(rsp, 4), 1u) << "not mounted";
  free_buf(&rsp);
  ASSERT_EQ(mount_as_slave(), 0u);
  EXPECT_EQ(sequence_on_disk(), 9u);
}

TEST_F(SlaveSideTest, PeerIndicationsThatCannotBeUsedAreTracedAndDropped) {
  struct Case {
    const char *name;
    Bytes bytes;
    const char *trace;
  };
  // The bytes are the signal number, the alive word, the path and, unless told otherwise, one zero
  // terminator.
  auto ind = [](uint32_t alive, const std::string &path, bool terminated = true) {
    Bytes b(8 + path.size() + (terminated ? 1 : 0), 0);
    uint32_t words[2] = {VLS_MIRRORDD_PEER_IND, alive};
    memcpy(b.data(), words, 8);
    memcpy(b.data() + 8, path.data(), path.size());
    return b;
  };
  Bytes shortInd(6, 0);
  // Six bytes hold the signal number and only half of the alive word.
  memcpy(shortInd.data(), &VLS_MIRRORDD_PEER_IND, 4);
  const Case cases[] = {
      {"six bytes", shortInd, "VLS_MIRRORDD_PEER_IND of 6 bytes is too short"},
      {"path without its end", ind(1, "cpuB", false), "has no terminated text at byte 8"},
      {"path too long", ind(1, std::string(62, 'p')), "Peer path of 62 characters is too long"},
  };
  for (const Case &c : cases) {
    SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(c.bytes.size()), VLS_MIRRORDD_PEER_IND);
    memcpy(sig, c.bytes.data(), c.bytes.size());
    send(&sig, driver);
    t.run_for(10);
    EXPECT_TRUE(traced(c.trace, 1)) << c.name;
  }
  SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(ind(1, std::string(61, 'p')).size()), VLS_MIRRORDD_PEER_IND);
  memcpy(sig, ind(1, std::string(61, 'p')).data(), sigsize(&sig));
  send(&sig, driver);
  t.run_for(10);
  EXPECT_TRUE(node.traces_with("Peer path of 61").empty()) << "61 characters fit";
  EXPECT_EQ(volume().interface().status, 0u);
  EXPECT_TRUE(node.errors().empty());
}

TEST_F(SlaveSideTest, DeadIndicationIsConfirmedAtOnce) {
  SIGNAL *sig = alloc(12, VLS_MIRRORDD_PEER_IND);
  send(&sig, driver);
  // The dead indication is confirmed at once with a 4-byte PEER_CFM and traced in group 17.
  SIGNAL *cfm = t.receive_w_tmo(1000, {VLS_MIRRORDD_PEER_CFM});
  ASSERT_NE(cfm, nullptr);
  EXPECT_EQ(sigsize(&cfm), 4u);
  free_buf(&cfm);
  EXPECT_TRUE(traced("VLS_MIRRORDD_PEER_IND (Dead)", 17));
}

/* ---- the "mirror" command ---- */

TEST_F(MirrorDriverTest, MirrorCommandWordsAndResults) {
  const std::string syntax = "\r\n Syntax error...\r\n\r\n";
  const std::string commandHelp = "\r\nCommand usage:\r\n\r\n mirror status\r\n\r\n";
  const std::string statusHelp =
      "\r\nDisplays the status of the mirror driver.\r\n\r\nCommand usage:\r\n\r\n mirror status [?]\r\n\r\n"
      "   ?  Views this help\r\n\r\n";
  const std::string unmounted = "\r\n Mirror driver status:\r\n\r\n  Mount Status:      Not Mounted\r\n\r\n";
  struct Case {
    const char *line;
    int result;
    std::string output;
  };
  // Syntax errors return 20. "?" followed by anything gives the command help. "st" and any letter
  // case select status. Extra words, a longer word or "stop" are syntax errors.
  const Case cases[] = {
      {"mirror", 20, syntax},
      {"mirror ?", 0, commandHelp},
      {"mirror ?anything", 0, commandHelp},
      {"mirror status ?", 0, statusHelp},
      {"mirror st", 0, unmounted},
      {"mirror STATUS", 0, unmounted},
      {"mirror sTaTuS", 0, unmounted},
      {"mirror status further words", 20, syntax},
      {"mirror status extra", 20, syntax},
      {"mirror statusx", 20, syntax},
      {"mirror stop", 20, syntax},
  };
  for (const Case &c : cases) {
    host::ShellResult r = host::shell_execute(node, c.line);
    ASSERT_TRUE(r.found) << c.line;
    EXPECT_EQ(r.status, c.result) << c.line;
    EXPECT_EQ(r.output, c.output) << c.line;
  }
}

TEST_F(MirrorDriverTest, MasterWithoutPeerShowsNotConnectedAndTheLogButNoPeerStatus) {
  ASSERT_EQ(mount_master(), 0u);
  // The whole output as lines: with no peer there is no peer status line beyond "Not Connected".
  EXPECT_EQ(lines_of(status_output()), (std::vector<std::string>{"", " Mirror driver status:", "",
                                                                 "  Mount Status:      Active",
                                                                 "  Peer Disk:         Not Connected",
                                                                 "  Write Log:         Empty", ""}));
}

/* ---- start-up ---- */

struct StartupDriverTest : ::testing::Test {
  // The same members in the same order as MirrorDriverTest, but with no SetUp, so each test
  // chooses its own order of parameters, disk start and load.
  TempDir dir;
  DriverNode side{dir};
  TestNode &node = side.node;
  Tester t{node};
};

TEST_F(StartupDriverTest, RefusedRegistrationIsReportedAndTheBlockEnds) {
  side.parameters(volume_parameters());
  side.start_disk();
  // The server refuses "mirrordd" with 0x2A. The error record carries 0x2A as extra data, the
  // process name and mirrordd.cpp. The driver is gone, every process of its block has ended, and
  // the node is not halted.
  host::fss_refuse_driver(node, "mirrordd", 0x2A);
  t.run_for(10);
  side.load();
  t.run_for(100);
  ASSERT_TRUE(node.has_error(MIRRORDD_EREGISTER));
  host::ErrorRecord e = node.errors().front();
  EXPECT_EQ(e.extra, 0x2Au);
  EXPECT_EQ(e.process, "Vls_mirrordd_proc");
  EXPECT_NE(e.file.find("mirrordd.cpp"), std::string::npos);
  EXPECT_EQ(side.driver(), 0u);
  EXPECT_TRUE(node.kernel().processes_of(side.block).empty()) << "the whole block ended";
  EXPECT_FALSE(node.halted());
}

TEST_F(StartupDriverTest, UnresolvedDeviceIsTracedOnceAndServedWhenItAppears) {
  side.load();
  // The load runs without parameters. Over 5000 the missing name is traced only once, in group 1,
  // and the driver registers but does not serve.
  t.run_for(5000);
  EXPECT_EQ(node.traces_with("Not able to read the device name from system parameters").size(), 1u);
  EXPECT_EQ(node.traces_with("Not able to read the device name from system parameters")[0].group, 1u);
  host::Volume shortWait(node, "mirrordd", 0, 500);
  EXPECT_EQ(shortWait.interface().status, host::kVolumeNoReply) << "registered but not serving";
  side.parameters(volume_parameters());
  // With parameters but no disk, "hd0 not found" is traced once. After the disk starts, the driver
  // serves and mounts.
  t.run_for(3000);
  EXPECT_EQ(node.traces_with("Disk driver hd0 not found").size(), 1u);
  side.start_disk();
  t.run_for(3000);
  EXPECT_EQ(side.volume().interface().status, 0u);
  EXPECT_EQ(side.volume().mount(kGlobalOptions), 0u);
}

TEST_F(StartupDriverTest, StopSyncParameterSwitchesMirroringOffButTheDriverServes) {
  side.parameters(volume_parameters("disk/hderror_stopsync stopsync=yes\n"));
  side.start_disk();
  side.load();
  t.run_for(10);
  // The stopsync parameter is traced at start. Writes still reach the image, but the log stays
  // empty, so nothing is mirrored.
  EXPECT_FALSE(node.traces_with("MIRRORDD: Sector failure detected, the sync will be stopped").empty());
  ASSERT_EQ(side.volume().mount(kGlobalOptions), 0u);
  Bytes data = pattern(400, 3, 1);
  ASSERT_EQ(side.volume().write_sectors(400, 3, data.data()), 0u);
  EXPECT_EQ(read_image(side.image, 400, 3), data);
  std::string status = host::shell_execute(node, "mirror status").output;
  EXPECT_NE(status.find("  Write Log:         Empty\r\n"), std::string::npos) << "nothing mirrored: " << status;
}

/* A stand-in file-system server that records registrations and answers the
** first with an attach signal instead of its answer. */
struct FakeServer {
  std::mutex mutex;
  std::vector<Bytes> requests;
};

TEST_F(StartupDriverTest, RegistrationBytesAndAnAttachSignalInPlaceOfTheAnswer) {
  side.parameters(volume_parameters());
  side.start_disk();
  t.run_for(10);
  kill_proc(node.kernel().find_process("ose_fss"));
  auto fake = std::make_shared<FakeServer>();
  node.start_platform_process("ose_fss", [fake] {
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *sig = receive(any);
      const auto *bytes = reinterpret_cast<const uint8_t *>(sig);
      size_t count;
      {
        std::lock_guard<std::mutex> lock(fake->mutex);
        fake->requests.emplace_back(bytes, bytes + sigsize(&sig));
        count = fake->requests.size();
      }
      PROCESS from = sender(&sig);
      // The first request is answered with an attach signal, which makes the driver register
      // again. Later requests are answered by renaming the request itself, so the response carries
      // the request's own bytes.
      if (count == 1) {
        free_buf(&sig);
        sig = alloc(4, OS_ATTACH_SIG);
      } else {
        sig->sig_no = FSS_REGISTER_DRIVER_RSP;
      }
      send(&sig, from);
    }
  });
  side.load();
  t.run_for(100);
  std::lock_guard<std::mutex> lock(fake->mutex);
  ASSERT_EQ(fake->requests.size(), 2u) << "registered again after the attach signal";
  // 28 bytes: four words, then "mirrordd" with its terminator at bytes 16 to 24, then zeros. Both
  // requests must match exactly.
  Bytes expected(28, 0);
  const uint32_t words[4] = {30004, 0, 1, 4};
  memcpy(expected.data(), words, sizeof words);
  memcpy(expected.data() + 16, "mirrordd", 9);
  EXPECT_EQ(fake->requests[0], expected);
  EXPECT_EQ(fake->requests[1], expected);
}

/* A stand-in server that shows the registration request to the tester and
** answers it only when the tester says so, so that another process's answer
** is queued at the driver first. */
TEST_F(StartupDriverTest, HuntAndRegistrationAnswersFromAnotherProcessAreIgnored) {
  constexpr SIGSELECT kShown = 0x7F01, kGoOn = 0x7F02;
  side.parameters(volume_parameters());
  side.start_disk();
  t.run_for(10);
  kill_proc(node.kernel().find_process("ose_fss"));
  side.load();
  t.run_for(10);
  ASSERT_NE(side.driver(), 0u);
  // A hunt signal from the tester, not from the server, is traced once.
  SIGNAL *hunt = alloc(sizeof(SIGSELECT), VLS_MIRRORDD_HUNT_FSS);
  send(&hunt, side.driver());
  t.run_for(10);
  EXPECT_EQ(node.traces_with("VLS_MIRRORDD_HUNT_FSS from").size(), 1u);

  auto requests = std::make_shared<std::atomic<uint32_t>>(0);
  PROCESS tester = t.pid();
  node.start_platform_process("ose_fss", [requests, tester] {
    static const SIGSELECT request[] = {1, FSS_REGISTER_DRIVER_REQ};
    static const SIGSELECT goOn[] = {1, kGoOn};
    for (;;) {
      SIGNAL *sig = receive(request);
      requests->fetch_add(1);
      SIGNAL *shown = alloc(sizeof(SIGSELECT), kShown);
      send(&shown, tester);
      SIGNAL *go = receive(goOn);
      free_buf(&go);
      sig->sig_no = FSS_REGISTER_DRIVER_RSP; /* status 0: registered */
      send(&sig, sender(&sig));
    }
  });
  SIGNAL *shown = t.receive_w_tmo(1000, {kShown});
  ASSERT_NE(shown, nullptr) << "the driver registers with the server once it exists";
  PROCESS server = sender(&shown);
  free_buf(&shown);
  // The forged answer is a signal number followed by a status of 0x2A.
  const uint32_t refusal[2] = {FSS_REGISTER_DRIVER_RSP, 0x2A};
  SIGNAL *answer = alloc(sizeof refusal, FSS_REGISTER_DRIVER_RSP);
  memcpy(answer, refusal, sizeof refusal);
  send(&answer, side.driver());
  SIGNAL *go = alloc(sizeof(SIGSELECT), kGoOn);
  send(&go, server);
  t.run_for(100);

  // The forged refusal raises no registration error and is traced once as an answer from another
  // process. Only one registration took place, and the driver still answers the local-disk-mounted
  // request.
  EXPECT_FALSE(node.has_error(MIRRORDD_EREGISTER)) << "another process cannot refuse the registration";
  EXPECT_EQ(node.traces_with("Registration answer 0x7535 from").size(), 1u);
  EXPECT_EQ(requests->load(), 1u) << "registered once, with the server";
  ASSERT_NE(side.driver(), 0u);
  SIGNAL *mounted = alloc(sizeof(SIGSELECT) + sizeof(uint32_t), VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ);
  send(&mounted, side.driver());
  SIGNAL *reply = t.receive_w_tmo(1000, {VLS_MIRRORDD_LOCAL_DISK_MOUNTED_RSP});
  EXPECT_NE(reply, nullptr) << "the driver serves";
  if (reply != nullptr) free_buf(&reply);
}

}  // namespace
