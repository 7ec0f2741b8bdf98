/*
** CRC tables, the error and restart reporting client and the
** interface-support registry.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "osemain.h"
#include "testkit.h"
#include "virta_rsq.h"
#include "vs_procvar.h"

using namespace testkit;

namespace {

// Expected values for "abc" under two seeds. crcInit must build the tables before any update.
TEST(Crc, CheckValues) {
  crcInit();
  EXPECT_EQ(crc16Update("abc", 3, 0xFFFF), 0x514A);
  EXPECT_EQ(crc16Update("abc", 3, 0), 0x9DD6);
  EXPECT_EQ(crc8Update("abc", 3, 0), 0x04E8);
  // The eight-bit routine returns a wider value here, and only its low byte, 0xE8, is compared as
  // the eight-bit result.
  EXPECT_EQ(crc8Update("abc", 3, 0) & 0xFF, 0xE8);
}

struct ClientTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
};

TEST_F(ClientTest, ReportRestartHaltsTheProcessorWithTheRecord) {
  // Reporting a restart halts the node with this halt code and logs an error attributed to
  // virta_rsq with a nonzero extra value.
  rsqReportRestart(42, "caller.c", 1, "No response", 11, 7, 8);
  EXPECT_TRUE(node.halted());
  EXPECT_EQ(node.kernel().halt_code(), 0xF0F0F0F2u);
  auto e = node.errors().back();
  EXPECT_EQ(e.file, "virta_rsq");
  EXPECT_NE(e.extra, 0u);
}

TEST_F(ClientTest, ReportErrorOfKind4ReportsNothing) {
  // A report of kind 4 is dropped, while kind 3 logs an error without halting the node.
  rsqReportError(1, "f", 4, "t", 1, 0, 0);
  EXPECT_TRUE(node.errors().empty());
  rsqReportError(1, "f", 3, "t", 1, 0, 0);
  EXPECT_TRUE(node.has_error(0xF0F0F0F3));
  EXPECT_FALSE(node.halted());
}

TEST_F(ClientTest, ExtensionResultsAreMapped) {
  // Each rsq.result.N setting fixes what function N returns. Here a -1 from function 5 comes back
  // as 6.
  node.set_setting("rsq.result.5", "-1");
  EXPECT_EQ(rsqFunction5(), 6);
  node.set_setting("rsq.result.4", "-1");
  // With function 4 at -1, the result of function 2, 17, is returned instead.
  node.set_setting("rsq.result.2", "17");
  EXPECT_EQ(rsqFunction4(), 17);
  node.set_setting("rsq.result.10", "-1");
  // Function 10 turns -1 into 1 with no error, and 0 into 0 with an error logged.
  EXPECT_EQ(rsqFunction10(1, "f", 1, 2, 3), 1);
  EXPECT_TRUE(node.errors().empty());
  node.set_setting("rsq.result.10", "0");
  EXPECT_EQ(rsqFunction10(1, "f", 1, 2, 3), 0);
  EXPECT_TRUE(node.has_error(0xF0F0F0F4));
}

/* Registry requests are sent to Vesmar's own registry process. */
struct RegistryTest : ClientTest {
  PROCESS registry = 0;
  void SetUp() override {
    node.load("vesmar");
    t.run_for(10);
    // The registry process is found by name once the module has had time to start it.
    registry = node.kernel().find_process("Vs_IfSupport_proc");
    ASSERT_NE(registry, 0u);
  }
  VsIfSupportReq *request(const char *name, PROCESS server, OSBUFSIZE size = 0) {
    // The default size covers the header up to the name plus the name and its terminator. A
    // smaller size truncates the copied name so nothing is written past the buffer.
    if (size == 0) size = static_cast<OSBUFSIZE>(offsetof(VsIfSupportReq, name) + strlen(name) + 1);
    auto *req = reinterpret_cast<VsIfSupportReq *>(alloc(size, VS_IFSUPPORT_REQ));
    if (size >= offsetof(VsIfSupportReq, name)) { /* a short request carries only what fits */
      req->pid = server;
      // A preset status of 7 shows that a reply of 0 was written by the registry.
      req->status = 7;
      memcpy(req->name, name, std::min<size_t>(strlen(name) + 1, size - offsetof(VsIfSupportReq, name)));
    }
    SIGNAL *s = reinterpret_cast<SIGNAL *>(req);
    send(&s, registry);
    // Returns the registry's reply, or null if none arrives within 100 ms.
    return reinterpret_cast<VsIfSupportReq *>(t.receive_w_tmo(100, {VS_IFSUPPORT_REQ}));
  }
  PROCESS idle_process(const char *name) {
    // A process that blocks in receive for ever, for the registry to supervise and the test to
    // kill.
    return node.start_platform_process(name, [] {
      static const SIGSELECT any[] = {0};
      receive(any);
    });
  }
};

TEST_F(RegistryTest, SameNameTwiceGivesOneEntryAndOnlyTheFirstPidIsSupervised) {
  PROCESS a = idle_process("server_a"), b = idle_process("server_b");
  VsIfSupportReq *first = request("IF_X", a);
  VsIfSupportReq *second = request("IF_X", b);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->reference, second->reference);
  EXPECT_EQ(first->status, 0);
  IfSupportEntry *entry = first->reference;
  // The second registration reuses the entry and overwrites its pid with b, so killing a below
  // leaves the entry in use.
  EXPECT_EQ(entry->pid, b);
  kill_proc(a); /* supervised, but the entry now holds b: nothing matches */
  t.run_for(10);
  EXPECT_EQ(entry->inUse, 1);
  free_buf(reinterpret_cast<SIGNAL **>(&first));
  free_buf(reinterpret_cast<SIGNAL **>(&second));
}

TEST_F(RegistryTest, DeathFreesTheEntryAndTheNextRegistrationSupervisesAgain) {
  PROCESS a = idle_process("server_a");
  VsIfSupportReq *r = request("IF_Y", a);
  IfSupportEntry *entry = r->reference;
  free_buf(reinterpret_cast<SIGNAL **>(&r));
  kill_proc(a);
  t.run_for(10);
  EXPECT_EQ(entry->inUse, 0);
  PROCESS b = idle_process("server_b");
  r = request("IF_Y", b);
  // After a's death freed the entry, the same slot is handed out again and b is supervised, so its
  // death frees it too.
  EXPECT_EQ(r->reference, entry);
  free_buf(reinterpret_cast<SIGNAL **>(&r));
  kill_proc(b);
  t.run_for(10);
  EXPECT_EQ(entry->inUse, 0);
}

TEST_F(RegistryTest, UnterminatedOrShortRequestIsDroppedWithoutReadingPastTheSignal) {
  // A name with no terminator inside the signal, and a signal of 8 bytes, both get no reply within
  // the timeout.
  EXPECT_EQ(request("UNTERMINATED_NAME", t.pid(), offsetof(VsIfSupportReq, name) + 4), nullptr);
  EXPECT_EQ(request("", t.pid(), 8), nullptr);
  VsIfSupportReq *r = request("IF_Z", t.pid()); /* the registry still serves */
  ASSERT_NE(r, nullptr);
  free_buf(reinterpret_cast<SIGNAL **>(&r));
}

}  // namespace
