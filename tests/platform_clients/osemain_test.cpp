/*
** Load-module start-up on a node: table order, hooks, environment from
** LMCONF, the table checks and the supervision of static processes.
*/
#include <gtest/gtest.h>

#include "testkit.h"

using namespace testkit;

namespace {

// Reads a process or block variable. get_env returns a buffer that must be freed with free_buf; a
// missing variable reads as "".
std::string env_of(PROCESS id, const char *name) {
  char *v = get_env(id, name);
  std::string s = v ? v : "";
  if (v) free_buf(reinterpret_cast<SIGNAL **>(&v));
  return s;
}

// Each test gets a fresh node in its own temporary directory, so loaded modules and errors never
// carry over.
struct StartupTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};

  // Loads the module and attaches to every process of the new block. It then runs 10 ticks so the
  // start-up, including the hooks, finishes before the test looks.
  PROCESS load_and_watch(const char *module) {
    PROCESS bid = node.load(module);
    for (PROCESS pid : node.kernel().processes_of(bid)) attach(nullptr, pid);
    t.run_for(10);
    return bid;
  }
  // A block counts as alive while the kernel still lists any process in it.
  bool block_alive(PROCESS bid) { return !node.kernel().processes_of(bid).empty(); }
};

TEST_F(StartupTest, ProcessesAreCreatedInTableOrderWithTheirPrioritiesAndHooksRunInOrder) {
  PROCESS bid = load_and_watch("startup_normal");
  PROCESS first = node.kernel().find_process("startup_first");
  PROCESS second = node.kernel().find_process("startup_second");
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  // Table order is checked through the pids: startup_first must have been created before
  // startup_second.
  EXPECT_LT(first, second);
  // Priorities 12 and 20 are those of the two table entries. Both processes must sit in the
  // module's block.
  for (auto [pid, priority] : {std::pair{first, 12}, std::pair{second, 20}}) {
    OS_PCB *pcb = get_pcb(pid);
    ASSERT_NE(pcb, nullptr);
    EXPECT_EQ(pcb->priority, priority);
    EXPECT_EQ(pcb->bid, bid);
    // get_pcb returns a buffer that is freed like a signal.
    free_buf(reinterpret_cast<SIGNAL **>(&pcb));
  }
  // Each hook appends its name to HOOKS, so this string records the run order: both early hooks
  // before both late ones, each group in array order.
  EXPECT_EQ(env_of(bid, "HOOKS"), "early1,early2,late1,late2");
  // TEST_KEY reaches the block only through the module's LMCONF lines.
  EXPECT_EQ(env_of(bid, "TEST_KEY"), "from-lmconf");
  EXPECT_EQ(node.kernel().find_block("startup_unused"), 0u) << "a block no process names is not created";
  /* one signal item and the no-default marker: 2 pairs, default pid 0 */
  EXPECT_EQ(env_of(bid, "REDIRECTION"), "2,0,1234," + std::to_string(first));
  // A normal start-up must report no errors at all.
  EXPECT_TRUE(node.errors().empty());
}

// Killing one static process must take down the whole block.
TEST_F(StartupTest, DeathOfAnyStaticProcessEndsTheWholeModule) {
  PROCESS bid = load_and_watch("startup_normal");
  kill_proc(node.kernel().find_process("startup_second"));
  t.run_for(10);
  EXPECT_FALSE(block_alive(bid));
}

TEST_F(StartupTest, OtherSignalsToTheMainProcessAreReportedAndFreed) {
  PROCESS bid = load_and_watch("startup_normal");
  PROCESS main = node.kernel().find_process("Startup_lm");
  // Signal 4711 is not one the main process handles. Its address is kept so the error report can
  // be matched to it.
  SIGNAL *s = alloc(8, 4711);
  OSADDRESS address = reinterpret_cast<OSADDRESS>(s);
  send(&s, main);
  t.run_for(10);
  // The error carries the signal's address as extra, "osemain" as file and the main process as
  // pid. The block keeps running and the node does not halt.
  ASSERT_TRUE(node.has_error(0xFFFFFFFE));
  auto e = node.errors().back();
  EXPECT_EQ(e.extra, address);
  EXPECT_EQ(e.file, "osemain");
  EXPECT_EQ(e.pid, main);
  EXPECT_TRUE(block_alive(bid));
  EXPECT_FALSE(node.halted());
}

