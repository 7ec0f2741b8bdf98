/*
** Tarnik's shell commands on a running module: the orders, the text
** command (quotes, length limit, status lists, its one process) and the
** pair command (limits, absent or lost service, results).
*/
#include "lm_commands.h"
#include "tarnik_node.h"

using namespace tarnik_test;

namespace {

// Both services are started before load, so they exist when the module starts. Each test can
// script or kill them.
struct CommandTest : TarnikNode {
  std::unique_ptr<ScriptedPeer> exec_service;
  std::unique_ptr<ScriptedPeer> pair_service;

  void SetUp() override {
    start_usual_peers();
    exec_service = host::tarnik_text_exec_service(node, TARNIK_TEXT_EXEC_SERVICE);
    pair_service = host::tarnik_pair_service(node, TARNIK_PAIR_SERVICE);
    load();
    ASSERT_TRUE(module_alive());
  }

  // Usage errors also end with status 0, so this helper serves for refused input as well; failures
  // are labelled with the line.
  std::string output_of(const std::string &line) {
    host::ShellResult result = run(line);
    EXPECT_TRUE(result.answered && result.found) << line;
    EXPECT_EQ(result.status, 0) << line;
    return result.output;
  }

  // The text of each execution request is read from byte offset 4 of the signal.
  std::vector<std::string> texts_executed() {
    std::vector<std::string> texts;
    for (const PeerSignal &s : exec_service->received(LM_TEXT_EXEC_REQ)) texts.push_back(s.text(4));
    return texts;
  }
};

// The order peer is created only after load. Each order must arrive as its own signal, in command
// order; the size is checked only for the first.
TEST_F(CommandTest, OrdersGoToTheOrderPeerWithoutData) {
  auto order_peer = host::tarnik_order_peer(node, TARNIK_ORDER_PEER);
  EXPECT_EQ(output_of("tnkorder1"), "");
  EXPECT_EQ(output_of("tnkorder2"), "");
  auto got = order_peer->received();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].number, LM_ORDER1_SIG);
  EXPECT_EQ(got[1].number, LM_ORDER2_SIG);
  EXPECT_EQ(got[0].bytes.size(), 4u);
}

TEST_F(CommandTest, AnOrderWaitsUntilTheOrderPeerExists) {
  // The command is given 5000 to answer and does not, because it blocks until the order peer
  // exists. Once the peer appears, the pending order is delivered.
  host::ShellResult early = run("tnkorder2", 5000);
  EXPECT_FALSE(early.answered) << "the command still waits for the order peer";
  auto order_peer = host::tarnik_order_peer(node, TARNIK_ORDER_PEER);
  t.run_for(10);
  auto got = order_peer->received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].number, LM_ORDER2_SIG);
}

// Single quotes inside the text are sent and printed as double quotes. The sent size is the text
// length plus 8: "set \"a b\" now" has 13 characters, so 21 bytes.
TEST_F(CommandTest, TextIsSentWithDoubleQuotesForSingleOnesAndItsResultPrinted) {
  EXPECT_EQ(output_of("tnktext \"set 'a b' now\""), "Command: set \"a b\" now\nResult: 0\n");
  auto sent = exec_service->received(LM_TEXT_EXEC_REQ);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].text(4), "set \"a b\" now");
  EXPECT_EQ(sent[0].bytes.size(), std::string("set \"a b\" now").size() + 8);
  EXPECT_EQ(sent[0].sender, process(TARNIK_TEXT_CMD_PROC));
}

TEST_F(CommandTest, RefusedTextPrintsTheServiceResult) {
  exec_service->answer(LM_TEXT_EXEC_REQ, LM_TEXT_EXEC_REJ, 7);
  EXPECT_EQ(output_of("tnktext reset"), "Command: reset\nResult: 7\n");
}

// 2046 characters plus the terminator fill the 2047 allowed. One more character is refused before
// anything is sent, so only the first text reaches the service.
TEST_F(CommandTest, TextOfUpTo2046CharactersIsSentLongerIsRefused) {
  std::string longest(2046, 'q');
  EXPECT_EQ(output_of("tnktext " + longest), "Command: " + longest + "\nResult: 0\n");
  EXPECT_EQ(output_of("tnktext " + longest + "q"),
            "Command text too long: at most 2047 characters with the terminator\n");
  auto texts = texts_executed();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], longest);
}

