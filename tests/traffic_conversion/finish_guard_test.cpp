/*
** What Vesmar's FINISH drops, by the tables a database holds: its whole
** FINISH list run by the service process, driven through the node's upgrade
** control as on the target, on a SQLite file seeded with some versions of a
** few chains, each with a row or empty. FINISH drops the old versions when
** a newer version of each is present (in the chain's own family or in the
** family it goes on in), when they are empty, or when FINISH drops them by
** design; otherwise it drops nothing and its confirmation names the first
** such table of its list and what to do.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <span>
#include <set>

#include "database_client.h"
#include "finish_guard.h"
#include "mpswaue_runs.h"
#include "service_process.h"
#include "table_fixture.h"

using namespace testkit;

namespace {

/* What the reason says it found, and no way back: the node says that, from
** its trigger table and the record (ZBTINITIATE first for a table the
** reason says ZBTINITIATE converts). */
constexpr char kHoldsRows[] =
    " holds rows that no newer version of it holds (not converted, or the database was replaced since)";
constexpr char kOfZbtInitiateHoldsRows[] =
    ", which ZBTINITIATE converts, holds rows that no newer version of it holds (not converted, or the database was "
    "replaced since)";

/* A table seeded before FINISH: with one row, or empty. */
struct Seeded {
  std::string name;
  bool row = true;
};

struct Case {
  std::string name;
  std::vector<Seeded> tables;
  int result;
  std::string reason;           /* the whole confirmation text */
  std::set<std::string> left;   /* the tables after FINISH, in lower case */
  std::string fail = "";        /* statements that fail during FINISH */
};

/* A failure names the case. */
void PrintTo(const Case &k, std::ostream *out) { *out << k.name; }

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

/* Refused: the reason for the table, and every seeded table left. */
Case refused(std::string name, std::vector<Seeded> tables, const std::string &table, const char *redo) {
  std::set<std::string> left;
  for (const Seeded &t : tables) left.insert(lower(t.name));
  return {std::move(name), std::move(tables), 1, "FINISH drops nothing: table " + table + redo, left};
}

/* Refused for what could not be read while statements fail: every table left. */
Case unread(std::string name, std::vector<Seeded> tables, const std::string &fail, const std::string &what) {
  Case k = refused(std::move(name), std::move(tables), "", "");
  k.reason = "FINISH drops nothing: " + what + " could not be read";
  k.fail = fail;
  return k;
}

/* Refused while work is marked under way (the node stopped during it):
** the reason names the work as what it is ("step NAME", "request NAME"). */
Case underWay(std::string name, std::vector<Seeded> tables, const std::string &work) {
  Case k = refused(std::move(name), std::move(tables), "", "");
  k.reason = "FINISH drops nothing: " + work + " did not end (the node stopped, or a write failed, while it wrote its "
             "tables)";
  return k;
}

