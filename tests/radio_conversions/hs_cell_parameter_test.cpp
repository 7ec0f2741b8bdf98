/*
** HS cell parameter tables: the chain from EqcRrhHsdpaCellParamData_1 to
** ChcRrhHsCellParamData_16 with the dynamic code allocation switch that
** becomes a feature state, the link through the intermediate table and
** its Finish step, the three re-keyings through the CEM cell tables, the
** branch from version 15, failing steps, and the chain through Vesmar's
** own CONVERT and FINISH runs.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "conversion_kit.h"
#include "hs_cell_parameter_tables.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

CONVERSION_FAMILY_CHECKS(HsCellParameterFamily, hsCellParameterFamily, {.rules = {
    {"Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2", {"featureStateHsdpaDynamicCodeAllocation"}},
    {"Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11", {"theclientsuniqueid"}},
    {"Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12", {"theclientsuniqueid"}},
    {"Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16", {"theclientsuniqueid"}},
}});

/* The leading values of a row, then as many zeros (the feature states). */
Row ints(std::initializer_list<int> values, int zeros = 0) {
  Row row;
  for (int value : values) row.push_back(std::to_string(value));
  row.insert(row.end(), static_cast<size_t>(zeros), "0");
  return row;
}

/* The CEM cell tables as the re-keying reads them: the cell, its local
** cell id, its first cell carrier, four more carriers that are not
** searched, and the traffic settings. */
constexpr auto kCellLayout = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("localCellId"), sueInt("cellCarrierFroId"),
    sueInt("cellCarrierFroId2", -1), sueInt("cellCarrierFroId3", -1), sueInt("cellCarrierFroId4", -1),
    sueInt("cellCarrierFroId5", -1), sueInt("cellCarrierFroId6", -1), sueInt("ocnsIsConfigured"),
    sueInt("ocnsIsActive"), sueInt("ocnsPowerVariation"), sueInt("ocnsContinuousTransmissionOn"),
    sueInt("ocnsStandardDeviation"), sueInt("ocnsCorrelationTime", 1), sueInt("ocnsSpeechNumOfUsers"),
    sueText("ocnsSpeechAvgPow"), sueInt("ocnsSpeechActivityFactor"), sueInt("ocnsSpeechRandomizationOn"),
    sueInt("ocnsInteractiveNumOfUsers"), sueText("ocnsInteractiveAvgPow"), sueInt("ocnsInteractiveAvgRequestSize"),
    sueInt("ocnsInteractiveAvgInterArrivalTime", 600), sueInt("ocnsInteractiveRandomizationOn"),
    sueInt("ocnsVideoNumOfUsers"), sueText("ocnsVideoAvgPow"), sueInt("ocnsHsdpaNumOfUsers"),
    sueInt("ocnsHsdpaTransmissionProbability"), sueInt("coherenceMode", 2), sueInt("featureStateMimo"),
    sueInt("featureState64QamMimo"));
constexpr char kCellTableTmp[] = "scccemdbid_3_tmp";
constexpr char kCellTable[] = "scccemdbid_3";

/* The conversions of the CONVERT list from the oldest table, in order. */
const SueStep kChain[] = {
    Convert_EqcRrhHsdpaCellParamData_1_to_ChcRrhHsCellParamData_1,
    Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2,
    Convert_ChcRrhHsCellParamData_2_to_ChcRrhHsCellParamData_3,
    Convert_ChcRrhHsCellParamData_3_to_ChcRrhHsCellParamData_4,
    Convert_ChcRrhHsCellParamData_4_to_ChcRrhHsCellParamData_5,
    Convert_ChcRrhHsCellParamData_5_to_ChcRrhHsCellParamData_6,
    Convert_ChcRrhHsCellParamData_6_to_ChcRrhHsCellParamData_7,
    Convert_ChcRrhHsCellParamData_7_to_ChcRrhHsCellParamData_8,
    Convert_ChcRrhHsCellParamData_8_to_ChcRrhHsCellParamData_9,
    Convert_ChcRrhHsCellParamData_9_to_ChcRrhHsCellParamData_10,
    Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11,
    Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12,
    Convert_ChcRrhHsCellParamData_12_to_ChcRrhHsCellParamData_13,
    Convert_ChcRrhHsCellParamData_13_to_ChcRrhHsCellParamData_14,
    Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16,
};