// One failing build variant: the module to load and the error code its start-up must report.
struct FailingTable {
  const char *module;
  OSERRCODE code;
};

class FailingStartupTest : public StartupTest, public ::testing::WithParamInterface<FailingTable> {};

// Every failing variant must report its code and leave no process in its block. startup_blocked
// must never exist, and the node must not halt.
TEST_P(FailingStartupTest, ReportsTheCodeAndKillsItsBlock) {
  PROCESS bid = load_and_watch(GetParam().module);
  EXPECT_TRUE(node.has_error(GetParam().code));
  EXPECT_FALSE(block_alive(bid));
  EXPECT_EQ(node.kernel().find_process("startup_blocked"), 0u);
  EXPECT_FALSE(node.halted());
}

// The test-name generator names each instance after its module, so a failure shows which variant
// it was.
INSTANTIATE_TEST_SUITE_P(Tables, FailingStartupTest,
                         ::testing::Values(FailingTable{"startup_bad_format", 0x9523},
                                           FailingTable{"startup_second_run", 0x9523},
                                           FailingTable{"startup_waiting", 0x9520}),
                         [](const ::testing::TestParamInfo<FailingTable> &info) {
                           return std::string(info.param.module);
                         });

// A bad table format must stop before any process is created and before any hook runs, so HOOKS
// stays empty in the Startup_lm block.
TEST_F(StartupTest, BadFormatStopsBeforeAnyProcessIsCreated) {
  load_and_watch("startup_bad_format");
  EXPECT_EQ(node.kernel().find_process("startup_first"), 0u);
  EXPECT_EQ(env_of(node.kernel().find_block("Startup_lm"), "HOOKS"), "");
}

// Each shipped module is listed with its table processes and their priorities, in creation order.
TEST_F(StartupTest, EveryModuleStartsFromItsTable) {
  struct Expect {
    const char *module;
    std::vector<std::pair<const char *, int>> processes;
  };
  for (const Expect &m : {Expect{"vesmar", {{"Vs_IfSupport_proc", 10}, {"VsDb_name_proc", 14}, {"MPSWAUE_main", 22}}},
                          Expect{"qolden",
                                 {{"Vs_IfSupport_proc", 10}, {"VsDb_name_proc", 14}, {"MPSWSYSCONSTAUE_main", 22}}},
                          Expect{"redundancy", {{"Vls_mirrordd_proc", 16}}},
                          Expect{"tarnik", {{"Tarnik_main", 10}, {"Tarnik_service", 8}, {"Tarnik_console", 14},
                                            {"Tarnik_appWatch", 12}}}}) {
    PROCESS bid = node.load(m.module);
    t.run_for(10);
    auto pids = node.kernel().processes_of(bid);
    // The block holds one process more than the table lists, and it comes first. Table entries are
    // therefore compared from index 1.
    ASSERT_EQ(pids.size(), m.processes.size() + 1) << m.module;
    for (size_t i = 0; i < m.processes.size(); i++) {
      OS_PCB *pcb = get_pcb(pids[i + 1]);
      EXPECT_STREQ(pcb->name, m.processes[i].first);
      EXPECT_EQ(pcb->priority, m.processes[i].second);
      free_buf(reinterpret_cast<SIGNAL **>(&pcb));
    }
  }
  // Loading all four modules on one node must report no errors.
  EXPECT_TRUE(node.errors().empty());
  // These variables come from each module's LMCONF and are checked on the blocks, found by their
  // main names.
  PROCESS vesmar = node.kernel().find_block("Vesmar_lm");
  EXPECT_EQ(env_of(vesmar, "MALLOC_RETURN_ONLY_ON_SUCCESS"), "TRUE");
  EXPECT_EQ(env_of(vesmar, "OSE_LM_MAIN_NAME"), "Vesmar_lm");
  EXPECT_EQ(env_of(vesmar, "OSE_LM_SIGNAL_SIZES"), "31,63,127,255,1023,4095,16383,65535");
  EXPECT_EQ(env_of(node.kernel().find_block("Tarnik_lm"), "OSE_LM_MAIN_PRIORITY"), "30");
}

}  // namespace