const Case kCases[] = {
    {"only_the_newest_versions", {{"SccRcResMgrC_3"}, {"ChcHschZbtMgrC_17"}}, 0, "",
     {"sccrcresmgrc_3", "chchschzbtmgrc_17"}},
    {"converted", {{"LrsRcRfAccessResMgrC_9"}, {"SccRcResMgrC_1"}, {"SccRcResMgrC_2"}, {"SccRcResMgrC_3"}}, 0, "",
     {"sccrcresmgrc_3"}},
    /* the newer version is in another family (the Iub manager chain goes on from the transport tables) */
    {"converted_into_another_family", {{"ChcRrhHsdpaIubData_1"}, {"ChcHschIubMgrC_3"}}, 0, "", {"chchschiubmgrc_3"}},
    {"an_empty_old_table", {{"LrsRcRfAccessResMgrC_9", false}, {"SccRcResMgrC_3"}}, 0, "", {"sccrcresmgrc_3"}},
    refused("never_converted", {{"LrsRcRfAccessResMgrC_9"}, {"SccRcResMgrC_3"}, {"LrsRcRfapAntennaBranch_3"}},
            "LrsRcRfapAntennaBranch_3", kHoldsRows),
    /* the first table of the list that would lose rows: version 1 (step 45), which version 9 (step 1) precedes */
    refused("converted_half_way", {{"LrsRcRfAccessResMgrC_9"}, {"SccRcResMgrC_1"}}, "SccRcResMgrC_1", kHoldsRows),
    refused("zbtinitiate_left_out", {{"BcLrsHschZbtMgrC_3"}, {"SccRcResMgrC_3"}}, "BcLrsHschZbtMgrC_3",
            kOfZbtInitiateHoldsRows),
    /* ZBTINITIATE after CONVERT: CONVERT passed its chain by */
    refused("zbtinitiate_after_convert",
            {{"BcLrsHschZbtMgrC_3"}, {"ChcHschZbtMgrC_1"}, {"ChcHschZbtMgrC_2"}, {"ChcHschZbtMgrC_3"}},
            "ChcHschZbtMgrC_3", kOfZbtInitiateHoldsRows),
    {"zbtinitiate_and_convert",
     {{"BcLrsHschZbtMgrC_3"}, {"ChcHschZbtMgrC_1"}, {"ChcHschZbtMgrC_2"}, {"ChcHschZbtMgrC_3"}, {"ChcHschZbtMgrC_4"},
      {"ChcHschZbtMgrC_17"}},
     0, "", {"chchschzbtmgrc_17"}},
    /* the Finish step of version 1 drops it and the intermediate table: both are checked */
    refused("hs_cell_version_1", {{"ChcRrhHsCellParamData_1"}}, "ChcRrhHsCellParamData_1", kHoldsRows),
    refused("hs_cell_version_1_after_the_oldest",
            {{"EqcRrhHsdpaCellParamData_1"}, {"ChcRrhHsCellParamData_1"}},
            "ChcRrhHsCellParamData_1", kHoldsRows),
    {"hs_cell_version_1_converted",
     {{"ChcRrhHsCellParamData_1"}, {"ChcRrhHsCellParamData_2_tmp"}, {"ChcRrhHsCellParamData_16"}}, 0, "",
     {"chcrrhhscellparamdata_16"}},
    /* dropped by design: a marker, and tables whose rows only a request carries on */
    {"by_design", {{"EcNehCabinetPidParams_1"}, {"EqcNprRfCableData_2"}, {"EcNprSectorData_5"}}, 0, "", {}},
    {"a_table_finish_does_not_drop", {{"EqcNprDigCableData_1"}}, 0, "", {"eqcnprdigcabledata_1"}},
    /* CONVERT's carrier step killed at its first insert: its new table is empty */
    underWay("a_step_under_way",
             {{"SccRcCarrier_11"},
              {"SccRcCarrier_12", false},
              {"SueStepUnderWay_Convert_SccRcCarrier_11_to_SccRcCarrier_12", false}},
             "step Convert_SccRcCarrier_11_to_SccRcCarrier_12"),
    /* a step of ZBTINITIATE's chain says so, for the node's way back to send ZBTINITIATE first */
    underWay("a_zbtinitiate_step_under_way",
             {{"BcLrsHschZbtMgrC_3"}, {"SueStepUnderWay_Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1", false}},
             "step Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1, whose table ZBTINITIATE converts,"),
    /* a request killed half way is named as a request, not a step */
    underWay("a_request_under_way",
             {{"EcNprSectorAntennaData_1"}, {"SueStepUnderWay_MPSW_TA_AUE_CREATE_SA_REQ", false}},
             "request MPSW_TA_AUE_CREATE_SA_REQ"),
    /* what the check reads cannot be read: it drops nothing, even where every table would go */
    unread("the_tables_unread", {{"LrsRcRfAccessResMgrC_9"}, {"SccRcResMgrC_1"}, {"SccRcResMgrC_3"}},
           "select name from tables", "the tables of the database"),
    unread("a_tables_rows_unread", {{"LrsRcRfAccessResMgrC_9", false}, {"EqcNprDigCableData_1"}},
           "from \"LrsRcRfAccessResMgrC_9\"", "table LrsRcRfAccessResMgrC_9"),
};