const Names kNewestColumns = {
    "theclientsuniqueid", "featureStateHsdpaDynamicCodeAllocation", "maxNumHsPdschCodes", "maxNumHsdpaUsers",
    "maxNumEulUsers", "featureStateHsdpaMc", "featureStateHsFach", "featureStateHsdpaDbMc", "featureStateHsdpaMcMimo",
    "featureStateDchEulLoadBalancing", "featureStateEnhUeDrx", "featureStateImprovedLayer2",
    "featureStateEulTdScheduling", "featureStateEulDynRot", "featureState4wayRxDiversity", "featureStateEulFach",
    "featureStateEulMc", "featureStateHsOlpc", "featureStateHsDps", "featureStateNbir"};

/* Three cells: carriers 17 and 18 have their cells in both cell tables,
** carrier 99 only in the later one. */
const std::vector<SeedRow> kOldestRows = {{17, 1, 7, 20}, {18, 0}, {99, 1, 15, 64}};

struct HsCellParameterTest : ConversionTest {
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(hsCellParameterFamily, table), rows);
  }
  /* Cells as {cell, local cell id, carrier, carrier 2}. */
  void seed_cells(const std::string &table, const std::vector<SeedRow> &cells) { seed(table, kCellLayout, cells); }
  void seed_both_cell_tables() {
    seed_cells(kCellTableTmp, {{3, 1, 17}, {4, 2, 18}});
    seed_cells(kCellTable, {{3, 1, 17}, {4, 2, 18}, {9, 3, 99}});
  }
  template <size_t N>
  void run_all(const SueStep (&steps)[N]) {
    for (SueStep step : steps) ASSERT_TRUE(run(step)) << reason;
  }
  Names keys(const std::string &table) {
    Names result;
    for (const Row &row : rows("select theclientsuniqueid from " + table + " order by 1")) result.push_back(row[0]);
    return result;
  }
  void drop_all() {
    for (const std::string &table : table_names()) exec("drop table " + table);
  }
  /* How many traces of the group have exactly this text. */
  long exactly(uint32_t group, const std::string &text) {
    const Names texts = traced(group, text);
    return std::count(texts.begin(), texts.end(), text);
  }
};

/* ---- the chain ---- */

TEST_F(HsCellParameterTest, TheChainConvertsEveryRowToTheNewestVersion) {
  seed_both_cell_tables();
  seed_version("EqcRrhHsdpaCellParamData_1", kOldestRows);
  run_all(kChain);

  /* The switch of dynamic code addition becomes the feature state beside
  ** it, then the switch goes. */
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_2_tmp"),
            (std::vector<Row>{ints({17, 1, 1, 7, 20, 4}), ints({18, 0, 0, 5, 16, 4}), ints({99, 1, 1, 15, 64, 4})}));
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_2"),
            (std::vector<Row>{ints({17, 1, 7, 20, 4}), ints({18, 0, 5, 16, 4}), ints({99, 1, 15, 64, 4})}));
  /* Carriers 17 and 18 are re-keyed to cells 3 and 4 on the way to
  ** version 11; 99 has no cell in scccemdbid_3_tmp and keeps its key until
  ** the last link finds cell 9 in scccemdbid_3. */
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_11"),
            (std::vector<Row>{ints({3, 1, 7, 20, 4}, 12), ints({4, 0, 5, 16, 4}, 12), ints({99, 1, 15, 64, 4}, 12)}));
  EXPECT_EQ(keys("ChcRrhHsCellParamData_12"), (Names{"3", "4", "99"}));
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_16"),
            (std::vector<Row>{ints({3, 1, 7, 20, 4}, 15), ints({4, 0, 5, 16, 4}, 15), ints({9, 1, 15, 64, 4}, 15)}));
  EXPECT_EQ(table_columns("ChcRrhHsCellParamData_16"), kNewestColumns);

  EXPECT_EQ(traced(TE_INFO, "Get cellFroId: 3 with cellCarrierFroId: 17").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Get cellFroId: 4 with cellCarrierFroId: 18").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Get cellFroId: 9 with cellCarrierFroId: 99").size(), 1u);
  const std::string unchanged = "Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table ";
  EXPECT_EQ(traced(TE_INFO, unchanged + "ChcRrhHsCellParamData_11").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, unchanged + "ChcRrhHsCellParamData_12").size(), 3u);
  EXPECT_EQ(traced(TE_INFO, unchanged + "ChcRrhHsCellParamData_16").size(), 2u);
  EXPECT_EQ(traced(TE_ENTRY, "Read theclientsuniqueid").size(), 9u);
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
  EXPECT_STREQ(reason, "");
}

