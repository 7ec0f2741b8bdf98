/*
** The mirror driver on two processors: two nodes in one domain, each with
** its own copy of the redundancy module and its own image file, joined by
** an in-memory link, each with a System Manager that follows the link. The
** master is the side that mounts with "global"; the tests drive it through
** the volume interface and compare the two images.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "hafs.h"
#include "mirror_support.h"

using namespace mirror_test;

namespace {

constexpr uint32_t kRecords = 4;
const std::string kSynchronised = "MIRRORDD: Disks are synchronised\r\n";
const std::string kSyncNeeded = "MIRRORDD: Disk sync needed, will start when appropriate\r\n";
const std::string kSyncStarts = "MIRRORDD: Starting complete sync of slave disk\r\n";
const std::string kRetryTrace = "The peer is asked to mount again, attempt ";

/* The file system's commits: record slot (k mod n) gets sequence k. */
struct Commits {
  uint32_t sequence;
  Bytes next() {
    sequence++;
    return master_record(sequence, kRecords);
  }
  uint32_t slot() const { return kLo + 2 + sequence % kRecords; }
};

/* Records with sequences 2..5 in their slots: the disk is at commit 5. */
void initial_records(const std::string &image) {
  for (uint32_t k = 2; k <= 5; k++) write_image(image, kLo + 2 + k % kRecords, master_record(k, kRecords));
}

struct MirrorPairTest : ::testing::Test {
  TempDir dir;
  std::shared_ptr<host::Domain> domain = std::make_shared<host::Domain>(true);
  DriverNode a{dir, "cpuA", domain};
  DriverNode b{dir, "cpuB", domain};
  std::unique_ptr<ConsoleLog> consoleA, consoleB;
  std::unique_ptr<host::SystemManager> smA, smB;
  std::unique_ptr<host::MemoryLink> link;
  Commits commits{5};

  void SetUp() override { prepare(); }
  void TearDown() override {
    link.reset();
    smA.reset();
    smB.reset();
  }

  void prepare(const std::string &extraA = "", const std::string &extraB = "", bool permitSync = true,
               const std::function<void()> &changeImages = nullptr, bool okMount = true, bool follow = true) {
    a.parameters(volume_parameters(extraA));
    b.parameters(volume_parameters(extraB));
    initial_records(a.image);
    initial_records(b.image);
    if (changeImages) changeImages();
    a.start_disk();
    b.start_disk();
    consoleA = std::make_unique<ConsoleLog>(a.node);
    consoleB = std::make_unique<ConsoleLog>(b.node);
    a.load();
    b.load();
    smA = std::make_unique<host::SystemManager>(a.node, "cpuB");
    smB = std::make_unique<host::SystemManager>(b.node, "cpuA");
    link = std::make_unique<host::MemoryLink>(a.node, "cpuB", b.node, "cpuA", false);
    if (follow) {
      smA->follow(link->end_a());
      smB->follow(link->end_b());
    }
    if (okMount) smB->ok_mount();
    if (permitSync) smA->ok_start_sync();
    link->restore();
    if (!follow) {
      smA->peer_alive();
      smB->peer_alive();
    }
    run_for(a.node, 10);
  }

  std::string status(DriverNode &side) { return host::shell_execute(side.node, "mirror status").output; }
  bool shows(DriverNode &side, const std::string &line) {
    return status(side).find(line + "\r\n") != std::string::npos;
  }
  bool synchronised() {
    std::string s = status(a);
    return s.find("  Peer Disk Status:  Valid\r\n") != std::string::npos &&
           s.find("  Write Log:         Empty\r\n") != std::string::npos;
  }
  bool wait_synchronised(OSTIME limit = 120000) {
    return wait_until(a.node, [&] { return synchronised(); }, limit, 100);
  }

  uint32_t mount_master() { return a.volume().mount(kGlobalOptions); }

  void write(uint32_t first, uint32_t count, uint32_t version) {
    Bytes data = pattern(first, count, version);
    ASSERT_EQ(a.volume().write_sectors(first, count, data.data()), 0u) << last_traces();
  }
  void commit() {
    Bytes record = commits.next();
    ASSERT_EQ(a.volume().write_sectors(commits.slot(), 1, record.data()), 0u);
  }

  /* The partitions of both images, sector by sector. */
  void expect_images_equal() {
    Bytes left = read_image(a.image, kLo, kHi - kLo + 1);
    Bytes right = read_image(b.image, kLo, kHi - kLo + 1);
    ASSERT_EQ(left.size(), right.size());
    for (uint32_t s = 0; s < kHi - kLo + 1; s++) {
      if (memcmp(left.data() + size_t{s} * kSector, right.data() + size_t{s} * kSector, kSector) != 0) {
        ADD_FAILURE() << "sector " << kLo + s << " differs";
        return;
      }
    }
  }

  size_t traced(DriverNode &side, const std::string &text) { return side.node.traces_with(text).size(); }

  /* The drivers' last trace records, to show how a run went wrong. */
  std::string last_traces(size_t count = 60) {
    std::string text;
    for (DriverNode *side : {&a, &b}) {
      auto records = side->node.traces().records();
      text += "---- " + side->node.config().name + "\n";
      for (size_t i = records.size() > count ? records.size() - count : 0; i < records.size(); i++)
        text += std::to_string(records[i].time_ms) + " " + std::to_string(records[i].group) + " " + records[i].text + "\n";
    }
    return text;
  }
};

TEST_F(MirrorPairTest, MountHandshakeAndSynchronisedDisks) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  /* The slave prints its line when the master's indication reaches it. */
  ASSERT_TRUE(wait_until(b.node, [&] { return consoleB->count(kSynchronised) >= 1; }));
  EXPECT_EQ(traced(a, "Disk is mounted as master."), 1u);
  EXPECT_EQ(traced(b, "Disk is mounted as slave."), 1u);
  EXPECT_EQ(traced(a, "Disks are synchronised."), 1u);
  EXPECT_EQ(consoleA->count(kSynchronised), 1u);
  EXPECT_EQ(consoleB->count(kSynchronised), 1u) << "the slave got the sync indication";
  EXPECT_TRUE(b.disk->mounted(0));
  EXPECT_EQ(lines_of(status(a)), (std::vector<std::string>{"", " Mirror driver status:", "",
                                                            "  Mount Status:      Active",
                                                            "  Peer Disk:         Connected",
                                                            "  Peer Disk Status:  Valid",
                                                            "  Write Log:         Empty", ""}));
  EXPECT_EQ(lines_of(status(b)), (std::vector<std::string>{"", " Mirror driver status:", "",
                                                            "  Mount Status:      Passive",
                                                            "  Peer Disk:         Connected", ""}));
  EXPECT_GE(smA->confirmations(), 1u);
  EXPECT_GE(smB->confirmations(), 1u);
  EXPECT_TRUE(a.node.errors().empty());
  EXPECT_TRUE(b.node.errors().empty());
}

TEST_F(MirrorPairTest, WritesGoOneAtATimeInOrderWhileTheFileSystemIsAnsweredAtOnce) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  std::vector<SIGSELECT> crossing;
  std::mutex m;
  auto observe = [&](const Bytes &bytes, PROCESS, PROCESS) {
    SIGSELECT n = word_at_bytes(bytes, 0);
    if (n != VLS_MIRRORDD_WRITE_REQUEST && n != VLS_MIRRORDD_WRITE_REPLY) return;
    std::lock_guard<std::mutex> lock(m);
    crossing.push_back(n);
  };
  link->end_a().set_observer(observe);
  link->end_b().set_observer(observe);

  link->end_b().pause(); /* the slave gets nothing until the file system has its answer */
  write(300, 20, 1);
  EXPECT_TRUE(shows(a, "  Write Log:         10 entries")) << "answered with ten chunks unacknowledged";
  link->end_b().resume();
  write(300, 3, 2); /* the same sectors again: the later data must win on the slave */
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_TRUE(shows(a, "  Write Log:         Empty"));
  ASSERT_TRUE(wait_until(a.node, [&] { return b.disk->drains() >= 1; }));
  expect_images_equal();

  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(crossing.size(), 24u) << "12 chunks and their replies";
  for (size_t i = 0; i < crossing.size(); i++)
    EXPECT_EQ(crossing[i], i % 2 == 0 ? VLS_MIRRORDD_WRITE_REQUEST : VLS_MIRRORDD_WRITE_REPLY) << i;
}

/* ---- separation and rejoin ---- */

TEST_F(MirrorPairTest, CutLinkLogsTheWritesAndTheRejoinReplaysThem) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  ASSERT_TRUE(wait_until(b.node, [&] { return !b.disk->mounted(0); })) << "the slave unmounts when its master is lost";
  write(400, 5, 1);
  commit();
  write(800, 2, 1);
  commit();
  EXPECT_TRUE(shows(a, "  Write Log:         6 entries"));
  link->restore();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Starting Disk sync."), 0u) << "the log was replayed, no total sync";
  EXPECT_EQ(consoleA->count(kSynchronised), 2u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

TEST_F(MirrorPairTest, PeerReportedDeadLogsTheWritesAndAliveAgainReplaysThem) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  smA->peer_dead();
  smB->peer_dead();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write(500, 4, 7);
  commit();
  EXPECT_TRUE(shows(a, "  Write Log:         3 entries"));
  smA->peer_alive();
  smB->peer_alive();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(b, "Disk is already mounted as slave."), 1u);
  EXPECT_EQ(traced(a, "Starting Disk sync."), 0u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* ---- total sync ---- */

struct OverflowTest : MirrorPairTest {
  void SetUp() override { prepare("qvb/sw/write_log size=8\n", "", false); }
};

TEST_F(OverflowTest, OverflowedLogWaitsForPermissionThenSyncsEverythingWhileWritesGoOn) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Disks are synchronised.") == 1; }));
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write(300, 20, 1); /* ten chunks into a log of eight */
  EXPECT_EQ(traced(a, "Peer is not mounted and log is full"), 1u);
  link->restore();
  ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncNeeded) == 1; }));
  EXPECT_EQ(traced(a, "Total sync because too much data written to disk before peer connected."), 1u);
  EXPECT_EQ(traced(a, "Disks are out of sync."), 1u);
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  EXPECT_TRUE(shows(a, "  Write Log:         1 entries")) << "the chunk stored at the overflow";
  write(600, 4, 2);
  EXPECT_TRUE(shows(a, "  Write Log:         1 entries")) << "nothing is mirrored while the sync is pending";

  smA->ok_start_sync();
  ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncStarts) == 1; }));
  EXPECT_EQ(traced(a, "Sync needed according to System Manager"), 1u);
  for (uint32_t round = 0; round < 6; round++) {
    write(100 + round * 170, 3, 10 + round); /* records area first, then across the partition */
    commit();
    run_for(a.node, 1);
  }
  ASSERT_TRUE(wait_synchronised());
  std::vector<std::string> progress;
  for (const auto &line : consoleA->lines())
    if (line.rfind("MIRRORDD: Sync progress - ", 0) == 0) progress.push_back(line);
  std::vector<std::string> expected;
  for (int p = 10; p <= 100; p += 10) expected.push_back("MIRRORDD: Sync progress - " + std::to_string(p) + " %\r\n");
  EXPECT_EQ(progress, expected);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

TEST_F(MirrorPairTest, LoggedCommitOutOfSequenceForcesATotalSync) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  commits.sequence++; /* a commit the log never saw */
  commit();
  write(700, 2, 3);
  link->restore();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Total sync because master record numbers are not in sequence"), 1u);
  EXPECT_EQ(traced(a, "Starting Disk sync."), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* The slave's disk is one commit ahead and has other data: the first
** connection needs a total sync. */
TEST_F(MirrorPairTest, CommitGapFoundDuringTheReplayForcesATotalSync) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  commit(); /* continues the slave's numbers: the replay starts */
  commits.sequence++;
  commit(); /* one commit missing before this one */
  link->restore();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Total sync because remote disk isn't valid, syncing and master records out of sequence or "
                      "there have been a overlow of the write log\n"),
            1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

TEST_F(MirrorPairTest, OtherNumbersAfterAnEmptyLogForceATotalSync) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(b.node, [&] { return !b.disk->mounted(0); }));
  /* Until the master has seen the peer go, its status still shows the disks
  ** as they were before the cut. */
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write_image(b.image, kLo + 2 + 9 % kRecords, master_record(9, kRecords)); /* the slave's disk moved on alone */
  link->restore();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Total sync because seq. number differ. Local: 5, Remote: 9, or the write log have been "
                      "overflowed"),
            1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* ---- sequence 0: no valid record in the first master-record slot ---- */

/* What happens while the slave is away, besides its disk being replaced by
** an empty one. */
enum class WhileApart { Nothing, WritesLogged, CommitsLogged, MasterRestarted };

