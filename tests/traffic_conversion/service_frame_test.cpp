/*
** The conversion service frame with Vesmar's runs over lists of test steps:
** trigger rules in every state, a failing step, the publication of the
** request service, the log directories and the connection rule. The
** service runs as a process of the node and is driven through the node's
** upgrade control, as on the target.
*/
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "database_client.h"
#include "mpswaue_runs.h"
#include "service_process.h"
#include "sue_statements.h"
#include "te_handlers.h"
#include "testkit.h"

using namespace testkit;

namespace {

// Names of the steps run, in call order, as "step" plus the step's template number; tests compare
// whole sequences against it and SetUp clears it.
std::vector<std::string> called;
// Matched against the template number N, not the list index: 2 fails Convert_Two, 12 Finish_Two,
// 22 Zbt_Two.
int failAt = 0;           /* position of the step that fails, 0: none */
int failedStatementAt = 0; /* position of the step in which a statement fails first (the step goes on), 0: none */
bool failsSilently = false; /* the failing step gives no reason of its own */

template <int N>
BOOL testStep(DbClientEnvironment *, char *reason) {
  called.push_back("step" + std::to_string(N));
  // Noted before the failure check, so in the failing step itself the statement failure comes
  // before the reason, which the reason test's second and fourth cases rely on.
  if (N == failedStatementAt) sueNoteFailure("database or disk is full");
  if (N != failAt) return TRUE;
  if (!failsSilently) snprintf(reason, SUE_REASON_SIZE, "reason of step %d", N);
  return FALSE;
}

// Distinct numbers per list (1 to 3, 11 and 12, 21 and 22) let `called` show which list ran; the
// entry name is what failure traces print, as in "Convert_Two failed during conversion."
const std::vector<SueListEntry> convertSteps = {{1, testStep<1>, "Convert_One"}, {2, testStep<2>, "Convert_Two"},
                                                {3, testStep<3>, "Convert_Three"}};
const std::vector<SueListEntry> finishSteps = {{1, testStep<11>, "Finish_One"}, {2, testStep<12>, "Finish_Two"}};
const std::vector<SueListEntry> zbtSteps = {{1, testStep<21>, "Zbt_One"}, {2, testStep<22>, "Zbt_Two"}};

// Each binds one fixed step list to the frame's run for that trigger, so testService can hold
// plain function pointers.
void convert(MpSwAueSelf *s, SIGNAL *t) { MPSWAUE_sueConvertList(s, t, convertSteps); }
void finish(MpSwAueSelf *s, SIGNAL *t) { MPSWAUE_sueFinishList(s, t, finishSteps); }
void zbt(MpSwAueSelf *s, SIGNAL *t) { MPSWAUE_sueZbtInitiateList(s, t, zbtSteps); }

// The done text is what the tests expect traced after CONFIRMED; convert, finish and zbt are the
// runs that CONVERT, FINISH or FINISHED, and ZBTINITIATE reach.
const MpSwAueService testService = {"ZbtTASwAueU", "MpSwAue", "MpSwAUE", "MPSWAUE done with its task.",
                                    "MPSWAUE_state=%d, when receiving the FINISH trigger", true, convert, finish,
                                    zbt, nullptr};

struct ServiceFrameTest : service_test::ServiceProcessTest {
  TempDir dir;

  // The step globals persist across tests, so they are reset before the service starts; a database
  // file in a fresh temp dir, an empty refusal list and a removed logfiles tree make each test
  // start from the same node.
  void SetUp() override {
    called.clear();
    failAt = 0;
    failedStatementAt = 0;
    failsSilently = false;
    node.set_setting("db.default", dir.file("config.db"));
    node.set_setting("ns.refuse", "");
    node.traces().clear();
    std::error_code ignored;
    std::filesystem::remove_all(node.host_path("/c/logfiles"), ignored);
    start_service(testService);
  }
  void TearDown() override {
    // Dumps every trace record only when the test failed, to show what the service did.
    if (HasFailure())
      for (auto &r : node.traces().records()) printf("  %u %s %s: %s\n", r.group, r.process.c_str(), r.unit.c_str(), r.text.c_str());
    ServiceProcessTest::TearDown();
  }

  host::DatabaseService &db() { return *node.find_service<host::DatabaseService>(); }
  // Counts every connection ever opened, so an unchanged count across a run means the open one was
  // reused.
  size_t connections() { return db().connection_logs().size(); }
  // Looks only at the latest connection; false when none was ever made.
  bool connectionOpen() {
    auto logs = db().connection_logs();
    return !logs.empty() && logs.back().open;
  }
  // Counts every entry under dspdumps; 0 when the path is missing or is not a directory.
  size_t logDirectories() {
    std::string base = node.host_path("/c/logfiles/dspdumps");
    if (!std::filesystem::is_directory(base)) return 0;
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(base), {}));
  }
};