TEST_F(HsCellParameterTest, EachVersionIsWrittenWithItsOwnColumns) {
  seed_version("EqcRrhHsdpaCellParamData_1", {{1}});
  run_all(kChain);
  const std::vector<std::pair<std::string, size_t>> versions = {
      {"ChcRrhHsCellParamData_1", 5},  {"ChcRrhHsCellParamData_2_tmp", 6}, {"ChcRrhHsCellParamData_2", 5},
      {"ChcRrhHsCellParamData_3", 6},  {"ChcRrhHsCellParamData_4", 9},     {"ChcRrhHsCellParamData_5", 10},
      {"ChcRrhHsCellParamData_6", 11}, {"ChcRrhHsCellParamData_7", 13},    {"ChcRrhHsCellParamData_8", 15},
      {"ChcRrhHsCellParamData_9", 16}, {"ChcRrhHsCellParamData_10", 17},   {"ChcRrhHsCellParamData_11", 17},
      {"ChcRrhHsCellParamData_12", 18}, {"ChcRrhHsCellParamData_13", 19},  {"ChcRrhHsCellParamData_14", 20},
      {"ChcRrhHsCellParamData_16", 20}};
  /* From version 2 on, each version keeps its predecessor's columns in
  ** order and appends its own: the first columns of the newest version. */
  for (const auto &[table, count] : versions) {
    const Names columns = table_columns(table);
    EXPECT_EQ(columns.size(), count) << table;
    if (table != "ChcRrhHsCellParamData_1" && table != "ChcRrhHsCellParamData_2_tmp") {
      EXPECT_EQ(columns, Names(kNewestColumns.begin(), kNewestColumns.begin() + count)) << table;
    }
  }
  EXPECT_EQ(table_columns("ChcRrhHsCellParamData_1"),
            (Names{"theclientsuniqueid", "dynamicHsPdschCodeAdditionOn", "maxNumHsPdschCodes", "maxNumHsdpaUsers",
                   "maxNumEulUsers"}));
  EXPECT_EQ(table_columns("ChcRrhHsCellParamData_2_tmp"),
            (Names{"theclientsuniqueid", "dynamicHsPdschCodeAdditionOn", "featureStateHsdpaDynamicCodeAllocation",
                   "maxNumHsPdschCodes", "maxNumHsdpaUsers", "maxNumEulUsers"}));
  /* A row of defaults: 5 codes, 16 HSDPA users, 4 enhanced-uplink users. */
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_16"), std::vector<Row>{ints({1, 0, 5, 16, 4}, 15)});
}

TEST_F(HsCellParameterTest, TheDynamicCodeAdditionSwitchBecomesTheFeatureState) {
  seed_version("ChcRrhHsCellParamData_1", {{1, 1, 9, 30, 8}, {2, 0}, {3, nullptr}, {4, 7}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2)) << reason;
  /* A NULL switch counts as off; other values are carried as they are. */
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_2"),
            (std::vector<Row>{ints({1, 1, 9, 30, 8}), ints({2, 0, 5, 16, 4}), ints({3, 0, 5, 16, 4}),
                              ints({4, 7, 5, 16, 4})}));
  /* The intermediate table stays until FINISH. */
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_2_tmp").size(), 4u);
  EXPECT_EQ(traced(TE_ENTRY, "modifyFeatureStateHsdpaDynamicCodeAllocation").size(), 4u);
}

