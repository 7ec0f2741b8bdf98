/*
** The host kernel as modules rely on it: selective receive, hunt, attach,
** kill, time, errors, environment, process variables; a node that ends
** while another of its time domain runs on; and the one CPU its threads
** share.
*/
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "testkit.h"

using namespace testkit;

namespace {

constexpr SIGSELECT A = 1001, B = 1002, C = 1003;

void send_number(SIGSELECT no, PROCESS to) {
  SIGNAL *s = alloc(8, no);
  send(&s, to);
}

struct KernelTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
};

/* A process that waits for one signal and echoes its number back. */
void echo_body() {
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *s = receive(any);
    send(&s, sender(&s));
  }
}

TEST_F(KernelTest, SelectiveReceiveKeepsOtherSignalsQueuedInOrder) {
  send_number(A, t.pid());
  send_number(B, t.pid());
  send_number(C, t.pid());
  send_number(A, t.pid());
  SIGNAL *s = t.receive({C});
  EXPECT_EQ(s->sig_no, C);
  free_buf(&s);
  const SIGSELECT all_but_a[] = {static_cast<SIGSELECT>(-1), A};
  s = receive(all_but_a);
  EXPECT_EQ(s->sig_no, B);
  free_buf(&s);
  for (SIGSELECT want : {A, A}) {
    s = t.receive();
    EXPECT_EQ(s->sig_no, want);
    free_buf(&s);
  }
  EXPECT_EQ(t.receive_w_tmo(0), nullptr);
}

TEST_F(KernelTest, HuntSignalComesFromTheFoundProcessNowOrLater) {
  SIGNAL *h = alloc(4, A);
  PROCESS pid = 0;
  EXPECT_FALSE(hunt("late_proc", 0, &pid, &h));
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(t.receive_w_tmo(100, {A}), nullptr);
  PROCESS late = node.start_platform_process("late_proc", echo_body);
  SIGNAL *got = t.receive_w_tmo(100, {A});
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(sender(&got), late);
  free_buf(&got);

  h = alloc(4, B);
  EXPECT_TRUE(hunt("late_proc", 0, &pid, &h));
  EXPECT_EQ(pid, late);
  got = t.receive_w_tmo(0, {B});
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(sender(&got), late);
  free_buf(&got);
}

TEST_F(KernelTest, AttachFiresOnDeathAndAtOnceForTheDead) {
  PROCESS echo = node.start_platform_process("echo", echo_body);
  attach(nullptr, echo);
  SIGNAL *mine = alloc(4, B);
  attach(&mine, echo);
  kill_proc(echo);
  SIGNAL *s = t.receive_w_tmo(10, {OS_ATTACH_SIG});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sender(&s), echo);
  free_buf(&s);
  s = t.receive_w_tmo(10, {B});
  ASSERT_NE(s, nullptr);
  free_buf(&s);
  attach(nullptr, echo); /* already dead */
  s = t.receive_w_tmo(0, {OS_ATTACH_SIG});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(sender(&s), echo);
  free_buf(&s);
}

TEST_F(KernelTest, KillingABlockEndsEveryProcessInIt) {
  PROCESS bid = node.kernel().new_block("victims");
  std::vector<PROCESS> pids;
  for (int i = 0; i < 3; i++) {
    pids.push_back(node.kernel().new_process(bid, "v" + std::to_string(i), echo_body, 10));
    attach(nullptr, pids.back());
  }
  start(bid);
  t.run_for(10);
  kill_proc(bid);
  for (int i = 0; i < 3; i++) {
    SIGNAL *s = t.receive_w_tmo(10, {OS_ATTACH_SIG});
    ASSERT_NE(s, nullptr);
    free_buf(&s);
  }
  EXPECT_TRUE(node.kernel().processes_of(bid).empty());
}

