/*
** Tarnik's application processes: the start request to the application
** peer, its outcome on the console, the parameter service and the watch of
** the application peer.
*/
#include "service_layer.h"
#include "tarnik_node.h"

using namespace tarnik_test;

namespace {

// The console recorder is set up before load, so it captures the line written while the module
// starts. The request is checked only by its count, its size and its sender; its contents are not
// examined.
TEST_F(TarnikNode, MainProcessSendsTheStartRequestAndReportsItOnTheConsole) {
  auto console = record_console();
  start_usual_peers();
  load();
  auto requests = app_peer->received(APP_START_REQ);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].bytes.size(), 8u);
  EXPECT_EQ(requests[0].sender, process(TARNIK_MAIN_PROC));
  EXPECT_EQ(console->copy(), (std::vector<std::string>{"Tarnik: application started\n"}));
}

// The rejection is scripted before load because the request goes out during load. The peer answers
// with result word 3. The module must report that the start was not confirmed and stay alive.
TEST_F(TarnikNode, RefusedStartRequestIsReported) {
  auto console = record_console();
  start_usual_peers();
  app_peer->answer(APP_START_REQ, APP_START_REJ, 3);
  load();
  EXPECT_EQ(console->copy(), (std::vector<std::string>{"Tarnik: application start not confirmed\n"}));
  EXPECT_TRUE(module_alive());
}

TEST_F(TarnikNode, ApplicationPeerEndingBeforeItAnswersEndsTheWait) {
  auto console = record_console();
  start_usual_peers();
  // The request is left unanswered, so right after load the console is still empty. This shows the
  // main process is still waiting and has not given up.
  app_peer->stay_silent(APP_START_REQ);
  load();
  EXPECT_TRUE(console->copy().empty()) << "still waiting for the answer";
  // Ending the peer, then advancing time, must end that wait with the same message a refusal
  // gives. The module must not end.
  kill_proc(app_peer->pid());
  t.run_for(10);
  EXPECT_EQ(console->copy(), (std::vector<std::string>{"Tarnik: application start not confirmed\n"}));
  EXPECT_TRUE(module_alive());
}

// Only the start peer exists at load, and the application peer appears afterwards. The request
// must still arrive exactly once, so the main process waits for the peer to exist rather than
// failing.
TEST_F(TarnikNode, StartRequestWaitsForTheApplicationPeer) {
  start_peer = host::tarnik_start_peer(node, TARNIK_START_PEER);
  load();
  app_peer = host::tarnik_app_peer(node, TARNIK_APP_PEER);
  t.run_for(10);
  EXPECT_EQ(app_peer->received(APP_START_REQ).size(), 1u);
}

TEST_F(TarnikNode, ApplicationPeerEndingAndComingBackIsTraced) {
  start_usual_peers();
  load();
  kill_proc(app_peer->pid());
  t.run_for(10);
  // One trace of the peer's end is expected. After the peer comes back, two traces of the peer
  // being present are expected: the one from load and one for its return.
  EXPECT_EQ(traces(1, std::string(TARNIK_APP_PEER) + " (").size(), 1u);
  app_peer = host::tarnik_app_peer(node, TARNIK_APP_PEER);
  t.run_for(10);
  EXPECT_EQ(traces(4, std::string(TARNIK_APP_PEER) + " is ").size(), 2u);
  EXPECT_TRUE(module_alive());
}

// An attach signal sent to the watch process by the test process is traced as unexpected and is
// not taken as the peer's end. The later real kill still gives exactly one end trace, so the watch
// of the peer survives the stray signal.
TEST_F(TarnikNode, AttachSignalFromAnotherProcessIsNoEndOfTheApplicationPeer) {
  start_usual_peers();
  load();
  SIGNAL *stray = alloc(4, OS_ATTACH_SIG);
  send(&stray, process(TARNIK_APP_WATCH_PROC));
  t.run_for(10);
  EXPECT_EQ(traces(1, "Unexpected signal 252 received from ").size(), 1u);
  EXPECT_TRUE(traces(1, std::string(TARNIK_APP_PEER) + " (").empty());
  EXPECT_EQ(traces(4, std::string(TARNIK_APP_PEER) + " is ").size(), 1u) << "the peer is still watched once";
  kill_proc(app_peer->pid());
  t.run_for(10);
  EXPECT_EQ(traces(1, std::string(TARNIK_APP_PEER) + " (").size(), 1u);
  EXPECT_TRUE(node.errors().empty());
}