struct ZeroSequenceCase {
  const char *name;
  WhileApart apart;
  const char *reason; /* the traced reason of the total sync */
};

const std::string kCannotCompare = "No valid master record on the local disk: the disks cannot be compared";

struct ZeroSequenceTest : MirrorPairTest, ::testing::WithParamInterface<ZeroSequenceCase> {};

/* Both disks read sequence 0 when the slave goes away, and it comes back
** with an empty disk, which reads 0 too. Neither two 0s, nor a replay of
** logged writes that ends with nothing to compare, nor a logged commit 1
** "continuing" the slave's 0 may make it valid: it lacks the write of
** before. Only a total sync does: at the handshake, or at the first
** comparison that can be made, once commit 4 fills the first slot again. */
TEST_P(ZeroSequenceTest, SlaveBecomesValidOnlyAfterATotalSync) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  Bytes blank(size_t{kRecords} * kSector, 0);
  ASSERT_EQ(a.volume().write_sectors(kLo + 2, kRecords, blank.data()), 0u); /* the records start anew */
  commits.sequence = 0;
  write(400, 4, 1);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  link->cut();
  ASSERT_TRUE(wait_until(b.node, [&] { return !b.disk->mounted(0); }));
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  if (GetParam().apart == WhileApart::WritesLogged) {
    for (uint32_t i = 0; i < 4; i++) write(600 + 10 * i, 2, 2);
  } else if (GetParam().apart == WhileApart::CommitsLogged) {
    while (commits.sequence < kRecords) commit();
  } else if (GetParam().apart == WhileApart::MasterRestarted) {
    a.restart_module();
    ASSERT_TRUE(wait_until(a.node, [&] { return a.serving(); }));
    ASSERT_EQ(mount_master(), 0u);
  }
  make_image(b.image);
  size_t uncompared = traced(a, kCannotCompare);
  link->restore();
  /* The handshake has ended in a valid slave or in nothing to compare. */
  ASSERT_TRUE(wait_until(a.node, [&] { return synchronised() || traced(a, kCannotCompare) > uncompared; }))
      << last_traces();
  /* Each commit once the one before is acknowledged: one that waited in the
  ** log would be checked against the slave's 0 and force a sync of its own. */
  while (commits.sequence < kRecords) {
    commit(); /* the last fills the first slot: both disks read 4 */
    ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Write Log:         Empty"); }));
  }
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, GetParam().reason), 1u) << last_traces();
  EXPECT_EQ(traced(a, "Starting Disk sync."), 1u);
  EXPECT_EQ(consoleA->count(kSynchronised), 2u) << "valid at the start and after the sync, never between";
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 400, 4), pattern(400, 4, 1)) << "the write acknowledged before the slave went away";
  expect_images_equal();
}

const ZeroSequenceCase kZeroSequenceCases[] = {
    {"EmptyLog", WhileApart::Nothing, "Total sync because the disks could not be compared when the peer mounted"},
    {"LoggedWritesReplayed", WhileApart::WritesLogged,
     "Total sync because the disks could not be compared when the peer mounted"},
    {"LoggedCommitsFromOne", WhileApart::CommitsLogged, "Total sync because master record numbers are not in sequence"},
    {"FirstConnection", WhileApart::MasterRestarted, "Total sync because master record numbers are not in sequence !"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZeroSequenceTest, ::testing::ValuesIn(kZeroSequenceCases),
                         [](const ::testing::TestParamInfo<ZeroSequenceCase> &info) { return info.param.name; });

/* The slave's disk a commit ahead, with other data: the first handshake
** syncs in full. */
void slave_disk_ahead(const DriverNode &b) {
  write_image(b.image, kLo + 2 + 6 % kRecords, master_record(6, kRecords));
  write_image(b.image, 900, pattern(900, 1, 99));
}

struct DifferentDisksTest : MirrorPairTest {
  void SetUp() override {
    prepare("", "", true, [this] { slave_disk_ahead(b); });
  }
};

TEST_F(DifferentDisksTest, FirstConnectionWithOtherNumbersSyncsTheWholePartition) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Total sync because master record numbers are not in sequence !"), 1u);
  EXPECT_EQ(consoleA->count(kSyncStarts), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

TEST_F(DifferentDisksTest, TotalSyncZeroesTheRecordAreaCopiesInHundredsAndTheRecordAreaLast) {
  auto writes = std::make_shared<std::vector<std::pair<uint32_t, uint32_t>>>();
  auto m = std::make_shared<std::mutex>();
  link->end_b().set_observer([writes, m](const Bytes &bytes, PROCESS, PROCESS) {
    if (word_at_bytes(bytes, 0) != VLS_MIRRORDD_WRITE_REQUEST) return;
    std::lock_guard<std::mutex> lock(*m);
    writes->emplace_back(word_at_bytes(bytes, 4), word_at_bytes(bytes, 8));
  });
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  std::lock_guard<std::mutex> lock(*m);
  std::vector<std::pair<uint32_t, uint32_t>> expected = {{kLo, kRecords + 2}}; /* zeros first */
  for (uint32_t s = kLo + kRecords + 2; s <= kHi; s += 100) expected.emplace_back(s, std::min(100u, kHi + 1 - s));
  expected.emplace_back(kLo, kRecords + 2); /* the last stage */
  EXPECT_EQ(*writes, expected);
  EXPECT_EQ(expected[expected.size() - 2].first + expected[expected.size() - 2].second, kHi + 1);
}

/* A write that begins in the first n + 2 sectors and ends beyond them,
** once the sync has copied past them: the last stage copies only those
** sectors, so the part beyond must go with the write. */
TEST_F(DifferentDisksTest, AWriteAcrossTheEndOfTheRecordAreaDuringTheSyncReachesTheSlave) {
  auto requests = std::make_shared<std::atomic<int>>(0);
  host::LinkEnd *slaveEnd = &link->end_b();
  slaveEnd->set_observer([requests, slaveEnd](const Bytes &bytes, PROCESS, PROCESS) {
    if (word_at_bytes(bytes, 0) == VLS_MIRRORDD_WRITE_REQUEST && ++*requests == 2) slaveEnd->pause();
  });
  ASSERT_EQ(mount_master(), 0u);
  /* The zeros and the first chunk (sectors 106-205) are on their way; time
  ** stands still while the slave's end is paused: wait in real time. */
  ASSERT_TRUE(wait_in_real_time([&] { return requests->load() >= 2; }));
  ASSERT_EQ(requests->load(), 2);
  write(kLo + kRecords + 1, 2, 1); /* sectors 105 and 106 */
  slaveEnd->resume();
  slaveEnd->set_observer(nullptr);
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, kLo + kRecords + 1, 2), pattern(kLo + kRecords + 1, 2, 1));
  expect_images_equal();
}

TEST_F(DifferentDisksTest, StatusDuringTheStartLineShowsTheSyncAtZeroPercent) {
  auto seen = std::make_shared<std::string>();
  host::Node *node = &a.node;
  consoleA->on_line([seen, node](const std::string &line) {
    if (line == kSyncStarts) *seen = host::shell_execute(*node, "mirror status").output;
  });
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  EXPECT_NE(seen->find("  Peer Disk Status:  Syncing\r\n  Sync Progress:     0 %\r\n"), std::string::npos) << *seen;
  EXPECT_FALSE(a.node.halted());
}

/* The same, with System Managers that never report the peer dead: the
** driver learns of the loss only from its supervision of the peer. */
struct LostMidSyncTest : MirrorPairTest {
  void SetUp() override {
    prepare("", "", true, [this] { slave_disk_ahead(b); }, true, false);
  }
};

TEST_F(LostMidSyncTest, PeerLostInTheMiddleOfATotalSyncRestartsItOnRejoin) {
  auto chunks = std::make_shared<std::atomic<int>>(0);
  host::LinkEnd *slaveEnd = &link->end_b();
  slaveEnd->set_observer([chunks, slaveEnd](const Bytes &bytes, PROCESS, PROCESS) {
    if (word_at_bytes(bytes, 0) == VLS_MIRRORDD_WRITE_REQUEST && ++*chunks == 5) slaveEnd->pause();
  });
  ASSERT_EQ(mount_master(), 0u);
  /* Time stands still while the slave's end is paused: wait in real time. */
  ASSERT_TRUE(wait_in_real_time([&] { return chunks->load() >= 5; }));
  link->cut();
  slaveEnd->resume();
  slaveEnd->set_observer(nullptr);
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write(150, 2, 5); /* copied already: logged for the peer */
  write(1000, 2, 5);
  link->restore();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Total sync restarted because the peer was lost during the sync"), 1u);
  EXPECT_EQ(consoleA->count(kSyncStarts), 2u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

TEST_F(DifferentDisksTest, ReadFailureWithStatus308StopsTheSyncWithoutAnError) {
  a.disk->fail_reads_at(650, 308);
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Read sector failure detected. Stopping the sync") == 1; }));
  run_for(a.node, 100);
  EXPECT_TRUE(a.node.errors().empty());
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  write(300, 2, 1);
  EXPECT_TRUE(shows(a, "  Write Log:         Empty")) << "mirroring is off";
}

TEST_F(DifferentDisksTest, ReadFailureWithAnotherStatusStopsTheSyncThroughTheErrorHandler) {
  a.disk->fail_reads_at(650, 311);
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Sync stopped, due to read sector failure detected") == 1; }));
  run_for(a.node, 100);
  EXPECT_FALSE(a.node.has_error(MIRRORDD_EREAD_FAILURE)) << "handled by the driver's error handler";
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  write(300, 2, 1);
  EXPECT_TRUE(shows(a, "  Write Log:         Empty"));
}

/* A total sync the System Manager has not permitted yet, and the master
** unmounted meanwhile: the permission starts nothing on a disk that is not
** mounted; the next mount's handshake decides again, and syncs at once. */
struct PendingSyncTest : MirrorPairTest {
  void SetUp() override { prepare("", "", false, [this] { slave_disk_ahead(b); }); }
};

TEST_F(PendingSyncTest, PermissionWhileTheMasterIsUnmountedStartsNothingAndTheNextMountSyncs) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncNeeded) == 1; }));
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
  smA->ok_start_sync();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Sync needed according to System Manager") == 1; }));
  EXPECT_EQ(traced(a, "Total sync not started: the disk is not mounted as master with a mounted slave"), 1u);
  EXPECT_EQ(consoleA->count(kSyncStarts), 0u);
  EXPECT_TRUE(a.node.errors().empty()) << "no master record read from a disk that is not mounted";
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(consoleA->count(kSyncStarts), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

/* The permission comes while the slave's disk will not mount: a total sync
** to a slave that takes no writes would only stand still as "Syncing". Once
** the slave mounts, its handshake decides again and syncs. */
TEST_F(PendingSyncTest, PermissionWhileTheSlaveCannotMountStartsNothingAndItsNextMountSyncs) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncNeeded) == 1; }));
  b.disk->fail_mounts(311);
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u); /* the slave unmounts too */
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Unable to mount slave disk. Status: 0x00000137.") == 1; }));
  smA->ok_start_sync();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Sync needed according to System Manager") == 1; }));
  EXPECT_EQ(traced(a, "Total sync not started: the disk is not mounted as master with a mounted slave"), 1u);
  EXPECT_EQ(consoleA->count(kSyncStarts), 0u);
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid")) << status(a);
  b.disk->clear_faults();
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  link->restore();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(consoleA->count(kSyncStarts), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

/* Writes while a total sync waits for permission reach neither the slave
** nor the log. A permission that comes while the slave is away starts
** nothing; when it is back with the master's numbers, it still lacks those
** writes: its handshake syncs in full. */
TEST_F(PendingSyncTest, WritesHeldForAPendingSyncAreSyncedAfterAPermissionThatFoundNoSlave) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncNeeded) == 1; }));
  write(300, 2, 1);
  commit(); /* the master at commit 6, the slave's number */
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  smA->ok_start_sync();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Sync needed according to System Manager") == 1; }));
  EXPECT_EQ(consoleA->count(kSyncStarts), 0u) << "no slave to sync";
  link->restore();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, "Total sync because writes were not mirrored"), 1u);
  EXPECT_EQ(consoleA->count(kSyncStarts), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 300, 2), pattern(300, 2, 1));
  expect_images_equal();
}

/* A comparison the master asked for before the permission started a total
** sync is answered during the sync. Its numbers speak of the slave's disk
** before the sync began to change it: the answer neither shows the slave
** valid in the middle of the sync nor keeps the sync from ending, nor (when
** they differ from the master's) decides another sync in the middle of it.
** Apart, the slave's disk comes back to the master's numbers or stays a
** commit ahead; its other data stays, so only the sync makes the disks
** equal. */
struct StaleComparisonCase {
  const char *name;
  bool slaveAtTheMastersNumbers;
};

