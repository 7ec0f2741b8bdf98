/*
** The link between processors: remote hunt with phantoms, answers to the
** phantom of the sender, order, attach on a phantom firing at the remote
** death and at a cut, hunts pending over a cut, in memory (one domain) and
** over a loopback socket (two domains on real time).
*/
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "link.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Signal numbers for this test; echo_body answers each signal with its number plus one, so a reply
// PING + 1 is never taken for the PING that caused it.
constexpr SIGSELECT PING = 0x7E100001;
constexpr SIGSELECT FOUND = 0x7E100002;
constexpr SIGSELECT GONE = 0x7E100003;

/* Sends every signal back to its sender, numbered + 1, with its bytes. */
void echo_body() {
  // A selection list whose count is zero, so receive takes the first signal of any number.
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *s = receive(any);
    s->sig_no += 1;
    // The sender seen on B is the phantom of the remote sender, so the reply goes back over the
    // link and arrives from A's phantom of the echo.
    send(&s, sender(&s));
  }
}

// Gives each node its own root folder under dir, created before the node is built on it; the
// memory tests keep virtual time, while the socket test passes false for real time.
NodeConfig named(const TempDir &dir, const std::string &name, bool virtual_time = true) {
  NodeConfig c;
  c.name = name;
  c.root = dir.file(name);
  c.virtual_time = virtual_time;
  std::filesystem::create_directories(c.root);
  return c;
}

// The hunt signal comes back from the process found, so its sender is the phantom on this node; a
// timeout gives 0, which the callers assert against.
PROCESS hunt_remote(Tester &t, const std::string &name, OSTIME ms = 5000) {
  SIGNAL *h = alloc(4, FOUND);
  hunt(name.c_str(), 0, nullptr, &h);
  SIGNAL *found = t.receive_w_tmo(ms, {FOUND});
  if (found == nullptr) return 0;
  PROCESS pid = sender(&found);
  free_buf(&found);
  return pid;
}

// Both nodes share one Domain; TearDown drops the link while both nodes and the tester are still
// alive, before any member is destroyed.
struct MemoryLinkTest : ::testing::Test {
  TempDir dir;
  std::shared_ptr<host::Domain> domain = std::make_shared<host::Domain>(true);
  TestNode a{dir, named(dir, "cpuA"), domain};
  TestNode b{dir, named(dir, "cpuB"), domain};
  Tester t{a};
  std::unique_ptr<host::MemoryLink> link = std::make_unique<host::MemoryLink>(a, "cpuB", b, "cpuA");
  void TearDown() override { link.reset(); }
};

TEST_F(MemoryLinkTest, RemoteHuntGivesAPhantomThatCarriesSignalsBothWays) {
  PROCESS echo = b.start_platform_process("echo", echo_body);
  PROCESS phantom = hunt_remote(t, "cpuB/echo");
  ASSERT_NE(phantom, 0u);
  EXPECT_NE(phantom, echo);
  EXPECT_EQ(get_ptype(phantom), OS_PHANTOM);
  EXPECT_EQ(a.kernel().process_name(phantom), "cpuB/echo");
  for (uint32_t i = 0; i < 50; i++) {
    SIGNAL *s = alloc(64, PING);
    // Word 0 is the signal number, so word 1 carries the sequence number, which echo_body returns
    // unchanged with the rest of the bytes.
    reinterpret_cast<uint32_t *>(s)[1] = i;
    send(&s, phantom);
  }
  for (uint32_t i = 0; i < 50; i++) {
    SIGNAL *r = t.receive_w_tmo(5000, {PING + 1});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sigsize(&r), 64u);
    EXPECT_EQ(reinterpret_cast<uint32_t *>(r)[1], i) << "in order";
    EXPECT_EQ(sender(&r), phantom);
    free_buf(&r);
  }
  // The echo's answers go to the sender it sees, a phantom on B named after the tester on A.
  EXPECT_EQ(b.kernel().find_process("cpuA/tester") != 0, true) << "the sender's phantom at the other end";
  EXPECT_EQ(link->end_a().signals_sent(), 50u);
}