TEST_F(HsCellParameterTest, VersionFifteenGetsTheTwoNewFeatureStatesAndKeepsItsKeys) {
  /* Even where the cell table would map the key: that link re-keys none. */
  seed_cells(kCellTable, {{3, 1, 17}});
  SeedRow row = {17};
  for (int value = 1; value <= 17; value++) row.push_back(value);
  seed_version("ChcRrhHsCellParamData_15", {row});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_15_to_ChcRrhHsCellParamData_16)) << reason;
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_16"),
            std::vector<Row>{ints({17, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 0, 0})});
  EXPECT_EQ(table_columns("ChcRrhHsCellParamData_16"), kNewestColumns);
  EXPECT_EQ(traced(TE_ENTRY, "Read theclientsuniqueid").size(), 0u);
}

/* ---- the re-keying ---- */

TEST_F(HsCellParameterTest, ACarrierWithoutACellKeepsItsKey) {
  seed_cells(kCellTableTmp, {{3, 1, 17}});
  seed_version("ChcRrhHsCellParamData_10", {{17, 1}, {99, 0}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11)) << reason;
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_11"),
            (std::vector<Row>{ints({3, 1, 5, 16, 4}, 12), ints({99, 0, 5, 16, 4}, 12)}));
  EXPECT_EQ(traced(TE_INFO, "Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table "
                            "ChcRrhHsCellParamData_11"),
            Names{"Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table "
                  "ChcRrhHsCellParamData_11"});
}

TEST_F(HsCellParameterTest, WithoutTheCellTableEveryRowKeepsItsKey) {
  seed_version("ChcRrhHsCellParamData_10", {{17}, {18}});
  seed_version("ChcRrhHsCellParamData_14", {{17}, {18}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11)) << reason;
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16)) << reason;
  EXPECT_STREQ(reason, "");
  EXPECT_EQ(keys("ChcRrhHsCellParamData_11"), (Names{"17", "18"}));
  EXPECT_EQ(keys("ChcRrhHsCellParamData_16"), (Names{"17", "18"}));
  EXPECT_EQ(exactly(TE_INFO, "Could not find table scccemdbid_3_tmp"), 2);
  EXPECT_EQ(exactly(TE_INFO, "Could not find table scccemdbid_3"), 2);
}

TEST_F(HsCellParameterTest, EachLinkReadsItsOwnCellTable) {
  /* The two tables map carrier 17 to different cells. */
  seed_cells(kCellTableTmp, {{3, 1, 17}});
  seed_cells(kCellTable, {{5, 1, 17}});
  seed_version("ChcRrhHsCellParamData_11", {{17}});
  seed_version("ChcRrhHsCellParamData_14", {{17}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12)) << reason;
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16)) << reason;
  EXPECT_EQ(keys("ChcRrhHsCellParamData_12"), Names{"3"});
  EXPECT_EQ(keys("ChcRrhHsCellParamData_16"), Names{"5"});
  EXPECT_EQ(traced(TE_ENTRY, "GetCellFroIdWithCellCarrierFroIdByReadingScccemdbid3").size(), 1u);
}

TEST_F(HsCellParameterTest, OnlyTheFirstCarrierOfACellIsSearchedAndTheFirstCellWins) {
  /* Cells 5 and 3 both name carrier 17: the table's order (by key) puts
  ** 3 first. Carrier 18 is only the second carrier of cell 8. */
  seed_cells(kCellTableTmp, {{5, 1, 17}, {3, 2, 17}, {8, 3, 40, 18}});
  seed_version("ChcRrhHsCellParamData_10", {{17}, {18}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11)) << reason;
  EXPECT_EQ(keys("ChcRrhHsCellParamData_11"), (Names{"3", "18"}));
}