struct StaleComparisonTest : PendingSyncTest, ::testing::WithParamInterface<StaleComparisonCase> {};

TEST_P(StaleComparisonTest, AComparisonAnsweredOnceTheSyncHasStartedIsDropped) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncNeeded) == 1; }));
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return !b.disk->mounted(0); }));
  if (GetParam().slaveAtTheMastersNumbers) write_image(b.image, kLo, read_image(a.image, kLo, kRecords + 2));
  /* The rejoin's handshake asks twice; the answer to the second waits at
  ** the master's end. The clock stands still meanwhile: wait in real time. */
  auto requests = std::make_shared<std::atomic<int>>(0);
  host::LinkEnd *masterEnd = &link->end_a();
  link->end_b().set_observer([requests, masterEnd](const Bytes &bytes, PROCESS, PROCESS) {
    if (word_at_bytes(bytes, 0) == VLS_MIRRORDD_MR_REQ && ++*requests == 2) masterEnd->pause();
  });
  link->restore();
  ASSERT_TRUE(wait_in_real_time([&] { return requests->load() >= 2; })) << last_traces();
  ASSERT_EQ(requests->load(), 2);
  smA->ok_start_sync();
  ASSERT_TRUE(wait_in_real_time([&] { return consoleA->count(kSyncStarts) >= 1; })) << last_traces();
  ASSERT_EQ(consoleA->count(kSyncStarts), 1u);
  masterEnd->resume();
  link->end_b().set_observer(nullptr);
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, "Disks are synchronised."), 1u) << "only at the end of the sync";
  EXPECT_EQ(consoleA->count(kSyncStarts), 1u) << last_traces();
  EXPECT_EQ(traced(a, "Total sync because seq. number differ"), 0u) << "a decision on the stale numbers";
  EXPECT_EQ(traced(a, kRetryTrace), 0u) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

const StaleComparisonCase kStaleComparisonCases[] = {
    {"SlaveAtTheMastersNumbers", true},
    {"SlaveACommitAhead", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, StaleComparisonTest, ::testing::ValuesIn(kStaleComparisonCases),
                         [](const ::testing::TestParamInfo<StaleComparisonCase> &info) { return info.param.name; });

/* ---- "Valid" only while the writes reach the slave ---- */

/* How the slave comes to miss the master's writes while the master would
** otherwise show it valid. */
enum class Missing {
  ReadFailure,            /* a read of the master's disk fails (308) while the slave is valid */
  ReadFailureInTheSync,   /* a read fails during a total sync; the disk reads again; the pair rejoins */
  StopSyncAtStart,        /* stopsync=yes when the driver starts; the disks are equal at the handshake */
  SyncAwaitingPermission, /* a total sync waits for permission; a rejoin finds equal numbers */
};

struct MissingCase {
  const char *name;
  Missing how;
};

const std::string kStopSync = "disk/hderror_stopsync stopsync=yes\n";

struct WritesMissTheSlaveTest : MirrorPairTest, ::testing::WithParamInterface<MissingCase> {
  Missing how() const { return GetParam().how; }
  void SetUp() override {
    bool slaveAhead = how() == Missing::ReadFailureInTheSync || how() == Missing::SyncAwaitingPermission;
    prepare(how() == Missing::StopSyncAtStart ? kStopSync : "", "", how() != Missing::SyncAwaitingPermission,
            [this, slaveAhead] {
              if (slaveAhead) slave_disk_ahead(b);
            });
  }
  /* Handshakes or comparisons that would have shown the slave valid and
  ** have ended: in a valid slave, in a refusal, or in a total-sync decision. */
  size_t handshakes_ended() {
    return traced(a, "Disks are synchronised.") + traced(a, "Disks are not synchronised") +
           traced(a, "Total sync because");
  }
  void rejoin() {
    link->cut();
    ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
    link->restore();
  }

  void reach() {
    switch (how()) {
      case Missing::ReadFailure: {
        ASSERT_EQ(mount_master(), 0u);
        ASSERT_TRUE(wait_synchronised());
        a.disk->fail_reads_at(500, 308);
        Bytes data(kSector);
        EXPECT_EQ(a.volume().read_sectors(500, 1, data.data()), 308u);
        a.disk->clear_faults();
        EXPECT_EQ(traced(a, "Read sector failure detected."), 1u);
        break;
      }
      case Missing::ReadFailureInTheSync:
        a.disk->fail_reads_at(650, 308);
        ASSERT_EQ(mount_master(), 0u);
        ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Read sector failure detected. Stopping the sync"); }));
        a.disk->clear_faults();
        rejoin();
        ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Not possible for sync due to read errors on disk."); }))
            << "no total sync once mirroring is off\n" << last_traces();
        EXPECT_EQ(consoleA->count(kSyncStarts), 1u);
        break;
      case Missing::StopSyncAtStart:
        ASSERT_EQ(mount_master(), 0u);
        ASSERT_TRUE(wait_until(a.node, [&] { return handshakes_ended() > 0; })) << last_traces();
        break;
      case Missing::SyncAwaitingPermission: {
        ASSERT_EQ(mount_master(), 0u);
        ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count(kSyncNeeded) == 1; }));
        size_t ended = handshakes_ended();
        commit(); /* the master at commit 6 too */
        rejoin();
        ASSERT_TRUE(wait_until(a.node, [&] { return handshakes_ended() > ended; })) << last_traces();
        break;
      }
    }
  }

  /* What lets the slave become valid again: the permission, or a new start
  ** of the master's driver with its disk readable and without stopsync
  ** (its mark keeps what it wrote). */
  void remedy() {
    if (how() == Missing::SyncAwaitingPermission) return smA->ok_start_sync();
    a.restart_module([&] {
      std::string parameters = a.parameter_file();
      size_t at = parameters.find(kStopSync);
      if (at != std::string::npos) a.parameters(parameters.erase(at, kStopSync.size()));
    });
    ASSERT_TRUE(wait_until(a.node, [&] { return a.serving(); }));
    ASSERT_EQ(mount_master(), 0u);
  }
};

/* The master shows the slave not valid while writes do not reach it, and
** once they do again, a total sync brings it every write. */
TEST_P(WritesMissTheSlaveTest, NotValidWhileWritesMissTheSlaveAndValidWithEveryWriteAfterASync) {
  reach();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid")) << status(a) << last_traces();
  write(300, 2, 7);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid")) << status(a) << last_traces();
  EXPECT_NE(read_image(b.image, 300, 2), pattern(300, 2, 7)) << "the write was not mirrored";
  size_t syncs = consoleA->count(kSyncStarts);
  remedy();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(consoleA->count(kSyncStarts), syncs + 1) << "a total sync brought the slave up to date";
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 300, 2), pattern(300, 2, 7));
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

const MissingCase kMissingCases[] = {
    {"ReadFailure", Missing::ReadFailure},
    {"ReadFailureInTheSync", Missing::ReadFailureInTheSync},
    {"StopSyncAtStart", Missing::StopSyncAtStart},
    {"SyncAwaitingPermission", Missing::SyncAwaitingPermission},
};

INSTANTIATE_TEST_SUITE_P(Cases, WritesMissTheSlaveTest, ::testing::ValuesIn(kMissingCases),
                         [](const ::testing::TestParamInfo<MissingCase> &info) { return info.param.name; });

/* ---- failures on the way ---- */

/* The times of the traces with the text, in order. */
std::vector<OSTIME> trace_times(DriverNode &side, const std::string &text) {
  std::vector<OSTIME> times;
  for (const auto &record : side.node.traces_with(text)) times.push_back(static_cast<OSTIME>(record.time_ms));
  return times;
}

/* The intervals between the master's attempts to have the slave mount again. */
std::vector<OSTIME> retry_intervals(DriverNode &side) {
  std::vector<OSTIME> times = trace_times(side, "The peer is asked to mount again, attempt ");
  std::vector<OSTIME> intervals;
  for (size_t i = 1; i < times.size(); i++) intervals.push_back(times[i] - times[i - 1]);
  return intervals;
}

/* The longest interval between two retries (8 s), and the handshake and
** total sync that follow it, on virtual time. */
constexpr OSTIME kRecoveryBoundMs = 10000;

/* A remote write fails: the slave is no longer valid and is sent nothing
** more, and the master asks it to mount again at a growing interval while
** the slave's disk fails the total sync's writes. Once the disk writes
** again, the next retry brings it back: no link cut, no restart. */
TEST_F(MirrorPairTest, RemoteWriteFailureIsRetriedUntilTheSlaveIsValidAgain) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->fail_writes_at(400, 311);
  write(400, 1, 1);
  /* A retry may fail again before the test looks: at least one of each. */
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Remote write failure. Status: 0x00000137.") >= 1; }));
  EXPECT_GE(traced(a, "Disks are out of sync: the peer gets no more writes until it mounts again"), 1u);
  EXPECT_GE(traced(b, "Write failure. Status: 0x00000137, process = "), 1u);
  EXPECT_TRUE(b.node.has_error(MIRRORDD_EREMOTE_WRITE));
  EXPECT_TRUE(a.node.errors().empty());
  std::string shown = status(a);
  EXPECT_NE(shown.find("  Peer Disk Status:  Not Valid\r\n"), std::string::npos) << "a failed write is no acknowledgement";
  EXPECT_NE(shown.find("  Not Valid Because: a remote write failed\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  Retry Due In:      "), std::string::npos) << shown;
  write(410, 2, 1);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  EXPECT_NE(a.parameter_file().find("disk/mirror slave_has_all_writes=no\n"), std::string::npos);

  /* The disk keeps failing: each retry's total sync fails at sector 400. */
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 7; }, 60000)) << last_traces();
  std::vector<OSTIME> intervals = retry_intervals(a);
  intervals.resize(6);
  EXPECT_EQ(intervals, (std::vector<OSTIME>{1000, 2000, 4000, 8000, 8000, 8000})) << last_traces();
  EXPECT_GE(traced(a, "Total sync because a remote write failed"), 6u);
  EXPECT_FALSE(synchronised());
  EXPECT_EQ(read_image(b.image, 410, 2), Bytes(2 * kSector, 0)) << "the failing chunk stops at sector 400";

  /* The slave's disk works again: valid within one retry interval. */
  b.disk->clear_faults();
  uint64_t cleared = domain->now_ms();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  /* At most the longest interval and a sync; the clock may run on a little
  ** between the test's looks on a loaded machine. */
  EXPECT_LE(domain->now_ms() - cleared, 8000u + 4000u) << "at most the longest interval and a sync";
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 400, 1), pattern(400, 1, 1));
  EXPECT_EQ(read_image(b.image, 410, 2), pattern(410, 2, 1));
  expect_images_equal();
  EXPECT_NE(a.parameter_file().find("disk/mirror slave_has_all_writes=yes\n"), std::string::npos)
      << "the drain with a valid slave";
  EXPECT_TRUE(a.node.errors().empty());
}

/* ---- what the retry waits for ends ---- */

/* The records of a side's trace from the first with the text on. */
std::vector<host::TraceRecord> traces_from(DriverNode &side, const std::string &text, size_t occurrence = 1) {
  auto records = side.node.traces().records();
  size_t seen = 0;
  for (size_t i = 0; i < records.size(); i++)
    if (records[i].text.find(text) != std::string::npos && ++seen == occurrence)
      return std::vector<host::TraceRecord>(records.begin() + static_cast<std::ptrdiff_t>(i), records.end());
  return {};
}

/* The first record with the text among records. */
const host::TraceRecord *first_with(const std::vector<host::TraceRecord> &records, const std::string &text) {
  for (const auto &record : records)
    if (record.text.find(text) != std::string::npos) return &record;
  return nullptr;
}

const std::string kRemoteWriteFailed = "Remote write failure. Status: 0x00000137.";