// tnktext needs exactly one argument and tnkpair exactly two. Wrong counts print the usage with
// status 0 and send nothing to either service.
TEST_F(CommandTest, WrongArgumentCountsPrintTheUsage) {
  for (const char *line : {"tnktext", "tnktext a b"})
    EXPECT_EQ(output_of(line), "Usage: tnktext show | list1 | list2 | <command text>\n") << line;
  for (const char *line : {"tnkpair", "tnkpair a", "tnkpair a b c"})
    EXPECT_EQ(output_of(line), "Usage: tnkpair <first> <second>\n") << line;
  EXPECT_TRUE(exec_service->received().empty());
  EXPECT_TRUE(pair_service->received().empty());
}

// Per letter, the count parameter gives how many numbered entries to read. For list 1, a=2 gives
// A0 A1; "0x1" counts as one entry, giving B0; c=0 skips c0; d=3 tries d0 to d2, and the missing
// d1 is left out. List 2 with a=2 finds only a1. "show" prints both lists without sending, while
// list1 and list2 send them.
TEST_F(CommandTest, StatusListsAreShownOrSentFromTheServiceParameters) {
  const std::map<std::string, std::string> parameters = {
      {"tnk.count.a", "2"}, {"tnk.count.b", "0x1"}, {"tnk.count.c", "0"}, {"tnk.count.d", "3"},
      {"tnk.count.e", "9"}, /* read but not used */
      {"tnk.s1.a0", "A0"},  {"tnk.s1.a1", "A1"},   {"tnk.s1.b0", "B0"}, {"tnk.s1.c0", "unused"},
      {"tnk.s1.d0", "D0"},  {"tnk.s1.d2", "D2"}, /* d1 cannot be read */
      {"tnk.s2.a1", "X"},   {"tnk.s2.e0", "unused"}};
  for (const auto &[name, value] : parameters) set_env(bid, name.c_str(), value.c_str());
  EXPECT_EQ(output_of("tnktext show"), "Status list 1: STAT1 A0 A1 B0 D0 D2 END\nStatus list 2: STAT2 X END\n");
  EXPECT_TRUE(exec_service->received().empty());
  EXPECT_EQ(output_of("tnktext list1"), "Command: STAT1 A0 A1 B0 D0 D2 END\nResult: 0\n");
  EXPECT_EQ(output_of("tnktext list2"), "Command: STAT2 X END\nResult: 0\n");
  EXPECT_EQ(texts_executed(), (std::vector<std::string>{"STAT1 A0 A1 B0 D0 D2 END", "STAT2 X END"}));
}

// 100 values of 250 characters each far exceed the work buffer. The printed list is cut to the
// buffer size minus one, the byte left for the terminator.
TEST_F(CommandTest, StatusListIsCutToTheWorkBuffer) {
  set_env(bid, "tnk.count.a", "100");
  std::string value(250, 'v');
  for (int i = 0; i < 100; i++) set_env(bid, ("tnk.s1.a" + std::to_string(i)).c_str(), value.c_str());
  std::string out = output_of("tnktext show");
  std::string first = out.substr(0, out.find('\n'));
  EXPECT_EQ(first.size(), std::string("Status list 1: ").size() + LM_TEXT_WORK_SIZE - 1);
}

// Both texts are handled by a single process of that name in the block, and it sends every
// execution request. A stray signal is traced with its number and the sender's pid in hex, and the
// process still runs a later command.
TEST_F(CommandTest, TextCommandsShareOneProcessThatTracesStrangers) {
  output_of("tnktext one");
  output_of("tnktext two");
  PROCESS text_proc = process(TARNIK_TEXT_CMD_PROC);
  ASSERT_NE(text_proc, 0u);
  int count = 0;
  for (PROCESS pid : node.kernel().processes_of(bid)) count += node.kernel().process_name(pid) == TARNIK_TEXT_CMD_PROC;
  EXPECT_EQ(count, 1);
  for (const PeerSignal &s : exec_service->received()) EXPECT_EQ(s.sender, text_proc);

  SIGNAL *junk = alloc(4, 0x4712);
  send(&junk, text_proc);
  t.run_for(10);
  char expected[64];
  snprintf(expected, sizeof expected, "Unexpected signal 4712 from %x", t.pid());
  EXPECT_EQ(traces(1, expected).size(), 1u);
  EXPECT_EQ(output_of("tnktext three"), "Command: three\nResult: 0\n");
}