TEST_F(MemoryLinkTest, SignalsHandedStraightOverNeverOvertakeOnesThatWait) {
  b.start_platform_process("echo", echo_body);
  PROCESS phantom = hunt_remote(t, "cpuB/echo");
  ASSERT_NE(phantom, 0u);
  auto ping = [&](uint32_t i) {
    SIGNAL *s = alloc(8, PING);
    reinterpret_cast<uint32_t *>(s)[1] = i;
    send(&s, phantom);
  };
  uint32_t i = 0;
  // Signals 0 to 4 pass straight through, 5 to 9 wait at the paused end, and 10 to 14 come after
  // the resume; the replies must still number 0 to 14.
  for (; i < 5; i++) ping(i);
  link->end_b().pause(); /* what arrives at B now waits there */
  for (; i < 10; i++) ping(i);
  link->end_b().resume(); /* and what follows must queue behind it */
  for (; i < 15; i++) ping(i);
  for (uint32_t n = 0; n < 15; n++) {
    SIGNAL *r = t.receive_w_tmo(5000, {PING + 1});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uint32_t *>(r)[1], n) << "in order";
    free_buf(&r);
  }
}

TEST_F(MemoryLinkTest, HuntWaitsForTheRemoteProcessToAppear) {
  SIGNAL *h = alloc(4, FOUND);
  hunt("cpuB/later", 0, nullptr, &h);
  // No process of that name exists yet, so the hunt stays pending and nothing comes within 100 ms.
  EXPECT_EQ(t.receive_w_tmo(100, {FOUND}), nullptr);
  PROCESS later = b.start_platform_process("later", echo_body);
  SIGNAL *found = t.receive_w_tmo(1000, {FOUND});
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(a.kernel().process_name(sender(&found)), "cpuB/later");
  free_buf(&found);
  (void)later;
}

TEST_F(MemoryLinkTest, AttachOnAPhantomFiresAtTheRemoteDeathAndAtACut) {
  PROCESS first = b.start_platform_process("first", echo_body);
  b.start_platform_process("second", echo_body);
  PROCESS p1 = hunt_remote(t, "cpuB/first");
  PROCESS p2 = hunt_remote(t, "cpuB/second");
  ASSERT_NE(p1, 0u);
  ASSERT_NE(p2, 0u);
  SIGNAL *s = alloc(4, GONE);
  // p1 gets GONE as its own attach signal; p2 gets nullptr, so it fires as OS_ATTACH_SIG.
  attach(&s, p1);
  attach(nullptr, p2);
  b.kernel().end_process(first);
  s = t.receive_w_tmo(1000, {GONE});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sender(&s), p1);
  free_buf(&s);
  // The death of "first" must not fire the attach on p2, which belongs to the still living
  // "second".
  EXPECT_EQ(t.receive_w_tmo(10, {OS_ATTACH_SIG}), nullptr);
  link->cut();
  s = t.receive_w_tmo(1000, {OS_ATTACH_SIG});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sender(&s), p2);
  free_buf(&s);
  EXPECT_FALSE(link->end_a().up());
  EXPECT_EQ(link->end_a().phantoms(), 0u);
  EXPECT_EQ(link->end_b().phantoms(), 0u);
}

TEST_F(MemoryLinkTest, HuntsDuringACutAreAnsweredAfterTheRestore) {
  b.start_platform_process("echo", echo_body);
  t.run_for(10); /* the link has come up */
  // The listener copies the shared counters, so they outlive the test body. The link is already up
  // when the listener is added, so only the cut and the restore are counted, once each.
  auto ups = std::make_shared<std::atomic<int>>(0), downs = std::make_shared<std::atomic<int>>(0);
  link->end_a().add_listener([ups, downs](bool up) { (up ? *ups : *downs)++; });
  link->cut();
  t.run_for(10);
  SIGNAL *h = alloc(4, FOUND);
  hunt("cpuB/echo", 0, nullptr, &h);
  // During the cut the hunt is held; it is answered only after the restore.
  EXPECT_EQ(t.receive_w_tmo(500, {FOUND}), nullptr);
  link->restore();
  SIGNAL *found = t.receive_w_tmo(1000, {FOUND});
  ASSERT_NE(found, nullptr);
  PROCESS phantom = sender(&found);
  free_buf(&found);
  SIGNAL *s = alloc(8, PING);
  send(&s, phantom);
  s = t.receive_w_tmo(1000, {PING + 1});
  ASSERT_NE(s, nullptr);
  free_buf(&s);
  EXPECT_EQ(downs->load(), 1);
  EXPECT_EQ(ups->load(), 1);
}

