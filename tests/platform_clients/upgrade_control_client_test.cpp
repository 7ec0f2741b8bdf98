/*
** The upgrade-control client in a tester process against the node's
** upgrade control: negotiation, subscription, confirmations of both
** protocol versions, an older server and a server that dies.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "platform_services.h"
#include "te_handlers.h"
#include "testkit.h"
#include "upgrade_control.h"
#include "upgrade_control_proxy.h"

using namespace testkit;

namespace {

// The node is built in start(), not in the constructor, so each test can choose node settings
// first.
struct UciTest : ::testing::Test {
  TempDir dir;
  NodeConfig config;
  std::unique_ptr<TestNode> node;
  std::unique_ptr<Tester> t;
  VirtaUciHandle *h = nullptr;

  // The settings go into the node configuration. The trace client is reopened for the new node.
  // OSE_LM_IDENTITY on the tester's block is the identity a subscription carries.
  void start(std::map<std::string, std::string> settings = {}) {
    config.settings = settings;
    node = std::make_unique<TestNode>(dir, config);
    t = std::make_unique<Tester>(*node);
    teHandle = 0;
    teInit();
    set_env(t->bid(), "OSE_LM_IDENTITY", "IDENTITY_OF_THIS_MODULE_R1A");
  }
  void TearDown() override {
    // The handle from VirtaUci2_create is freed as a signal buffer.
    if (h != nullptr) free_buf(reinterpret_cast<SIGNAL **>(&h));
    // The tester is dropped before the node it runs on.
    t.reset();
    node.reset();
  }
  /* Hands every client signal that arrives within the time to the client. */
  void pump(OSTIME ms = 100) {
    // Hands over each client signal as it arrives, and stops once none of these numbers arrives
    // within ms.
    while (SIGNAL *s = t->receive_w_tmo(ms, {VIRTA_UCI_SERVER_UP_IND, VIRTA_UCI_SERVER_DOWN_IND, VIRTA_UCI_UNPUBLISH_IND,
                                            OSA_UCI_INITIATE_SERVICE_CFM, OSA_UCI_INITIATE_SERVICE_REJ,
                                            OSA_UCI_INITIATE_SERVICE_NONE, OSA_UPI_UCI_SUBSCRIBE_CFM})) {
      VirtaUci2_internal(h, s);
      free_buf(&s);
    }
  }
  host::UpgradeLog &uc() { return *host::UpgradeLog::of(*node); }
};

TEST_F(UciTest, Version2IsNegotiatedAndTheSubscriptionCarriesTheModuleIdentity) {
  start();
  h = VirtaUci2_create();
  // Before negotiation, subscribing fails with 1.
  EXPECT_EQ(VirtaUci2_subscribe(h, "MpSwAUE"), 1) << "no version selected yet";
  VirtaUci2_initiateService(h, 2, 1, 1);
  pump();
  // With these arguments, against the node's own control, version 2 is selected and the control's
  // process becomes the client's server.
  EXPECT_EQ(h->selectedPv, 2u);
  EXPECT_EQ(h->server, uc().server());
  EXPECT_EQ(VirtaUci2_subscribe(h, "MpSwAUE"), 0);
  t->run_for(10);
  auto subs = uc().subscribers();
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(subs[0].client, "MpSwAUE");
  EXPECT_EQ(subs[0].identity, "IDENTITY_OF_THIS_MODULE_R1A");
  EXPECT_EQ(subs[0].version, 2u);

  // A 40-character trigger arrives cut to 31 characters. The result and the reason text are passed
  // through as given.
  std::string long_trigger(40, 'T');
  VirtaUci2_confirmTrigger(h, long_trigger.c_str(), 1, "step failed");
  t->run_for(10);
  auto cfms = uc().confirmations();
  ASSERT_EQ(cfms.size(), 1u);
  EXPECT_EQ(cfms[0].trigger, std::string(31, 'T'));
  EXPECT_EQ(cfms[0].result, 1);
  EXPECT_EQ(cfms[0].reason, "step failed");
}

