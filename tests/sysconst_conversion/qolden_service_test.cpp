/*
** Qolden as a load module on a node: its service process subscribes to the
** node's upgrade control, converts the system-constants table on
** "CONVERT", confirms "FINISH" and "CONFIRMED", refuses "ZBTINITIATE" as an
** unknown trigger and takes the traffic application's requests for
** unexpected signals. Each test loads the module on a node of its own, so
** every test starts a fresh process life.
*/
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "database_client.h"
#include "table_fixture.h"
#include "te_handlers.h"
#include "testkit.h"
#include "upgrade_control.h"

using namespace testkit;
using table_test::exec_sql;
using table_test::query_sql;
using table_test::Row;

namespace {

// Each test gets its own node whose database setting points at a file in a temporary directory;
// SetUp loads the module there, waits for its subscription and finds its service process. Tests
// then send triggers through trigger(), which returns each confirmation, and check three things:
// the table read straight from the file, the statements logged on every database connection, and
// the service's trace records filtered by traced(). The service keeps its state from one trigger
// to the next within a test, so the order of triggers in each test is the sequence of states it
// checks.
constexpr char kProcess[] = "MPSWSYSCONSTAUE_main";
constexpr char kClient[] = "MpSwSysConstAUE";
constexpr char kFrameUnit[] = "ZbtTASwSysConstAue";

/* The request numbers of Vesmar's request service. */
std::vector<SIGSELECT> requestNumbers() {
  // Two single numbers, then every second number from 0x103E012 to 0x103E038: (0x38 - 0x12) / 2 +
  // 1 = 20 more, 22 in all, as the request test asserts.
  std::vector<SIGSELECT> numbers = {0x103E002, 0x103E004};
  for (SIGSELECT n = 0x103E012; n <= 0x103E038; n += 2) numbers.push_back(n);
  return numbers;
}

struct QoldenTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
  std::string file = dir.file("rtrdb.db");
  PROCESS server = 0;
  PROCESS service = 0;

  void SetUp() override {
    node.set_setting("db.ose/rtrdb", file);
    // Entry and request-detail records are off in the default mask; the tests count TE_ENTRY and
    // TE_REQUEST_DETAIL records, so both groups are added.
    node.traces().set_mask(kProcess, TE_DEFAULT_MASK | (1u << TE_ENTRY) | (1u << TE_REQUEST_DETAIL));
    // The statement log is what updates() scans; without it every update check would see an empty
    // list.
    host::DatabaseService::of(node)->keep_statement_log(true);
    server = node.kernel().find_process("Osa_upgradeControl_proc");
    ASSERT_NE(server, 0u);
    // The server is watched before the module is loaded, so the subscription the module sends
    // while starting reaches the receive below.
    host::uc_watch(server);
    node.load("qolden");
    SIGNAL *sub = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(reinterpret_cast<host::UcSubscriberInd *>(sub)->clientName, kClient);
    free_buf(&sub);
    // This gives the new service process time to run before it is looked up by name.
    t.run_for(50);
    service = node.kernel().find_process(kProcess);
    ASSERT_NE(service, 0u);
  }
  void TearDown() override {
    // Traces are printed only when a test has failed, to show what the service did.
    if (HasFailure())
      for (auto &r : node.traces().records())
        printf("  %u %s %s: %s\n", r.group, r.process.c_str(), r.unit.c_str(), r.text.c_str());
  }

