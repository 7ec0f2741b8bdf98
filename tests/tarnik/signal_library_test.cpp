/*
** Tarnik's signal library from a process of a node: a wait that times out
** and leaves other signals queued, a request whose peer never answers, an
** answer other than the expected one, a peer that ends before it
** answers, and a request that takes any answer of its peer. The node runs on virtual time, so the time-outs cost nothing and
** depend on no clock.
*/
#include <optional>

#include "signal_library.h"
#include "tarnik_node.h"

using namespace tarnik_test;

namespace {

constexpr SIGSELECT kReq = 0x4701;
constexpr SIGSELECT kCfm = 0x4702;
constexpr SIGSELECT kRej = 0x4703;
constexpr SIGSELECT kOther = 0x4704;

/* Calls into Tarnik's units from the test program: one node for all (see SharedNodeTest). */
struct SignalLibrary : testkit::SharedNodeTest {
  std::unique_ptr<ScriptedPeer> peer;

  void start_peer(const char *name) { peer = std::make_unique<ScriptedPeer>(node, name); }
  void TearDown() override {
    if (peer && node.kernel().process_alive(peer->pid())) kill_proc(peer->pid());
    t.run_for(10);
    while (SIGNAL *left = t.receive_w_tmo(0)) free_buf(&left);
  }
  tnk::Signal request_to_peer() { return tnk::Signal(8, kReq); }
  /* A peer that stays silent and is killed a second into the request. */
  PROCESS silent_peer_killed_later(const char *name, const char *killer) {
    start_peer(name);
    peer->stay_silent(kReq);
    PROCESS dying = peer->pid();
    node.start_platform_process(killer, [dying] {
      delay(1000);
      kill_proc(dying);
    });
    return dying;
  }
  bool queued(SIGSELECT number) {
    SIGNAL *sig = t.receive_w_tmo(0, {number});
    if (sig == nullptr) return false;
    free_buf(&sig);
    return true;
  }
};

TEST_F(SignalLibrary, AwaitTimesOutAndLeavesOtherSignalsQueued) {
  tnk::Signal(4, kOther).send(t.pid());
  try {
    tnk::await({kCfm, kRej}, 500);
    FAIL() << "no time-out";
  } catch (const tnk::AwaitTimeout &timeout) {
    EXPECT_STREQ(timeout.what(), "No signal of {4702, 4703} within 500 ms");
  }
  EXPECT_TRUE(queued(kOther)) << "a signal outside the select list stays queued";

  tnk::Signal(4, kRej).send(t.pid());
  EXPECT_EQ(tnk::await({kCfm, kRej}, 500).number(), kRej) << "a queued signal is taken without waiting";
}

TEST_F(SignalLibrary, RequestToAPeerThatNeverAnswersTimesOutAndStopsWatchingIt) {
  start_peer("SigLib_silent");
  peer->stay_silent(kReq);
  EXPECT_THROW(tnk::request(request_to_peer(), peer->pid(), {kCfm, kRej}, kCfm, 1000), tnk::AwaitTimeout);
  EXPECT_EQ(peer->received(kReq).size(), 1u);
  kill_proc(peer->pid());
  t.run_for(10);
  EXPECT_FALSE(queued(tnk::kPeerEndedSig)) << "the watch of the peer ended with the wait";
  EXPECT_FALSE(node.halted());
}

struct AnswerCase {
  const char *name;
  SIGSELECT reply;
  std::optional<uint32_t> word;
  bool expected;                  /* the request returns the answer */
  std::optional<uint32_t> result; /* else: the unexpected answer's result word */
};

class AnswerKinds : public SignalLibrary, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AnswerKinds, ExpectedAnswerIsReturnedAnyOtherRaisedWithItsResult) {
  const AnswerCase &c = GetParam();
  start_peer((std::string("SigLib_") + c.name).c_str());
  peer->answer(kReq, c.reply, c.word);
  try {
    tnk::Signal answer = tnk::request(request_to_peer(), peer->pid(), {kCfm, kRej}, kCfm);
    EXPECT_TRUE(c.expected) << "returned " << std::hex << answer.number();
    EXPECT_EQ(answer.number(), kCfm);
    EXPECT_EQ(answer.sender(), peer->pid());
  } catch (const tnk::UnexpectedAnswer &unexpected) {
    EXPECT_FALSE(c.expected) << unexpected.what();
    EXPECT_EQ(unexpected.number(), c.reply);
    EXPECT_EQ(unexpected.sender(), peer->pid());
    EXPECT_EQ(unexpected.result(), c.result);
  }
  EXPECT_EQ(t.receive_w_tmo(0), nullptr) << "nothing of the request is left queued";
  kill_proc(peer->pid());
  t.run_for(10);
  EXPECT_FALSE(queued(tnk::kPeerEndedSig)) << "the watch of the peer ended with the answer";
}

