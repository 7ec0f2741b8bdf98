/*
** A database fault at each statement of a whole CONVERT in turn. The
** statement fails as a failing database fails it; the run must then end
** with result 1, stopped at the step that issued the statement (its
** failure message names that step, its reason is the step's own text and
** names no other step), every table of the previous software's database
** must still be there with exactly its layout and rows, and the service
** must stay ready for another CONVERT.
**
** The database comes from make_node_database's generator with two rows per
** table family, so that a CONVERT is short. Vesmar's service runs as a
** process of the test's node, driven through the node's upgrade control,
** with its CONVERT list as it stands except that each step is noted as it
** begins: the number of statements the node had issued by then tells which
** step issues which statement. A clean CONVERT counts its statements; each
** faulted run then starts from a fresh copy of the database.
**
** A run costs one CONVERT up to the failing step, which under the
** sanitizers and the emulator is seconds. By default the first and the last
** statement of every step fail, so every step is shown to fail cleanly at
** its start and its end; CONVERT_FAULTS=all fails every statement in turn
** (CI's Release job sets it). The statements are spread over test cases of
** about equal cost, so that each stays short.
*/
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database_client.h"
#include "mpswaue_runs.h"
#include "node_database_generator.h"
#include "request_service.h"
#include "te_handlers.h"
#include "testkit.h"
#include "upgrade_control.h"
#include "virta_database.h"
#include "virta_dbagent.h"

using namespace testkit;

namespace {

constexpr int64_t kRowsPerFamily = 2;
constexpr int kParts = 16; /* test cases the statements are spread over */
/* Every how many faulted runs a clean CONVERT shows that the service
** stayed ready for another run. */
constexpr size_t kCleanRunEvery = 25;

/* ---- the database file, read and reset outside the client ---- */

struct TableContent {
  std::string layout; /* the create statement */
  std::string rows;   /* every row in the order of all its columns, values with their types */
  bool operator==(const TableContent &) const = default;
};
using Tables = std::map<std::string, TableContent>;

std::string rowsOf(sqlite3 *db, const std::string &table) {
  sqlite3_stmt *stmt = nullptr;
  std::string all = "select * from \"" + table + "\"";
  if (sqlite3_prepare_v2(db, all.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "unreadable";
  int columns = sqlite3_column_count(stmt);
  sqlite3_finalize(stmt);
  std::string ordered = all + " order by 1";
  for (int i = 2; i <= columns; i++) ordered += ", " + std::to_string(i);
  if (sqlite3_prepare_v2(db, ordered.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "unreadable";
  std::string rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int i = 0; i < columns; i++) {
      const unsigned char *text = sqlite3_column_text(stmt, i);
      rows += std::to_string(sqlite3_column_type(stmt, i)) + ":" + (text ? reinterpret_cast<const char *>(text) : "");
      rows += '|';
    }
    rows += '\n';
  }
  sqlite3_finalize(stmt);
  return rows;
}

Tables tablesOf(const std::string &file) {
  Tables tables;
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << file << ": " << sqlite3_errmsg(db);
    sqlite3_close(db);
    return tables;
  }
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, "select name, sql from sqlite_master where type = 'table'", -1, &stmt, nullptr);
  while (sqlite3_step(stmt) == SQLITE_ROW)
    tables[reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))].layout =
        reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
  sqlite3_finalize(stmt);
  for (auto &[name, content] : tables) content.rows = rowsOf(db, name);
  sqlite3_close(db);
  return tables;
}

/* The file becomes a copy of the other, through SQLite's online backup, so
** that a connection the service keeps open sees the copy. */
void copyDatabase(const std::string &from, const std::string &to) {
  sqlite3 *source = nullptr;
  sqlite3 *target = nullptr;
  ASSERT_EQ(sqlite3_open(from.c_str(), &source), SQLITE_OK);
  ASSERT_EQ(sqlite3_open(to.c_str(), &target), SQLITE_OK);
  sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
  ASSERT_NE(backup, nullptr) << sqlite3_errmsg(target);
  EXPECT_EQ(sqlite3_backup_step(backup, -1), SQLITE_DONE);
  EXPECT_EQ(sqlite3_backup_finish(backup), SQLITE_OK) << sqlite3_errmsg(target);
  sqlite3_close(target);
  sqlite3_close(source);
}

