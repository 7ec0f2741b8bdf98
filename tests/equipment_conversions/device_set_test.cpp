/*
** Device set tables and CREATE_DEVICE_SET: both chains from their oldest
** tables, the cabinet clean-up of the first links and the tables it needs,
** the copy of the device-set table with its own failure texts, the chains
** through Vesmar's own CONVERT and FINISH runs, and the request through
** Vesmar's own service: the FRO id it hands out, the rows it writes, its
** answer after the disconnect, and what it does with tables that are not
** there, ids that are all used or taken, and statements that fail.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "device_management_tables.h"
#include "device_set_tables.h"
#include "device_tables.h"
#include "equipment_requests.h"
#include "group_tables.h"
#include "te_handlers.h"

using namespace conversion_test;
using equipment_test::EquipmentRequestTest;

namespace {

using Names = std::vector<std::string>;

CONVERSION_FAMILY_CHECKS(DeviceSetFamily, deviceSetFamily, {.rules = {}});

/* Device-set FRO ids 0x10000000 + (index << 16). */
constexpr int32_t SET_0 = 268435456; /* 0x10000000 */
constexpr int32_t SET_1 = 268500992; /* 0x10010000 */
constexpr int32_t SET_2 = 268566528; /* 0x10020000 */
constexpr int32_t SET_3 = 268632064; /* 0x10030000 */
constexpr int32_t SET_4 = 268697600; /* 0x10040000 */
constexpr int32_t SET_5 = 268763136; /* 0x10050000 */
constexpr int32_t SET_6 = 268828672; /* 0x10060000 */

/* Groups of EqcGrpResMgrData_5: two of the cabinet group types, one other. */
constexpr int32_t CABINET_GROUP_A = 134217729; /* restype 49580 */
constexpr int32_t CABINET_GROUP_B = 134217730; /* restype 49581 */
constexpr int32_t OTHER_GROUP = 134217731;     /* restype 49600 */
constexpr int32_t PIU = 671088641;             /* a plug-in unit as parent */

constexpr char kMarkerAbsent[] =
    "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old";

/* A row of literal integers, as the database gives them back. */
Row ints(std::initializer_list<int> values) {
  Row row;
  for (int value : values) row.push_back(std::to_string(value));
  return row;
}

/* The seeds of the clean-up cases: each set's type and parent. */
const std::vector<SeedRow> kManagementRows = {
    {SET_0, 49761}, /* cabinet set type */
    {SET_1, 49762}, /* cabinet set type */
    {SET_2, 49767}, /* group-bound type under a cabinet group */
    {SET_3, 49768}, /* group-bound type under a cabinet group */
    {SET_4, 49767}, /* group-bound type under another group */
    {SET_5, 17},    /* another type under a cabinet group */
    {SET_6, 17},    /* another type under a plug-in unit */
};
const std::vector<SeedRow> kSetRows = {
    {SET_0, OTHER_GROUP, 1},     {SET_1, CABINET_GROUP_A, 2}, {SET_2, CABINET_GROUP_A, 3},
    {SET_3, CABINET_GROUP_B, 4}, {SET_4, OTHER_GROUP, 5},     {SET_5, CABINET_GROUP_A, 6},
    {SET_6, PIU, 7},
};

struct DeviceSetTest : ConversionTest {
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(deviceSetFamily, table), rows);
  }
  void seed_groups() {
    /* {froid, parentfroid, piuinstanceid, slotposition, subrackid, numhscoderesources, numeulresources, restype} */
    seed("EqcGrpResMgrData_5", layout_of(groupFamily, "EqcGrpResMgrData_5"),
         {{CABINET_GROUP_A, PIU, 0, 0, 0, 0, 0, 49580},
          {CABINET_GROUP_B, PIU, 0, 0, 0, 0, 0, 49581},
          {OTHER_GROUP, PIU, 0, 0, 0, 0, 0, 49600}});
  }
  void add_cabinet_marker() { create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid"))); }
  /* The first links as the CONVERT list runs them. */
  BOOL run_first_links() {
    BOOL management = run(EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2);
    const std::string managementReason = reason;
    BOOL sets = run(EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1);
    EXPECT_STREQ(managementReason.c_str(), "");
    EXPECT_STREQ(reason, "");
    return management && sets;
  }
};

/* ---- the chains ---- */

