/*
** Units of the driver linked into the test program, with the driver state
** set as each case needs: the error handler with every code the driver
** knows; the write path's decisions during a total sync and the number of
** requests a full log holds (the test process stands for the peer); the
** status lines' arithmetic; keyword matching and help paging of the
** "mirror" command.
*/
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "image_disk.h"
#include "mirrordd_cmd.h"
#include "mirrordd_internal.h"
#include "process_stdio.h"
#include "ramlog.h"
#include "testkit.h"
#include "volume.h"

using namespace testkit;

namespace {

/* A node of the test's own with the test thread as its tester, so the
** thread is no process once the test has ended. */
struct UnitNodeTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
};

struct ErrorHandlerTest : UnitNodeTest {
  void SetUp() override {
    // Each case starts with a valid peer, a pending sync and mirroring on, so the checks show
    // which of these the handler clears; the pid and the syncing flag come from the case.
    mirrordd::remote.pid = 0;
    mirrordd::remote.syncing = 0;
    mirrordd::remote.valid = 1;
    mirrordd::syncPending = 1;
    mirrordd::mirroringEnabled = 1;
    // Empties the node's ram log so each case's expected text is compared only with what that case
    // wrote.
    host::ramlog_clear(node);
  }
  // Leaves mirroring on and every other flag off, so later tests in the binary start with no peer
  // and no sync.
  void TearDown() override {
    mirrordd::remote.pid = 0;
    mirrordd::remote.syncing = 0;
    mirrordd::remote.valid = 0;
    mirrordd::syncPending = 0;
    mirrordd::mirroringEnabled = 1;
  }
};

TEST_F(ErrorHandlerTest, EachCodeInEachState) {
  struct Case {
    const char *name;
    OSERRCODE code;
    PROCESS peer;
    uint32_t syncing;
    OSADDRESS handled;
    const char *ramlog;
  };
  // Each row gives the code, the peer pid and syncing flag to set, the value the handler must
  // return, and the exact ram log text expected afterwards.
  const Case cases[] = {
      {"read failure", 0x77100004, 0, 0, 1, ""},
      {"read failure during a sync", 0x77100004, 0x10099, 1, 1, ""},
      {"sync read mismatch", 0x77100005, 0, 0, 1, ""},
      {"registration refused, no sync", 0x80900000, 0x10099, 0, 0, ""},
      {"registration refused, no peer", 0x80900000, 0, 1, 0, ""},
      {"registration refused during a sync", 0x80900000, 0x10099, 1, 1,
       "INFO: No restart, sync is ongoing, error 0x80900000 Handled..\n"},
      {"0x900005 during a sync", 0x900005, 0x10099, 1, 1, "INFO: No restart, sync is ongoing, error 0x900005 Handled..\n"},
      {"0x900005 without a sync", 0x900005, 0x10099, 0, 0, ""},
      {"slave unmount", 0x77100000, 0x10099, 1, 0, ""},
      {"remote write", 0x77100003, 0x10099, 1, 0, ""},
      {"master record read", 0xDEAD0000, 0x10099, 1, 0, ""},
  };
  for (const Case &c : cases) {
    // SetUp runs again for each row because the handler changes the shared driver globals, and the
    // fixture resets them only once per test.
    SetUp();
    mirrordd::remote.pid = c.peer;
    mirrordd::remote.syncing = c.syncing;
    EXPECT_EQ(mirrordd_errorHandler(1, c.code, 0), c.handled) << c.name;
    // A handled code must turn mirroring off, drop the pending sync, end the sync and invalidate
    // the peer, so each expectation is 0. An unhandled code leaves every flag as SetUp and the row
    // set it. For example, "registration refused, no sync" returns 0, so mirroringEnabled stays 1.
    uint32_t off = c.handled ? 0 : 1;
    EXPECT_EQ(mirrordd::mirroringEnabled, off) << c.name;
    EXPECT_EQ(mirrordd::syncPending, off) << c.name;
    EXPECT_EQ(mirrordd::remote.syncing, c.handled ? 0 : c.syncing) << c.name;
    EXPECT_EQ(mirrordd::remote.valid, off) << c.name << ": no peer is valid once writes no longer reach it";
    EXPECT_EQ(host::ramlog_text(node), c.ramlog) << c.name;
  }
}