INSTANTIATE_TEST_SUITE_P(Answers, AnswerKinds,
                         ::testing::Values(AnswerCase{"Confirmation", kCfm, std::nullopt, true, std::nullopt},
                                           AnswerCase{"RefusalWithResult", kRej, 7u, false, 7u},
                                           AnswerCase{"RefusalWithoutResult", kRej, std::nullopt, false, std::nullopt}),
                         [](const ::testing::TestParamInfo<AnswerCase> &info) { return info.param.name; });

TEST_F(SignalLibrary, UnexpectedAnswerNamesWhatCameAndWhatWasExpected) {
  start_peer("SigLib_refuser");
  peer->answer(kReq, kRej, 3);
  try {
    tnk::request(request_to_peer(), peer->pid(), {kCfm, kRej}, kCfm);
    FAIL() << "no unexpected answer";
  } catch (const tnk::UnexpectedAnswer &unexpected) {
    char expected[80];
    snprintf(expected, sizeof expected, "Answer 4703 from %x where 4702 was expected", peer->pid());
    EXPECT_STREQ(unexpected.what(), expected);
  }
}

TEST_F(SignalLibrary, PeerEndingBeforeItAnswersIsRaised) {
  PROCESS dying = silent_peer_killed_later("SigLib_dying", "SigLib_killer");
  try {
    tnk::request(request_to_peer(), dying, {kCfm, kRej}, kCfm);
    FAIL() << "the peer's end was not raised";
  } catch (const tnk::PeerEnded &ended) {
    EXPECT_EQ(ended.peer(), dying);
    char expected[80];
    snprintf(expected, sizeof expected, "Process %x ended before answering signal 4701", dying);
    EXPECT_STREQ(ended.what(), expected);
  }
  EXPECT_EQ(t.receive_w_tmo(0), nullptr);
}

/* Signals of others queued before the peer answers (from the requester
** itself and from a bystander) are no answer, and stay queued in their
** order, with their senders, whether the peer answers or ends. */
struct AnyAnswer : SignalLibrary {
  std::unique_ptr<ScriptedPeer> bystander;

  void queue_others() {
    bystander = std::make_unique<ScriptedPeer>(node, "SigLib_bystander");
    tnk::Signal(4, kOther).send(t.pid());
    SIGNAL *confirmation = alloc(4, kCfm);
    send_w_s(&confirmation, bystander->pid(), t.pid());
  }
  void expect_others_queued_in_order() {
    struct Queued {
      SIGSELECT number;
      PROCESS sender;
    } expected[] = {{kOther, t.pid()}, {kCfm, bystander->pid()}};
    for (const Queued &e : expected) {
      SIGNAL *sig = t.receive_w_tmo(0);
      ASSERT_NE(sig, nullptr);
      EXPECT_EQ(sig->sig_no, e.number);
      EXPECT_EQ(sender(&sig), e.sender);
      free_buf(&sig);
    }
    EXPECT_EQ(t.receive_w_tmo(0), nullptr);
  }
  void TearDown() override {
    if (bystander) kill_proc(bystander->pid());
    SignalLibrary::TearDown();
  }
};

TEST_F(AnyAnswer, ThePeersFirstSignalIsTheAnswerWhateverItsNumber) {
  start_peer("SigLib_anyAnswer");
  peer->answer(kReq, kRej);
  queue_others();
  tnk::Signal answer = tnk::requestAnyAnswer(request_to_peer(), peer->pid());
  EXPECT_EQ(answer.number(), kRej);
  EXPECT_EQ(answer.sender(), peer->pid());
  expect_others_queued_in_order();
}

TEST_F(AnyAnswer, PeerEndingBeforeItAnswersIsRaised) {
  PROCESS dying = silent_peer_killed_later("SigLib_anyDying", "SigLib_anyKiller");
  queue_others();
  EXPECT_THROW(tnk::requestAnyAnswer(request_to_peer(), dying), tnk::PeerEnded);
  expect_others_queued_in_order();
}

TEST_F(SignalLibrary, SentOrHuntSignalsAreNotFreedAgain) {
  {
    tnk::Signal sent(4, kOther);
    sent.send(t.pid());
    EXPECT_FALSE(sent.owned());
    tnk::Signal hunted(4, kCfm);
    EXPECT_TRUE(hunted.hunt(node.kernel().process_name(t.pid()).c_str()));
    EXPECT_FALSE(hunted.owned());
  } /* a second free of either would halt the processor */
  EXPECT_FALSE(node.halted());
  EXPECT_TRUE(queued(kOther));
  EXPECT_TRUE(queued(kCfm));
}

}  // namespace