TEST_F(DeviceSetTest, TheManagementChainAddsItsSettingsWithTheirDefaults) {
  seed_version("EqcNehDevSetMgtData_2", {{SET_0, 49767}, {SET_1, 17}});
  ASSERT_TRUE(run(ecConvert_EqcNehDevSetMgtData_2_to_EcSetDevSetMgtData_1)) << reason;
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_1"), (std::vector<Row>{ints({SET_0, 49767, -1, -1, -1}),
                                                                   ints({SET_1, 17, -1, -1, -1})}));
  /* A set with settings of its own keeps them along the chain. */
  exec("update EcSetDevSetMgtData_1 set dlAttenuation = 5, dlTrafficDelay = 10, ulTrafficDelay = 20 "
       "where theclientsuniqueid = " + std::to_string(SET_1));
  ASSERT_TRUE(run(EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2)) << reason;
  ASSERT_TRUE(run(EcConvert_EcSetDevSetMgtData_2_to_EcSetDevSetMgtData_3)) << reason;
  ASSERT_TRUE(run(EcConvert_EcSetDevSetMgtData_3_to_EcSetDevSetMgtData_4)) << reason;
  EXPECT_EQ(table_columns("EcSetDevSetMgtData_4"),
            (Names{"theclientsuniqueid", "restype", "dlAttenuation", "dlTrafficDelay", "ulTrafficDelay", "tmfFilePath",
                   "tmfFileName", "bandsOfUbex1", "bandsOfUbex2", "dlAttenuationPerBand1", "dlAttenuationPerBand2",
                   "dlTrafficDelayPerBand1", "dlTrafficDelayPerBand2", "ulTrafficDelayPerBand1",
                   "ulTrafficDelayPerBand2"}));
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_4"),
            (std::vector<Row>{
                {"268435456", "49767", "-1", "-1", "-1", "", "", "0", "0", "2", "2", "100", "100", "350", "350"},
                {"268500992", "17", "5", "10", "20", "", "", "0", "0", "2", "2", "100", "100", "350", "350"}}));
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 1u);
}

TEST_F(DeviceSetTest, TheSetChainAddsTheYubSetWithoutOne) {
  seed_version("EqcNehDevSetData_2", {{SET_0, CABINET_GROUP_A, 3}, {SET_1, PIU, 0}});
  ASSERT_TRUE(run(EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1)) << reason;
  ASSERT_TRUE(run(EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2)) << reason;
  EXPECT_EQ(table_columns("EcSetDevSetData_2"), (Names{"theclientsuniqueid", "parentFroId", "piuInstanceId",
                                                       "yubSetFroId"}));
  EXPECT_EQ(table_rows("EcSetDevSetData_2"),
            (std::vector<Row>{ints({SET_0, CABINET_GROUP_A, 3, -1}), ints({SET_1, PIU, 0, -1})}));
  /* The set link announces itself under the management link's name. */
  EXPECT_EQ(traced(TE_ENTRY, "EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2").size(), 1u);
  EXPECT_EQ(traced(TE_ENTRY, "EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1").size(), 0u);
}

TEST_F(DeviceSetTest, AnAbsentOldTableIsTracedWithTheStepsOwnText) {
  add_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2));
  ASSERT_TRUE(run(EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1));
  ASSERT_TRUE(run(EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2));
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcSetDevSetMgtData_1' not present in DB"),
            Names{"Source table 'EcSetDevSetMgtData_1' not present in DB"});
  EXPECT_EQ(traced(TE_INFO, "Source table 'EqcNehDevSetData_2' not present in DB"),
            Names{"Source table 'EqcNehDevSetData_2' not present in DB"});
  EXPECT_EQ(traced(TE_INFO, "Table EcSetDevSetData_1 not found, no conversion done.").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 0u);
  EXPECT_EQ(table_names(), Names{"ecnehcabinetpidparams_1"});
}

TEST_F(DeviceSetTest, AFailedCopyOfTheSetTableSaysSoInReason) {
  seed_version("EcSetDevSetData_1", {{SET_0, PIU, 1}});
  library().fail_statements("insert into EcSetDevSetData_2");
  EXPECT_FALSE(run(EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Failed to copy tables");
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_ EcSetDevSetData_1_to_ EcSetDevSetData_2:: Conversion has failed!").size(),
            1u);
}

/* ---- the cabinet clean-up ---- */

TEST_F(DeviceSetTest, WithoutTheCabinetMarkerTheFirstLinksCopyEveryRow) {
  seed_version("EcSetDevSetMgtData_1", kManagementRows);
  seed_version("EqcNehDevSetData_2", kSetRows);
  ASSERT_TRUE(run_first_links());
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_2").size(), 7u);
  EXPECT_EQ(table_rows("EcSetDevSetData_1").size(), 7u);
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 2u);
}