TEST_F(ErrorHandlerTest, InstalledForTheCallersBlockItDecidesWhatTheKernelLogs) {
  // Installs the driver's handler for the calling process's block, here the test thread, so errors
  // raised below pass through it.
  mirrordd_installErrorHandler();
  size_t before = node.errors().size();
  // The table shows the handler returns 1 for this code, so the call returns to the caller and the
  // node's error list does not grow.
  ERROR_FL(0x77100004);
  EXPECT_EQ(node.errors().size(), before) << "handled: the call returns, nothing logged";
  EXPECT_EQ(mirrordd::mirroringEnabled, 0u);
  // With pid 0 and no sync, as SetUp left them, the handler returns 0 for this code, so the kernel
  // records it together with its extra value.
  ERROR2_FL(0x80900000, 5);
  ASSERT_EQ(node.errors().size(), before + 1);
  EXPECT_EQ(node.errors().back().code, 0x80900000u);
  EXPECT_EQ(node.errors().back().extra, 5u);
  // Installs a null handler for the same block, undoing the install above for the rest of the
  // tests on this thread.
  create_error_handler(get_bid(current_process()), nullptr, 0);
}

/* ---- the write path during a total sync ---- */

struct WritePathTest : UnitNodeTest {
  // Owned by the node; kept only to put the image disk's pid into the driver state.
  host::ImageDisk *disk = nullptr;
  // Eight sectors of 512 bytes, enough for the largest single-segment write below.
  std::vector<uint8_t> data = std::vector<uint8_t>(8 * 512, 0x5A);

  void SetUp() override {
    // A zero-filled image of 2000 sectors backs the disk, so the sync window 100..1100 lies inside
    // it.
    std::ofstream(dir.file("units.img"), std::ios::binary) << std::string(2000 * 512, '\0');
    disk = &host::start_image_disk(node, {"hd_units", dir.file("units.img")});
    // Gives the disk process time to start before the volume is mounted on it.
    t.run_for(10);
    ASSERT_EQ(host::Volume(node, "hd_units", 0).mount("unit=0"), 0u);
    using namespace mirrordd;
    local = MirrorddLocal{};
    MirrorddWriteLog *earlier = remote.writeLog; /* setUpWriteLog releases it */
    // Resetting the remote record would lose the log pointer, so the pointer is saved above and
    // restored here.
    remote = MirrorddRemote{};
    remote.writeLog = earlier;
    local.ddPid = disk->pid();
    local.mounted = 1;
    local.master = 1;
    // The local range is sectors 100 to 1099, matching the sync window 100..1100 that sync_at
    // sets.
    local.lo = 100;
    local.hi = 1099;
    // With lo at 100 and a count of 4, the first n + 2 sectors that the write path treats apart
    // are 100 to 105, as the sync cases below show.
    local.masterRecordCount = 4;
    // The test thread stands for the peer, so requests sent to the peer arrive in its own queue.
    remote.pid = t.pid();
    remote.mounted = 1;
    remote.attachRef = 1;
    syncPending = 0;
    mirroringEnabled = 1;
    // Builds the write log at the configured size and releases the log saved above.
    setUpWriteLog();
  }
  void TearDown() override {
    // Empties the log so the next test or row starts with no logged requests.
    mirrordd_clearWriteLog(mirrordd::remote.writeLog);
    while (SIGNAL *s = t.receive_w_tmo(0)) free_buf(&s);
  }

  void sync_at(uint32_t position) {
    mirrordd::remote.syncing = 1;
    // The window runs from 100 to 1100 with the copy position given. The write path compares each
    // chunk with this position and with the first n + 2 sectors.
    mirrordd::remote.window = MirrorddSyncWindow{100, 1100, position};
  }

  /* Sends a one-segment write through the write path. */
  void write(uint32_t first, uint32_t count) {
    // The request has room for exactly one segment, which points at the test's data buffer.
    SIGNAL *sig = alloc(ddb_io_size(1), DDB_WRITE_REQUEST);
    auto *io = reinterpret_cast<DdbIo *>(sig);
    io->segment_count = 1;
    *ddb_segments(io) = DdbSegment{first, count, 0, data.data()};
    mirrordd_writePath(&sig);
  }

  /* First sector and count of each logged request, oldest first. */
  std::vector<std::pair<uint32_t, uint32_t>> logged() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    const MirrorddWriteLog *log = mirrordd::remote.writeLog;
    // Walks the ring from tail to head. The index wraps modulo writeLogSize + 1, one slot more
    // than the log holds, so head equal to tail means empty.
    for (uint32_t i = log->tail; i != log->head; i = (i + 1) % (mirrordd::writeLogSize + 1)) {
      auto *r = reinterpret_cast<VlsWriteRequest *>(log->entries[i]);
      out.emplace_back(r->firstSector, r->sectorCount);
    }
    return out;
  }
};