// Names are matched case-sensitively and a bare prefix like "CONV" is no trigger; none of them
// runs a step.
TEST_F(ServiceFrameTest, UnknownTriggersAreConfirmedWith2AndAnEmptyReason) {
  for (const char *name : {"convert", "UPGRADE", "CONV"}) {
    auto cfm = trigger(name);
    ASSERT_TRUE(cfm) << name;
    EXPECT_EQ(cfm->result, 2);
    EXPECT_EQ(cfm->reason, "");
  }
  EXPECT_TRUE(called.empty());
}

// In the starting state CONFIRMED gets no confirmation within 1000 ms, only the failed state check
// in the traces.
TEST_F(ServiceFrameTest, ConfirmedBeforeFinishIsRefusedWithoutConfirmation) {
  EXPECT_FALSE(trigger("CONFIRMED", 1000));
  EXPECT_TRUE(traced("self_p->MPSWAUE_state == FINISHED"));
}

// Two successful runs and a failing one all leave the state at INITIATED, so CONVERT still runs
// afterwards.
TEST_F(ServiceFrameTest, ZbtInitiateRunsItsStepsAndLeavesTheStateForMore) {
  for (int run = 0; run < 2; run++) {
    auto cfm = trigger("ZBTINITIATE");
    ASSERT_TRUE(cfm);
    EXPECT_EQ(cfm->result, 0);
  }
  EXPECT_EQ(called, (std::vector<std::string>{"step21", "step22", "step21", "step22"}));
  failAt = 22;
  auto cfm = trigger("ZBTINITIATE");
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "reason of step 22");
  called.clear();
  failAt = 0;
  EXPECT_EQ(trigger("CONVERT")->result, 0) << "ZBTINITIATE left the state at INITIATED";
}

// The confirmation echoes the name it received, "FINISHED", while the finish list runs as for
// FINISH.
TEST_F(ServiceFrameTest, FinishedCountsAsFinishThenConfirmedCompletesTheService) {
  auto cfm = trigger("FINISHED");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->trigger, "FINISHED");
  EXPECT_EQ(called, (std::vector<std::string>{"step11", "step12"}));
  EXPECT_TRUE(traced("SUE FINISH where successful."));
  EXPECT_FALSE(connectionOpen());
  cfm = trigger("CONFIRMED");
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_TRUE(traced("MPSWAUE done with its task."));
  // After completion every known trigger goes unconfirmed, yet an unknown one is still answered
  // with 2.
  for (const char *name : {"CONVERT", "FINISH", "CONFIRMED", "ZBTINITIATE"}) EXPECT_FALSE(trigger(name, 500)) << name;
  EXPECT_EQ(trigger("OTHER")->result, 2);
}