TEST_F(KernelTest, NoProcessIsCreatedInABlockThatIsGoneOrNeverWas) {
  PROCESS bid = node.kernel().new_block("victims");
  PROCESS first = create_process(OS_PRI_PROC, "first", [] { delay(1000000); }, 512, 10, 0, bid, nullptr, 0, 0);
  ASSERT_NE(first, 0u);
  kill_proc(bid);
  PROCESS unknown = bid + 1000000;
  for (PROCESS block : {bid, unknown}) {
    size_t errors = node.errors().size();
    EXPECT_EQ(create_process(OS_PRI_PROC, "late", [] { delay(1000000); }, 512, 10, 0, block, nullptr, 0, 0), 0u);
    ASSERT_EQ(node.errors().size(), errors + 1);
    EXPECT_EQ(node.errors().back().code, KERNEL_EBAD_PID);
    EXPECT_EQ(node.errors().back().extra, block);
    EXPECT_EQ(node.errors().back().pid, t.pid());
    EXPECT_EQ(node.kernel().new_process(block, "host_late", [] {}, 10), 0u) << "nor from host code";
    EXPECT_EQ(node.errors().back().code, KERNEL_EBAD_PID);
  }
  EXPECT_EQ(node.kernel().find_process("late"), 0u);
  EXPECT_EQ(node.kernel().find_process("host_late"), 0u);
  EXPECT_FALSE(node.halted());
}

TEST_F(KernelTest, VirtualTimeMakesLongWaitsInstant) {
  OSTICK before = get_ticks();
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(t.receive_w_tmo(1800000, {A}), nullptr);
  EXPECT_EQ(get_ticks() - before, 1800000u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST_F(KernelTest, EchoRoundTripAndSenderOfAnswer) {
  PROCESS echo = node.start_platform_process("echo", echo_body);
  send_number(A, echo);
  SIGNAL *s = t.receive({A});
  EXPECT_EQ(sender(&s), echo);
  EXPECT_EQ(sigsize(&s), 8u);
  free_buf(&s);
}

TEST_F(KernelTest, FreeOfABufferNotOwnedHaltsTheProcessorWithAKernelError) {
  static SIGNAL *stolen = nullptr;
  PROCESS holder = node.start_platform_process("holder", [] {
    stolen = alloc(4, A);
    delay(1000000);
  });
  (void)holder;
  t.run_for(1);
  ASSERT_NE(stolen, nullptr);
  free_buf(&stolen);
  EXPECT_TRUE(node.halted());
  EXPECT_TRUE(node.has_error(KERNEL_ENOT_OWNER));
}

OSADDRESS handled_codes = 0;
OSADDRESS count_handler(OSBOOLEAN, OSERRCODE code, OSADDRESS) {
  handled_codes++;
  return code == 0x1234;
}

TEST_F(KernelTest, ErrorHandlersFirstThenTheErrorLogAndFatalHalts) {
  handled_codes = 0;
  create_error_handler(t.pid(), count_handler, 0);
  error(0x1234);
  EXPECT_EQ(handled_codes, 1u);
  EXPECT_FALSE(node.has_error(0x1234));
  error2_fl(0x4321, 77, "unit.c", 12);
  ASSERT_TRUE(node.has_error(0x4321));
  auto e = node.errors().back();
  EXPECT_EQ(e.extra, 77u);
  EXPECT_EQ(e.file, "unit.c");
  EXPECT_EQ(e.line, 12u);
  EXPECT_EQ(e.pid, t.pid());
  EXPECT_FALSE(node.halted());
  create_error_handler(t.pid(), nullptr, 0);
  error(OSE_FATAL_RESTART);
  EXPECT_TRUE(node.halted());
  EXPECT_EQ(node.kernel().halt_code(), OSE_FATAL_RESTART);
}

TEST_F(KernelTest, EnvironmentOfProcessFallsBackToItsBlock) {
  set_env(t.bid(), "KEY", "block");
  char *v = get_env(t.pid(), "KEY");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "block");
  free_buf(reinterpret_cast<SIGNAL **>(&v));
  set_env(t.pid(), "KEY", "own");
  v = get_env(t.pid(), "KEY");
  EXPECT_STREQ(v, "own");
  free_buf(reinterpret_cast<SIGNAL **>(&v));
  EXPECT_EQ(get_env(t.pid(), "ABSENT"), nullptr);
}

OSADDRESS shared_word = 5;

TEST_F(KernelTest, ProcessVariableHoldsEachProcessOwnValue) {
  static OSADDRESS seen_by_other = 0;
  PROCESS other = node.start_platform_process("other", [] {
    static const SIGSELECT sel[] = {1, 1001};
    SIGNAL *s = receive(sel);
    seen_by_other = shared_word;
    shared_word = 99;
    send(&s, sender(&s));
  });
  node.kernel().register_process_variable(t.pid(), &shared_word, 42);
  node.kernel().register_process_variable(other, &shared_word, 7);
  t.run_for(1); /* switch out and back in */
  EXPECT_EQ(shared_word, 42u);
  send_number(A, other);
  SIGNAL *s = t.receive({A});
  free_buf(&s);
  EXPECT_EQ(seen_by_other, 7u);
  EXPECT_EQ(shared_word, 42u);
}

TEST_F(KernelTest, ExtensionCallThroughAHandleNeverOpenedIsAnError) {
  EXPECT_EQ(extension_call(0, 5), -1);
  EXPECT_TRUE(node.has_error(KERNEL_EBAD_HANDLE));
  EXPECT_FALSE(node.halted());
  EXPECT_NE(extension_open("traceAndErrorInit"), 0u);
  EXPECT_EQ(extension_open("noSuchExtension"), 0u);
}

TEST_F(KernelTest, HigherPriorityProcessRunsAsSoonAsItIsReady) {
  static std::vector<int> order;
  order.clear();
  PROCESS low = node.kernel().new_process(t.bid(), "low", [] {
    order.push_back(1);
    static const SIGSELECT any[] = {0};
    SIGNAL *s = receive(any);
    free_buf(&s);
  }, 20);
  PROCESS high = node.kernel().new_process(t.bid(), "high", [] { order.push_back(2); delay(1000000); }, 1);
  start(low);
  start(high); /* tester has priority 0: neither runs yet */
  EXPECT_TRUE(order.empty());
  t.run_for(1);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], 2);
}

}  // namespace