std::string lowerCase(std::string text) {
  for (char &c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

/* A reason names a step by the step's name, or by the old and the new
** table as the name spells them ("Convert_A_1_to_B_2": "A_1 to B_2"), as
** the table library's texts do; table names in any case. */
bool namesStep(const std::string &text, const std::string &name) {
  std::string reason = lowerCase(text);
  std::string step = lowerCase(name);
  if (reason.find(step) != std::string::npos) return true;
  size_t tables = step.find('_');
  size_t to = step.find("_to_");
  if (tables == std::string::npos || to == std::string::npos) return false;
  std::string spelled = step.substr(tables + 1, to - tables - 1) + " to " + step.substr(to + 4);
  return reason.find(spelled) != std::string::npos;
}

/* ---- the steps a run entered ---- */

/* Statements the node had issued when each step of the list began, in
** list order, for the run under way; the service process adds to it. */
struct StepWatch {
  host::DatabaseService *db = nullptr;
  uint32_t base = 0;
  std::vector<uint32_t> stepStarts;

  void start(host::DatabaseService &library) {
    db = &library;
    base = library.statements_issued();
    stepStarts.clear();
  }
  /* Statements issued since the watch started. */
  uint32_t issued() const { return db->statements_issued() - base; }
};
StepWatch watch;

/* Each step of Vesmar's CONVERT list, noted as it begins. */
template <size_t I>
BOOL watchedStep(DbClientEnvironment *dbEnv, char *reason) {
  watch.stepStarts.push_back(watch.issued());
  return MPSWAUE_convertList[I].step(dbEnv, reason);
}

/* The entries the list has (the fixture checks first that it has every
** one it should; a list short of entries must fail that check, never be
** read past its end). */
template <size_t... I>
std::vector<SueListEntry> watchedList(std::index_sequence<I...>) {
  std::vector<SueListEntry> list;
  ((I < MPSWAUE_convertList.size()
        ? list.push_back(SueListEntry{MPSWAUE_convertList[I].position, watchedStep<I>, MPSWAUE_convertList[I].name})
        : void()),
   ...);
  return list;
}

/* The CONVERT list with the same positions and names, each step watched. */
const std::vector<SueListEntry> &watchedConvertList() {
  static const std::vector<SueListEntry> list = watchedList(std::make_index_sequence<MPSWAUE_CONVERT_STEPS>());
  return list;
}

void watchedConvert(MpSwAueSelf *self_p, SIGNAL *trigger) { MPSWAUE_sueConvertList(self_p, trigger, watchedConvertList()); }

/* Vesmar's service with the watched CONVERT list. */
[[noreturn]] void watchedService() {
  static const MpSwAueService vesmar = [] {
    MpSwAueService service = MPSWAUE_service;
    service.convert = watchedConvert;
    return service;
  }();
  MPSWAUE_runService(vesmar);
}

/* ---- the clean run every case starts from ---- */

struct CleanRun {
  uint32_t statements = 0;
  std::vector<uint32_t> stepStarts; /* one per list entry */
  Tables source;                    /* the database before CONVERT */
  Tables converted;                 /* after a clean CONVERT */
};

/* The statements to fail, in order: every one, or each step's first and
** last. */
std::vector<uint32_t> statementsToFail(const CleanRun &clean) {
  const char *which = getenv("CONVERT_FAULTS");
  bool all = which != nullptr && std::string(which) == "all";
  std::vector<uint32_t> chosen;
  for (size_t step = 0; step < clean.stepStarts.size(); step++) {
    uint32_t from = clean.stepStarts[step] + 1;
    uint32_t to = step + 1 < clean.stepStarts.size() ? clean.stepStarts[step + 1] : clean.statements;
    for (uint32_t n = from; n <= to; n++)
      if (all || n == from || n == to) chosen.push_back(n);
  }
  return chosen;
}

/* Part `part` of the statements, the parts of about equal cost: a run
** costs the CONVERT up to its failing statement. */
std::vector<uint32_t> partOf(const std::vector<uint32_t> &chosen, int part) {
  uint64_t total = 0;
  for (uint32_t n : chosen) total += n;
  const uint64_t from = total * static_cast<uint64_t>(part) / kParts;
  const uint64_t to = total * static_cast<uint64_t>(part + 1) / kParts;
  std::vector<uint32_t> share;
  uint64_t before = 0;
  for (uint32_t n : chosen) {
    if (before >= from && before < to) share.push_back(n);
    before += n;
  }
  return share;
}

class ConvertFaultsTest : public SharedNodeTest, public ::testing::WithParamInterface<int> {
 protected:
  TempDir dir;
  std::string source = dir.file("source.db");
  std::string work = dir.file("config.db");
  PROCESS server = 0;
  PROCESS service = 0;
  CleanRun clean;

  void SetUp() override {
    /* Every step index below is taken from the list: a list that is not
    ** whole ends each case here, with what is wrong, before a run. */
    ASSERT_EQ(MPSWAUE_convertList.size(), MPSWAUE_CONVERT_STEPS)
        << "the CONVERT list has " << MPSWAUE_convertList.size() << " entries, the run expects "
        << MPSWAUE_CONVERT_STEPS;
    std::string error;
    ASSERT_TRUE(node_db::write_node_database(source, kRowsPerFamily, error)) << error;
    copyDatabase(source, work);
    node.set_setting("db.default", work);
    node.set_setting("ns.refuse", "");
    node.set_setting("uc.backup", "0"); /* the copy before CONVERT is not what is tested here */
    static bool nameTracking = false; /* one per node, and the node lives as long as the program */
    if (!nameTracking) {
      nameTracking = true;
      node.start_platform_process("VsDb_name_proc", VsDb_name_proc, 14);
    }
    server = node.kernel().find_process("Osa_upgradeControl_proc");
    ASSERT_NE(server, 0u);
    host::uc_watch(server);
    startService();
    runClean();
  }
  void TearDown() override {
    if (host::DatabaseService *library = host::DatabaseService::of(node)) library->fail_nth_statement(0);
    if (service != 0) kill_proc(service);
    t.run_for(10);
    while (SIGNAL *s = t.receive_w_tmo(0, {host::UC_SUBSCRIBER_IND, host::UC_CONFIRMATION_IND})) free_buf(&s);
  }

  host::DatabaseService &db() { return *host::DatabaseService::of(node); }

  /* A new life of the service process, in state INITIATED. */
  void startService() {
    if (service != 0) kill_proc(service);
    service = node.start_platform_process("MPSWAUE_main", [] {
      VirtaDbAgent_fetchApi();
      watchedService();
    }, 22);
    SIGNAL *subscribed = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
    ASSERT_NE(subscribed, nullptr) << "the service did not subscribe";
    free_buf(&subscribed);
  }

  struct Run {
    std::optional<host::UcConfirmation> confirmation;
    uint32_t issued = 0;              /* statements of the run */
    std::vector<uint32_t> stepStarts; /* statements issued when each step it entered began */
  };
  /* A CONVERT on a fresh copy of the source; failAt is the number of the
  ** statement of the run that fails (0: none). */
  Run convert(uint32_t failAt) {
    db().commit_open_transactions(); /* a failed run keeps its connection */
    copyDatabase(source, work);
    node.traces().clear();
    Run run;
    watch.start(db());
    db().fail_nth_statement(failAt);
    EXPECT_EQ(host::uc_send_trigger(server, "MpSwAUE", "CONVERT"), 1u);
    if (SIGNAL *s = t.receive_w_tmo(600000, {host::UC_CONFIRMATION_IND})) {
      auto *c = reinterpret_cast<host::UcConfirmationInd *>(s);
      run.confirmation = host::UcConfirmation{c->pid, c->clientName, c->triggerName, c->result, c->reason,
                                              c->protocolVersion};
      free_buf(&s);
    }
    t.run_for(50); /* the service ends its handling after confirming */
    db().fail_nth_statement(0);
    db().commit_open_transactions();
    run.issued = watch.issued();
    run.stepStarts = watch.stepStarts;
    return run;
  }

  void runClean() {
    Run run = convert(0);
    ASSERT_TRUE(run.confirmation);
    ASSERT_EQ(run.confirmation->result, 0) << run.confirmation->reason;
    ASSERT_EQ(run.stepStarts.size(), MPSWAUE_CONVERT_STEPS);
    clean.statements = run.issued;
    clean.stepStarts = run.stepStarts;
    clean.source = tablesOf(source);
    clean.converted = tablesOf(work);
    startService(); /* CONVERTED takes no further CONVERT */
  }

  std::string failureTraces() {
    std::string text;
    for (auto &r : node.traces().records())
      if (r.group <= TE_ERROR) text += "  " + r.unit + ": " + r.text + "\n";
    return text;
  }

  /* The faulted run of statement n: result 1, the run stopped at the step
  ** that issued it, a reason that names no other step, the source tables
  ** as they were. */
  void failStatement(uint32_t n) {
    Run run = convert(n);
    ASSERT_TRUE(run.confirmation) << "no confirmation\n" << failureTraces();
    ASSERT_GE(run.issued, n) << "the run ended before statement " << n;
    ASSERT_FALSE(run.stepStarts.empty()) << "the run ended before its first step\n" << failureTraces();
    ASSERT_LE(run.stepStarts.size(), MPSWAUE_convertList.size()) << "the run entered more steps than its list has";
    size_t issuer = stepIssuing(run.stepStarts, n);
    const char *name = MPSWAUE_convertList[issuer].name;
    if (run.confirmation->result == 0) {
      ADD_FAILURE() << "step " << name << " went on after its statement failed, and CONVERT succeeded\n"
                    << failureTraces();
      startService(); /* the service is CONVERTED now */
      return;
    }
    EXPECT_EQ(run.confirmation->result, 1);
    EXPECT_EQ(run.stepStarts.size(), issuer + 1)
        << "step " << name << " went on after its statement failed; the run stopped at "
        << MPSWAUE_convertList[run.stepStarts.size() - 1].name << "\n" << failureTraces();
    expectReasonNames(run.confirmation->reason, issuer);
    expectSourceTablesKept(name);
  }

  /* The step whose run issued statement n: the last that began before it. */
  static size_t stepIssuing(const std::vector<uint32_t> &stepStarts, uint32_t n) {
    size_t step = 0;
    while (step + 1 < stepStarts.size() && stepStarts[step + 1] < n) step++;
    return step;
  }

  /* The run names the step in its failure message; the reason is the
  ** step's own text, empty when the step gives none, and never names
  ** another step. */
  void expectReasonNames(const std::string &reason, size_t step) {
    const char *name = MPSWAUE_convertList[step].name;
    EXPECT_EQ(node.traces_with(std::string(name) + " failed during conversion.").size(), 1u)
        << "the run did not stop at " << name << "\n" << failureTraces();
    if (namesStep(reason, name)) return;
    for (size_t other = 0; other < MPSWAUE_convertList.size(); other++) {
      if (other == step) continue;
      EXPECT_FALSE(namesStep(reason, MPSWAUE_convertList[other].name))
          << "the reason '" << reason << "' of step " << name << " names step " << MPSWAUE_convertList[other].name;
    }
  }

  /* Every table of the source is there with its layout and rows; a table
  ** that a clean CONVERT changes may instead hold what that CONVERT left. */
  void expectSourceTablesKept(const std::string &step) {
    Tables now = tablesOf(work);
    for (const auto &[name, before] : clean.source) {
      auto found = now.find(name);
      if (found == now.end()) {
        ADD_FAILURE() << "step " << step << " lost the source table " << name;
        continue;
      }
      auto converted = clean.converted.find(name);
      bool kept = found->second == before || (converted != clean.converted.end() && found->second == converted->second);
      EXPECT_TRUE(kept) << "step " << step << " changed the source table " << name << "\nwas:\n"
                        << before.rows << "is:\n" << found->second.rows;
    }
  }

  /* A clean CONVERT in the same service life succeeds. */
  void expectReadyForAnotherRun() {
    Run run = convert(0);
    ASSERT_TRUE(run.confirmation);
    EXPECT_EQ(run.confirmation->result, 0) << run.confirmation->reason << "\n" << failureTraces();
    startService();
  }
};

TEST_P(ConvertFaultsTest, EachStatementFailedInTurnFailsItsStepAndKeepsTheSource) {
  std::vector<uint32_t> chosen = partOf(statementsToFail(clean), GetParam());
  ASSERT_FALSE(chosen.empty());
  printf("statements %u to %u of the %u of a CONVERT: %zu fail in turn\n", chosen.front(), chosen.back(),
         clean.statements, chosen.size());
  for (size_t i = 0; i < chosen.size(); i++) {
    SCOPED_TRACE("statement " + std::to_string(chosen[i]));
    failStatement(chosen[i]);
    if (i % kCleanRunEvery == 0) expectReadyForAnotherRun();
  }
}

INSTANTIATE_TEST_SUITE_P(Shares, ConvertFaultsTest, ::testing::Range(0, kParts));

}  // namespace
