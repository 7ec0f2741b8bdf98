/*
** The trace client against the node's trace extension: enable masks, the
** used mask, unexpected signals, per-process current objects, text limits
** and the log-signal layout.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "te_handlers.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Unit name passed to every trace call; it shows up as the record's unit.
constexpr char TE_UNIT[] = "te_test";

struct TraceTest : SharedNodeTest {
  void SetUp() override {
    // teHandle is cleared so teInit opens the trace extension again for this test.
    teHandle = 0;
    teInit();
    // Registers the tester only while it still uses the default object, so teCurrentObject names
    // "tester" from here on.
    if (teCurrentObject == &teDefaultObject) teRegisterProcess();
    node.traces().clear();
    node.traces().set_mask("tester", TE_DEFAULT_MASK);
    // Each test starts with no groups marked as used.
    teCurrentObject->usedMask = 0;
  }
  std::vector<host::TraceRecord> records() { return node.traces().records(); }
};

// Counts how often a trace argument is evaluated.
int formatted = 0;
int count_formatting() { return ++formatted; }

// TE_DEFAULT_MASK, set in SetUp, reads back as 0x00300013. With it, TE_ENTRY is off, so its
// arguments are never evaluated (formatted stays 0), while TE_ERROR is recorded as group 1.
TEST_F(TraceTest, OnlyEnabledGroupsAreRecordedAndDisabledOnesAreNotFormatted) {
  EXPECT_STREQ(teCurrentObject->name, "tester");
  EXPECT_EQ(teCurrentObject->enableMask, 0x00300013u);
  formatted = 0;
  TE_TRACEF(TE_ENTRY, "entry %d", count_formatting());
  EXPECT_EQ(formatted, 0);
  TE_TRACEF(TE_ERROR, "error %d", count_formatting());
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].group, 1u);
  EXPECT_EQ(r[0].text, "error 1");
  EXPECT_EQ(r[0].unit, "te_test");
  EXPECT_EQ(r[0].process, "tester");
  EXPECT_EQ(r[0].object, "tester");
}

// With only the TE_ENTRY bit set, entry traces go through and error traces do not.
TEST_F(TraceTest, MaskSetForAnObjectTakesEffect) {
  node.traces().set_mask("tester", 1u << TE_ENTRY);
  TE_TRACE(TE_ENTRY, "fn");
  TE_TRACE(TE_ERROR, "not now");
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].text, "fn");
}

// A 600-character text is stored as its first 511 characters.
TEST_F(TraceTest, TextsAreCutTo511Characters) {
  std::string long_text(600, 'x');
  TE_TRACEF(TE_ERROR, "%s", long_text.c_str());
  EXPECT_EQ(records().at(0).text, std::string(511, 'x'));
}

// teTraceCurrent sets the group's bit in usedMask even when the group is disabled. TE_DETAIL9
// marks bit 9 and is not recorded; TE_ERROR_STATUS marks bit 0 and is recorded.
TEST_F(TraceTest, TraceCurrentMarksTheUsedMaskEvenWhenTheGroupIsOff) {
  teCurrentObject->usedMask = 0;
  teTraceCurrent(TE_DETAIL9, TE_UNIT, __LINE__, "detail");
  EXPECT_EQ(teCurrentObject->usedMask, 1u << 9);
  EXPECT_TRUE(records().empty());
  teTraceCurrent(TE_ERROR_STATUS, TE_UNIT, __LINE__, "ERROR STATUS");
  EXPECT_EQ(teCurrentObject->usedMask, (1u << 9) | 1u);
  EXPECT_EQ(records().size(), 1u);
}

// peer_proc sends the signal back, so the tester holds a signal whose sender is peer_proc. Once
// peer_proc is killed, the same signal's sender is named as an unknown process.
TEST_F(TraceTest, UnexpectedSignalNamesTheSenderOrAnUnknownProcess) {
  static const SIGSELECT any[] = {0};
  PROCESS peer = node.start_platform_process("peer_proc", [] {
    SIGNAL *s = receive(any);
    send(&s, sender(&s));
    receive(any);
  });
  SIGNAL *s = alloc(4, 77);
  send(&s, peer);
  s = t.receive({77});
  teUnexpectedSignal(TE_ERROR, TE_UNIT, __LINE__, s);
  kill_proc(peer);
  teUnexpectedSignal(TE_ERROR, TE_UNIT, __LINE__, s);
  free_buf(&s);
  auto r = records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text, "Unexpected signal 77 received from peer_proc");
  EXPECT_EQ(r[1].text, "Unexpected signal 77 received from an unknown process");
}

// Signal numbers and pids are printed in lowercase hex without "0x". Received signals are traced
// as group 17, sent ones as group 18.
TEST_F(TraceTest, SignalTracesPrintNumbersInHexWithoutPrefix) {
  SIGNAL *s = alloc(4, 0x1ABC);
  send(&s, t.pid());
  s = t.receive();
  teRecSig(TE_UNIT, __LINE__, s, "REC", teCurrentObject);
  teSendSig(TE_UNIT, __LINE__, 0x2BCD, 0x10042, "SENT", teCurrentObject);
  free_buf(&s);
  char expected[64];
  snprintf(expected, sizeof expected, "signo:1abc sender :%x REC", t.pid());
  auto r = records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].text, expected);
  EXPECT_EQ(r[0].group, 17u);
  EXPECT_EQ(r[1].text, "signo:2bcd receiver :10042 SENT");
  EXPECT_EQ(r[1].group, 18u);
}

// teCurrentObject is per process. other_proc reads its own name before and after blocking in
// receive, while the tester still reads "tester".
TEST_F(TraceTest, EachRegisteredProcessReadsItsOwnCurrentObject) {
  static std::string seen;
  PROCESS other = node.start_platform_process("other_proc", [] {
    teRegisterProcess();
    seen = teCurrentObject->name;
    static const SIGSELECT any[] = {0};
    SIGNAL *s = receive(any);
    seen += std::string("/") + teCurrentObject->name;
    free_buf(&s);
  });
  // One tick lets other_proc register and block in receive.
  t.run_for(1);
  EXPECT_STREQ(teCurrentObject->name, "tester");
  SIGNAL *s = alloc(4, 1);
  send(&s, other);
  t.run_for(1);
  EXPECT_EQ(seen, "other_proc/other_proc");
  EXPECT_STREQ(teCurrentObject->name, "tester");
}

// With no handle, teSprintf returns a fixed text and teTrace records nothing. No bad-handle error
// reaches the kernel. The final teInit reopens the extension for the following tests.
TEST_F(TraceTest, BeforeTheExtensionIsOpenNothingCallsThroughANullHandle) {
  teHandle = 0;
  EXPECT_STREQ(teSprintf("%d", 5), "Can not handle STR format. Wrong version of BASIC");
  teTrace(TE_ERROR, TE_UNIT, __LINE__, "too early", teCurrentObject);
  EXPECT_TRUE(records().empty());
  EXPECT_FALSE(node.has_error(KERNEL_EBAD_HANDLE));
  teInit();
}

// teDefineObject replaces the handle with a new object. The new object carries the given name and
// the same enable mask that SetUp's tester object shows.
TEST_F(TraceTest, DefinedObjectsAreNamedAndStartWithTheDefaultMask) {
  TeObject *handle = &teDefaultObject;
  teDefineObject("VIRTA_DBI_IF", &handle);
  ASSERT_NE(handle, &teDefaultObject);
  EXPECT_STREQ(handle->name, "VIRTA_DBI_IF");
  EXPECT_EQ(handle->magic, 0x00303D39u);
  EXPECT_EQ(handle->enableMask, 0x00300013u);
}

// The log signal has a 32-byte header and the payload after it. u16 reads 16-bit header fields
// through memcpy because they may be unaligned.
TEST_F(TraceTest, LogSignalLayoutCutsThePayloadAt512Bytes) {
  // A second object, named "two", passed alongside the current one.
  TeObject other = teDefaultObject;
  strcpy(other.name, "two");
  std::string text(600, 'y');
  SIGNAL *s = teBuildLogSignal(4, text.c_str(), 321, "unit", nullptr, 0, teCurrentObject, &other);
  auto *b = reinterpret_cast<uint8_t *>(s);
  auto u16 = [&](size_t at) { uint16_t v; memcpy(&v, b + at, 2); return v; };
  EXPECT_EQ(s->sig_no, 0x303D6Cu);
  // Byte 4 holds the payload size plus 24, and the whole signal is at most 544 bytes. Byte 16
  // holds the line number.
  EXPECT_EQ(u16(4), sigsize(&s) - 32 + 24);
  EXPECT_LE(sigsize(&s), 32u + 512u);
  EXPECT_EQ(u16(16), 321);
  EXPECT_EQ(u16(18), 0);
  // The 600-character text is cut to 507 characters. The offset at byte 20 then points just past
  // its terminator, at 508.
  EXPECT_EQ(u16(20), 508) << "507 text characters and the terminator";
  EXPECT_EQ(strlen(reinterpret_cast<char *>(b) + 32), 507u);
  free_buf(&s);

  s = teBuildLogSignal(4, "short", 1, "unit", "\x01\x02", 2, teCurrentObject, teCurrentObject);
  b = reinterpret_cast<uint8_t *>(s);
  // Offsets at bytes 20 and 22 locate the process name and the unit after the text. Byte 24 holds
  // the data offset and byte 26 the data length.
  EXPECT_STREQ(reinterpret_cast<char *>(b) + 32 + u16(20), "tester");
  EXPECT_STREQ(reinterpret_cast<char *>(b) + 32 + u16(22), "unit");
  EXPECT_EQ(u16(26), 2);
  EXPECT_EQ(b[32 + u16(24)], 1);
  free_buf(&s);
}

}  // namespace