TEST_F(MemoryLinkTest, PausedEndKeepsWhatArrivesAndTheObserverSeesIt) {
  PROCESS echo = b.start_platform_process("echo", echo_body);
  PROCESS phantom = hunt_remote(t, "cpuB/echo");
  std::vector<SIGSELECT> seen;
  std::mutex m;
  // The observer sees the raw bytes of each signal arriving at B, with the number in the first
  // four bytes; the mutex guards seen, which the test reads at its end.
  link->end_b().set_observer([&](const std::vector<uint8_t> &bytes, PROCESS, PROCESS to) {
    std::lock_guard<std::mutex> lock(m);
    SIGSELECT n;
    memcpy(&n, bytes.data(), 4);
    seen.push_back(n);
    EXPECT_EQ(to, echo);
  });
  link->end_b().pause();
  SIGNAL *s = alloc(8, PING);
  send(&s, phantom);
  // A timeout of 0 checks that no reply came back while B held the signal.
  EXPECT_EQ(t.receive_w_tmo(0, {PING + 1}), nullptr);
  link->end_b().resume();
  s = t.receive_w_tmo(1000, {PING + 1});
  ASSERT_NE(s, nullptr);
  free_buf(&s);
  std::lock_guard<std::mutex> lock(m);
  // Only the PING passed through B's observer, not the echo's reply leaving B.
  EXPECT_EQ(seen, std::vector<SIGSELECT>{PING});
}

TEST(SocketLinkTest, TwoDomainsOverLoopback) {
  TempDir dir;
  TestNode a{dir, named(dir, "cpuA", false)};
  TestNode b{dir, named(dir, "cpuB", false)};
  Tester t{a};
  // Port 0 lets the system pick a free port, which port() reports to the connecting end.
  auto listening = host::SocketLinkEnd::listen(b, "cpuA", 0);
  auto connecting = host::SocketLinkEnd::connect(a, "cpuB", "127.0.0.1", listening->port());
  b.start_platform_process("echo", echo_body);
  PROCESS phantom = hunt_remote(t, "cpuB/echo", 10000);
  ASSERT_NE(phantom, 0u);
  // Attached without a signal of its own, so the cut later yields OS_ATTACH_SIG.
  attach(nullptr, phantom);
  for (uint32_t i = 0; i < 20; i++) {
    SIGNAL *s = alloc(1043, PING);
    reinterpret_cast<uint32_t *>(s)[1] = i;
    send(&s, phantom);
  }
  for (uint32_t i = 0; i < 20; i++) {
    SIGNAL *r = t.receive_w_tmo(5000, {PING + 1});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(sigsize(&r), 1043u);
    EXPECT_EQ(reinterpret_cast<uint32_t *>(r)[1], i);
    free_buf(&r);
  }
  // Cutting the listening end takes the link down on A as well, where the phantom's attach fires.
  listening->cut();
  SIGNAL *gone = t.receive_w_tmo(5000, {OS_ATTACH_SIG});
  ASSERT_NE(gone, nullptr);
  free_buf(&gone);
  listening->restore();
  // The old phantom went with the cut, so a new hunt is needed once the link is restored.
  PROCESS again = hunt_remote(t, "cpuB/echo", 10000);
  ASSERT_NE(again, 0u);
  SIGNAL *s = alloc(8, PING);
  send(&s, again);
  s = t.receive_w_tmo(5000, {PING + 1});
  ASSERT_NE(s, nullptr);
  free_buf(&s);
  connecting.reset();
  listening.reset();
}

}  // namespace