TEST_F(HsCellParameterTest, ACellTableLargerThanTheLookupsFirstRoomIsSearchedWhole) {
  /* 30 cells: more than the 12 and 24 rows the lookups start with. */
  std::vector<SeedRow> cells;
  for (int i = 1; i <= 30; i++) cells.push_back({100 + i, i, 200 + i});
  seed_cells(kCellTableTmp, cells);
  seed_cells(kCellTable, cells);
  seed_version("ChcRrhHsCellParamData_10", {{201}, {230}});
  seed_version("ChcRrhHsCellParamData_14", {{212}, {229}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11)) << reason;
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16)) << reason;
  EXPECT_EQ(keys("ChcRrhHsCellParamData_11"), (Names{"101", "130"}));
  EXPECT_EQ(keys("ChcRrhHsCellParamData_16"), (Names{"112", "129"}));
}

TEST_F(HsCellParameterTest, AStepReadsTheCellTableOnceAndTheNextStepReadsItAgain) {
  seed_cells(kCellTableTmp, {{3, 1, 17}, {4, 2, 18}});
  seed_version("ChcRrhHsCellParamData_10", {{17}, {18}, {19}, {20}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11)) << reason;
  EXPECT_EQ(keys("ChcRrhHsCellParamData_11"), (Names{"3", "4", "19", "20"}));
  /* Carrier 19 gets a cell before the next link re-keys the rows again. */
  exec("drop table scccemdbid_3_tmp");
  seed_cells(kCellTableTmp, {{3, 1, 17}, {4, 2, 18}, {6, 3, 19}});
  ASSERT_TRUE(run(Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12)) << reason;
  EXPECT_EQ(keys("ChcRrhHsCellParamData_12"), (Names{"3", "4", "6", "20"}));
  const std::vector<std::string> all = statements();
  EXPECT_EQ(std::count(all.begin(), all.end(), "select * from scccemdbid_3_tmp"), 2);
}

/* A cell table that cannot be checked or read is a database fault, not a
** carrier without a cell: each re-keying step fails with the library's
** write text, says why (as the HS-scheduler manager's re-keying does), and
** makes no table, whose rows would keep keys of the wrong kind for good.
** Once the cell table reads again, the step re-keys every row. */
TEST_F(HsCellParameterTest, ACellTableThatCannotBeReadFailsTheStep) {
  struct Case {
    SueStep step;
    const char *oldTable;
    const char *newTable;
    const char *cellTable;
    const char *failing;
    const char *cause; /* the lookup's own failure text */
  };
  const Case cases[] = {
      {Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11, "ChcRrhHsCellParamData_10",
       "ChcRrhHsCellParamData_11", kCellTableTmp, "select * from scccemdbid_3_tmp",
       "Failed to read table scccemdbid_3_tmp"},
      {Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11, "ChcRrhHsCellParamData_10",
       "ChcRrhHsCellParamData_11", kCellTableTmp, "where name='scccemdbid_3_tmp'",
       "DB Action failed to check table scccemdbid_3_tmp"},
      {Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12, "ChcRrhHsCellParamData_11",
       "ChcRrhHsCellParamData_12", kCellTableTmp, "select * from scccemdbid_3_tmp",
       "Failed to read table scccemdbid_3_tmp"},
      {Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16, "ChcRrhHsCellParamData_14",
       "ChcRrhHsCellParamData_16", kCellTable, "select * from scccemdbid_3", "Failed to read table scccemdbid_3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.newTable) + ", " + c.failing);
    drop_all();
    node.traces().clear();
    seed_cells(c.cellTable, {{3, 1, 17}});
    seed_version(c.oldTable, {{17, 1}, {18, 0}});
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(c.step));
    library().fail_statements("");
    EXPECT_EQ(reason, "Execution error: Data converison failure for database table " + std::string(c.oldTable) +
                          " to " + c.newTable + ", Error writing database.");
    EXPECT_EQ(traced(TE_ERROR, c.cause).size(), 1u);
    EXPECT_EQ(exactly(TE_ERROR, "Failed to read " + std::string(c.cellTable) + ", table " + c.newTable +
                                    " not written"),
              1);
    EXPECT_EQ(traced(TE_ERROR, "Failed to create").size(), 0u);
    EXPECT_FALSE(has_table(c.newTable));
    EXPECT_EQ(keys(c.oldTable), (Names{"17", "18"}));

    ASSERT_TRUE(run(c.step)) << reason;
    EXPECT_EQ(keys(c.newTable), (Names{"3", "18"}));
  }
}