struct FinishGuardTest : service_test::ServiceProcessTest, ::testing::WithParamInterface<Case> {
  TempDir dir;
  std::string file = dir.file("config.db");

  void SetUp() override {
    node.set_setting("db.default", file);
    /* the guard is Vesmar's own: no copy is kept here (the upgrade
    ** control refuses to keep one of a file that holds a marker) */
    node.set_setting("uc.backup", "0");
    node.traces().clear();
    start_service(MPSWAUE_service);
  }

  std::set<std::string> tables() {
    std::set<std::string> names;
    for (const table_test::Row &row : table_test::query_sql(file, "select name from sqlite_master where type = 'table'"))
      names.insert(lower(row[0]));
    return names;
  }
};

TEST_P(FinishGuardTest, FinishDropsOnlyTablesWhoseRowsANewerVersionHolds) {
  const Case &k = GetParam();
  for (const Seeded &t : k.tables) {
    table_test::exec_sql(file, "create table " + t.name + " (theclientsuniqueid integer primary key, value integer)");
    if (t.row) table_test::exec_sql(file, "insert into " + t.name + " values (1, 7)");
  }
  host::DatabaseService::of(node)->fail_statements(k.fail);
  auto cfm = trigger("FINISH", 60000);
  host::DatabaseService::of(node)->fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, k.result);
  EXPECT_EQ(cfm->reason, k.reason);
  EXPECT_EQ(tables(), k.left);
  if (k.result != 0) {
    EXPECT_TRUE(traced(k.reason));
    EXPECT_TRUE(traced("ERROR STATUS")) << "a refused FINISH is a failed run";
    EXPECT_EQ(node.traces_with("failed during conversion.").size(), 0u) << "no Finish step ran";
    for (const Seeded &t : k.tables)
      if (t.row) {
        EXPECT_EQ(table_test::query_sql(file, "select * from " + t.name), (std::vector<table_test::Row>{{"1", "7"}}))
            << t.name;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Databases, FinishGuardTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

/* Every table FINISH drops by design, each alone with a row and no newer
** version: the check lets FINISH drop it, whichever place it has in the
** list (the last one too). */
const char *const kDroppedByDesign[] = {
    "EcNehCabinetPidParams_1", "SccCemZbtDbId_1",          "EcNehSupportSysData_1",    "EqcNprAntennaBranchData_2",
    "EqcNehDeviceData_2",      "EcNehAuxPiuData_8",        "EcNprSectorData_2",        "EqcNprRfCableData_2",
    "EcNprSectorAntennaData_1", "EcDevDeviceData_1",       "EcNprSectorData_5",        "EcGrpResMgrQnivData_1",
    "EcNprSectorAntennaData_2", "EcDevDeviceData_3",       "EcDevMgtData_1",           "EcDevDeviceData_4",
    "EcDevDeviceData_5",       "EqcNehDevMgtData_1",       "EqcClimCabinetParams_3",
};

std::vector<Case> eachDroppedByDesignAlone() {
  std::vector<Case> cases;
  for (const char *table : kDroppedByDesign) cases.push_back({std::string("alone_") + table, {{table}}, 0, "", {}});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(DroppedByDesign, FinishGuardTest, ::testing::ValuesIn(eachDroppedByDesignAlone()),
                         [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

/* The list of tables dropped by design is the one the test above goes through. */
TEST(FinishGuard, EveryTableDroppedByDesignIsCheckedAlone) {
  std::set<std::string> listed, checked(std::begin(kDroppedByDesign), std::end(kDroppedByDesign));
  for (const MpSwAueDroppedByDesign &d : MPSWAUE_droppedByDesign) listed.insert(d.table);
  EXPECT_EQ(listed, checked);
}

/* The reason fits the confirmation whole for every table the FINISH list
** drops; it says ZBTINITIATE converts the table for the tables of its
** chain alone (the node's way back then sends ZBTINITIATE first), and
** gives no way back of its own. */
TEST(FinishGuard, TheReasonFitsForEveryTableAndNamesZbtInitiateForItsChainAlone) {
  std::set<std::string> zbtInitiateChain;
  for (const SueListEntry &entry : MPSWAUE_finishList) {
    const std::vector<const char *> tables = MPSWAUE_tablesDroppedBy(entry);
    EXPECT_FALSE(tables.empty()) << entry.name << ": the check does not know the table it drops";
    for (const char *table : tables) {
      char reason[SUE_REASON_SIZE];
      EXPECT_LT(MPSWAUE_finishLossReason(reason, table), sizeof reason) << table;
      EXPECT_EQ(std::string(reason).find("restore"), std::string::npos) << reason;
      const bool saysZbtInitiate = std::string(reason).find(", which ZBTINITIATE converts,") != std::string::npos;
      EXPECT_EQ(saysZbtInitiate, MPSWAUE_inZbtInitiateChain(table)) << reason;
      if (MPSWAUE_inZbtInitiateChain(table)) zbtInitiateChain.insert(table);
    }
  }
  EXPECT_EQ(zbtInitiateChain,
            (std::set<std::string>{"BcLrsHschZbtMgrC_3", "ChcHschZbtMgrC_1", "ChcHschZbtMgrC_2", "ChcHschZbtMgrC_3"}));
}

/* Each step of the FINISH list run alone on a database that holds every
** table the families' steps name, each with a row: the tables it drops are
** exactly those FINISH's check reads for it. A step that drops a table its
** row does not name would drop rows the check never looked at. */
struct FinishStepTest : table_test::TableLibraryTest {
  void SetUp() override {
    TableLibraryTest::SetUp();
    connect();
  }
  /* The service tests of this program find their database by the default name again. */
  void TearDown() override {
    TableLibraryTest::TearDown();
    node.set_setting("db.ose/rtrdb", "");
  }

  std::set<std::string> tables() {
    std::set<std::string> names;
    for (const table_test::Row &row : rows("select name from sqlite_master where type = 'table'"))
      names.insert(lower(row[0]));
    return names;
  }

  /* The tables, each with a row, in one transaction. */
  void create(const std::set<std::string> &names) {
    std::string sql = "begin;";
    for (const std::string &table : names)
      sql += "create table " + table + " (theclientsuniqueid integer primary key, value integer); insert into " +
             table + " values (1, 7);";
    exec(sql + "commit;");
  }
};

std::set<std::string> everyTableTheStepsName() {
  std::set<std::string> names;
  for (const SueFamily *family : MPSWAUE_families)
    for (size_t i = 0; i < family->rowCount; i++) {
      const SueStepRow &row = family->rows[i];
      for (const char *table : {row.oldTable, row.newTable})
        if (table != nullptr) names.insert(lower(table));
      for (const SueReference &needed : row.cleanUpNeeds) names.insert(lower(needed.table));
    }
  return names;
}

TEST_F(FinishStepTest, EachFinishStepDropsExactlyTheTablesTheCheckReadsForIt) {
  const std::set<std::string> every = everyTableTheStepsName();
  ASSERT_GT(every.size(), 200u);
  create(every);
  for (const SueListEntry &entry : MPSWAUE_finishList) {
    SCOPED_TRACE(entry.name);
    env.error = 0;
    reason[0] = '\0';
    EXPECT_TRUE(entry.step(&env, reason)) << reason;
    const std::set<std::string> left = tables();
    std::set<std::string> dropped;
    std::set_difference(every.begin(), every.end(), left.begin(), left.end(), std::inserter(dropped, dropped.end()));
    std::set<std::string> checked;
    for (const char *table : MPSWAUE_tablesDroppedBy(entry)) checked.insert(lower(table));
    EXPECT_EQ(dropped, checked);
    create(dropped);
    for (const std::string &table : left)
      if (every.count(table) == 0) exec("drop table " + table);
  }
}

/* The row of a list entry's step, or null for an entry without one. */
const SueStepRow *rowOf(const SueListEntry &entry) {
  const std::string name = entry.rowName != nullptr ? entry.rowName : entry.name;
  for (const SueFamily *family : MPSWAUE_families)
    for (size_t i = 0; i < family->rowCount; i++)
      if (name == family->rows[i].name) return &family->rows[i];
  return nullptr;
}

/* Each step of the CONVERT and ZBTINITIATE lists that carries a table of
** the FINISH list on, run on a database that holds that table alone (one
** row): where the step succeeds and leaves the table as it was, with no
** newer version of it, FINISH's check would refuse after every "restore,
** then CONVERT" and the upgrade could never end. FINISH drops each such
** table by design, naming that step; and each table dropped by design as
** one a step leaves is left by that step. */
TEST_F(FinishStepTest, EveryTableAListStepMayLeaveUnconvertedIsDroppedByDesign) {
  std::set<std::string> finishDrops;
  for (const SueListEntry &entry : MPSWAUE_finishList)
    for (const char *table : MPSWAUE_tablesDroppedBy(entry)) finishDrops.insert(lower(table));
  std::map<std::string, std::string> left; /* table: the step that left it */
  for (std::span<const SueListEntry> list : {std::span<const SueListEntry>(MPSWAUE_convertList),
                                             std::span<const SueListEntry>(MPSWAUE_zbtInitiateList)})
    for (const SueListEntry &entry : list) {
      const SueStepRow *row = rowOf(entry);
      if (row == nullptr || row->oldTable == nullptr || row->newTable == nullptr || row->oldColumns.count == 0 ||
          finishDrops.count(lower(row->oldTable)) == 0)
        continue;
      SCOPED_TRACE(row->name);
      std::string columns = std::string(row->oldColumns.columns[0].name) + " integer primary key", values = "65537";
      for (int32_t i = 1; i < row->oldColumns.count; i++) {
        columns += std::string(", ") + row->oldColumns.columns[i].name;
        values += ", 0";
      }
      exec("create table " + std::string(row->oldTable) + " (" + columns + "); insert into " + row->oldTable +
           " values (" + values + ");");
      env.error = 0;
      reason[0] = '\0';
      const bool succeeded = entry.step(&env, reason);
      const std::set<std::string> now = tables();
      const std::vector<std::string> newer = MPSWAUE_newerVersionsOf(row->oldTable);
      const bool carried = std::any_of(newer.begin(), newer.end(),
                                       [&now](const std::string &version) { return now.count(lower(version)) > 0; });
      if (succeeded && now.count(lower(row->oldTable)) > 0 && !carried) left[lower(row->oldTable)] = row->name;
      std::string drops;
      for (const std::string &table : now) drops += "drop table " + table + ";";
      exec(drops);
    }
  std::map<std::string, std::string> stated;
  for (const MpSwAueDroppedByDesign &d : MPSWAUE_droppedByDesign)
    if (d.leftBy != nullptr) stated[lower(d.table)] = d.leftBy;
  EXPECT_EQ(left, stated);
}

/* A chain's newer versions, through the family it goes on in. */
TEST(FinishGuard, TheNewerVersionsOfAChainAreThoseItsConversionsLeadTo) {
  EXPECT_EQ(MPSWAUE_newerVersionsOf("LrsRcRfAccessResMgrC_9"),
            (std::vector<std::string>{"SccRcResMgrC_1", "SccRcResMgrC_2", "SccRcResMgrC_3"}));
  EXPECT_EQ(MPSWAUE_newerVersionsOf("ChcHschZbtMgrC_15"), (std::vector<std::string>{"ChcHschZbtMgrC_16", "ChcHschZbtMgrC_17"}));
  std::vector<std::string> iub = MPSWAUE_newerVersionsOf("ChcRrhHsdpaIubData_1");
  EXPECT_EQ(std::set<std::string>(iub.begin(), iub.end()),
            (std::set<std::string>{"ChcHschIubMgrC_1", "ChcHschIubMgrC_2", "ChcHschIubMgrC_3"}));
  EXPECT_EQ(MPSWAUE_newerVersionsOf("EcNehCabinetPidParams_1"), std::vector<std::string>{});
}

}  // namespace