// A directory that already exists does not push the count above 26, and 00_24 is never made; the
// made ones get mode 0777.
TEST_F(ServiceFrameTest, ConvertPublishesCreatesTheLogDirectoriesAndDisconnects) {
  std::filesystem::create_directories(node.host_path("/c/logfiles/dspdumps/00_05"));
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(called, (std::vector<std::string>{"step1", "step2", "step3"}));
  EXPECT_TRUE(traced("AUE service published in the nameserver."));
  EXPECT_NE(node.kernel().find_process("MPSWAUE_main"), 0u);
  EXPECT_EQ(logDirectories(), 26u);
  for (const char *name : {"00_01", "00_23", "00_25", "00_27"}) {
    struct stat st {};
    ASSERT_EQ(stat(node.host_path(std::string("/c/logfiles/dspdumps/") + name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0777u) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(node.host_path("/c/logfiles/dspdumps/00_24")));
  EXPECT_FALSE(connectionOpen());
  EXPECT_TRUE(traced("SUE CONVERT where successful."));
  EXPECT_FALSE(trigger("FINISH", 500)) << "a converted service takes no FINISH";
}

// The failing run stops after step 2 without publishing or making directories; the next CONVERT
// runs all three steps on the same connection.
TEST_F(ServiceFrameTest, AFailingStepStopsTheRunAndLeavesTheConnectionOpenForTheNext) {
  failAt = 2;
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "reason of step 2");
  EXPECT_EQ(called, (std::vector<std::string>{"step1", "step2"}));
  EXPECT_TRUE(traced("Convert_Two failed during conversion."));
  EXPECT_TRUE(traced("ERROR STATUS"));
  EXPECT_FALSE(traced("AUE service published"));
  EXPECT_EQ(logDirectories(), 0u);
  EXPECT_TRUE(connectionOpen());
  size_t before = connections();

  failAt = 0;
  called.clear();
  cfm = trigger("CONVERT");
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(called, (std::vector<std::string>{"step1", "step2", "step3"}));
  EXPECT_EQ(connections(), before) << "the open connection was reused";
}

/* The reason a failing step gives is its own: a statement that failed
** before it (in an earlier step that went on, or in the step itself before
** it gave its reason) does not overwrite it, nor does one of an earlier
** step turn a step's empty reason into a statement failure. */
TEST_F(ServiceFrameTest, AStepsOwnReasonIsNotOverwrittenByAnEarlierStatementFailure) {
  // Each case sets where a statement fails and whether the failing step is silent; only a silent
  // step with its own statement failure gets a built reason.
  struct Case {
    const char *name;
    int failedStatementAt;
    bool silently;
    std::string reason;
  } cases[] = {
      {"a statement of an earlier step failed", 1, false, "reason of step 2"},
      {"a statement of the step failed before its reason", 2, false, "reason of step 2"},
      {"a statement of an earlier step failed, the step gives no reason", 1, true, ""},
      {"a statement of the step failed, the step gives no reason", 2, true,
       "Convert_Two failed (database or disk is full): the step did not end"},
  };
  // The same service takes every case in turn, since a failed CONVERT leaves it ready for another.
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    failAt = 2;
    failedStatementAt = k.failedStatementAt;
    failsSilently = k.silently;
    auto cfm = trigger("CONVERT");
    ASSERT_TRUE(cfm);
    EXPECT_EQ(cfm->result, 1);
    EXPECT_EQ(cfm->reason, k.reason);
  }
}

// Refusing the published name fails the run like a failing step: no directories, connection left
// open.
TEST_F(ServiceFrameTest, RefusedPublicationFailsTheConvert) {
  node.set_setting("ns.refuse", "mpswtaaue");
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_TRUE(traced("Failed to register service"));
  EXPECT_EQ(logDirectories(), 0u);
  EXPECT_TRUE(connectionOpen());
}

// A plain file named dspdumps blocks all 26 directories; each is traced, but the run still
// succeeds and disconnects.
TEST_F(ServiceFrameTest, ADirectoryThatCannotBeMadeIsTracedAndIgnored) {
  std::filesystem::create_directories(node.host_path("/c/logfiles"));
  std::ofstream(node.host_path("/c/logfiles/dspdumps")) << "a file in the way";
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(node.traces_with("Error making directory").size(), 26u);
  EXPECT_FALSE(connectionOpen()) << "directory failures do not mark the error status";
}

// Without a connection no step runs and the trigger is never confirmed.
TEST_F(ServiceFrameTest, ConnectFailureLeavesTheTriggerUnconfirmed) {
  db().refuse_connects(true);
  EXPECT_FALSE(trigger("CONVERT", 1000));
  db().refuse_connects(false);
  EXPECT_TRUE(traced("Connect to db failed"));
  EXPECT_TRUE(called.empty());
}

// Of the short trigger, the unknown number 4711 and the repeated subscribe confirmation, two trace
// "Unexpected signal"; the service keeps running and then serves a trigger.
TEST_F(ServiceFrameTest, BadAndUnexpectedSignalsAreTracedAndTheServiceGoesOn) {
  SIGNAL *s = alloc(20, OSA_UPI_UCI_TRIGGER_IND); /* too short to hold a name */
  send(&s, service);
  s = alloc(8, 4711);
  send(&s, service);
  s = alloc(sizeof(OsaUpiUciSubscribeCfm), OSA_UPI_UCI_SUBSCRIBE_CFM); /* already subscribed */
  send(&s, service);
  t.run_for(100);
  EXPECT_EQ(node.traces_with("Unexpected signal").size(), 2u);
  EXPECT_TRUE(traced("self_p->MPSWAUE_state == NOT_INITIATED"));
  std::string long_name = "CONVERT" + std::string(200, 'x');
  auto cfm = trigger(long_name);
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0) << "a name that starts with a known word is that trigger";
  // A name longer than the frame keeps is echoed cut to its first 31 characters.
  EXPECT_EQ(cfm->trigger, long_name.substr(0, 31));
}

}  // namespace