/* The management copy loses the cabinet set types and every set under a
** cabinet group; the set copy loses the cabinet set types (as version 1
** of the management table records them) and the group-bound types under
** a cabinet group, so a set of another type there keeps its set row. */
TEST_F(DeviceSetTest, WithTheCabinetMarkerTheFirstLinksRemoveTheCabinetSets) {
  seed_version("EcSetDevSetMgtData_1", kManagementRows);
  seed_version("EqcNehDevSetData_2", kSetRows);
  seed_groups();
  add_cabinet_marker();
  ASSERT_TRUE(run_first_links());
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_2"),
            (std::vector<Row>{ints({SET_4, 49767, -1, -1, -1}), ints({SET_6, 17, -1, -1, -1})}));
  EXPECT_EQ(table_rows("EcSetDevSetData_1"),
            (std::vector<Row>{ints({SET_4, OTHER_GROUP, 5}), ints({SET_5, CABINET_GROUP_A, 6}),
                              ints({SET_6, PIU, 7})}));
  /* The old tables keep every row for FINISH to drop. */
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_1").size(), 7u);
  EXPECT_EQ(table_rows("EqcNehDevSetData_2").size(), 7u);
}

/* A table the clean-up reads that is absent fails the step after its copy,
** with an empty reason. */
TEST_F(DeviceSetTest, WithTheMarkerATableTheCleanUpNeedsMustBeThere) {
  struct Case {
    const char *what;
    bool groups;
    bool management1;
    bool nehSets;
    SueStep step;
    const char *newTable;
    const char *traced;
  };
  const std::vector<Case> cases = {
      {"management link without groups", false, true, true, EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2,
       "EcSetDevSetMgtData_2",
       "Source table 'EqcGrpResMgrData_5' not present in DB, no conversion will be done"},
      {"set link without groups", false, true, true, EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1,
       "EcSetDevSetData_1", "Source table 'EqcGrpResMgrData_5' not present in DB, no conversion will be done"},
      {"management link without the old set table", true, true, false,
       EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2, "EcSetDevSetMgtData_2",
       "Source table 'EqcNehDevSetData_2' not present in DB, no conversion will be done"},
      {"set link without management version 1", true, false, true, EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1,
       "EcSetDevSetData_1", "Source table 'EcSetDevSetMgtData_1' not present in DB, no conversion will be done"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (const char *table : {"EqcGrpResMgrData_5", "EcSetDevSetMgtData_1", "EcSetDevSetMgtData_2",
                              "EqcNehDevSetData_2", "EcSetDevSetData_1", "EcNehCabinetPidParams_1"})
      exec(std::string("drop table if exists ") + table);
    node.traces().clear();
    add_cabinet_marker();
    if (c.groups) seed_groups();
    if (c.management1) seed_version("EcSetDevSetMgtData_1", kManagementRows);
    if (c.nehSets) seed_version("EqcNehDevSetData_2", kSetRows);
    EXPECT_FALSE(run(c.step));
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(traced(TE_INFO, c.traced).size(), 1u);
    EXPECT_FALSE(has_table(c.newTable)); /* converted, not cleaned: dropped with the failed step */
  }
}

TEST_F(DeviceSetTest, AFailingCleanUpStatementFailsTheStep) {
  seed_version("EcSetDevSetMgtData_1", kManagementRows);
  seed_version("EqcNehDevSetData_2", kSetRows);
  seed_groups();
  add_cabinet_marker();
  library().fail_statements("AND theclientsuniqueid IN (SELECT theclientsuniqueid from EcSetDevSetMgtData_1");
  EXPECT_FALSE(run(EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
  EXPECT_EQ(env.error, 1);
  /* The first statement ran on a table that goes with the failed step. */
  EXPECT_FALSE(has_table("EcSetDevSetData_1"));
}

/* ---- through Vesmar's own trigger runs ---- */

/* The tables of this family that a database holds, in lower case. */
Names device_set_tables(const Names &all) {
  Names mine;
  for (const std::string &name : all)
    if (name.find("devset") != std::string::npos) mine.push_back(name);
  return mine;
}

struct DeviceSetRunTest : ConversionRunTest {
  void seed_list_oldest() {
    seed("EcSetDevSetMgtData_1", layout_of(deviceSetFamily, "EcSetDevSetMgtData_1"),
         {{SET_0, 49761, 5, 10, 20}, {SET_1, 17}});
    seed("EqcNehDevSetData_2", layout_of(deviceSetFamily, "EqcNehDevSetData_2"),
         {{SET_0, PIU, 1}, {SET_1, CABINET_GROUP_A, 2}});
  }
};

TEST_F(DeviceSetRunTest, ConvertAndFinishLeaveOnlyTheNewestTables) {
  seed_list_oldest();
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_4"),
            (std::vector<Row>{
                {"268435456", "49761", "5", "10", "20", "", "", "0", "0", "2", "2", "100", "100", "350", "350"},
                {"268500992", "17", "-1", "-1", "-1", "", "", "0", "0", "2", "2", "100", "100", "350", "350"}}));
  EXPECT_EQ(table_rows("EcSetDevSetData_2"),
            (std::vector<Row>{ints({SET_0, PIU, 1, -1}), ints({SET_1, CABINET_GROUP_A, 2, -1})}));

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(device_set_tables(table_names()), (Names{"ecsetdevsetdata_2", "ecsetdevsetmgtdata_4"}));
}

/* On a cabinet node without the group table the management link fails
** after its copy and stops the run; the set link never runs. */
TEST_F(DeviceSetRunTest, AMissingGroupTableOnACabinetNodeStopsConvert) {
  seed_list_oldest();
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(node.traces_with("EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2 failed during conversion.").size(),
            1u);
  EXPECT_FALSE(has_table("EcSetDevSetMgtData_2"));
  EXPECT_FALSE(has_table("EcSetDevSetData_1"));
}

/* ---- CREATE_DEVICE_SET ---- */

constexpr int32_t PARENT = 134217729;
constexpr int32_t PIU_INSTANCE = 3;
constexpr int32_t SET_TYPE = 49767;

struct DeviceSetRequestTest : EquipmentRequestTest {
  /* The tables the request works on: version 1 and 2 of the management
  ** table and the set table, with the given rows (other columns default). */
  void seed_tables(const std::vector<SeedRow> &version1, const std::vector<SeedRow> &version2 = {},
                   const std::vector<SeedRow> &sets = {}) {
    for (const char *table : {"EcSetDevSetMgtData_1", "EcSetDevSetMgtData_2", "EcSetDevSetData_1"})
      exec(std::string("drop table if exists ") + table);
    seed("EcSetDevSetMgtData_1", layout_of(deviceSetFamily, "EcSetDevSetMgtData_1"), version1);
    seed("EcSetDevSetMgtData_2", layout_of(deviceSetFamily, "EcSetDevSetMgtData_2"), version2);
    seed("EcSetDevSetData_1", layout_of(deviceSetFamily, "EcSetDevSetData_1"), sets);
  }
  /* {parentFroId, piuInstanceId, devSetType}, as the request carries them. */
  std::optional<Response> create_set(int32_t type = SET_TYPE) {
    return request(MPSW_TA_AUE_CREATE_DEVICE_SET_REQ, {PARENT, PIU_INSTANCE, type});
  }
  std::vector<Row> set_rows() { return table_rows("EcSetDevSetData_1"); }
  std::vector<Row> new_management_rows() { return table_rows("EcSetDevSetMgtData_2"); }
};

TEST_F(DeviceSetRequestTest, ANewSetIsWrittenToBothTablesAndAnsweredAfterTheDisconnect) {
  seed_tables({{SET_0, 17}, {SET_1, 49761}});
  auto response = create_set();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->size, 12u);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, SET_2}));
  EXPECT_FALSE(response->connectedAtAnswer);
  EXPECT_EQ(set_rows(), std::vector<Row>{ints({SET_2, PARENT, PIU_INSTANCE})});
  EXPECT_EQ(new_management_rows(), std::vector<Row>{ints({SET_2, SET_TYPE, -1, -1, -1})});
  EXPECT_EQ(table_rows("EcSetDevSetMgtData_1").size(), 2u);
  EXPECT_EQ(traced(TE_INFO, "one clientId fetched: "),
            (Names{"one clientId fetched: 268435456.", "one clientId fetched: 268500992."}));
  EXPECT_EQ(traced(TE_INFO, "insert into table"),
            (Names{"insert into table1: insert into EcSetDevSetData_1(theclientsuniqueid, parentFroId, piuInstanceId) "
                   "values(268566528, 134217729, 3)",
                   "insert into table2: insert into EcSetDevSetMgtData_2 (theclientsuniqueid, dlattenuation, "
                   "ultrafficdelay, dltrafficdelay, restype) values(268566528, -1, -1, -1, 49767)"}));
  EXPECT_EQ(node.traces_with("ecCreateAlmDeviceSet() returned: result = 1, setFroId = 268566528").size(), 1u);
}