  void createTable(const std::vector<std::string> &constants) {
    exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemConstants varchar(90))");
    int id = 1;
    // Ids run from 1 in the given order, and each text goes into the statement as it stands, so a
    // text must not hold a single quote.
    for (auto &text : constants)
      exec("insert into BcNmSysConstHandlerC_1 values (" + std::to_string(id++) + ", '" + text + "')");
  }
  void exec(const std::string &sql) {
    // Open transactions are committed before the file is touched outside the service, so the
    // direct access sees the service's work and is not blocked by its connection.
    db().commit_open_transactions();
    exec_sql(file, sql);
  }
  std::vector<Row> stored() {
    db().commit_open_transactions();
    return query_sql(file, "select systemConstants from BcNmSysConstHandlerC_1 order by 1");
  }

  /* The confirmation of a trigger, or none within the time. */
  std::optional<host::UcConfirmation> trigger(const std::string &name, OSTIME wait = 5000) {
    EXPECT_EQ(host::uc_send_trigger(server, kClient, name), 1u);
    SIGNAL *s = t.receive_w_tmo(wait, {host::UC_CONFIRMATION_IND});
    // No confirmation within the wait gives nullopt; tests expecting a trigger to be ignored pass
    // a short wait of 500 to 1000 ms.
    if (s == nullptr) return std::nullopt;
    auto *c = reinterpret_cast<host::UcConfirmationInd *>(s);
    // The fields are copied out before the signal buffer is freed.
    host::UcConfirmation cfm{c->pid, c->clientName, c->triggerName, c->result, c->reason, c->protocolVersion};
    free_buf(&s);
    t.run_for(50); /* the service ends its handling (disconnect, traces) after confirming */
    return cfm;
  }
  /* ZBTINITIATE is no trigger of this service, whatever its state. */
  void expectZbtInitiateNotHandled(const char *state) {
    size_t before = connections();
    auto cfm = trigger("ZBTINITIATE");
    ASSERT_TRUE(cfm) << state;
    // Result 2 is the confirmation of a trigger the service does not handle, in every state
    // checked.
    EXPECT_EQ(cfm->result, 2) << state;
    EXPECT_EQ(cfm->reason, "") << state;
    // An unchanged connection count shows the refused trigger opened no database connection.
    EXPECT_EQ(connections(), before) << state;
  }

  host::DatabaseService &db() { return *host::DatabaseService::of(node); }
  size_t connections() { return db().connection_logs().size(); }
  bool connectionOpen() {
    auto logs = db().connection_logs();
    // Only the newest connection counts, so this tells whether the last run closed its connection.
    return !logs.empty() && logs.back().open;
  }
  std::vector<std::string> updates() {
    std::vector<std::string> found;
    for (auto &log : db().connection_logs())
      for (auto &s : log.statements)
        if (s.rfind("update ", 0) == 0) found.push_back(s);
    return found;
  }
  /* Records of the service process with the text, in the group. */
  size_t traced(uint32_t group, const std::string &text, const char *unit = nullptr) {
    size_t n = 0;
    for (auto &r : node.traces_with(text))
      if (r.group == group && r.process == kProcess && (unit == nullptr || r.unit == unit)) n++;
    return n;
  }
};

TEST_F(QoldenTest, ConvertKeepsTheTenConstantsAndLeavesNothingElseBehind) {
  createTable({"1000:5,17:3,1009:abc"});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  // Of "1000:5,17:3,1009:abc" only 17:3 is dropped, giving "1000:5,1009:abc".
  EXPECT_EQ(stored(), (std::vector<Row>{{"1000:5,1009:abc"}}));
  EXPECT_EQ(updates(),
            (std::vector<std::string>{"update BcNmSysConstHandlerC_1 set systemconstants='1000:5,1009:abc'"}));
  EXPECT_EQ(traced(TE_ENTRY, "MPSWAUE_sueConvert", kFrameUnit), 1u);
  EXPECT_EQ(traced(TE_ENTRY, "Update_BcNmSysConstHandlerC_1", "Update_BcNmSysConstHandlerC_1"), 1u);
  EXPECT_EQ(traced(TE_INFO, "SUE CONVERT where successful.", kFrameUnit), 1u);
  EXPECT_FALSE(connectionOpen());
  /* Neither the request service nor the log directories: those are Vesmar's. */
  EXPECT_FALSE(node.traces_with("AUE service published").size());
  EXPECT_FALSE(std::filesystem::exists(node.host_path("/c/logfiles")));
  EXPECT_TRUE(node.errors().empty());

  expectZbtInitiateNotHandled("CONVERTED");
  // Once converted, FINISH gets no confirmation, and the service traces the state check it failed.
  EXPECT_FALSE(trigger("FINISH", 1000)) << "a converted service takes no FINISH";
  EXPECT_EQ(traced(TE_ERROR_STATUS, "self_p->MPSWAUE_state == INITIATED"), 1u);
  EXPECT_FALSE(trigger("CONVERT", 1000));
  EXPECT_EQ(stored(), (std::vector<Row>{{"1000:5,1009:abc"}}));
}

