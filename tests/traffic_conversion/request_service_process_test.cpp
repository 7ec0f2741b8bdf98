/*
** Requests through Vesmar's own service process MPSWAUE_main, driven by the
** node's upgrade control through its states, with request rows that the
** test installs: every state serves requests, a request that ends takes
** the failure exit (no error status after it), one that was answered with
** result 1 for not fitting leaves the error status, other signals stay
** unexpected.
*/
#include <gtest/gtest.h>

#include "mpswaue_runs.h"
#include "request_fixture.h"
#include "te_handlers.h"
#include "upgrade_control.h"
#include "virta_dbagent.h"

using namespace request_test;

namespace {

using Words = std::vector<int32_t>;

const MpSwAueRequestDescriptor kRows[] = {
    {&MPSWAUE_CREATE_BASEBAND_POOL, creates, {}},
    {&MPSWAUE_SET_SECTOR_ID, converts, {MPSWAUE_FOLLOW_UP(StepA)}},
    {},
};

struct VesmarProcessTest : RequestServiceTest {
  PROCESS vesmar = 0;
  PROCESS server = 0;

  void SetUp() override {
    RequestServiceTest::SetUp();
    use(kRows);
    node.set_setting("ns.refuse", ""); /* the publication of CONVERT goes through */
    server = node.kernel().find_process("Osa_upgradeControl_proc");
    host::uc_watch(server);
    start();
  }
  void TearDown() override {
    kill_proc(vesmar);
    t.run_for(10);
    RequestServiceTest::TearDown();
  }

  void start() {
    if (vesmar != 0) kill_proc(vesmar);
    vesmar = node.start_platform_process("MPSWAUE_main", MPSWAUE_main, 22);
    SIGNAL *subscribed = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
    ASSERT_NE(subscribed, nullptr);
    free_buf(&subscribed);
    t.run_for(10);
  }
  /* The result of a trigger's confirmation, -1 when none came. */
  int trigger(const std::string &name) {
    EXPECT_GE(host::uc_send_trigger(server, "MpSwAUE", name), 1u);
    SIGNAL *s = t.receive_w_tmo(5000, {host::UC_CONFIRMATION_IND});
    if (s == nullptr) return -1;
    int result = reinterpret_cast<host::UcConfirmationInd *>(s)->result;
    free_buf(&s);
    t.run_for(50);
    return result;
  }
  /* The response words of a request sent to MPSWAUE_main; empty when none came. */
  Words request(SIGSELECT number, const Words &words) {
    SIGNAL *s = alloc(static_cast<OSBUFSIZE>(4 + 4 * words.size()), number);
    std::copy(words.begin(), words.end(), reinterpret_cast<int32_t *>(s) + 1);
    send(&s, vesmar);
    SIGNAL *response = t.receive_w_tmo(5000, {number + 1});
    t.run_for(10); /* the service finishes the signal */
    if (response == nullptr) return {};
    const int32_t *w = reinterpret_cast<int32_t *>(response) + 1;
    Words result(w, w + (sigsize(&response) - 4) / 4);
    free_buf(&response);
    return result;
  }
  size_t tracedByVesmar(const std::string &text) {
    size_t count = 0;
    for (auto &r : node.traces().records())
      if (r.pid == vesmar && r.text.find(text) != std::string::npos) count++;
    return count;
  }
};

const Words kCreated = {0, CREATED_FRO_ID};

TEST_F(VesmarProcessTest, RequestsAreServedInEveryStateOfTheService) {
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {0, 3}), kCreated) << "INITIATED";
  ASSERT_EQ(trigger("CONVERT"), 0);
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {0, 3}), kCreated) << "CONVERTED";
  start();
  ASSERT_EQ(trigger("FINISH"), 0);
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {1, 4}), kCreated) << "FINISHED";
  ASSERT_EQ(trigger("CONFIRMED"), 0);
  EXPECT_EQ(request(MPSW_TA_AUE_CREATE_BASEBAND_POOL_REQ, {1, 4}), kCreated) << "COMPLETED";
  EXPECT_EQ(tracedByVesmar("ERROR STATUS"), 0u);
}

TEST_F(VesmarProcessTest, AFailureExitLeavesNoErrorStatusAndTheServiceGoesOn) {
  script.failingStep = "StepA";
  EXPECT_EQ(request(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {0}), Words{});
  EXPECT_EQ(tracedByVesmar("StepA failed during conversion."), 1u);
  EXPECT_EQ(tracedByVesmar("ERROR STATUS"), 0u);
  /* The trigger after it takes over the open connection and runs. */
  EXPECT_EQ(trigger("CONVERT"), 0);
  script.failingStep.clear();
  EXPECT_EQ(request(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {0}), Words{0});
}

TEST_F(VesmarProcessTest, ARequestThatDoesNotFitIsAnsweredAndLeavesTheErrorStatus) {
  EXPECT_EQ(request(MPSW_TA_AUE_SET_SECTOR_ID_REQ, {2, 1, 2}), Words{1});
  EXPECT_EQ(tracedByVesmar("ERROR STATUS"), 1u);
  EXPECT_TRUE(script.calls.empty());
  /* A number between the requests is no request. */
  SIGNAL *s = alloc(12, 0x103E006);
  send(&s, vesmar);
  t.run_for(10);
  EXPECT_EQ(tracedByVesmar("Unexpected signal"), 1u);
}

}  // namespace