/* ---- the link through the intermediate table, Finish, failures ---- */

TEST_F(HsCellParameterTest, AFailureInEitherHalfOfTheLinkToVersion2FailsItWithItsReason) {
  struct Case {
    const char *failing;
    const char *reason;
    bool secondHalfRan; /* the first half wrote the intermediate table */
  };
  const Case cases[] = {
      {"insert into ChcRrhHsCellParamData_2_tmp (",
       "Execution error: Data converison failure for database table ChcRrhHsCellParamData_1 to "
       "ChcRrhHsCellParamData_2_tmp, Error writing database.",
       false},
      {"insert into ChcRrhHsCellParamData_2 (",
       "Execution error: Data converison failure for database table ChcRrhHsCellParamData_2_tmp to "
       "ChcRrhHsCellParamData_2, Error writing database.",
       true},
  };
  for (const Case &c : cases) {
    drop_all();
    seed_version("ChcRrhHsCellParamData_1", {{1, 1}});
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2)) << c.failing;
    library().fail_statements("");
    EXPECT_STREQ(reason, c.reason);
    /* The step made both tables, or the first: neither stays. */
    EXPECT_EQ(table_names(), Names{"chcrrhhscellparamdata_1"}) << c.failing;
    EXPECT_EQ(traced(TE_INFO, "Dropped table chcrrhhscellparamdata_2, which the failed step created").size(),
              c.secondHalfRan ? 1u : 0u);
    env.error = 0;
  }
}

TEST_F(HsCellParameterTest, TheFinishOfVersion1DropsTheIntermediateTableToo) {
  seed_version("ChcRrhHsCellParamData_1", {{1}});
  seed_version("ChcRrhHsCellParamData_2_tmp", {{1}});
  seed_version("ChcRrhHsCellParamData_2", {{1}});
  ASSERT_TRUE(run(Finish_ChcRrhHsCellParamData_1));
  EXPECT_EQ(table_names(), Names{"chcrrhhscellparamdata_2"});

  /* The intermediate table alone. */
  seed_version("ChcRrhHsCellParamData_2_tmp", {{1}});
  ASSERT_TRUE(run(Finish_ChcRrhHsCellParamData_1));
  EXPECT_EQ(table_names(), Names{"chcrrhhscellparamdata_2"});

  /* Version 1 cannot be dropped: the intermediate table stays. */
  seed_version("ChcRrhHsCellParamData_1", {{1}});
  seed_version("ChcRrhHsCellParamData_2_tmp", {{1}});
  library().fail_statements("drop table ChcRrhHsCellParamData_1");
  EXPECT_FALSE(run(Finish_ChcRrhHsCellParamData_1));
  library().fail_statements("");
  EXPECT_EQ(table_names(), (Names{"chcrrhhscellparamdata_1", "chcrrhhscellparamdata_2",
                                  "chcrrhhscellparamdata_2_tmp"}));
  env.error = 0;
}

TEST_F(HsCellParameterTest, AFailedReadFailsTheStepWithTheLibrarysReason) {
  seed_version("ChcRrhHsCellParamData_12", {{1}});
  library().fail_statements("select * from ChcRrhHsCellParamData_12");
  EXPECT_FALSE(run(Convert_ChcRrhHsCellParamData_12_to_ChcRrhHsCellParamData_13));
  library().fail_statements("");
  EXPECT_STREQ(reason,
               "Execution error: Data converison failure for database table ChcRrhHsCellParamData_12 to "
               "ChcRrhHsCellParamData_13, Error reading database.");
  EXPECT_FALSE(has_table("ChcRrhHsCellParamData_13"));
  env.error = 0;
}