/* The master's System Manager reports its peer dead while a remote write
** is unanswered (its reply waits at the master's end of the link), and
** alive again: the reply came while the peer was not known, and is still
** counted as answered. A remote write that fails later is retried within
** the first interval, and the pair is valid again with no link cut. */
TEST_F(MirrorPairTest, AReplyThatCameWhileThePeerWasReportedDeadStillCountsAsAnswered) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  size_t dead = traced(a, "VLS_MIRRORDD_PEER_IND (Dead)");
  link->end_a().pause();
  write(600, 2, 1);
  smA->peer_dead();
  ASSERT_TRUE(wait_in_real_time([&] { return traced(a, "VLS_MIRRORDD_PEER_IND (Dead)") > dead; }));
  link->end_a().resume();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "VLS_MIRRORDD_WRITE_REPLY from ") >= 1; })) << last_traces();
  smA->peer_alive();
  ASSERT_TRUE(wait_synchronised()) << last_traces();

  b.disk->fail_writes_at(700, 311);
  write(700, 1, 2);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRemoteWriteFailed) >= 1; })) << last_traces();
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised(kRecoveryBoundMs)) << status(a) << last_traces();
  std::vector<host::TraceRecord> after = traces_from(a, kRemoteWriteFailed);
  const host::TraceRecord *retry = first_with(after, kRetryTrace);
  ASSERT_NE(retry, nullptr) << last_traces();
  EXPECT_EQ(retry->time_ms - after.front().time_ms, 500u) << "nothing was left on its way";
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* The master's own disk refuses a write that went to the slave first: the
** slave holds what the file system was told is not written, so it is not
** valid from that moment until a total sync has copied the master's disk
** to it. */
TEST_F(MirrorPairTest, AWriteTheMastersOwnDiskRefusesLeavesTheSlaveNotValidUntilATotalSync) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  a.disk->fail_writes_at(500, 311);
  Bytes data = pattern(499, 3, 7);
  /* The clock is held while the test looks, so that no retry has run yet. */
  domain->begin_external();
  EXPECT_EQ(a.volume().write_sectors(499, 3, data.data()), 311u);
  std::string shown = status(a);
  domain->end_external();
  EXPECT_NE(shown.find("  Peer Disk Status:  Not Valid\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("  Not Valid Because: the master's own write failed\r\n"), std::string::npos) << shown;
  EXPECT_GE(traced(a, "The master's own write failed. Status: 0x00000137."), 1u);
  a.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised(kRecoveryBoundMs)) << status(a) << last_traces();
  EXPECT_GE(traced(a, "Total sync because the master's own write failed"), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 500, 2), Bytes(2 * kSector, 0)) << "the slave holds what the master holds";
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

/* Once the pair is valid again, the retries start short: a second
** failure is retried after the first interval, as attempt 1. */
TEST_F(MirrorPairTest, TheBackOffStartsAgainOnceThePairIsValid) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->fail_writes_at(400, 311);
  write(400, 1, 1);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 3; }, 60000)) << last_traces();
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  size_t failures = traced(a, kRemoteWriteFailed);
  b.disk->fail_writes_at(410, 311);
  write(410, 1, 1);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRemoteWriteFailed) > failures; })) << last_traces();
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  std::vector<host::TraceRecord> after = traces_from(a, kRemoteWriteFailed, failures + 1);
  const host::TraceRecord *retry = first_with(after, kRetryTrace);
  ASSERT_NE(retry, nullptr) << last_traces();
  EXPECT_NE(retry->text.find("attempt 1:"), std::string::npos) << retry->text;
  EXPECT_EQ(retry->time_ms - after.front().time_ms, 500u);
}

/* The slave's disk takes 2 s over each write, longer than the first retry
** interval but within the time an answer may take: the replay's writes are
** on their way, and the slave is not asked to mount again meanwhile. */
TEST_F(MirrorPairTest, WriteRepliesSlowerThanTheRetryIntervalAreWaitedFor) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  for (uint32_t i = 0; i < 3; i++) write(300 + 10 * i, 2, 3);
  b.disk->delay_writes(2000);
  link->restore();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, kRetryTrace), 0u) << last_traces();
  EXPECT_EQ(traced(a, "no longer waited for"), 0u) << last_traces();
  b.disk->clear_faults();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* The slave's driver crashes while a remote write to it is unanswered: its
** new driver is a new peer, and nothing sent to the old one is waited for.
** A write the new slave fails is retried after the first interval. */
TEST_F(MirrorPairTest, WritesUnansweredByALostPeerAreNotWaitedForFromItsSuccessor) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->delay_writes(3000);
  write(300, 2, 4);
  b.restart_module([&] { host::Volume(b.node, "hd0").unmount("unit=0"); });
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  b.disk->fail_writes_at(700, 311);
  size_t failures = traced(a, kRemoteWriteFailed);
  write(700, 1, 5);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRemoteWriteFailed) > failures; })) << last_traces();
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised(kRecoveryBoundMs)) << last_traces();
  std::vector<host::TraceRecord> after = traces_from(a, kRemoteWriteFailed, failures + 1);
  const host::TraceRecord *retry = first_with(after, kRetryTrace);
  ASSERT_NE(retry, nullptr) << last_traces();
  EXPECT_EQ(retry->time_ms - after.front().time_ms, 500u) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* ---- a slave that stops answering ---- */

const std::string kSlaveSilent = "The slave does not answer: it gets no more writes until it mounts again";
const std::string kWaitsForRoom = "The write log is full: the write waits for room";

/* The slave's disk takes 20 s over each write while the pair is valid, and
** the master's file system writes once and then stays idle: nothing else
** wakes the master, yet it gives the write up at the 5 s deadline (the
** slave is no longer valid, and the status says why) and asks the slave
** to mount again after the first retry interval. Once the disk is fast
** again the slave is valid with the write. */
TEST_F(MirrorPairTest, AnIdleMasterGivesUpASilentSlaveWithinTheDeadlineAndTheFirstRetry) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->delay_writes(20000);
  uint64_t sent;
  {
    host::CallerProcess fileSystem(a.node, "file_system"); /* the clock stands still until the write is in */
    sent = domain->now_ms();
    write(300, 1, 1);
  }
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 1; })) << last_traces();
  /* The clock runs on between the test's looks: what happened is read from
  ** the traces' times (the status gives the reason the traces give). */
  std::vector<OSTIME> gaveUp = trace_times(a, "No answer to a remote write for 5000 ms: 1 no longer waited for");
  std::vector<OSTIME> retries = trace_times(a, kRetryTrace);
  ASSERT_FALSE(gaveUp.empty()) << last_traces();
  EXPECT_GE(gaveUp[0] - sent, 5000u);
  EXPECT_EQ(retries[0] - gaveUp[0], 500u) << last_traces();
  /* The test's own write call may take the clock a few ms on. */
  EXPECT_LE(retries[0] - sent, 5000u + 500u + 50u) << "the deadline and the first retry";
  EXPECT_EQ(trace_times(a, kSlaveSilent).front(), gaveUp[0]);
  EXPECT_EQ(trace_times(a, "The peer is not valid (the slave does not answer)").front(), gaveUp[0]) << last_traces();
  EXPECT_EQ(traced(a, "attempt 1: the slave does not answer"), 1u) << last_traces();
  /* The retry's mount request, queued behind the write at the slave, is
  ** given up at its own deadline: the master wakes for it too. */
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "No answer to a mount request for ") >= 1; }));
  std::vector<host::TraceRecord> mountGivenUp = a.node.traces_with("No answer to a mount request for ");
  EXPECT_NE(mountGivenUp[0].text.find("for 5000 ms"), std::string::npos) << mountGivenUp[0].text;
  EXPECT_EQ(mountGivenUp[0].time_ms - retries[0], 5000u);
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 300, 1), pattern(300, 1, 1));
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

/* The slave's disk takes 20 s over each read, so its answer to the
** handshake's master-record request (it reads its records) comes late:
** the master, waiting for it inside the handshake, gives it up at the
** deadline, and once the disk is fast again a retry's handshake makes the
** slave valid. */
TEST_F(MirrorPairTest, TheHandshakeGivesUpAMasterRecordAnswerAtTheDeadline) {
  b.disk->delay_reads(20000);
  ASSERT_EQ(mount_master(), 0u);
  const std::string gaveUp = "No answer to a master-record request for ";
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, gaveUp) >= 1; })) << last_traces();
  std::vector<host::TraceRecord> records = a.node.traces_with(gaveUp);
  EXPECT_NE(records[0].text.find("for 5000 ms"), std::string::npos) << records[0].text;
  std::vector<OSTIME> asked = trace_times(a, "Disk is mounted as master.");
  EXPECT_LE(records[0].time_ms - asked.front(), 5000u + 50u) << last_traces();
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* Where the pair is when its slave starts to hold every answer for longer
** than the deadline. */
enum class SilentWhile { Valid, Syncing, Replaying };

struct SilentCase {
  const char *name;
  SilentWhile when;
};

/* A write log of 16 entries, which the burst below overfills. */
struct SilentSlaveTest : MirrorPairTest, ::testing::WithParamInterface<SilentCase> {
  void SetUp() override {
    bool syncing = GetParam().when == SilentWhile::Syncing;
    prepare("qvb/sw/write_log size=16\n", "", true, [&] {
      if (syncing) slave_disk_ahead(b);
    });
  }
};

/* The slave's disk takes 20 s over each write from the moment the pair is
** valid, a total sync has copied a third, or a replay begins. A burst of
** 24 writes, more than the log holds, follows at once: no write waits
** longer than the deadline and a margin (the log's wait for room gives the
** slave up, and the writes go on to the master's disk as while the slave is
** away), the slave is not shown valid while it lacks them, and once its
** disk is fast again it is valid by itself, holding every write. */
TEST_P(SilentSlaveTest, NoWriteWaitsPastTheDeadlineAndTheSlaveComesBackWithEveryWrite) {
  constexpr OSTIME kSlow = 20000;
  /* The test is the file system's process throughout, so that the clock
  ** moves by the test's own steps and while a write waits, never past a
  ** state between two looks. */
  host::CallerProcess fileSystem(a.node, "file_system");
  host::ImageDisk *slaveDisk = b.disk;
  if (GetParam().when == SilentWhile::Syncing)
    consoleA->on_line([slaveDisk](const std::string &line) {
      if (line.find("Sync progress - 30 %") != std::string::npos) slaveDisk->delay_writes(kSlow);
    });
  ASSERT_EQ(mount_master(), 0u);
  switch (GetParam().when) {
    case SilentWhile::Valid:
      ASSERT_TRUE(wait_synchronised());
      b.disk->delay_writes(kSlow);
      break;
    case SilentWhile::Syncing: {
      ASSERT_TRUE(wait_until(a.node, [&] { return consoleA->count("MIRRORDD: Sync progress - 30 %\r\n") == 1; }))
          << last_traces();
      break;
    }
    case SilentWhile::Replaying:
      ASSERT_TRUE(wait_synchronised());
      link->cut();
      ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
      for (uint32_t i = 0; i < 6; i++) write(kLo + 300 + 4 * i, 2, 7);
      b.disk->delay_writes(kSlow);
      link->restore();
      ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Not Valid Because: the write log is replayed to the peer"); }))
          << last_traces();
      break;
  }
  for (uint32_t i = 0; i < 24; i++) {
    uint64_t before = domain->now_ms();
    write(kLo + 20 + 3 * i, 2, 8); /* below what the sync has copied */
    EXPECT_LE(domain->now_ms() - before, 5000u + 1000u) << "write " << i << " waited past the deadline";
    EXPECT_FALSE(synchronised()) << "shown valid while the slave lacks write " << i;
  }
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kSlaveSilent) >= 1; })) << last_traces();
  EXPECT_GE(traced(a, "The peer is not valid (the slave does not answer)"), 1u) << last_traces();
  consoleA->on_line(nullptr);
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  for (uint32_t i = 0; i < 24; i++) EXPECT_EQ(read_image(b.image, kLo + 20 + 3 * i, 2), pattern(kLo + 20 + 3 * i, 2, 8));
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

const SilentCase kSilentCases[] = {
    {"WhileValid", SilentWhile::Valid},
    {"WhileSyncing", SilentWhile::Syncing},
    {"WhileReplaying", SilentWhile::Replaying},
};

INSTANTIATE_TEST_SUITE_P(Cases, SilentSlaveTest, ::testing::ValuesIn(kSilentCases),
                         [](const ::testing::TestParamInfo<SilentCase> &info) { return info.param.name; });

/* The System Manager reports the slave dead while the master's file system
** waits for room in a full log (the slave answers nothing): the wait ends
** at once, and the write goes on to the master's disk. */
struct FullLogTest : MirrorPairTest {
  void SetUp() override { prepare("qvb/sw/write_log size=4\n"); }
};

TEST_F(FullLogTest, AWaitForRoomEndsWhenTheSystemManagerReportsTheSlaveDead) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->delay_writes(60000);
  {
    /* The clock moves only while a write waits, and not at all from the
    ** end of these: only the report can end the wait below. */
    host::CallerProcess fileSystem(a.node, "file_system");
    for (uint32_t i = 0; i < 4; i++) write(kLo + 300 + 2 * i, 2, 1); /* one on its way, the log full */
    domain->begin_external();
  }
  Bytes data = pattern(kLo + 400, 2, 1);
  std::atomic<uint32_t> written{UINT32_MAX};
  uint64_t before = domain->now_ms();
  std::thread writer([&] { written = a.volume().write_sectors(kLo + 400, 2, data.data()); });
  bool waits = wait_in_real_time([&] { return traced(a, kWaitsForRoom) >= 1; });
  smA->peer_dead();
  bool ended = wait_in_real_time([&] { return written != UINT32_MAX; });
  uint64_t after = domain->now_ms();
  domain->end_external();
  writer.join();
  ASSERT_TRUE(waits) << last_traces();
  ASSERT_TRUE(ended) << last_traces();
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(after, before) << "the report ended the wait, not the deadline";
  EXPECT_EQ(traced(a, "No answer to a remote write"), 0u) << last_traces();
  b.disk->clear_faults();
  smA->peer_alive();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, kLo + 400, 2), data);
  expect_images_equal();
}