TEST_F(CommandTest, TextServiceEndingBeforeItAnswersGivesServiceAbsent) {
  exec_service->stay_silent(LM_TEXT_EXEC_REQ);
  PROCESS service = exec_service->pid();
  // The killer ends the silent service a second after the command starts, so the command is
  // already waiting for the answer.
  node.start_platform_process("killer", [service] {
    delay(1000);
    kill_proc(service);
  });
  EXPECT_EQ(output_of("tnktext lost"), "Command: lost\nResult: 4294967285\n");
}

// expected is the result the command prints; any value other than 0 also means nothing reaches the
// service.
struct PairCase {
  bool service_present;
  size_t first_length;
  size_t second_length;
  int expected;
};

class PairCommand : public CommandTest, public ::testing::WithParamInterface<PairCase> {};

// On success the 240-byte request holds the first text at offset 4 and the second at 204. That
// allows 199 and 35 characters plus terminators, so 200 or 36 give -13. A missing service gives
// -11 even when both lengths are too long.
TEST_P(PairCommand, ResultAndWhatTheServiceGot) {
  if (!GetParam().service_present) kill_proc(pair_service->pid());
  std::string first(GetParam().first_length, 'f'), second(GetParam().second_length, 's');
  EXPECT_EQ(output_of("tnkpair " + first + " " + second),
            "First: " + first + "\nSecond: " + second + "\nResult: " + std::to_string(GetParam().expected) + "\n");
  auto sent = pair_service->received(LM_PAIR_REQ);
  if (GetParam().expected != 0) {
    EXPECT_TRUE(sent.empty()) << "nothing is sent";
    return;
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes.size(), 240u);
  EXPECT_EQ(sent[0].text(4), first);
  EXPECT_EQ(sent[0].text(204), second);
}

INSTANTIATE_TEST_SUITE_P(Limits, PairCommand,
                         ::testing::Values(PairCase{true, 1, 1, 0}, PairCase{true, 199, 35, 0},
                                           PairCase{true, 200, 1, -13}, PairCase{true, 1, 36, -13},
                                           PairCase{false, 1, 1, -11}, PairCase{false, 200, 36, -11}),
                         [](const ::testing::TestParamInfo<PairCase> &info) {
                           // For example, {false, 200, 36} is named "NoService_Lengths200And36";
                           // each case must get a distinct name.
                           return std::string(info.param.service_present ? "" : "NoService_") + "Lengths" +
                                  std::to_string(info.param.first_length) + "And" +
                                  std::to_string(info.param.second_length);
                         });

// A rejection with result word 5 prints 5. A rejection without a result word prints -1.
TEST_F(CommandTest, PairRefusalPrintsTheServiceResult) {
  pair_service->answer(LM_PAIR_REQ, LM_PAIR_REJ, 5);
  EXPECT_EQ(output_of("tnkpair key value"), "First: key\nSecond: value\nResult: 5\n");
  pair_service->answer(LM_PAIR_REQ, LM_PAIR_REJ); /* no result word */
  EXPECT_EQ(output_of("tnkpair key value"), "First: key\nSecond: value\nResult: -1\n");
}

// The service is killed a second after the request while it is silent. The pair command reports
// -11, the same result as a missing service.
TEST_F(CommandTest, PairServiceEndingBeforeItAnswersGivesServiceAbsent) {
  pair_service->stay_silent(LM_PAIR_REQ);
  PROCESS service = pair_service->pid();
  node.start_platform_process("killer", [service] {
    delay(1000);
    kill_proc(service);
  });
  EXPECT_EQ(output_of("tnkpair key value"), "First: key\nSecond: value\nResult: -11\n");
}

}  // namespace