/* The lowest index that no row of either management table uses. */
TEST_F(DeviceSetRequestTest, TheNewSetTakesTheLowestFreeIndex) {
  struct Case {
    const char *what;
    std::vector<SeedRow> version1;
    std::vector<SeedRow> version2;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {"an empty table", {}, {}, SET_0},
      {"the first two used", {{SET_0, 17}, {SET_1, 17}}, {}, SET_2},
      {"a gap", {{SET_0, 17}, {SET_2, 17}}, {}, SET_1},
      {"an id a few above index 1", {{SET_0, 17}, {SET_1 + 5, 17}}, {}, SET_2},
      {"used in version 2 only", {{SET_0, 17}}, {{SET_1, 17}}, SET_2},
      {"unordered in both", {{SET_3, 17}, {SET_0, 17}}, {{SET_2, 17}, {SET_1, 17}}, SET_4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    seed_tables(c.version1, c.version2);
    auto response = create_set();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, c.expected}));
    EXPECT_EQ(set_rows(), std::vector<Row>{ints({c.expected, PARENT, PIU_INSTANCE})});
  }
}

/* The second set of an upgrade sees the first in version 2. */
TEST_F(DeviceSetRequestTest, ASecondSetGetsTheNextIndex) {
  seed_tables({{SET_1, 17}});
  auto first = create_set(49767);
  auto second = create_set(49768);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->words, (std::vector<int32_t>{0, SET_0}));
  EXPECT_EQ(second->words, (std::vector<int32_t>{0, SET_2}));
  EXPECT_EQ(new_management_rows(),
            (std::vector<Row>{ints({SET_0, 49767, -1, -1, -1}), ints({SET_2, 49768, -1, -1, -1})}));
  EXPECT_EQ(set_rows(), (std::vector<Row>{ints({SET_0, PARENT, PIU_INSTANCE}), ints({SET_2, PARENT, PIU_INSTANCE})}));
}