/* The pair stalls, and moves on before the retry is due (the master is
** unmounted and mounted again); when it stalls a second time, 300 ms after
** the first, the retry waits a full interval from then. The clock is held
** while the test acts, so that no retry comes between. */
TEST_F(MirrorPairTest, ASecondStallWaitsAFullInterval) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->fail_writes_at(400, 311);
  domain->begin_external();
  write(400, 1, 1);
  bool armed = wait_in_real_time([&] { return traced(a, "it is asked to mount again in 500 ms") >= 1; });
  {
    /* The test's process runs from before the clock goes on until it holds
    ** the clock again: the clock moves by its 300 ms alone. */
    host::CallerProcess caller(a.node, "test_clock");
    domain->end_external();
    if (armed) delay(300);
    domain->begin_external();
  }
  if (!armed) domain->end_external();
  ASSERT_TRUE(armed) << last_traces();
  EXPECT_EQ(a.volume().unmount("unit=0"), 0u);
  EXPECT_EQ(mount_master(), 0u);
  bool failedAgain = wait_in_real_time([&] { return traced(a, kRemoteWriteFailed) >= 2; });
  domain->end_external();
  ASSERT_TRUE(failedAgain) << last_traces();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 1; })) << last_traces();
  std::vector<host::TraceRecord> first = traces_from(a, kRemoteWriteFailed, 1);
  std::vector<host::TraceRecord> second = traces_from(a, kRemoteWriteFailed, 2);
  const host::TraceRecord *retry = first_with(second, kRetryTrace);
  ASSERT_NE(retry, nullptr) << last_traces();
  EXPECT_EQ(second.front().time_ms - first.front().time_ms, 300u);
  EXPECT_EQ(retry->time_ms - second.front().time_ms, 500u) << last_traces();
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
}

/* After a retry's mount request the slave takes no write until it has
** answered: a write meanwhile is logged, not sent. The pair stalls with
** the slave mounted (a replay that ended with nothing to compare, as the
** master's records start anew), so only the retry itself stops writes
** from going to it. The answer to the retry is held at the master's end
** of the link (which holds the clock too) while the file system writes;
** the next the slave gets after the mount request is the handshake's
** comparison. */
TEST_F(MirrorPairTest, NoWriteGoesToTheSlaveBeforeItAnswersARetrysMountRequest) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  Bytes blank(size_t{kRecords} * kSector, 0);
  ASSERT_EQ(a.volume().write_sectors(kLo + 2, kRecords, blank.data()), 0u); /* the records start anew */
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write(600, 2, 1);
  struct Seen {
    std::mutex mutex;
    std::vector<uint32_t> numbers; /* what B's end got from A, in order */
    std::atomic<int> mountRequests{0};
  };
  auto seen = std::make_shared<Seen>();
  host::LinkEnd *endA = &link->end_a();
  link->end_b().set_observer([seen, endA](const Bytes &bytes, PROCESS, PROCESS) {
    uint32_t number = word_at_bytes(bytes, 0);
    {
      std::lock_guard<std::mutex> lock(seen->mutex);
      seen->numbers.push_back(number);
    }
    if (number == VLS_MIRRORDD_MOUNT_REQUEST && ++seen->mountRequests == 2) endA->pause();
  });
  link->restore();
  /* The rejoin's handshake, the replay, nothing to compare, the retry. */
  ASSERT_TRUE(wait_in_real_time([&] { return seen->mountRequests >= 2; })) << last_traces();
  write(650, 1, 2);
  link->end_a().resume();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  link->end_b().set_observer(nullptr);
  EXPECT_GE(traced(a, "The peer is asked to mount again, attempt 1: the disks could not be compared"), 1u);
  std::vector<uint32_t> numbers;
  {
    std::lock_guard<std::mutex> lock(seen->mutex);
    numbers = seen->numbers;
  }
  auto retry = std::find(numbers.begin(), numbers.end(), VLS_MIRRORDD_MOUNT_REQUEST);
  if (retry != numbers.end()) retry = std::find(retry + 1, numbers.end(), VLS_MIRRORDD_MOUNT_REQUEST);
  ASSERT_NE(retry, numbers.end());
  ASSERT_NE(retry + 1, numbers.end());
  EXPECT_EQ(retry[1], VLS_MIRRORDD_MR_REQ) << "a write went to the slave before its mount reply";
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* The slave's disk fails a write of the total sync itself: the sync ends,
** and the retries bring the slave back once the disk writes again. */
TEST_F(DifferentDisksTest, SlaveDiskFailingDuringATotalSyncIsRetriedUntilValid) {
  b.disk->fail_writes_at(700, 311);
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Remote write failure. Status: 0x00000137.") >= 1; }))
      << last_traces();
  /* A retry may have started the next sync before the test looks. */
  EXPECT_GE(consoleA->count(kSyncStarts), 1u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 2; })) << last_traces();
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  EXPECT_GE(consoleA->count(kSyncStarts), 2u) << "each retry syncs in full";
  b.disk->clear_faults();
  ASSERT_TRUE(wait_synchronised(9000)) << last_traces();
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

/* A master record of the slave cannot be read: every comparison reads 0,
** so each total sync ends in another decision to sync (its reason with the
** numbers). The second and later wait for a retry, at a growing interval
** up to 8 s; once the sector reads again the pair is valid within one. */
TEST_F(MirrorPairTest, TotalSyncsThatFailTheSameWayWaitAGrowingInterval) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->fail_reads_at(kLo + 2, 308);
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  link->restore();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 5; }, 60000)) << last_traces();
  EXPECT_GE(traced(a, "Total sync because seq. number differ. Local: 5, Remote: 0"), 2u) << "case C, kept";
  /* A sync at the rejoin, then one per retry, after 0.5, 1, 2, 4 and 8 s:
  ** six in some 15 s, where they ran back to back before. The pair's clock
  ** may run on between the test's looks, so the syncs are counted against
  ** the retries read after them. */
  size_t syncs = consoleA->count(kSyncStarts);
  size_t retries = traced(a, kRetryTrace);
  EXPECT_GE(syncs, 5u) << last_traces();
  EXPECT_LE(syncs, retries + 1) << last_traces();
  std::vector<OSTIME> intervals = retry_intervals(a);
  intervals.resize(4);
  EXPECT_EQ(intervals, (std::vector<OSTIME>{1000, 2000, 4000, 8000})) << last_traces();
  EXPECT_TRUE(shows(a, "  Not Valid Because: a total sync did not leave the disks equal")) << status(a);
  b.disk->clear_faults();
  uint64_t cleared = domain->now_ms();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_LE(domain->now_ms() - cleared, 8000u + 4000u) << "at most the longest interval and a sync";
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
  EXPECT_TRUE(a.node.errors().empty());
}

/* A read of the master's disk fails while the slave is already not valid
** (its disk failed a write): the failure is only passed on to the file
** system; mirroring stays on. The retry's total sync reads every sector:
** if the sector reads again by then, the slave becomes valid; if it still
** fails, the sync stops and mirroring is off until the driver starts
** again, which the status gives as the reason, with no retry due. */
struct ReadFailureWhileNotValidCase {
  const char *name;
  bool readableAtTheSync;
};

struct ReadFailureWhileNotValidTest : MirrorPairTest, ::testing::WithParamInterface<ReadFailureWhileNotValidCase> {};

TEST_P(ReadFailureWhileNotValidTest, IsOnlyPassedOnAndTheRetrysSyncDecides) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.disk->fail_writes_at(400, 311);
  write(400, 1, 1);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Remote write failure. Status: 0x00000137.") >= 1; }));
  a.disk->fail_reads_at(500, 308);
  Bytes data(kSector);
  EXPECT_EQ(a.volume().read_sectors(500, 1, data.data()), 308u);
  EXPECT_EQ(traced(a, "Read sector failure detected"), 0u) << "only passed on";
  EXPECT_TRUE(shows(a, "  Not Valid Because: a remote write failed")) << status(a);
  b.disk->clear_faults();
  if (GetParam().readableAtTheSync) {
    a.disk->clear_faults();
    ASSERT_TRUE(wait_synchronised(9000)) << last_traces();
    ASSERT_EQ(a.volume().drain("unit=0"), 0u);
    expect_images_equal();
    EXPECT_TRUE(a.node.errors().empty());
    return;
  }
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Read sector failure detected. Stopping the sync") == 1; }))
      << last_traces();
  size_t attempts = traced(a, kRetryTrace);
  run_for(a.node, 20000);
  std::string shown = status(a);
  EXPECT_NE(shown.find("  Not Valid Because: mirroring is off after a read of this disk failed\r\n"),
            std::string::npos) << shown;
  EXPECT_EQ(shown.find("Retry Due In"), std::string::npos) << "nothing to retry until the driver starts again";
  EXPECT_EQ(traced(a, kRetryTrace), attempts);
}

const ReadFailureWhileNotValidCase kReadFailureWhileNotValidCases[] = {
    {"SectorReadsAgainBeforeTheSync", true},
    {"SectorStillFailsAtTheSync", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ReadFailureWhileNotValidTest, ::testing::ValuesIn(kReadFailureWhileNotValidCases),
                         [](const ::testing::TestParamInfo<ReadFailureWhileNotValidCase> &info) {
                           return info.param.name;
                         });

/* ---- the master's log lost: a restart or a remount ---- */

TEST_F(MirrorPairTest, MasterRestartedWithWritesInItsLogSyncsInFull) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write(400, 40, 1); /* twenty chunks in the log, no commit among them */
  EXPECT_TRUE(shows(a, "  Write Log:         20 entries"));
  a.restart_module();
  ASSERT_TRUE(wait_until(a.node, [&] { return a.serving(); }));
  ASSERT_EQ(mount_master(), 0u);
  EXPECT_EQ(traced(a, "The write log of an earlier mount is lost: the slave may lack writes"), 1u);
  link->restore();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, "Total sync because the write log of an earlier master mount is lost"), 1u);
  EXPECT_EQ(consoleA->count(kSyncStarts), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 400, 40), pattern(400, 40, 1)) << "every acknowledged write reached the slave";
  expect_images_equal();
}

/* A master that crashes while its slave holds every write it acknowledged
** needs no total sync when it comes back. The mark says so after a drain
** that found the log empty with a valid slave, and, without a drain, once
** the log has stayed empty with a valid slave for a while. */
struct EmptyLogRestartCase {
  const char *name;
  bool drain;
};

struct EmptyLogRestartTest : MirrorPairTest, ::testing::WithParamInterface<EmptyLogRestartCase> {};

TEST_P(EmptyLogRestartTest, MasterRestartedWithAValidSlaveAndAnEmptyLogHandshakesWithoutASync) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  write(400, 4, 1);
  commit();
  auto marked = [&] { return a.parameter_file().find("disk/mirror slave_has_all_writes=yes\n") != std::string::npos; };
  if (GetParam().drain) {
    ASSERT_EQ(a.volume().drain("unit=0"), 0u);
    EXPECT_TRUE(marked());
  } else {
    ASSERT_TRUE(wait_until(a.node, marked)) << a.parameter_file() << last_traces();
  }
  a.restart_module();
  ASSERT_TRUE(wait_until(a.node, [&] { return a.serving(); }));
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Disks are synchronised.") == 2; })) << last_traces();
  EXPECT_EQ(traced(a, "The write log of an earlier mount is lost: the slave may lack writes"), 0u);
  EXPECT_EQ(traced(a, "Starting Disk sync."), 0u) << "nothing was acknowledged after the mark";
  expect_images_equal();
}

const EmptyLogRestartCase kEmptyLogRestartCases[] = {{"AfterADrain", true}, {"AfterTheLogStayedEmpty", false}};

INSTANTIATE_TEST_SUITE_P(Cases, EmptyLogRestartTest, ::testing::ValuesIn(kEmptyLogRestartCases),
                         [](const ::testing::TestParamInfo<EmptyLogRestartCase> &info) { return info.param.name; });

/* Writes a valid slave has not acknowledged keep the mark at "no", however
** long they wait: the slave's disk stops answering, so its driver waits for
** it and acknowledges nothing more (the master gives it up at the deadline
** and keeps the writes in its log). */
TEST_F(MirrorPairTest, MasterRestartedWhileAValidSlaveOwesAcknowledgementsSyncsInFull) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  b.node.kernel().end_process(b.disk->pid());
  write(400, 4, 1);
  run_for(a.node, 10000); /* virtual time: far longer than an empty log has to stay empty */
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  EXPECT_TRUE(shows(a, "  Not Valid Because: the slave does not answer"));
  EXPECT_TRUE(shows(a, "  Write Log:         2 entries"));
  EXPECT_NE(a.parameter_file().find("disk/mirror slave_has_all_writes=no\n"), std::string::npos);
  a.restart_module();
  ASSERT_TRUE(wait_until(a.node, [&] { return a.serving(); }));
  ASSERT_EQ(mount_master(), 0u);
  EXPECT_EQ(traced(a, "The write log of an earlier mount is lost: the slave may lack writes"), 1u);
}