/* The module with its parameter service, asked as its other processes ask. */
struct ParameterService : TarnikNode {
  // The parameter is set after load, yet the first request finds it. So the service reads the
  // block environment when asked, not at start.
  void SetUp() override {
    start_usual_peers();
    load();
    set_env(bid, "tnk.param", "value-text");
  }

  // The request is sent as the module's other processes send it, and the test waits up to 1000 for
  // the response. The answer is copied so its buffer can be freed. On a time-out, a
  // value-initialised response with status 0 is returned, but the EXPECT_NE has already failed the
  // test.
  TarnikServiceRsp ask(uint32_t kind, const char *name) {
    auto *req = reinterpret_cast<TarnikServiceReq *>(alloc(sizeof(TarnikServiceReq), TARNIK_SERVICE_REQ));
    req->kind = kind;
    // snprintf cuts a name that is too long to fit the field and always terminates it.
    snprintf(req->name, sizeof req->name, "%s", name);
    send(reinterpret_cast<SIGNAL **>(&req), process(TARNIK_SERVICE_PROC));
    SIGNAL *answer = t.receive_w_tmo(1000, {TARNIK_SERVICE_RSP});
    EXPECT_NE(answer, nullptr);
    TarnikServiceRsp copy{};
    if (answer) {
      copy = *sig_view<TarnikServiceRsp>(answer);
      free_buf(&answer);
    }
    return copy;
  }
};

// Kind 5 with a present name gives status 1, and valueLength is 10, the length of "value-text". An
// absent name gives status 0, and kind 6 gives status 0 even for a present name.
TEST_F(ParameterService, ServiceAnswersParameterReadsFromTheBlockEnvironment) {
  TarnikServiceRsp found = ask(5, "tnk.param");
  EXPECT_EQ(found.status, 1u);
  EXPECT_EQ(found.valueLength, 10u);
  EXPECT_STREQ(found.value, "value-text");
  EXPECT_EQ(ask(5, "tnk.absent").status, 0u);
  EXPECT_EQ(ask(6, "tnk.param").status, 0u);

  // A request of only 8 bytes is answered with nothing but a trace. The short time-out of 100 is
  // enough because no response is expected.
  SIGNAL *short_req = alloc(8, TARNIK_SERVICE_REQ);
  send(&short_req, process(TARNIK_SERVICE_PROC));
  EXPECT_EQ(t.receive_w_tmo(100, {TARNIK_SERVICE_RSP}), nullptr) << "a malformed request gets no answer";
  EXPECT_EQ(traces(1, "Malformed service request").size(), 1u);
}

/* Nothing promises a new buffer is cleared: with every new buffer filled
** with a pattern, each word of each answer still holds what it says. */
TEST_F(ParameterService, EveryWordOfAnAnswerIsSetWhateverANewBufferHolds) {
  struct Case {
    uint32_t kind;
    const char *name;
    uint32_t status;
    uint32_t length;
    const char *value;
  } cases[] = {
      {5, "tnk.param", 1, 10, "value-text"},
      {5, "tnk.absent", 0, 0, ""},
      {6, "tnk.param", 0, 0, ""},
  };
  // Every new signal buffer now starts filled with the pattern. Any response field the service
  // leaves unset would then show the pattern and not zero.
  node.kernel().fill_new_signals(0xA5);
  for (const Case &k : cases) {
    SCOPED_TRACE(std::string(k.name) + " of kind " + std::to_string(k.kind));
    TarnikServiceRsp answer = ask(k.kind, k.name);
    EXPECT_EQ(answer.status, k.status);
    EXPECT_EQ(answer.kind, k.kind);
    // strnlen is bounded by the field size, so an unterminated field is read at most to its end.
    // The echoed kind and name are checked as well as the result.
    EXPECT_EQ(std::string(answer.name, strnlen(answer.name, sizeof answer.name)), k.name);
    EXPECT_EQ(answer.valueLength, k.length);
    EXPECT_EQ(std::string(answer.value, strnlen(answer.value, sizeof answer.value)), k.value);
  }
}

}  // namespace