/* FRO ids below the range (one a few under its start would otherwise count
** as index 0) or past its last index hold no index: they are left out. */
TEST_F(DeviceSetRequestTest, FroIdsOutsideTheRangeAreSkipped) {
  constexpr int32_t BELOW = 268435451;    /* 0x10000000 - 5 */
  constexpr int32_t PAST_END = 297926656; /* 0x10000000 + 450 * 65536 */
  seed_tables({{-1, 17}, {BELOW, 17}, {PAST_END, 17}}, {{SET_1, 17}});
  auto response = create_set();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{0, SET_0}));
  EXPECT_EQ(traced(TE_INFO, "outside the device-set FRO ids"),
            (Names{"FRO id -1 in EcSetDevSetMgtData_1 is outside the device-set FRO ids, row skipped",
                   "FRO id 268435451 in EcSetDevSetMgtData_1 is outside the device-set FRO ids, row skipped",
                   "FRO id 297926656 in EcSetDevSetMgtData_1 is outside the device-set FRO ids, row skipped"}));
}

TEST_F(DeviceSetRequestTest, WhenAll450IndexesAreUsedNothingIsCreated) {
  std::vector<SeedRow> version1;
  for (int32_t index = 0; index < 449; index++) version1.push_back({SET_0 + (index << 16), 17});
  const int32_t LAST = 297861120; /* 0x10000000 + (449 << 16) */
  seed_tables(version1, {{LAST, 17}});
  auto response = create_set();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(set_rows(), std::vector<Row>{});
  EXPECT_EQ(new_management_rows(), std::vector<Row>{ints({LAST, 17, -1, -1, -1})});
  EXPECT_EQ(traced(TE_INFO, "Warning: the value for the FroId out of range!").size(), 1u);
}