namespace {

TEST_F(KernelTest, FileAndLineFormsWorkAsThePlainCallsAndNameTheCallerOnMisuse) {
  PROCESS echo = node.start_platform_process("echo", echo_body);
  EXPECT_EQ(hunt_w_tmo_fl("echo", 100, "unit.c", 1), echo);
  SIGNAL *hunted = alloc(4, A);
  PROCESS found = 0;
  EXPECT_EQ(hunt_fl("echo", 0, &found, &hunted, "unit.c", 2), 1);
  EXPECT_EQ(found, echo);
  SIGNAL *s = t.receive_w_tmo(10, {A});
  ASSERT_NE(s, nullptr);
  free_buf(&s);

  SIGNAL *mine = alloc(4, B);
  OSATTREF ref = attach_fl(&mine, echo, "unit.c", 3);
  detach_fl(&ref, "unit.c", 4);
  EXPECT_EQ(ref, 0u);
  attach_fl(nullptr, echo, "unit.c", 5);
  OSTICK before = get_ticks();
  delay_fl(250, "unit.c", 6);
  EXPECT_EQ(get_ticks() - before, 250u);
  kill_proc_fl(echo, "unit.c", 7);
  s = t.receive_w_tmo(10, {OS_ATTACH_SIG, B});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sig_no, OS_ATTACH_SIG) << "the detached attach signal never comes";
  free_buf(&s);
  EXPECT_EQ(t.receive_w_tmo(10, {B}), nullptr);

  static SIGNAL *stolen = nullptr;
  node.start_platform_process("holder", [] {
    stolen = alloc(4, A);
    delay(1000000);
  });
  t.run_for(1);
  ASSERT_NE(stolen, nullptr);
  hunt_fl("echo", 0, nullptr, &stolen, "unit.c", 8);
  ASSERT_TRUE(node.has_error(KERNEL_ENOT_OWNER));
  EXPECT_EQ(node.errors().back().file, "unit.c");
  EXPECT_EQ(node.errors().back().line, 8u);
}

