/*
** Tarnik's start: the start indication, confirmation and refusal from a
** peer in another block or in the module's own block, the death of the
** peer, the error reports of a start that ends the module, the block
** environment number and the commands registered under it.
*/
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "lm_start.h"
#include "tarnik_node.h"

#include "osemain.h"
#include "virta_rsq.h"

using namespace tarnik_test;

/* The test program links Tarnik's units, and with them the start-up code,
** which needs a module configuration; the program itself never starts as
** a module. */
const OsemainModule osemainModule = {nullptr, nullptr, 0, nullptr, 0, nullptr, 0};

namespace {

bool contains(const std::vector<std::string> &names, const std::string &name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

/* The error reports of the module's block, as its error handler sees them:
** their records live only as long as the report. */
struct Report {
  uint32_t kind;
  uint32_t a;
  uint32_t b;
  std::string text;
  std::string file;
};
std::vector<Report> reports;

OSADDRESS keepReport(OSBOOLEAN, OSERRCODE code, OSADDRESS extra) {
  if (code == RSQ_ERROR_REPORT) {
    const auto *record = reinterpret_cast<const RsqErrorRecord *>(extra);
    reports.push_back(Report{record->kind, record->a, record->b, std::string(record->text, record->textLength),
                             record->file});
  }
  return 0; /* the kernel logs it as without the handler */
}

/* Given to load(): the block's reports are kept from its start on. */
void keepReports(PROCESS block) {
  reports.clear();
  create_error_handler(block, keepReport, 0);
}

/* What ended the start: the report's text, the process that reported it
** with the number of the signal that ended the start (null: either process
** may see the end first), and the start peer. */
struct ExpectedReport {
  std::string text;
  const char *process;
  uint32_t cause;
  PROCESS peer;
};

/* The end of the start is reported once, as an error that is not fatal. */
void expectOneReport(TestNode &node, const ExpectedReport &expected) {
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].text, expected.text);
  EXPECT_EQ(reports[0].kind, 1u);
  EXPECT_EQ(reports[0].b, expected.peer);
  EXPECT_EQ(reports[0].file, "lm_start");
  auto errors = node.errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].code, RSQ_ERROR_REPORT);
  if (expected.process != nullptr) {
    EXPECT_EQ(errors[0].process, expected.process);
    EXPECT_EQ(reports[0].a, expected.cause);
  }
  EXPECT_FALSE(node.halted());
}

struct InstanceCase {
  const char *env_value; /* nullptr: the variable is absent */
  uint32_t number;
  const char *suffix;
};

class StartFromAnotherBlock : public TarnikNode, public ::testing::WithParamInterface<InstanceCase> {};