/* A "no" the parameter store refuses is tried again at each write until it
** is stored: the stored mark never says "yes" while the slave may lack an
** acknowledged write, so a master that crashes then syncs in full. */
TEST_F(MirrorPairTest, AMarkOfNoThatCannotBeStoredIsTriedAgainAtEachWrite) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  write(400, 2, 1);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  ASSERT_NE(a.parameter_file().find("disk/mirror slave_has_all_writes=yes\n"), std::string::npos);
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  /* The store writes a new file beside the old one: a folder in its place
  ** makes every write of a parameter fail. */
  std::string blocker = a.node.config().root + "/sysparams.new";
  std::filesystem::create_directory(blocker);
  write(410, 2, 2); /* these go to the master's log only */
  write(420, 2, 3);
  EXPECT_EQ(traced(a, "System parameter disk/mirror slave_has_all_writes=no could not be written: tried again at the "
                      "next write"),
            2u);
  std::filesystem::remove(blocker);
  write(430, 2, 4);
  EXPECT_NE(a.parameter_file().find("disk/mirror slave_has_all_writes=no\n"), std::string::npos);
  a.restart_module();
  ASSERT_TRUE(wait_until(a.node, [&] { return a.serving(); }));
  ASSERT_EQ(mount_master(), 0u);
  link->restore();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, "Total sync because the write log of an earlier master mount is lost"), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 410, 30), read_image(a.image, 410, 30)) << "the writes of the lost log";
  expect_images_equal();
}

TEST_F(MirrorPairTest, MasterRemountedDuringASeparationSyncsInFull) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] { return shows(a, "  Peer Disk:         Not Connected"); }));
  write(600, 6, 2);
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
  ASSERT_EQ(mount_master(), 0u);
  EXPECT_TRUE(shows(a, "  Write Log:         Empty")) << "the log of the first mount is gone";
  link->restore();
  ASSERT_TRUE(wait_synchronised());
  EXPECT_EQ(traced(a, "Total sync because the write log of an earlier master mount is lost"), 1u);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  EXPECT_EQ(read_image(b.image, 600, 6), pattern(600, 6, 2));
  expect_images_equal();
}

TEST_F(MirrorPairTest, RemountWhileTheSlaveWasValidWaitsForTheHandshakeBeforeAFlush) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
  ASSERT_EQ(mount_master(), 0u);
  write(300, 2, 1); /* logged before the slave has mounted again */
  ASSERT_EQ(a.volume().drain("unit=0"), 0u) << "the drain does not wait on a slave that is not valid";
  ASSERT_TRUE(wait_synchronised());
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

/* The slave answers a mount request after the master has unmounted and
** mounted again: it then unmounts at that unmount's request, which comes
** after the mount. The handshake that takes the answer finds the slave no
** longer mounted and asks it to mount again. */
TEST_F(MirrorPairTest, MountAnswerThatAnUnmountFollowedLeadsToANewMountRequest) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  link->end_b().pause();
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
  ASSERT_EQ(mount_master(), 0u); /* its mount request waits at the slave's end */
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
  ASSERT_EQ(mount_master(), 0u); /* no second request while the first is unanswered */
  link->end_b().resume();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(a, "The peer is no longer mounted: it is asked to mount again"), 1u);
  EXPECT_TRUE(b.disk->mounted(0));
  write(300, 2, 1);
  ASSERT_EQ(a.volume().drain("unit=0"), 0u);
  expect_images_equal();
}

TEST_F(MirrorPairTest, ReadFailureWithAValidPeerEndsMirroringAfterFlushAndDrain) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  a.disk->fail_reads_at(500, 308);
  uint32_t drains = a.disk->drains();
  Bytes data(kSector);
  EXPECT_EQ(a.volume().read_sectors(500, 1, data.data()), 308u);
  EXPECT_EQ(traced(a, "Read sector failure detected."), 1u);
  EXPECT_EQ(a.disk->drains(), drains + 1) << "the local disk was drained";
  EXPECT_FALSE(a.node.has_error(MIRRORDD_EREAD_FAILURE)) << "handled";
  write(300, 2, 1);
  EXPECT_TRUE(shows(a, "  Write Log:         Empty")) << "mirroring is off";
}

TEST_F(MirrorPairTest, TwoMastersRefuseEachOtherAndNeitherWaitsForTheOther) {
  /* Both mount as masters apart; once joined, each asks the other to mount
  ** as its slave. Were the request answered as by a slave, each would wait
  ** in the handshake for the other's answer, which neither gives. */
  smA->ok_mount();
  size_t deadA = traced(a, "VLS_MIRRORDD_PEER_IND (Dead)"), deadB = traced(b, "VLS_MIRRORDD_PEER_IND (Dead)");
  link->cut();
  /* Both drivers have heard of the cut before they meet again, so no late
  ** indication of it restarts a handshake of the rejoin. */
  ASSERT_TRUE(wait_until(a.node, [&] {
    return traced(a, "VLS_MIRRORDD_PEER_IND (Dead)") > deadA && traced(b, "VLS_MIRRORDD_PEER_IND (Dead)") > deadB;
  }));
  ASSERT_EQ(b.volume().mount(kGlobalOptions), 0u);
  ASSERT_EQ(mount_master(), 0u);
  link->restore();
  /* Each keeps asking at its retries' interval, and each request is refused. */
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Unable to mount slave disk. Status: 0x00000136.") >= 1; }));
  ASSERT_TRUE(wait_until(b.node, [&] { return traced(b, "Unable to mount slave disk. Status: 0x00000136.") >= 1; }));
  EXPECT_GE(traced(a, "Failed to mount disk as slave. Status: 0x00000136."), 21u) << "each request refused";
  write(300, 2, 1);
  Bytes data = pattern(300, 2, 1);
  EXPECT_EQ(b.volume().write_sectors(300, 2, data.data()), 0u);
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
}

TEST_F(MirrorPairTest, PeerDeadAndAliveAgainDuringTheMountHandshakeKeepsOneHandshake) {
  /* B is a master too: A's mount requests are refused and repeated. While
  ** one of them is unanswered, A hears that its peer died and is back. */
  smA->ok_mount();
  size_t deadA = traced(a, "VLS_MIRRORDD_PEER_IND (Dead)"), deadB = traced(b, "VLS_MIRRORDD_PEER_IND (Dead)");
  link->cut();
  ASSERT_TRUE(wait_until(a.node, [&] {
    return traced(a, "VLS_MIRRORDD_PEER_IND (Dead)") > deadA && traced(b, "VLS_MIRRORDD_PEER_IND (Dead)") > deadB;
  }));
  ASSERT_EQ(b.volume().mount(kGlobalOptions), 0u);
  ASSERT_EQ(mount_master(), 0u);

  /* Mount requests from A on their way to B, and the most ever unanswered.
  ** The clock stands still while A's end holds an answer, so the test waits
  ** in real time, woken by each request seen and each trace of A. */
  struct Count {
    std::atomic<int> requests{0}, unanswered{0}, most{0};
    std::atomic<uint32_t> events{0}; /* 32 bits: the target has no lock-free 64-bit atomics */
    std::mutex mutex;
    std::condition_variable changed;
    void notify() {
      events++;
      { std::lock_guard<std::mutex> lock(mutex); }
      changed.notify_all();
    }
    /* The condition is read without the mutex (it takes the trace store's
    ** lock, under which the trace follower notifies). */
    bool wait(const std::function<bool()> &condition) {
      for (;;) {
        uint32_t seen = events.load();
        if (condition()) return true;
        std::unique_lock<std::mutex> lock(mutex);
        if (!changed.wait_for(lock, std::chrono::minutes(5), [&] { return events.load() != seen; })) return false;
      }
    }
  };
  auto count = std::make_shared<Count>();
  a.node.traces().set_follower([count](const host::TraceRecord &) {
    count->notify();
    return true;
  });
  host::LinkEnd *endA = &link->end_a();
  link->end_b().set_observer([count, endA](const Bytes &bytes, PROCESS, PROCESS) {
    if (word_at_bytes(bytes, 0) != VLS_MIRRORDD_MOUNT_REQUEST) return;
    int now = ++count->unanswered;
    if (now > count->most) count->most = now;
    if (++count->requests == 2) endA->pause(); /* B's answer to the second request waits at A's end */
    count->notify();
  });
  link->end_a().set_observer([count](const Bytes &bytes, PROCESS, PROCESS) {
    if (word_at_bytes(bytes, 0) == VLS_MIRRORDD_MOUNT_REPLY) --count->unanswered;
  });
  size_t huntsBefore = traced(a, "VLS_MIRRORDD_HUNT_PEER");
  link->restore();
  ASSERT_TRUE(count->wait([&] { return count->requests.load() >= 2; }));
  size_t hunts = traced(a, "VLS_MIRRORDD_HUNT_PEER");
  smA->peer_dead();
  smA->peer_alive();
  ASSERT_TRUE(count->wait([&] { return traced(a, "VLS_MIRRORDD_HUNT_PEER") > std::max(hunts, huntsBefore); }));
  link->end_a().resume();

  /* One chain of 20 repeats, then one request per retry of the stalled
  ** pair, after 0.5, 1, 2, 4 and 8 s. The pair's clock runs on between the
  ** test's looks, so what happened is read from the traces' times, counted
  ** up to halfway between the fifth retry and the sixth, when nothing is
  ** on its way. */
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, kRetryTrace) >= 6; }, 60000)) << last_traces();
  std::vector<OSTIME> unable = trace_times(a, "Unable to mount slave disk. Status: 0x00000136.");
  std::vector<OSTIME> retries = trace_times(a, kRetryTrace);
  ASSERT_FALSE(unable.empty()) << last_traces();
  std::vector<OSTIME> afterTheChain;
  for (size_t i = 0; i < 5; i++) afterTheChain.push_back(retries[i] - unable[0]);
  EXPECT_EQ(afterTheChain, (std::vector<OSTIME>{500, 1500, 3500, 7500, 15500})) << last_traces();
  const OSTIME quiet = retries[4] + 4000;
  auto until_quiet = [quiet](const std::vector<OSTIME> &times) {
    return std::count_if(times.begin(), times.end(), [quiet](OSTIME t) { return t <= quiet; });
  };
  EXPECT_EQ(until_quiet(unable), 1 + 5) << "the chain's end, then one per retry";
  EXPECT_EQ(until_quiet(trace_times(b, "Failed to mount disk as slave. Status: 0x00000136.")), 21 + 5)
      << "one chain of 20 repeats, then one request per retry";
  EXPECT_EQ(count->most.load(), 1) << "never two mount requests unanswered";
  EXPECT_EQ(traced(a, "not answered yet: no second handshake"), 1u);
  link->end_a().set_observer(nullptr);
  link->end_b().set_observer(nullptr);
  a.node.traces().set_follower(nullptr);
}

TEST_F(MirrorPairTest, UnmountOfTheMasterFlushesAndUnmountsTheSlave) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  write(300, 6, 1);
  ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return !b.disk->mounted(0); }));
  EXPECT_EQ(read_image(b.image, 300, 6), pattern(300, 6, 1)) << "flushed before the unmount";
  EXPECT_TRUE(shows(a, "  Mount Status:      Not Mounted"));
  EXPECT_TRUE(shows(b, "  Mount Status:      Not Mounted"));
}

TEST_F(MirrorPairTest, FormatOnTheMasterFormatsTheSlaveAndHandshakesAgain) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  write(300, 2, 1);
  ASSERT_EQ(a.volume().format("lo=300,hi=399"), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return b.disk->formats() == 1; }));
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "Disks are synchronised.") == 2; }));
  EXPECT_EQ(read_image(b.image, 300, 2), Bytes(2 * kSector, 0));
  expect_images_equal();
}

TEST_F(MirrorPairTest, ShutdownWithAKnownPeerFlushesTheLogAndDrainsTheDisk) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  write(300, 8, 1);
  {
    host::CallerProcess caller(a.node, "shutdown_client");
    send_empty(a.node.kernel().find_process("Vls_mirrordd_proc"), VLS_MIRRORDD_SHUTDOWN_REQUEST);
    static const SIGSELECT sel[] = {1, VLS_MIRRORDD_SHUTDOWN_REPLY};
    SIGNAL *reply = receive_w_tmo(10000, sel);
    ASSERT_NE(reply, nullptr);
    free_buf(&reply);
  }
  EXPECT_EQ(traced(a, "Write Log flushed"), 1u);
  EXPECT_EQ(traced(a, "Disk Data flushed"), 1u);
  EXPECT_EQ(read_image(b.image, 300, 8), pattern(300, 8, 1));
}