using Chunks = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(WritePathTest, FiveSectorsBecomeThreeRequestsWithConsecutiveNumbers) {
  // Fixes the starting sequence number, so the three requests must be numbered 41, 42 and 43.
  mirrordd::local.writeSequence = 41;
  write(300, 5);
  // Requests carry at most two sectors each, so five sectors split into 2 + 2 + 1.
  EXPECT_EQ(logged(), (Chunks{{300, 2}, {302, 2}, {304, 1}}));
  SIGNAL *sent = t.receive_w_tmo(0, {VLS_MIRRORDD_WRITE_REQUEST});
  ASSERT_NE(sent, nullptr) << "the first goes to the peer at once";
  auto *copy = reinterpret_cast<VlsWriteRequest *>(sent);
  EXPECT_EQ(copy->sequence, 41u);
  // Two sectors of data, 1024 bytes, plus 19 bytes that precede the data in the sent copy.
  EXPECT_EQ(sigsize(&sent), 2u * 512 + 19);
  free_buf(&sent);
  // No second request is sent until the peer replies to the first.
  EXPECT_EQ(t.receive_w_tmo(0, {VLS_MIRRORDD_WRITE_REQUEST}), nullptr) << "one outstanding";
  const MirrorddWriteLog *log = mirrordd::remote.writeLog;
  // Indexes from the tail without wrapping, which holds while the three entries do not cross the
  // end of the ring.
  for (uint32_t i = 0; i < 3; i++)
    EXPECT_EQ(reinterpret_cast<VlsWriteRequest *>(log->entries[log->tail + i])->sequence, 41u + i);
}

TEST_F(WritePathTest, DuringATotalSyncOnlyWhatTheSyncWillNotCopyGoes) {
  struct Case {
    const char *name;
    uint32_t position;
    uint32_t first, count;
    Chunks expected;
  };
  // With the window at 100..1100 and position 500, a chunk goes when it is already copied (below
  // the position and past sector 105) or when it straddles or ends at the position. A position
  // back at 100 lets every chunk go, as after the last stage. At 101, nothing below the position
  // is past sector 105, so nothing goes. For 105 with count 4, sector 105 waits and 106 to 108 go
  // as {106,2} and {108,1}.
  const Case cases[] = {
      {"at or beyond the position: copied later", 500, 600, 2, {}},
      {"starting at the position", 500, 500, 2, {}},
      {"copied already", 500, 300, 2, {{300, 2}}},
      {"in the first n + 2 sectors: copied by the last stage", 500, 102, 2, {}},
      {"across the end of the first n + 2 sectors: the part before it waits, the copied rest goes", 500, 105, 4,
       {{106, 2}, {108, 1}}},
      {"across the end of the first n + 2 sectors before the position passed it: nothing", 101, 105, 2, {}},
      {"a chunk straddling the position goes, the rest of its segment not", 500, 499, 6, {{499, 2}}},
      {"a chunk ending at the position goes, the next not", 500, 498, 4, {{498, 2}}},
      {"after the last stage everything goes", 100, 102, 2, {{102, 2}}},
      {"after the last stage, beyond", 100, 900, 3, {{900, 2}, {902, 1}}},
      {"right after the start nothing is copied", 101, 300, 2, {}},
  };
  for (const Case &c : cases) {
    // Clears the log between rows so each expectation covers only that row's write.
    mirrordd_clearWriteLog(mirrordd::remote.writeLog);
    sync_at(c.position);
    write(c.first, c.count);
    EXPECT_EQ(logged(), c.expected) << c.name;
    while (SIGNAL *s = t.receive_w_tmo(0)) free_buf(&s);
  }
}