TEST_P(StartFromAnotherBlock, IndicationCarriesTheInstanceAndConfirmationRegistersTheCommands) {
  start_usual_peers();
  load([](PROCESS block) {
    if (GetParam().env_value) set_env(block, TARNIK_BLOCK_ENV_NUMBER, GetParam().env_value);
  });
  auto inds = start_peer->received(LM_START_IND);
  ASSERT_EQ(inds.size(), 1u);
  EXPECT_EQ(inds[0].bytes.size(), 16u);
  EXPECT_EQ(inds[0].word(4), 113u);
  EXPECT_EQ(inds[0].word(8), 0u);
  EXPECT_EQ(inds[0].word(12), GetParam().number);
  EXPECT_EQ(inds[0].sender, process("Tarnik_lm")) << "from another block the start-up itself waits for the answer";

  auto names = commands();
  for (const char *command : {TARNIK_ORDER1_COMMAND, TARNIK_ORDER2_COMMAND, TARNIK_TEXT_COMMAND, TARNIK_PAIR_COMMAND}) {
    EXPECT_TRUE(contains(names, std::string(command) + GetParam().suffix)) << command;
    if (GetParam().number != 0) {
      EXPECT_FALSE(contains(names, command)) << command;
    }
  }
  EXPECT_TRUE(module_alive());
  EXPECT_EQ(app_peer->received(APP_START_REQ).size(), 1u) << "the static processes have started";
  EXPECT_TRUE(node.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Instances, StartFromAnotherBlock,
                         ::testing::Values(InstanceCase{nullptr, 0, ""}, InstanceCase{"0", 0, ""},
                                           InstanceCase{"12", 12, "_12"}, InstanceCase{"0x1f", 31, "_31"},
                                           InstanceCase{"017", 15, "_15"}),
                         [](const ::testing::TestParamInfo<InstanceCase> &info) {
                           return info.param.env_value ? std::string("Number_") + info.param.env_value
                                                       : std::string("NoNumber");
                         });

/* From another block any answer but the confirmation refuses the start. */
class RefusalFromAnotherBlock : public TarnikNode, public ::testing::WithParamInterface<SIGSELECT> {};

TEST_P(RefusalFromAnotherBlock, EndsTheModuleBeforeAnyCommandIsRegistered) {
  start_usual_peers();
  start_peer->answer(LM_START_IND, GetParam());
  load(keepReports);
  EXPECT_FALSE(module_alive());
  auto names = commands();
  for (const char *command : {TARNIK_ORDER1_COMMAND, TARNIK_ORDER2_COMMAND, TARNIK_TEXT_COMMAND, TARNIK_PAIR_COMMAND})
    EXPECT_FALSE(contains(names, command)) << command;
  EXPECT_TRUE(app_peer->received().empty()) << "the static processes never started";
  EXPECT_EQ(traces(1, "Start refused").size(), 1u);
  expectOneReport(node, {"Tarnik start refused", "Tarnik_lm", GetParam(), start_peer->pid()});
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusalFromAnotherBlock, ::testing::Values(LM_START_REJ, LM_START_IND, 0x4711u),
                         [](const ::testing::TestParamInfo<SIGSELECT> &info) {
                           char name[32];
                           snprintf(name, sizeof name, "Answer_%x", info.param);
                           return std::string(name);
                         });

/* The start-up waits for the start peer's own answer; what others send to
** the main process meanwhile stays queued for it, as it would without the
** wait: the main process's supervision reports each as unexpected. */
TEST_F(TarnikNode, OnlyTheStartPeerAnswersTheStartAndOtherSignalsStayQueued) {
  start_usual_peers();
  start_peer->stay_silent(LM_START_IND);
  load();
  PROCESS main = process("Tarnik_lm");
  for (SIGSELECT number : {LM_START_CFM, 0x4711u}) {
    SIGNAL *other = alloc(4, number);
    send(&other, main);
  }
  t.run_for(100);
  EXPECT_TRUE(commands().empty()) << "a confirmation from another process is no answer";
  EXPECT_TRUE(module_alive());

  SIGNAL *confirmation = alloc(4, LM_START_CFM);
  send_w_s(&confirmation, start_peer->pid(), main);
  t.run_for(100);
  EXPECT_EQ(commands().size(), 4u);
  EXPECT_TRUE(module_alive());
  size_t unexpected = 0;
  for (const auto &e : node.errors())
    if (e.code == OSEMAIN_EUNEXPECTED && e.process == "Tarnik_lm") unexpected++;
  EXPECT_EQ(unexpected, 2u);
}

TEST_F(TarnikNode, PeerEndingBeforeItAnswersEndsTheModule) {
  start_usual_peers();
  start_peer->stay_silent(LM_START_IND);
  load(keepReports);
  EXPECT_TRUE(module_alive()) << "the start-up waits for the answer";
  EXPECT_TRUE(commands().empty());
  PROCESS peer = start_peer->pid();
  kill_proc(peer);
  t.run_for(100);
  EXPECT_FALSE(module_alive());
  EXPECT_TRUE(commands().empty());
  /* The start-up and lmServerProc both watch the peer: the first to see its
  ** end ends the module. */
  expectOneReport(node, {"Tarnik start peer ended", nullptr, 0, peer});
}

/* A start peer living in the module's own block. */
struct SameBlockStart : TarnikNode {
  void load_with_peer_in_block(std::optional<SIGSELECT> answer) {
    app_peer = host::tarnik_app_peer(node, TARNIK_APP_PEER);
    load([&](PROCESS block) {
      keepReports(block);
      start_peer = std::make_unique<ScriptedPeer>(node, TARNIK_START_PEER, block, 20);
      if (answer) start_peer->answer(LM_START_IND, *answer);
    });
  }
};

TEST_F(SameBlockStart, IndicationGoesOutOnBehalfOfTheServerAndTheStartDoesNotWait) {
  load_with_peer_in_block(std::nullopt);
  auto inds = start_peer->received(LM_START_IND);
  ASSERT_EQ(inds.size(), 1u);
  EXPECT_EQ(inds[0].sender, process(TARNIK_SERVER_PROC));
  EXPECT_EQ(inds[0].word(4), 113u);
  EXPECT_EQ(commands().size(), 4u) << "registered although no answer came";
  EXPECT_EQ(app_peer->received(APP_START_REQ).size(), 1u);
  EXPECT_TRUE(module_alive());
}

TEST_F(SameBlockStart, ConfirmationReachesTheServerAndTheModuleStays) {
  node.traces().set_mask(TARNIK_SERVER_PROC, 0x00300013 | (1u << 17));
  load_with_peer_in_block(LM_START_CFM);
  EXPECT_TRUE(module_alive());
  EXPECT_EQ(commands().size(), 4u);
  auto received = traces(17, "LM_START_CFM");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].process, TARNIK_SERVER_PROC);
}