TEST_F(QoldenTest, AFailedConvertIsConfirmedWith1AndCanBeTriggeredAgain) {
  createTable({"1000:5", "1001:6"});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(traced(TE_ERROR, "Expected one row in table 'BcNmSysConstHandlerC_1', but found '2'"), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Update_BcNmSysConstHandlerC_1 failed during conversion.", kFrameUnit), 1u);
  EXPECT_EQ(traced(TE_ERROR_STATUS, "ERROR STATUS", kFrameUnit), 1u);
  EXPECT_EQ(traced(TE_INFO, "SUE CONVERT where successful."), 0u);
  // After the failure the connection stays open, and the second CONVERT must reuse it.
  EXPECT_TRUE(connectionOpen()) << "the connection stays open for the next run";
  size_t before = connections();

  expectZbtInitiateNotHandled("INITIATED after a failed CONVERT");
  // In SQL the doubled quote stores "it's". 17:1 is not kept, so the result is "1001:it's", and
  // the update must double the quote again.
  exec("delete from BcNmSysConstHandlerC_1 where theclientsuniqueid = 2; "
       "update BcNmSysConstHandlerC_1 set systemConstants = '17:1,1001:it''s'");
  cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(connections(), before) << "the open connection was reused";
  EXPECT_EQ(stored(), (std::vector<Row>{{"1001:it's"}}));
  EXPECT_EQ(updates().back(), "update BcNmSysConstHandlerC_1 set systemconstants='1001:it''s'");
  EXPECT_FALSE(connectionOpen());
}

TEST_F(QoldenTest, AnAbsentTableConvertsWithoutAStatement) {
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_TRUE(updates().empty());
  EXPECT_EQ(traced(TE_INFO, "Source table 'BcNmSysConstHandlerC_1' not present in DB, conversion not needed"), 1u);
}

TEST_F(QoldenTest, FinishConfirmsWithAnEmptyTextThenConfirmedCompletesTheService) {
  createTable({"1000:5,17:3"});
  expectZbtInitiateNotHandled("INITIATED");
  auto cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(traced(TE_REQUEST_DETAIL, "MpSwSysConstAue_state=2, when receiving the FINISH trigger", kFrameUnit), 1u);
  EXPECT_EQ(traced(TE_ENTRY, "MPSWAUE_sueFinish", kFrameUnit), 1u);
  EXPECT_EQ(traced(TE_INFO, "SUE FINISH where successful.", kFrameUnit), 1u);
  EXPECT_EQ(stored(), (std::vector<Row>{{"1000:5,17:3"}})) << "FINISH drops and changes nothing";
  EXPECT_TRUE(updates().empty());
  EXPECT_FALSE(connectionOpen());

  expectZbtInitiateNotHandled("FINISHED");
  cfm = trigger("CONFIRMED");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(traced(TE_INFO, "MpSwSysConstAue done with its task.", kFrameUnit), 1u);

  expectZbtInitiateNotHandled("COMPLETED");
  // Once completed, none of the three handled triggers is confirmed, while an unknown trigger
  // still gets result 2.
  for (const char *name : {"CONVERT", "FINISH", "CONFIRMED"}) EXPECT_FALSE(trigger(name, 500)) << name;
  EXPECT_EQ(trigger("UPGRADE")->result, 2);
}

TEST_F(QoldenTest, FinishedCountsAsFinishAndConfirmedNeedsFinish) {
  // CONFIRMED before any FINISH gets no confirmation, only the failed-state trace.
  EXPECT_FALSE(trigger("CONFIRMED", 1000));
  EXPECT_EQ(traced(TE_ERROR_STATUS, "self_p->MPSWAUE_state == FINISHED", kFrameUnit), 1u);
  auto cfm = trigger("FINISHED");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(trigger("CONFIRMED")->result, 0);
}

TEST_F(QoldenTest, RequestsAreUnexpectedSignalsHere) {
  auto numbers = requestNumbers();
  ASSERT_EQ(numbers.size(), 22u);
  for (SIGSELECT n : numbers) {
    // A 64-byte buffer that carries only the signal number is enough to reach the
    // unexpected-signal handling.
    SIGNAL *s = alloc(64, n);
    send(&s, service);
  }
  t.run_for(100);
  for (SIGSELECT n : numbers)
    EXPECT_EQ(traced(TE_ERROR, "Unexpected signal " + std::to_string(n) + " received from tester", kFrameUnit), 1u)
        << std::hex << n;
  EXPECT_EQ(t.receive_w_tmo(100), nullptr) << "no request is answered";
  createTable({"1000:5"});
  // After all 22 unexpected signals the service must still convert a valid one-row table.
  EXPECT_EQ(trigger("CONVERT")->result, 0) << "the service goes on";
}

}  // namespace