// With the node allowing only version 1, a confirmation carries result 0 for result 3 and drops
// the reason text.
TEST_F(UciTest, Version1ConfirmationSendsResult3AsZeroAndNoText) {
  start({{"uc.versions", "1"}});
  h = VirtaUci2_create();
  VirtaUci2_initiateService(h, 2, 1, 1);
  pump();
  ASSERT_EQ(h->selectedPv, 1u);
  VirtaUci2_subscribe(h, "MpSwAUE");
  pump();
  VirtaUci2_confirmTrigger(h, "CONVERT", 3, "not sent");
  t->run_for(10);
  auto cfms = uc().confirmations();
  ASSERT_EQ(cfms.size(), 1u);
  EXPECT_EQ(cfms[0].version, 1u);
  EXPECT_EQ(cfms[0].result, 0);
  EXPECT_EQ(cfms[0].reason, "");
  EXPECT_EQ(cfms[0].client, "MpSwAUE");
}

// uc.publish 0 keeps the node's own control from publishing. The old server publishes the server
// name but never answers the negotiation.
TEST_F(UciTest, AnOlderServerGetsVersion1FromTheClientItselfOrNone) {
  start({{"uc.publish", "0"}});
  node->start_platform_process("OldUpgradeServer", [] {
    host::ns_publish("VIRTA_UPGRADE_CONTROL_SERVER");
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *s = receive(any);
      free_buf(&s);
    }
  });
  h = VirtaUci2_create();
  VirtaUci2_initiateService(h, 2, 1, 1);
  pump();
  // Against the silent server, the call with (2, 1, 1) ends with version 1 chosen by the client
  // itself.
  EXPECT_EQ(h->selectedPv, 1u);

  VirtaUciHandle *other = VirtaUci2_create();
  // The swap makes TearDown free the second handle; the first is freed at the end of the test.
  std::swap(h, other);
  VirtaUci2_initiateService(h, 2, 2, 3);
  pump();
  // With (2, 2, 3), no version is chosen, and a confirmation then fails with 1.
  EXPECT_EQ(h->selectedPv, 0u);
  EXPECT_EQ(VirtaUci2_confirmTrigger(h, "CONVERT", 0, ""), 1);
  free_buf(reinterpret_cast<SIGNAL **>(&other));
}

TEST_F(UciTest, ServerDeathClearsTheVersionAndAnOldServersDownSignalIsIgnored) {
  start();
  h = VirtaUci2_create();
  VirtaUci2_initiateService(h, 2, 1, 1);
  pump();
  ASSERT_EQ(h->selectedPv, 2u);
  // A down indication sent by the tester rather than the server is not taken as the server's.
  // VirtaUci2_internal returns 0 and the version stays at 2.
  SIGNAL *stale = alloc(4, VIRTA_UCI_SERVER_DOWN_IND); /* from the tester: not the server */
  EXPECT_EQ(VirtaUci2_internal(h, stale), 0);
  free_buf(&stale);
  EXPECT_EQ(h->selectedPv, 2u);
  // When the real server dies, pump delivers its down indication. That clears the version and the
  // server, and confirmations fail with 1.
  kill_proc(uc().server());
  pump();
  EXPECT_EQ(h->selectedPv, 0u);
  EXPECT_EQ(h->server, 0u);
  EXPECT_EQ(VirtaUci2_confirmTrigger(h, "CONVERT", 0, ""), 1);
}

TEST_F(UciTest, UnknownSignalIsNotTheClients) {
  start();
  h = VirtaUci2_create();
  SIGNAL *s = alloc(4, 0x12345);
  // A signal that is not the client's returns 2 and is traced with its number in hex.
  EXPECT_EQ(VirtaUci2_internal(h, s), 2);
  free_buf(&s);
  EXPECT_EQ(node->traces_with("Unknown signal forwarded to UCI proxy, signo = 0x12345").size(), 1u);
}

// uciStrCopy returns the bytes written, terminator included. A 7-character cut gives 8, a null
// source gives an empty string and 1, and width 0 gives 0.
TEST(UciStrCopy, CopiesAtMostWidthMinusOneAndTerminates) {
  char out[8];
  memset(out, 'x', sizeof out);
  EXPECT_EQ(uciStrCopy(out, "abcdefghijk", 8), 8u);
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_EQ(uciStrCopy(out, nullptr, 8), 1u);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(uciStrCopy(out, "abc", 0), 0u);
}

}  // namespace