TEST_F(MirrorPairTest, SlaveThatCannotUnmountAfterLosingItsMasterReportsItAndCountsItselfUnmounted) {
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_synchronised());
  ASSERT_EQ(b.node.kernel().process_alive(b.disk->pid()), true);
  ASSERT_EQ(host::Volume(b.node, "hd0", 0).unmount("unit=0"), 0u); /* the disk lets go behind the driver's back */
  link->cut();
  ASSERT_TRUE(wait_until(b.node, [&] { return b.node.has_error(MIRRORDD_ESLAVE_UNMOUNT); }));
  EXPECT_TRUE(shows(b, "  Mount Status:      Not Mounted"));
}

struct HeldMountTest : MirrorPairTest {
  void SetUp() override { prepare("", "", true, nullptr, false); }
};

TEST_F(HeldMountTest, MountRequestWaitsForTheSystemManagersPermission) {
  ASSERT_EQ(mount_master(), 0u);
  run_for(a.node, 2000);
  EXPECT_FALSE(b.disk->mounted(0)) << "held until the indication";
  EXPECT_TRUE(shows(a, "  Peer Disk Status:  Not Valid"));
  smB->ok_mount();
  ASSERT_TRUE(wait_synchronised());
  smB->ok_mount();
  run_for(a.node, 100);
  EXPECT_EQ(traced(b, "Disk is mounted as slave."), 1u) << "a second indication serves nothing";
}

/* The System Manager reports the slave dead, then alive as another
** process (the peer path names a third processor, cpuC) while the old
** slave still holds the master's mount request and its supervision never
** fires: nothing the old one owes counts against the new one, whose first
** mount reply is taken at once. */
TEST_F(HeldMountTest, ANewPeerProcessIsAnsweredAtOnceWhileTheOldOneStillHoldsAMountRequest) {
  DriverNode c{dir, "cpuC", domain};
  c.parameters(volume_parameters());
  initial_records(c.image);
  c.start_disk();
  c.load();
  host::SystemManager smC(c.node, "cpuA");
  host::MemoryLink linkC(a.node, "cpuC", c.node, "cpuA", false);
  smC.follow(linkC.end_b());
  smC.ok_mount();
  linkC.restore();
  /* The test is a process of A's node until the new peer is named, so that
  ** the clock moves by the test's own steps alone: the mount request B
  ** holds is not given up meanwhile. */
  host::CallerProcess test(a.node, "test_clock");
  ASSERT_EQ(mount_master(), 0u);
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(b, "VLS_MIRRORDD_MOUNT_REQUEST") >= 1; })) << last_traces();
  smA->peer_dead();
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, "VLS_MIRRORDD_PEER_IND (Dead)") >= 1; }));
  ASSERT_EQ(traced(a, "no longer waited for"), 0u) << last_traces();
  /* A stand-in of the System Manager names the new peer, and stays to take
  ** the driver's confirmations. */
  PROCESS driverA = a.driver();
  a.node.start_platform_process("sm_stand_in", [driverA] {
    const std::string path = "cpuC";
    SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(offsetof(VlsPeerInd, path) + path.size() + 1), VLS_MIRRORDD_PEER_IND);
    reinterpret_cast<VlsPeerInd *>(sig)->alive = 1;
    memcpy(reinterpret_cast<VlsPeerInd *>(sig)->path, path.c_str(), path.size() + 1);
    send(&sig, driverA);
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *in = receive(any);
      free_buf(&in);
    }
  });
  ASSERT_TRUE(wait_synchronised()) << status(a) << last_traces();
  EXPECT_EQ(traced(a, "Answer to an earlier mount request: dropped"), 0u) << last_traces();
  EXPECT_EQ(traced(a, kRetryTrace), 0u) << last_traces();
  EXPECT_EQ(traced(c, "Disk is mounted as slave."), 1u);
  EXPECT_FALSE(b.disk->mounted(0));
}

/* The master gives up a mount request the slave holds for its System
** Manager's permission, and asks again; the slave holds the newer request
** and refuses the older at once (the master drops that answer to an
** earlier request), so nothing stays owed that a later answer could be
** taken for. */
TEST_F(HeldMountTest, AHeldMountRequestThatANewerOneReplacesIsRefusedAtOnce) {
  const std::string refusalDropped = "Answer to an earlier mount request: dropped";
  ASSERT_EQ(mount_master(), 0u);
  /* The refusal comes with the first retry; without it the second retry comes. */
  ASSERT_TRUE(wait_until(a.node, [&] { return traced(a, refusalDropped) >= 1 || traced(a, kRetryTrace) >= 2; }))
      << last_traces();
  std::vector<OSTIME> retries = trace_times(a, kRetryTrace);
  std::vector<OSTIME> refusals = trace_times(a, refusalDropped);
  ASSERT_FALSE(retries.empty());
  ASSERT_FALSE(refusals.empty()) << "the held request was never refused" << last_traces();
  EXPECT_EQ(refusals.front(), retries.front()) << "refused when the newer request came";
  smB->ok_mount();
  ASSERT_TRUE(wait_synchronised()) << last_traces();
  EXPECT_EQ(traced(b, "Disk is mounted as slave."), 1u);
}

/* ---- many runs of everything at once ---- */

/* Writes, commits, a record area the file system starts anew (the disk
** reads sequence 0 until commit 4 fills the first slot), separations,
** links that go down and come back, System Manager indications (dead
** while the slave's answers to writes, replays or total syncs are on their
** way, and alive again), writes the master's own disk refuses, restarts
** of either driver (the master's with writes in its log, with
** stopsync=yes, or with total syncs not permitted until later), remounts
** of the master, a slave disk too small for the partition, a slave disk
** replaced by a blank one, a slave disk that moved on alone while apart (a
** commit ahead, which the master may catch up with at once), sectors of the
** master's disk that cannot be read (a read of one fails with 308; syncs
** that reach one fail) until they read again, a slave disk that fails
** writes at a sector, or reads of a master record (each total sync then
** ends in another) until it works again, long quiet spells, and requests
** from a process that is not the master, a slave whose disk takes longer
** over each write than the deadline (it holds every answer while the pair
** is valid, syncing or replaying), in a random order. The test keeps
** what the master acknowledged; after every rejoin, and after every move
** where the master shows a valid slave after a drain, both images must
** hold exactly that. A master whose mirroring may be off (stopsync, a
** failed read) is started again, with its disk readable, before the
** rejoin. Once every fault is cleared the pair must be valid within
** kRecoveryBoundMs without a link cut or a restart: no state a fault
** leaves waits for help from outside. No write waits longer than
** kWriteBoundMs. */
struct RandomisedTest : MirrorPairTest, ::testing::WithParamInterface<uint32_t> {
  void SetUp() override {
    prepare("qvb/sw/write_log size=16\n", "", false);
    expected = read_image(a.image, kLo, kHi - kLo + 1);
  }

  Bytes expected; /* the partition as the master's acknowledged writes left it */
  bool cut = false, dead = false, permitted = false, masterMounted = false, slaveSmall = false;
  /* Mirroring may be off: stopsync at the master's start, or a read of its
  ** disk failed since (faulty: sectors fail now). */
  bool stopSync = false, readFailed = false, faulty = false;
  uint32_t faultyRead = 0;
  /* The slave's disk fails writes at a sector, or reads of a master record
  ** (every comparison then finds other numbers, and each total sync ends
  ** in another). */
  bool slaveFaulty = false;
  uint32_t checks = 0, probes = 0;
  /* Answers a process that is not the master got from the slave. */
  std::shared_ptr<std::vector<uint32_t>> strangerAnswers = std::make_shared<std::vector<uint32_t>>();

  void acknowledged(uint32_t first, const Bytes &data) {
    memcpy(expected.data() + size_t{first - kLo} * kSector, data.data(), data.size());
  }
  /* No write waits longer than the deadline of an answer the driver may be
  ** awaiting inside a handshake, then the deadline of its own wait for room
  ** in the log, and a margin: a slave that holds its answers costs a write
  ** at most that, whatever state the pair is in. */
  static constexpr uint64_t kWriteBoundMs = 5000 + 5000 + 1000;
  void write_data(uint32_t first, const Bytes &data) {
    host::CallerProcess fileSystem(a.node, "file_system"); /* the clock moves only while the write waits */
    uint64_t before = domain->now_ms();
    ASSERT_EQ(a.volume().write_sectors(first, static_cast<uint32_t>(data.size() / kSector), data.data()), 0u)
        << last_traces();
    EXPECT_LE(domain->now_ms() - before, kWriteBoundMs) << "a write waited for a slave that holds its answers\n"
                                                         << status(a) << last_traces();
    acknowledged(first, data);
  }

  void mount() {
    ASSERT_EQ(mount_master(), 0u);
    masterMounted = true;
  }

  void commit_record() {
    Bytes record = commits.next();
    write_data(commits.slot(), record);
  }

  /* Other data over every master record: sequence 0 from now on. */
  void records_anew() {
    write_data(kLo + 2, Bytes(size_t{kRecords} * kSector, 0xEE));
    commits.sequence = 0;
  }

  /* A crash of the module on one side, and its start again. */
  void restart(DriverNode &side, const std::function<void()> &meanwhile = nullptr) {
    side.restart_module(meanwhile);
    ASSERT_TRUE(wait_until(side.node, [&] { return side.serving(); }));
    if (&side == &a && masterMounted) mount();
  }

  /* The master's driver starts again, with or without stopsync=yes in its
  ** parameters (the rest of the file, its mark among it, stays). */
  void restart_master(bool withStopSync) {
    restart(a, [&] {
      std::string parameters = a.parameter_file();
      size_t at = parameters.find(kStopSync);
      if (at != std::string::npos) parameters.erase(at, kStopSync.size());
      a.parameters(parameters + (withStopSync ? kStopSync : ""));
    });
    stopSync = withStopSync;
    readFailed = faulty;
  }

  /* Total syncs are not permitted to the master's next driver until later.
  ** An orderly restart: the file system drains first, so a slave that holds
  ** every write may be found equal without a sync. */
  void restart_master_unpermitted() {
    if (masterMounted) {
      ASSERT_EQ(a.volume().drain("unit=0"), 0u);
    }
    smA->forget_ok_start_sync();
    permitted = false;
    restart_master(false);
  }

  /* A sector of the master's disk outside its master records stops being
  ** readable: the file system's read of it fails, as will a sync's. */
  void fail_a_read(uint32_t sector) {
    a.disk->fail_reads_at(sector, DDB_STATUS_NOT_MOUNTED);
    faultyRead = sector;
    Bytes data(kSector);
    EXPECT_EQ(a.volume().read_sectors(sector, 1, data.data()), DDB_STATUS_NOT_MOUNTED);
    faulty = readFailed = true;
  }

  void readable_again() {
    a.disk->clear_faults();
    faulty = false;
  }