TEST_F(SameBlockStart, RefusalReachesTheServerAndEndsTheModule) {
  load_with_peer_in_block(LM_START_REJ);
  EXPECT_FALSE(module_alive());
  EXPECT_TRUE(commands().empty()) << "the commands go with the block";
  EXPECT_EQ(run("tnktext show").output, "tnktext: command not found\n");
  auto refused = traces(1, "Start refused");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].process, TARNIK_SERVER_PROC);
  expectOneReport(node, {"Tarnik start refused", TARNIK_SERVER_PROC, LM_START_REJ, start_peer->pid()});
}

TEST_F(TarnikNode, DeathOfTheStartPeerEndsTheModule) {
  start_usual_peers();
  load(keepReports);
  ASSERT_TRUE(module_alive());
  ASSERT_EQ(commands().size(), 4u);
  PROCESS peer = start_peer->pid();
  kill_proc(peer);
  t.run_for(100);
  EXPECT_FALSE(module_alive());
  EXPECT_TRUE(commands().empty()) << "the commands go with the block";
  auto ended = traces(1, "has ended, ending the module");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0].process, TARNIK_SERVER_PROC);
  expectOneReport(node, {"Tarnik start peer ended", TARNIK_SERVER_PROC, OS_ATTACH_SIG, peer});
}

TEST_F(TarnikNode, UnexpectedSignalsToTheServerAreTracedAndTheModuleStays) {
  start_usual_peers();
  load();
  SIGNAL *junk = alloc(4, 0x4711);
  send(&junk, process(TARNIK_SERVER_PROC));
  SIGNAL *attachSig = alloc(4, OS_ATTACH_SIG);
  send(&attachSig, process(TARNIK_SERVER_PROC));
  t.run_for(10);
  EXPECT_TRUE(module_alive());
  char expected[64];
  snprintf(expected, sizeof expected, "Unexpected signal 4711 from %x", t.pid());
  EXPECT_EQ(traces(1, expected).size(), 1u);
  snprintf(expected, sizeof expected, "Attach signal from unknown process %x", t.pid());
  EXPECT_EQ(traces(1, expected).size(), 1u);
  EXPECT_TRUE(node.errors().empty()) << "nothing ended, nothing is reported";
}

TEST_F(TarnikNode, StartUpTracesThroughTheOpenExtensionOnly) {
  start_usual_peers();
  load();
  EXPECT_EQ(traces(4, "Tarnik start supervision running").size(), 1u)
      << "the server registered after the extension was opened";
  for (const auto &e : node.errors()) EXPECT_NE(e.code, KERNEL_EBAD_HANDLE);
}

/* ---- the block environment number ---- */

struct EnvNumberCase {
  uint32_t type;
  const char *value;
  uint32_t expected;
};

/* Calls into Tarnik's units from the test program: one node for all (see SharedNodeTest). */
class BlockEnvNumber : public testkit::SharedNodeTest, public ::testing::WithParamInterface<EnvNumberCase> {};

TEST_P(BlockEnvNumber, ReadFromTheProcessBlockUnlessTheTypeHasNone) {
  std::map<std::string, std::string> env;
  if (GetParam().value) env[TARNIK_BLOCK_ENV_NUMBER] = GetParam().value;
  PROCESS block = node.kernel().new_block("numbered", env);
  auto type = static_cast<PROCESS_TYPE>(GetParam().type);
  PROCESS pid = node.kernel().new_process(block, "numbered_proc", [] {}, 20, type);
  EXPECT_EQ(getBlockEnvNumber(pid), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BlockEnvNumber,
    ::testing::Values(EnvNumberCase{0, "42", 42}, EnvNumberCase{0, "0x2A", 42}, EnvNumberCase{0, "052", 42},
                      EnvNumberCase{0, nullptr, 0}, EnvNumberCase{0, "none", 0}, EnvNumberCase{0x80, "42", 0},
                      EnvNumberCase{0x100, "0x2A", 0}),
    [](const ::testing::TestParamInfo<EnvNumberCase> &info) {
      char type[16];
      snprintf(type, sizeof type, "Type%x_", info.param.type);
      return type + std::string(info.param.value ? info.param.value : "Unset");
    });

TEST_F(BlockEnvNumber, OwnNumberIsTheCallingProcessBlocks) {
  set_env(t.bid(), TARNIK_BLOCK_ENV_NUMBER, "7");
  set_env(t.pid(), TARNIK_BLOCK_ENV_NUMBER, "99"); /* a process variable of that name does not count */
  EXPECT_EQ(getOwnBlockEnvNumber(), 7u);
  set_env(t.bid(), TARNIK_BLOCK_ENV_NUMBER, nullptr);
  set_env(t.pid(), TARNIK_BLOCK_ENV_NUMBER, nullptr);
  EXPECT_EQ(getOwnBlockEnvNumber(), 0u);
}

}  // namespace