TEST_F(WritePathTest, FullLogWithAMountedPeerWaitsForItsReplies) {
  // Drops the fixture's log before rebuilding it at a size of two.
  TearDown();
  mirrordd::writeLogSize = 2;
  // setUpWriteLog reads the size from the node's sysparams file, and the assertion below checks
  // that it did.
  std::ofstream(node.config().root + "/sysparams") << "qvb/sw/write_log size=2\n";
  mirrordd::setUpWriteLog();
  ASSERT_EQ(mirrordd::writeLogSize, 2u);
  /* Two replies queued: the wait takes them and stores the rest. */
  for (int i = 0; i < 2; i++) {
    auto *reply = reinterpret_cast<VlsWriteReply *>(alloc(sizeof(VlsWriteReply), VLS_MIRRORDD_WRITE_REPLY));
    SIGNAL *sig = reinterpret_cast<SIGNAL *>(reply);
    // Replies already queued to the test thread are what the full-log waits take, so the test
    // never blocks.
    send(&sig, t.pid());
  }
  /* Behind them the peer's end, which a third wait (a log that holds too
  ** few) would take instead of waiting for ever. */
  SIGNAL *gone = alloc(sizeof(SIGSELECT), VLS_MIRRORDD_ATTACH_PEER);
  send(&gone, t.pid());
  write(300, 8); /* four chunks for a log of two */
  // Eight sectors become chunks at 300, 302, 304 and 306. The two replies release the two oldest,
  // so the log ends holding the last two.
  EXPECT_EQ(logged(), (Chunks{{304, 2}, {306, 2}}));
  // The attach-peer signal still being queued shows that exactly two waits happened.
  gone = t.receive_w_tmo(0, {VLS_MIRRORDD_ATTACH_PEER});
  EXPECT_NE(gone, nullptr) << "two waits, no third";
  if (gone != nullptr) free_buf(&gone);
}

/* A log of n entries holds n requests: the n-th is stored at once, the one
** after it waits for the peer's reply, which releases the oldest. One reply is
** queued before the writes, so a log that is full one entry early takes it in
** a wait that should not happen and fails the count instead of waiting for
** ever. */
TEST_F(WritePathTest, ALogOfNEntriesHoldsNRequestsAndWaitsOnlyForTheNextOne) {
  for (uint32_t size : {2u, 5u, 64u}) {
    SCOPED_TRACE(size);
    TearDown();
    // Sizes 2, 5 and 64 are each set through sysparams and confirmed by the assertion below.
    std::ofstream(node.config().root + "/sysparams") << "qvb/sw/write_log size=" << size << "\n";
    mirrordd::setUpWriteLog();
    ASSERT_EQ(mirrordd::writeLogSize, size);
    mirrordd::remote.valid = 1;
    // One reply is queued in advance. The size-th write must not take it, and the write after it
    // must.
    SIGNAL *reply = alloc(sizeof(VlsWriteReply), VLS_MIRRORDD_WRITE_REPLY);
    send(&reply, t.pid());

    Chunks expected;
    // Each write of two sectors is one request, so size writes fill the log exactly.
    for (uint32_t i = 0; i < size; i++) {
      write(300 + 2 * i, 2);
      expected.emplace_back(300 + 2 * i, 2);
    }
    ASSERT_EQ(logged(), expected) << "all held without a wait";
    ASSERT_EQ(mirrordd::writeLogCount(mirrordd::remote.writeLog), size);

    // This write finds the log full, waits, and takes the queued reply, which frees the oldest
    // entry.
    write(300 + 2 * size, 2);
    expected.erase(expected.begin());
    expected.emplace_back(300 + 2 * size, 2);
    EXPECT_EQ(logged(), expected) << "the reply released the oldest, the newest took its place";
    EXPECT_EQ(mirrordd::writeLogCount(mirrordd::remote.writeLog), size);
    EXPECT_EQ(t.receive_w_tmo(0, {VLS_MIRRORDD_WRITE_REPLY}), nullptr) << "the wait took the reply";
  }
}

/* ---- status lines ---- */

struct StatusLinesTest : UnitNodeTest {
  FILE *out = nullptr;
  char *text = nullptr;
  size_t size = 0;
  MirrorddWriteLog *keptLog = nullptr; /* the module's log, set aside meanwhile */

  void SetUp() override {
    // The status output goes to an in-memory stream whose text and size are updated on each
    // fflush.
    out = open_memstream(&text, &size);
    // Routes only the test thread's standard output; it has no input stream here.
    host::set_process_streams(t.pid(), out, nullptr);
    set_env(t.pid(), "ARGV", "mirror status");
    mirrordd::local = MirrorddLocal{};
    // Resetting remote would drop the module's log pointer, so the pointer is kept and put back in
    // TearDown.
    keptLog = mirrordd::remote.writeLog;
    mirrordd::remote = MirrorddRemote{};
  }
  void TearDown() override {
    set_env(t.pid(), "ARGV", nullptr);
    host::clear_process_streams(t.pid());
    fclose(out);
    free(text);
    mirrordd::local = MirrorddLocal{};
    mirrordd::remote = MirrorddRemote{};
    mirrordd::remote.writeLog = keptLog;
  }
  // Runs the command and returns what it printed; rewinding makes the next call's output start at
  // the buffer's beginning.
  std::string status() {
    char *argv[] = {const_cast<char *>("status"), nullptr};
    EXPECT_EQ(mirror_statusCommand(1, argv), 0);
    fflush(out);
    std::string result(text, size);
    rewind(out);
    return result;
  }
};