  /* The System Managers report the peer dead while a write of the file
  ** system's (and whatever replay or total sync runs) is on its way, and
  ** alive again: the slave's answers wait at the master's end of the link
  ** until the master has heard "dead", and then arrive while it knows no
  ** peer. The write runs beside, as a full log would keep it waiting for
  ** an answer held here. Half of the time the slave's disk then fails a
  ** write at once, with the same slave process, and everything heals: the
  ** retry must not wait for the answers that came meanwhile. */
  void dead_and_alive_while_answers_are_on_their_way(uint32_t first, uint32_t step, bool slaveFailsNext) {
    if (dead || cut || !masterMounted) return;
    size_t told = traced(a, "VLS_MIRRORDD_PEER_IND (Dead)");
    auto writesSent = std::make_shared<std::atomic<int>>(0);
    link->end_b().set_observer([writesSent](const Bytes &bytes, PROCESS, PROCESS) {
      if (word_at_bytes(bytes, 0) == VLS_MIRRORDD_WRITE_REQUEST) ++*writesSent;
    });
    link->end_a().pause();
    Bytes data = pattern(first, 2, step);
    uint32_t written = UINT32_MAX;
    std::thread writer([&] { written = a.volume().write_sectors(first, 2, data.data()); });
    /* Each wait below ends after a while: a write that is only logged goes
    ** nowhere, and a master waiting inside a handshake for an answer held
    ** here hears "dead" only once the answer is in. How long they are only
    ** decides which order this run tries. */
    auto wait_a_while_for = [](const std::function<bool()> &condition) {
      const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!condition() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    wait_a_while_for([&] { return *writesSent > 0; });
    smA->peer_dead();
    smB->peer_dead();
    wait_a_while_for([&] { return traced(a, "VLS_MIRRORDD_PEER_IND (Dead)") > told; });
    link->end_a().resume();
    link->end_b().set_observer(nullptr);
    writer.join();
    ASSERT_EQ(written, 0u) << last_traces();
    acknowledged(first, data);
    smA->peer_alive();
    smB->peer_alive();
    if (!slaveFailsNext) return;
    slave_fails_writes(first);
    write_data(first, pattern(first, 1, step + 1000));
    heal_and_check();
  }

  /* The master's own disk refuses a write (at its first sector, so that
  ** nothing of it is on that disk); the slave may have got it. The fault
  ** lasts for that write; a sector that cannot be read stays so. */
  void master_disk_refuses_a_write(uint32_t first, uint32_t count, uint32_t step) {
    if (!masterMounted) return;
    a.disk->fail_writes_at(first, DDB_STATUS_IO_ERROR);
    Bytes data = pattern(first, count, step);
    EXPECT_EQ(a.volume().write_sectors(first, count, data.data()), DDB_STATUS_IO_ERROR) << last_traces();
    a.disk->clear_faults();
    if (faulty) a.disk->fail_reads_at(faultyRead, DDB_STATUS_NOT_MOUNTED);
  }

  void slave_fails_writes(uint32_t sector) {
    b.disk->fail_writes_at(sector, DDB_STATUS_IO_ERROR);
    slaveFaulty = true;
  }

  void slave_fails_record_reads(uint32_t slot) {
    b.disk->fail_reads_at(kLo + 2 + slot, DDB_STATUS_NOT_MOUNTED);
    slaveFaulty = true;
  }

  void slave_disk_works_again() {
    b.disk->clear_faults();
    slaveFaulty = false;
  }

  /* The slave's disk takes 12 to 20 s over each write, longer than the
  ** deadline (and than a write may wait): the slave holds every answer,
  ** whatever state the pair is in, until its disk is fast again. */
  OSTIME slaveHolds = 0;
  void slave_holds_every_answer(OSTIME ms, uint32_t first, uint32_t step) {
    b.disk->delay_writes(ms);
    slaveHolds = std::max(slaveHolds, ms);
    slaveFaulty = true;
    /* More single chunks than the log holds, at once: one waits for room. */
    uint32_t base = kLo + kRecords + 2 + (first - kLo) % 900;
    for (uint32_t i = 0; i < 17 && masterMounted && !HasFailure(); i++)
      write_data(base + 2 * i, pattern(base + 2 * i, 1, step));
  }

  /* A drain of the master's file system: it waits for the log to reach the
  ** slave, no longer than a write may wait. */
  void drain() {
    host::CallerProcess fileSystem(a.node, "file_system");
    uint64_t before = domain->now_ms();
    ASSERT_EQ(a.volume().drain("unit=0"), 0u);
    EXPECT_LE(domain->now_ms() - before, kWriteBoundMs) << "a drain waited for a slave that holds its answers\n"
                                                         << status(a) << last_traces();
  }

  /* A write the slow disk had begun is answered at most that long after:
  ** from then on the slave answers again. */
  void slave_answers_again() {
    if (slaveHolds == 0) return;
    run_for(a.node, slaveHolds);
    slaveHolds = 0;
  }

  /* The link goes down and comes back once the master's System Manager
  ** has told it so. */
  void link_blip() {
    if (cut) return;
    size_t told = traced(a, "VLS_MIRRORDD_PEER_IND (Dead)");
    link->cut();
    wait_until(a.node, [&] { return traced(a, "VLS_MIRRORDD_PEER_IND (Dead)") > told; });
    link->restore();
  }

  /* The slave is cut off and its disk moves on alone: its own file system
  ** writes the master's next commit record (its numbers are a commit ahead
  ** until the master commits too; other data would make equal numbers lie
  ** once it does). Then the link comes back, and the master's file system
  ** may go on at once with data and a commit that catches up. */
  void slave_commits_alone(bool masterCatchesUp, uint32_t dataSector, uint32_t step) {
    if (slaveSmall) return;
    if (!cut) link->cut();
    if (wait_until(b.node, [&] { return !b.disk->mounted(0); }))
      write_image(b.image, kLo + 2 + (commits.sequence + 1) % kRecords, master_record(commits.sequence + 1, kRecords));
    link->restore();
    cut = false;
    if (!masterCatchesUp || !masterMounted) return;
    run_for(a.node, 100); /* the handshake with the slave */
    write_data(dataSector, pattern(dataSector, 1, step));
    commit_record();
  }

  /* The slave's disk is replaced by one too small for the partition (its
  ** mount is refused), or by a new disk of the right size. */
  void replace_slave_disk(uint32_t sectors) {
    slaveSmall = sectors <= kHi;
    restart(b, [&] {
      host::Volume(b.node, "hd0").unmount("unit=0");
      make_image(b.image, sectors);
    });
  }

  /* A crashed slave leaves no mount behind on its disk. */
  void restart_slave() {
    restart(b, [&] { host::Volume(b.node, "hd0").unmount("unit=0"); });
  }

  /* A process on the slave's processor that is not the master asks the
  ** slave to write, format and unmount; the answers arrive when the slave
  ** serves them. */
  void stranger_requests() {
    /* The slave's own file system, which has no say over its master's disk. */
    Bytes data(kSector, 0xA5);
    uint32_t status = b.volume().write_sectors(kLo + 500, 1, data.data());
    EXPECT_TRUE(status == DDB_STATUS_WRONG_ROLE || status == DDB_STATUS_NOT_MOUNTED) << status;
    status = b.volume().unmount("unit=0");
    EXPECT_TRUE(status == DDB_STATUS_WRONG_ROLE || status == DDB_STATUS_NOT_MOUNTED) << status;
    PROCESS to = b.driver();
    auto answers = strangerAnswers;
    b.node.start_platform_process("stranger", [to, answers] {
      SIGNAL *sig = alloc(vls_write_request_size(1), VLS_MIRRORDD_WRITE_REQUEST);
      auto *write = reinterpret_cast<VlsWriteRequest *>(sig);
      write->firstSector = kLo + 500;
      write->sectorCount = 1;
      memset(vls_write_data(write), 0x5A, kSector);
      send(&sig, to);
      send_text(to, VLS_MIRRORDD_FORMAT_REQUEST, 0, "lo=100,hi=1099");
      send_text(to, VLS_MIRRORDD_UNMOUNT_REQUEST, 0, "unit=0");
      static const SIGSELECT replies[] = {3, VLS_MIRRORDD_WRITE_REPLY, VLS_MIRRORDD_FORMAT_REPLY,
                                          VLS_MIRRORDD_UNMOUNT_REPLY};
      for (;;) {
        SIGNAL *answer = receive(replies);
        answers->push_back(word_at(answer, 4));
        free_buf(&answer);
      }
    });
  }

  void expect_partition(const std::string &image, const char *side) {
    Bytes now = read_image(image, kLo, kHi - kLo + 1);
    for (uint32_t s = 0; s < kHi - kLo + 1; s++) {
      if (memcmp(now.data() + size_t{s} * kSector, expected.data() + size_t{s} * kSector, kSector) == 0) continue;
      ADD_FAILURE() << side << " sector " << kLo + s << " differs from what the master acknowledged\n"
                    << status(a) << last_traces();
      return;
    }
  }

  /* Everything joined again: the slave must end valid with every
  ** acknowledged write. */
  void heal_and_check() {
    if (slaveFaulty) slave_disk_works_again();
    slave_answers_again();
    if (faulty) readable_again();
    if (stopSync || readFailed) restart_master(false);
    if (cut) link->restore();
    if (dead) {
      smA->peer_alive();
      smB->peer_alive();
    }
    if (!permitted) smA->ok_start_sync();
    cut = dead = false;
    permitted = true;
    if (slaveSmall) replace_slave_disk(kImageSectors);
    if (!masterMounted) mount();
    /* No comparison of the disks can be made before the first slot has a record. */
    while (commits.sequence < kRecords) commit_record();
    /* Nothing else helps from here: the driver brings the slave back alone. */
    ASSERT_TRUE(wait_synchronised(kRecoveryBoundMs)) << status(a) << last_traces();
    ASSERT_EQ(a.volume().drain("unit=0"), 0u);
    expect_partition(a.image, "master");
    expect_partition(b.image, "slave");
    checks++;
  }

  /* Whenever the master shows a valid slave with an empty log after a
  ** drain, the slave holds every acknowledged write. */
  void probe() {
    if (!masterMounted || !synchronised()) return;
    drain();
    if (!synchronised()) return;
    expect_partition(b.image, "slave (shown valid)");
    probes++;
  }
};

TEST_P(RandomisedTest, TheSlaveHoldsEveryAcknowledgedWriteWhenShownValidAndAfterEveryRejoin) {
  std::mt19937 random(GetParam());
  uint32_t step = 0, dataSector = 0;
  struct Move {
    uint32_t weight; /* of 100 */
    std::function<void()> run;
  };
  const Move moves[] = {
      {9, [&] { if (masterMounted) write_data(dataSector, pattern(dataSector, 1 + random() % 8, step)); }},
      {4, [&] {
         uint32_t first = kLo + random() % 2; /* the two leading sectors */
         if (masterMounted) write_data(first, pattern(first, 1, step));
       }},
      {10, [&] { /* a commit, after its data half of the time */
         if (!masterMounted) return;
         if (random() % 2 == 0) write_data(dataSector, pattern(dataSector, 1 + random() % 8, step));
         commit_record();
       }},
      {3, [&] { if (masterMounted) records_anew(); }},
      {5, [&] {
         cut ? link->restore() : link->cut();
         cut = !cut;
       }},
      {5, [&] { link_blip(); }},
      {4, [&] {
         dead ? (smA->peer_alive(), smB->peer_alive()) : (smA->peer_dead(), smB->peer_dead());
         dead = !dead;
       }},
      {2, [&] {
         if (!permitted) smA->ok_start_sync();
         permitted = true;
       }},
      {3, [&] {
         if (masterMounted) drain();
       }},
      {3, [&] { restart_master(false); }},
      {2, [&] { restart_master(true); }},
      {4, [&] { restart_master_unpermitted(); }},
      {3, [&] { restart_slave(); }},
      {3, [&] {
         if (masterMounted) {
           ASSERT_EQ(a.volume().unmount("unit=0"), 0u);
         }
         masterMounted = false;
         if (random() % 2 == 0) mount();
       }},
      {2, [&] { replace_slave_disk(slaveSmall ? kImageSectors : kHi - 100); }},
      {2, [&] { replace_slave_disk(kImageSectors); /* a blank disk */ }},
      {2, [&] { stranger_requests(); }},
      {3, [&] { fail_a_read(dataSector); }},
      {2, [&] { readable_again(); }},
      {7, [&] { slave_commits_alone(random() % 2 == 0, dataSector, step); }},
      {3, [&] { slave_fails_writes(random() % 2 == 0 ? dataSector : kLo + random() % (kRecords + 2)); }},
      {2, [&] { slave_fails_record_reads(random() % kRecords); }},
      {2, [&] { slave_disk_works_again(); }},
      {4, [&] { heal_and_check(); }},
      {3, [&] { dead_and_alive_while_answers_are_on_their_way(dataSector, step, random() % 2 == 0); }},
      {3, [&] { master_disk_refuses_a_write(dataSector, 1 + random() % 4, step); }},
      {2, [&] { slave_holds_every_answer(12000 + random() % 8000, dataSector, step); }},
      {3, [&] { run_for(a.node, random() % (random() % 4 == 0 ? 20000 : 600)); }},
  };
  mount();
  for (step = 0; step < 80 && !HasFailure(); step++) {
    uint32_t what = random() % 100;
    dataSector = kLo + kRecords + 2 + random() % (kHi - kLo - kRecords - 10);
    for (const Move &move : moves) {
      if (what < move.weight) {
        move.run();
        break;
      }
      what -= move.weight;
    }
    if (random() % 100 < 30) run_for(a.node, random() % 20);
    probe();
  }
  heal_and_check();
  EXPECT_GE(checks, 1u);
  for (uint32_t answer : *strangerAnswers) EXPECT_EQ(answer, DDB_STATUS_WRONG_ROLE) << "a stranger was served";
  for (DriverNode *side : {&a, &b})
    for (const host::ErrorRecord &e : side->node.errors()) {
      /* What the slave reports of its own disk's faults. */
      if (side == &b && (e.code == HAFS_READ_ERROR || e.code == MIRRORDD_EREMOTE_WRITE)) continue;
      ADD_FAILURE() << side->node.config().name << " error 0x" << std::hex << e.code << " in " << e.process << " at "
                    << e.file << ":" << std::dec << e.line << "\n" << last_traces(400);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomisedTest, ::testing::Range(1u, 41u));

}  // namespace