/* ---- through Vesmar's trigger runs ---- */

struct HsCellParameterRunTest : ConversionRunTest {
  /* The tables of this family left in the database. */
  Names family_tables() {
    Names names;
    for (const std::string &table : table_names())
      if (table.rfind("chcrrhhscellparamdata", 0) == 0 || table.rfind("eqcrrhhsdpacellparamdata", 0) == 0)
        names.push_back(table);
    return names;
  }
};

TEST_F(HsCellParameterRunTest, ConvertThenFinish) {
  seed("scccemdbid_3_tmp", kCellLayout, {{3, 1, 17}, {4, 2, 18}});
  seed("scccemdbid_3", kCellLayout, {{3, 1, 17}, {4, 2, 18}, {9, 3, 99}});
  seed("EqcRrhHsdpaCellParamData_1", layout_of(hsCellParameterFamily, "EqcRrhHsdpaCellParamData_1"), kOldestRows);

  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_16"),
            (std::vector<Row>{ints({3, 1, 7, 20, 4}, 15), ints({4, 0, 5, 16, 4}, 15), ints({9, 1, 15, 64, 4}, 15)}));
  EXPECT_EQ(family_tables().size(), 17u); /* every version but 15, and the intermediate table */

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(family_tables(), Names{"chcrrhhscellparamdata_16"});
}

TEST_F(HsCellParameterRunTest, ConvertTakesVersion15ToVersion16) {
  seed("ChcRrhHsCellParamData_15", layout_of(hsCellParameterFamily, "ChcRrhHsCellParamData_15"),
       {{17, 1, 7, 20, 4}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("ChcRrhHsCellParamData_16"), std::vector<Row>{ints({17, 1, 7, 20, 4}, 15)});
  EXPECT_EQ(family_tables(), (Names{"chcrrhhscellparamdata_15", "chcrrhhscellparamdata_16"}));
}

TEST_F(HsCellParameterRunTest, AFailingConvertStepStopsTheRunWithItsReason) {
  seed("ChcRrhHsCellParamData_10", layout_of(hsCellParameterFamily, "ChcRrhHsCellParamData_10"), {{17}});
  library().fail_statements("insert into ChcRrhHsCellParamData_11");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table ChcRrhHsCellParamData_10 to "
            "ChcRrhHsCellParamData_11, Error writing database.");
  EXPECT_EQ(node.traces_with("Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11 failed during conversion.")
                .size(),
            1u);
  EXPECT_FALSE(has_table("ChcRrhHsCellParamData_12"));
}

TEST_F(HsCellParameterRunTest, AFailingFinishStepStopsTheRun) {
  seed("ChcRrhHsCellParamData_1", layout_of(hsCellParameterFamily, "ChcRrhHsCellParamData_1"), {{17}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  ASSERT_EQ(cfm->result, 0);

  stop_service();
  start_service();
  library().fail_statements("drop table ChcRrhHsCellParamData_2_tmp");
  cfm = trigger("FINISH");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "Finish_ChcRrhHsCellParamData_1 failed (statement failed by the test hook): the step did not end");
  EXPECT_EQ(node.traces_with("Finish_ChcRrhHsCellParamData_1 failed during conversion.").size(), 1u);
  /* Version 1 went first; the Finish steps after it did not run. */
  const Names left = family_tables();
  EXPECT_EQ(std::count(left.begin(), left.end(), "chcrrhhscellparamdata_1"), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), "chcrrhhscellparamdata_2_tmp"), 1);
  EXPECT_EQ(std::count(left.begin(), left.end(), "chcrrhhscellparamdata_2"), 1);
}

}  // namespace