TEST_F(StatusLinesTest, ProgressNeverDividesByZeroOrOverflows) {
  // A mounted master with a syncing peer makes the status show the progress line.
  mirrordd::local.mounted = 1;
  mirrordd::local.master = 1;
  mirrordd::remote.pid = 0x10001;
  mirrordd::remote.syncing = 1;
  struct Case {
    MirrorddSyncWindow window;
    const char *line;
  };
  // Progress is (position - start) / (end - start) as a whole percent. Position 101 in 100..1100
  // is 1 of 1000 and prints 0; 600 is 500 of 1000 and prints 50. Position 3000000000 of 4000000000
  // must print 75, though times 100 it exceeds 32 bits. An empty window and one ending before its
  // start both print 0.
  const Case cases[] = {
      {{0, 0, 0}, "  Sync Progress:     0 %\r\n"},
      {{100, 1100, 101}, "  Sync Progress:     0 %\r\n"},
      {{100, 1100, 600}, "  Sync Progress:     50 %\r\n"},
      {{0, 4000000000u, 3000000000u}, "  Sync Progress:     75 %\r\n"},
      {{500, 400, 450}, "  Sync Progress:     0 %\r\n"},
  };
  for (const Case &c : cases) {
    mirrordd::remote.window = c.window;
    std::string s = status();
    EXPECT_NE(s.find(c.line), std::string::npos) << s;
  }
}

/* ---- the command's words ---- */

TEST(MirrorKeywords, AnyPrefixInAnyCaseSelectsOnlyAnUnambiguousKeyword) {
  const char *one[] = {"STATUS", nullptr};
  const char *two[] = {"STATUS", "STOP", nullptr};
  struct Case {
    const char *const *keywords;
    const char *word;
    int index;
  };
  // The result is the index of the single keyword the word prefixes, ignoring case: -1 when none
  // matches, -2 when several do, -3 for a null word. The empty word prefixes every keyword, so it
  // selects the only one in the one-keyword list.
  const Case cases[] = {
      {one, "st", 0},      {one, "STATUS", 0},   {one, "sTaTuS", 0}, {one, "", 0},
      {one, "statusx", -1}, {one, "x", -1},      {one, nullptr, -3}, {two, "st", -2},
      {two, "sta", 0},     {two, "sto", 1},      {two, "s", -2},     {two, "stop", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(mirror_matchKeyword(c.keywords, c.word), c.index) << (c.word ? c.word : "(none)");
}

struct HelpPagingTest : StatusLinesTest {
  FILE *in = nullptr;
  std::string page(const std::string &answers) {
    in = fmemopen(const_cast<char *>(answers.data()), answers.size(), "r");
    host::set_process_streams(t.pid(), out, in);
    std::string help;
    // Fifty numbered lines: two full pages of 22 and part of a third.
    for (int i = 1; i <= 50; i++) help += "line " + std::to_string(i) + "\n";
    char *argv[] = {const_cast<char *>("x"), const_cast<char *>("?"), nullptr};
    // A "?" as the second argument asks for help, and the call returns 1 when it printed the help.
    EXPECT_EQ(mirror_printHelp(2, argv, help.c_str()), 1);
    fflush(out);
    std::string result(text, size);
    rewind(out);
    fclose(in);
    return result;
  }
};

TEST_F(HelpPagingTest, PromptsEvery22LinesAndFollowsTheAnswer) {
  const std::string prompt = "--more--\r        \r";
  std::string q = page("q");
  EXPECT_EQ(q.find("line 22\n" + prompt), q.size() - prompt.size() - 8) << "stops after the first page";
  std::string s = page("s");
  EXPECT_NE(s.find("line 50\n"), std::string::npos);
  EXPECT_EQ(s.find(prompt), s.rfind(prompt)) << "one prompt, then the rest at once";
  std::string cr = page("\rq");
  EXPECT_NE(cr.find("line 23\n" + prompt), std::string::npos) << "one more line after CR";
  EXPECT_EQ(cr.find("line 24"), std::string::npos);
  std::string other = page("xq");
  EXPECT_NE(other.find("line 44\n" + prompt), std::string::npos);
  char *noHelp[] = {const_cast<char *>("x"), const_cast<char *>("status"), nullptr};
  // A second argument other than "?", or no second argument at all, prints nothing and returns 0.
  EXPECT_EQ(mirror_printHelp(2, noHelp, "text"), 0);
  EXPECT_EQ(mirror_printHelp(1, noHelp, "text"), 0);
}

}  // namespace