/* The CPUs the calling thread may run on. */
cpu_set_t own_cpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  sched_getaffinity(0, sizeof cpus, &cpus);
  return cpus;
}

/* A process that answers each signal with the CPUs its thread may run on. */
void cpus_body() {
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *s = receive(any);
    PROCESS from = sender(&s);
    free_buf(&s);
    SIGNAL *answer = alloc(sizeof(SIGSELECT) + sizeof(cpu_set_t), A);
    cpu_set_t cpus = own_cpus();
    memcpy(reinterpret_cast<char *>(answer) + sizeof(SIGSELECT), &cpus, sizeof cpus);
    send(&answer, from);
  }
}

/* A node may end while another node of its time domain runs on. A process
** of the node that stays hands the token to a tester of the ending node,
** wakes the tester's thread after letting the domain go, and sleeps on. The
** tester must go on only once that wake has come, or its node could free
** the tester's process record with the wake still on its way. Sanitizer
** builds assert at every hand-over that no wake was left over, which fails
** at the first tick when one is; ThreadSanitizer also reports a record
** freed under a wake its thread never saw. Each tick (a tester adopted
** while the domain is idle, then a wait) is one more chance for the waking
** thread to be overtaken. */
TEST(KernelDomainTest, ANodeEndsWhileItsDomainRunsOnWithNoWakeLeftForItsProcesses) {
  auto domain = std::make_shared<host::Domain>(true);
  TempDir dir;
  NodeConfig stays;
  stays.name = "stays";
  TestNode node{dir, stays, domain};
  std::filesystem::create_directories(dir.file("ends"));
  for (int round = 0; round < 5; round++) {
    std::vector<PROCESS> wakers;
    {
      NodeConfig ends;
      ends.name = "ends";
      ends.root = dir.file("ends");
      TestNode ending{dir, ends, domain};
      for (int tick = 0; tick < 20; tick++) {
        wakers.push_back(node.start_platform_process("waker", [] {
          delay(1);
          static const SIGSELECT any[] = {0};
          receive(any); /* asleep until its node ends it, after the other node is gone */
        }));
        Tester t{ending, "tester", 10}; /* the waker (5) runs first and hands the token on */
        t.run_for(1);
      }
    }
    for (PROCESS waker : wakers) node.kernel().end_process(waker);
  }
}

/* Threads that hand the token to one another run on one CPU; a thread
** acting as a process gets its own CPUs back when it is released, and a
** child it forks meanwhile starts with them, not confined to that CPU. */
TEST(KernelCpuTest, ProcessesShareOneCpuThatReleasedThreadsAndForkedChildrenDoNotKeep) {
  cpu_set_t before = own_cpus();
  {
    TempDir dir;
    TestNode node{dir};
    Tester t{node};
    cpu_set_t adopted = own_cpus(), inside;
    EXPECT_EQ(CPU_COUNT(&adopted), 1);
    CPU_AND(&inside, &adopted, &before);
    EXPECT_TRUE(CPU_EQUAL(&inside, &adopted));
    for (const char *name : {"first", "second"}) {
      PROCESS p = node.start_platform_process(name, cpus_body);
      send_number(B, p);
      SIGNAL *s = t.receive({A});
      cpu_set_t cpus;
      memcpy(&cpus, reinterpret_cast<char *>(s) + sizeof(SIGSELECT), sizeof cpus);
      free_buf(&s);
      EXPECT_TRUE(CPU_EQUAL(&cpus, &adopted)) << name;
    }
    pid_t child = fork();
    if (child == 0) {
      cpu_set_t in_child = own_cpus();
      _exit(CPU_EQUAL(&in_child, &before) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  cpu_set_t after = own_cpus();
  EXPECT_TRUE(CPU_EQUAL(&after, &before));
}

}  // namespace