/* Nothing to add the set to: the request is done without a set, and the
** response says so with FRO id -1. */
TEST_F(DeviceSetRequestTest, WithoutItsTablesNoSetIsCreated) {
  for (const char *absent : {"EcSetDevSetMgtData_1", "EcSetDevSetMgtData_2", "EcSetDevSetData_1"}) {
    SCOPED_TRACE(absent);
    seed_tables({{SET_0, 17}});
    exec(std::string("drop table ") + absent);
    node.traces().clear();
    auto response = create_set();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->words, (std::vector<int32_t>{0, -1}));
    EXPECT_EQ(traced(TE_INFO, std::string("Old table '") + absent + "' doesn't exist").size(), 1u);
    if (has_table("EcSetDevSetData_1")) {
      EXPECT_EQ(set_rows(), std::vector<Row>{});
    }
    if (has_table("EcSetDevSetMgtData_2")) {
      EXPECT_EQ(new_management_rows(), std::vector<Row>{});
    }
  }
}

TEST_F(DeviceSetRequestTest, AFailedQueryCreatesNothing) {
  seed_tables({{SET_0, 17}});
  library().fail_statements("select * from EcSetDevSetMgtData_2");
  auto response = create_set();
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(set_rows(), std::vector<Row>{});
  EXPECT_EQ(new_management_rows(), std::vector<Row>{});
  EXPECT_EQ(traced(TE_INFO, "ecCreateAlmDeviceSet:: conversion has failed!").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table").size(), 1u);
}

/* A set row without a management row holds the FRO id the management
** tables leave free: the request fails and writes nothing. */
TEST_F(DeviceSetRequestTest, AFroIdHeldByASetRowCreatesNothing) {
  seed_tables({{SET_0, 17}}, {}, {{SET_1, PIU, 9}});
  auto response = create_set();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_FALSE(response->connectedAtAnswer);
  EXPECT_EQ(set_rows(), std::vector<Row>{ints({SET_1, PIU, 9})});
  EXPECT_EQ(new_management_rows(), std::vector<Row>{});
}

/* When the management row can not be written the set row goes again. */
TEST_F(DeviceSetRequestTest, AFailedManagementInsertLeavesNoHalfSet) {
  seed_tables({{SET_0, 17}});
  library().fail_statements("insert into EcSetDevSetMgtData_2");
  auto response = create_set();
  library().fail_statements("");
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words, (std::vector<int32_t>{1, -1}));
  EXPECT_EQ(set_rows(), std::vector<Row>{});
  EXPECT_EQ(new_management_rows(), std::vector<Row>{});
  EXPECT_EQ(traced(TE_ERROR, "Device set 268500992 not added to EcSetDevSetMgtData_2, its row in EcSetDevSetData_1 "
                             "is removed again").size(),
            1u);
}

/* A device created in the new set takes its FRO id from the set's:
** (0x10020000 AND 0xEFFF0000) OR 0x18000001. */
TEST_F(DeviceSetRequestTest, TheFirstDeviceOfANewSetIsNumberedFromTheSet) {
  seed_tables({{SET_0, 17}, {SET_1, 17}});
  seed("EcDevDeviceData_7", layout_of(deviceTableFamily, "EcDevDeviceData_7"), {});
  seed("EcDevMgtData_2", layout_of(deviceManagementFamily, "EcDevMgtData_2"), {});
  auto set = create_set();
  ASSERT_TRUE(set);
  ASSERT_EQ(set->words, (std::vector<int32_t>{0, SET_2}));
  auto device = request(MPSW_TA_AUE_CREATE_DEVICE_REQ, {SET_2, 15});
  ASSERT_TRUE(device);
  EXPECT_EQ(device->words, (std::vector<int32_t>{0, 402784257}));
  EXPECT_EQ(rows("select theclientsuniqueid, parentfroid from EcDevDeviceData_7"),
            std::vector<Row>{ints({402784257, SET_2})});
  EXPECT_EQ(table_rows("EcDevMgtData_2"), std::vector<Row>{ints({402784257, 15})});
}

TEST_F(DeviceSetRequestTest, ARequestShorterThanItsLayoutChangesNothing) {
  seed_tables({{SET_0, 17}});
  auto response = request(MPSW_TA_AUE_CREATE_DEVICE_SET_REQ, {PARENT, PIU_INSTANCE});
  ASSERT_TRUE(response);
  EXPECT_EQ(response->words[0], 1);
  EXPECT_EQ(set_rows(), std::vector<Row>{});
  EXPECT_EQ(new_management_rows(), std::vector<Row>{});
}

}  // namespace
