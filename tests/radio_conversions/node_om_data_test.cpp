/*
** Node B O&M data tables: the chain from EqcRrhOmNodeBData_1 to
** ChcRrhOmNodeBData_20, the link that takes a feature state from the
** HS-scheduler node table, the renamed feature state of version 15, the
** pool shares of version 20, failing steps with their texts, and the chain
** through Vesmar's own CONVERT and FINISH runs together with the
** HS-scheduler node table's chain.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "conversion_kit.h"
#include "hs_scheduler_node_tables.h"
#include "node_om_data_tables.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Registers the family-wide checks for nodeOmDataFamily. Each rule pairs a step with the columns
// it sets beyond a plain copy of the previous version: the node-table value, the renamed state and
// the two pool-1 shares tested below. otherTables takes the layout of ChcHschZbtMgrC_10 from the
// HS-scheduler family, because the link to version 11 reads that table.
CONVERSION_FAMILY_CHECKS(NodeOmDataFamily, nodeOmDataFamily, {
    .rules = {
        {"Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11",
         {"featureStatePerHarqProcessGrant"}},
        {"Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15", {"featureStateIncreasedHsCodeCap"}},
        {"Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20", {"dlLicFractBBpool1", "ulLicFractBBpool1"}},
    },
    .otherTables = {{"ChcHschZbtMgrC_10", sueLayoutOf(hsSchedulerNodeFamily, "ChcHschZbtMgrC_10")}},
});

/* The leading values of a row, then as many zeros (the feature states). */
Row ints(std::initializer_list<int> values, int zeros = 0) {
  // Each leading value becomes its decimal text, as table_rows returns it. For example, ints({1,
  // 30, 0}, 12) gives "1", "30", "0" and then twelve "0", fifteen cells in all.
  Row row;
  for (int value : values) row.push_back(std::to_string(value));
  // A zero or missing count appends nothing, so ints({7, 11}) is just the two values.
  row.insert(row.end(), static_cast<size_t>(zeros), "0");
  return row;
}
// Joins the parts in the order given, so an expected row can be built from its runs of known
// values and default zeros.
Row cat(std::initializer_list<Row> parts) {
  // Starts empty, so cat({}) gives an empty row.
  Row row;
  for (const Row &part : parts) row.insert(row.end(), part.begin(), part.end());
  return row;
}

// Holds the 31 columns of ChcRrhOmNodeBData_20 in table order.
// EachVersionAppendsItsColumnsToThePrevious checks every older version as a prefix of this list.
// The only exception is version 14, whose 20th column still has its old name.
const Names kNewestColumns = {
    "theclientsuniqueid", "dlLicFractBBpool2", "ulLicFractBBpool2", "featureStateEul2msTti", "featureStateGrake",
    "featureStateMbmsIubEfficiency", "featureStateEulForLargeZbtConfig", "featureStateIncrNumHsCodes",
    "featureStateMixedMode", "featureStateHsdpaRbrQosProfiling", "featureStateInterferenceSuppression",
    "featureStateHsAqmCongCtrl", "featureStatePsiCoverage", "featureStateCeCapEul", "featureStateMpLoadSharing",
    "featureStatePerHarqProcessGrant", "featureStateUlFcc", "featureStateIntSuppEul10ms", "featureStateCeExtForEul",
    "featureStateIncreasedHsCodeCap", "featureStateHsdpaMcInterDuSched", "featureStateCombinedCell",
    "featureStateIntSuppAllBearers", "featureStateCeEfficiencyEul", "featureStateIncreasedCCSupport",
    "dlLicFractBBpool1", "ulLicFractBBpool1", "dlLicFractBBpool3", "ulLicFractBBpool3", "dlLicFractBBpool4",
    "ulLicFractBBpool4"};

/* The conversions of the CONVERT list from the oldest table, in order. */
const SueStep kChain[] = {
    Convert_EqcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_1,
    Convert_ChcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_2,
    Convert_ChcRrhOmNodeBData_2_to_ChcRrhOmNodeBData_3,
    Convert_ChcRrhOmNodeBData_3_to_ChcRrhOmNodeBData_4,
    Convert_ChcRrhOmNodeBData_4_to_ChcRrhOmNodeBData_5,
    Convert_ChcRrhOmNodeBData_5_to_ChcRrhOmNodeBData_6,
    Convert_ChcRrhOmNodeBData_6_to_ChcRrhOmNodeBData_7,
    Convert_ChcRrhOmNodeBData_7_to_ChcRrhOmNodeBData_8,
    Convert_ChcRrhOmNodeBData_8_to_ChcRrhOmNodeBData_9,
    Convert_ChcRrhOmNodeBData_9_to_ChcRrhOmNodeBData_10,
    Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11,
    Convert_ChcRrhOmNodeBData_11_to_ChcRrhOmNodeBData_12,
    Convert_ChcRrhOmNodeBData_12_to_ChcRrhOmNodeBData_13,
    Convert_ChcRrhOmNodeBData_13_to_ChcRrhOmNodeBData_14,
    Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15,
    Convert_ChcRrhOmNodeBData_15_to_ChcRrhOmNodeBData_16,
    Convert_ChcRrhOmNodeBData_16_to_ChcRrhOmNodeBData_17,
    Convert_ChcRrhOmNodeBData_17_to_ChcRrhOmNodeBData_18,
    Convert_ChcRrhOmNodeBData_18_to_ChcRrhOmNodeBData_19,
    Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20,
};

// This is the name the run reports for the link to version 11, used as the step of the first
// failing-CONVERT case.
constexpr char kLinkTo11[] = "Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11";
// The link traces this error once for each O&M row that has no node-table row at the same
// position.
constexpr char kNoHarqValue[] = "Failed to get featureStatePerHarqProcessGrant value from table ChcHschZbtMgrC_10";

// Adds helpers for seeding tables of this family and the node table, running a chain, and reading
// back one column.
struct NodeOmDataTest : ConversionTest {
  // Takes the layout from nodeOmDataFamily, so the table name must be one of that family's
  // versions.
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(nodeOmDataFamily, table), rows);
  }
  /* The HS-scheduler node table of the given version, one row per key with
  ** featureStatePerHarqProcessGrant as given and every other column at its
  ** default. */
  void seed_node_table(const std::string &table, const std::vector<std::pair<int, int>> &harqByKey) {
    // Each row is seeded with its key only, so every other column starts at its layout default.
    std::vector<SeedRow> rows;
    for (const auto &[key, harq] : harqByKey) rows.push_back({key});
    seed(table, layout_of(hsSchedulerNodeFamily, table), rows);
    // A second pass sets featureStatePerHarqProcessGrant on each key's row with an update, since
    // the seed rows carry keys only.
    for (const auto &[key, harq] : harqByKey)
      exec("update " + table + " set featureStatePerHarqProcessGrant = " + std::to_string(harq) +
           " where theclientsuniqueid = " + std::to_string(key));
  }
  // The array is taken by reference, so N is deduced from the step list, and kChain can be passed
  // whole.
  template <size_t N>
  void run_all(const SueStep (&steps)[N]) {
    // A failing step stops the remaining steps and prints the kit's reason. Being a fatal
    // assertion inside a helper, it only returns from run_all.
    for (SueStep step : steps) ASSERT_TRUE(run(step)) << reason;
  }
  /* The values of one column in every row, in key order. */
  Names values(const std::string &table, const std::string &column) {
    // Rows come back in key order, so the result lines up with the order in which the cases were
    // seeded.
    Names result;
    for (const Row &row : rows("select " + column + " from " + table + " order by theclientsuniqueid"))
      result.push_back(row[0]);
    return result;
  }
  // Each case in a loop starts from an empty database, so tables left by the previous case cannot
  // change its outcome.
  void drop_all() {
    for (const std::string &table : table_names()) exec("drop table " + table);
  }
};

/* ---- the chain ---- */

TEST_F(NodeOmDataTest, TheChainConvertsEveryRowToTheNewestVersion) {
  /* The node table's rows are matched to the O&M rows by position. */
  seed_node_table("ChcHschZbtMgrC_10", {{7, 1}, {8, 0}});
  // Each seed row gives the key and the two pool-2 shares (downlink, uplink); the fourth column of
  // version 1 keeps its default.
  seed_version("EqcRrhOmNodeBData_1", {{1, 30, 0}, {2, 45, 60}});
  run_all(kChain);
  // Row 1 traces through the chain as follows. Key 1, dlpool2 30, ulpool2 0, twelve feature states
  // at 0, then featureStatePerHarqProcessGrant 1 from node row 7. Nine more states follow, then
  // pool 1 gets 100-30=70 and 100-0=100, then the pools 3 and 4 at 0. Row 2 gets harq 0 from node
  // row 8, and 55 and 40.
  EXPECT_EQ(table_rows("ChcRrhOmNodeBData_20"),
            (std::vector<Row>{cat({ints({1, 30, 0}, 12), ints({1}, 9), ints({70, 100}, 4)}),
                              cat({ints({2, 45, 60}, 12), ints({0}, 9), ints({55, 40}, 4)})}));
  EXPECT_EQ(table_columns("ChcRrhOmNodeBData_20"), kNewestColumns);
  // Only row 1 carries harq 1, so this detail text appears once.
  EXPECT_EQ(traced(TE_DETAIL9, "featureStatePerHarqProcessGrant: 1. ").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL9, "dlLicFractBBpool1: 70, dlLicFractBBpool2: 30. ").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL9, "ulLicFractBBpool1: 40, ulLicFractBBpool2: 60. ").size(), 1u);
  // With two node rows for two O&M rows, no row misses its value, so nothing is traced as an
  // error.
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
  EXPECT_STREQ(reason, "");
  /* The node table is only read. */
  EXPECT_EQ(values("ChcHschZbtMgrC_10", "featureStatePerHarqProcessGrant"), (Names{"1", "0"}));
}

TEST_F(NodeOmDataTest, EachVersionAppendsItsColumnsToThePrevious) {
  // A single row with only its key set makes every version carry defaults.
  seed_node_table("ChcHschZbtMgrC_10", {{1, 0}});
  seed_version("EqcRrhOmNodeBData_1", {{1}});
  run_all(kChain);
  // These are the column counts of versions 1 to 20. Version 15 keeps the 20 of version 14 because
  // it renames a column and adds none.
  const size_t counts[] = {4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 20, 20, 21, 23, 24, 25, 31};
  // Each count picks the matching prefix of kNewestColumns. For example, version 11 has 16
  // columns, ending with featureStatePerHarqProcessGrant.
  for (size_t version = 1; version <= 20; version++) {
    const std::string table = "ChcRrhOmNodeBData_" + std::to_string(version);
    const size_t count = counts[version - 1];
    Names expected(kNewestColumns.begin(), kNewestColumns.begin() + count);
    // Version 14 still names its 20th column by the old feature-state name.
    if (version == 14) expected.back() = "featureStateDynHsCodeAlloc";
    EXPECT_EQ(table_columns(table), expected) << table;
  }
  /* A row of defaults: pool 2 had no share, so pool 1 has all of it. */
  EXPECT_EQ(table_rows("ChcRrhOmNodeBData_20"), std::vector<Row>{cat({ints({1}, 24), ints({100, 100}, 4)})});
}

/* ---- the link that reads the HS-scheduler node table ---- */

TEST_F(NodeOmDataTest, TheFeatureStateComesFromTheNodeTableRowOfTheSamePosition) {
  // There is one node row for three O&M rows, so only the first O&M row finds a value.
  seed_node_table("ChcHschZbtMgrC_10", {{5, 1}});
  seed_version("ChcRrhOmNodeBData_10", {{1, 10, 20}, {2}, {3}});
  ASSERT_TRUE(run(Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11)) << reason;
  /* Rows beyond the node table's keep the default, each with a trace. */
  EXPECT_EQ(table_rows("ChcRrhOmNodeBData_11"),
            (std::vector<Row>{cat({ints({1, 10, 20}, 12), ints({1})}), ints({2}, 15), ints({3}, 15)}));
  // The error is traced twice, once for each of rows 2 and 3.
  EXPECT_EQ(traced(TE_ERROR, kNoHarqValue).size(), 2u);
  // This detail is traced once, with row number 3.
  EXPECT_EQ(traced(TE_DETAIL9, "RowNumber:3. Value type:1").size(), 1u);
  // Missing node rows are traced but leave the reason empty and the step successful.
  EXPECT_STREQ(reason, "");
}

TEST_F(NodeOmDataTest, WithoutTheNodeTableTheOmRowsAreConvertedAllTheSame) {
  // No node table is seeded, so the link must go ahead without it.
  seed_version("ChcRrhOmNodeBData_10", {{1, 10, 20}});
  ASSERT_TRUE(run(Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11)) << reason;
  // featureStatePerHarqProcessGrant gets the default 0 here: 13 zeros follow the three seeded
  // values, making 16 columns.
  EXPECT_EQ(table_rows("ChcRrhOmNodeBData_11"), std::vector<Row>{ints({1, 10, 20}, 13)});
  EXPECT_EQ(traced(TE_INFO, "Source table 'ChcHschZbtMgrC_10' not present in DB, featureStatePerHarqProcessGrant "
                            "keeps its default")
                .size(),
            1u);
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
  // The link does not create the node table it would have read.
  EXPECT_FALSE(has_table("ChcHschZbtMgrC_10"));
}

TEST_F(NodeOmDataTest, WithoutTheOmTableTheNodeTableIsNotRead) {
  // Only the node table exists, so the link has no O&M rows to convert.
  seed_node_table("ChcHschZbtMgrC_10", {{5, 1}});
  ASSERT_TRUE(run(Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11));
  EXPECT_EQ(traced(TE_INFO, "Source table 'ChcRrhOmNodeBData_10' not present in DB, conversion not needed").size(),
            1u);
  // Every statement the link issued is scanned, proving it checked the O&M table first and stopped
  // there.
  for (const std::string &statement : statements())
    EXPECT_EQ(statement.find("select * from ChcHschZbtMgrC_10"), std::string::npos) << statement;
  // Table names come back in lower case. Only the node table is left, so no version 11 was
  // created.
  EXPECT_EQ(table_names(), Names{"chchschzbtmgrc_10"});
}

TEST_F(NodeOmDataTest, AReadFailureOfEitherTableFailsTheLinkWithItsText) {
  struct Case {
    const char *failing;
    const char *trace;
  };
  // Each case fails reads of one table and expects that table's own error text.
  const Case cases[] = {
      {"select * from ChcRrhOmNodeBData_10", "Failed to read/check precense of old OM NodeB table"},
      {"select * from ChcHschZbtMgrC_10", "Failed to read/check precense of old HschZbt mgr table"},
  };
  for (const Case &c : cases) {
    drop_all();
    seed_node_table("ChcHschZbtMgrC_10", {{5, 1}});
    seed_version("ChcRrhOmNodeBData_10", {{1}});
    // The hook fails every statement containing this text.
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11)) << c.failing;
    library().fail_statements("");
    // A read failure is traced but leaves the reason empty even though the step fails.
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(traced(TE_ERROR, c.trace).size(), 1u) << c.failing;
    // Nothing is written when either read fails.
    EXPECT_FALSE(has_table("ChcRrhOmNodeBData_11")) << c.failing;
    // The error flag the failed step left is cleared, so the next case starts without it.
    env.error = 0;
  }
}

TEST_F(NodeOmDataTest, AFailedWriteOfALonghandLinkLeavesNoReason) {
  struct Case {
    const char *table;
    SueStep step;
    const char *failing;
    const char *trace;
  };
  // These are the two links written out in full rather than by the shared conversion: the link to
  // version 11 and the renaming link to version 15.
  const Case cases[] = {
      {"ChcRrhOmNodeBData_10", Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11,
       "insert into ChcRrhOmNodeBData_11", "Failed to write new table: ChcRrhOmNodeBData_11"},
      {"ChcRrhOmNodeBData_14", Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15,
       "insert into ChcRrhOmNodeBData_15", "Failed to write new table: ChcRrhOmNodeBData_15"},
  };
  for (const Case &c : cases) {
    drop_all();
    seed_node_table("ChcHschZbtMgrC_10", {{5, 1}});
    seed_version(c.table, {{1}});
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(c.step)) << c.table;
    library().fail_statements("");
    // As with the read failures, a failed insert leaves the reason empty and only traces the
    // error.
    EXPECT_STREQ(reason, "");
    EXPECT_EQ(traced(TE_ERROR, c.trace).size(), 1u) << c.table;
    env.error = 0;
  }
}

/* ---- the renamed feature state ---- */

TEST_F(NodeOmDataTest, DynamicHsCodeAllocationBecomesIncreasedHsCodeCapacity) {
  // Key 7 and the values 11 to 29 fill all 20 columns of version 14, the last being
  // featureStateDynHsCodeAlloc at 29.
  SeedRow row = {7};
  for (int value = 11; value <= 29; value++) row.push_back(value);
  seed_version("ChcRrhOmNodeBData_14", {row, {8}});
  // Row 8 carries defaults except a 1 in the renamed state, so the move of that value into the new
  // column can be seen.
  exec("update ChcRrhOmNodeBData_14 set featureStateDynHsCodeAlloc = 1 where theclientsuniqueid = 8");
  ASSERT_TRUE(run(Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15)) << reason;
  /* Every value in its place; the last column holds the renamed state. */
  EXPECT_EQ(table_rows("ChcRrhOmNodeBData_15"),
            (std::vector<Row>{ints({7, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}),
                              cat({ints({8}, 18), ints({1})})}));
  const Names columns = table_columns("ChcRrhOmNodeBData_15");
  EXPECT_EQ(columns.back(), "featureStateIncreasedHsCodeCap");
  EXPECT_EQ(std::count(columns.begin(), columns.end(), "featureStateDynHsCodeAlloc"), 0);
  // Only row 7 holds 29, so this trace appears once.
  EXPECT_EQ(traced(TE_DETAIL9, "featureStateDynHsCodeAlloc: 29. ").size(), 1u);
}

TEST_F(NodeOmDataTest, TheRenamingLinkChecksItsTableItself) {
  // With no version 14, the step succeeds and only traces that nothing is needed.
  ASSERT_TRUE(run(Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15));
  EXPECT_EQ(traced(TE_INFO, "Source table 'ChcRrhOmNodeBData_14' not present in DB, conversion not needed").size(),
            1u);

  seed_version("ChcRrhOmNodeBData_14", {{1}});
  // This fails the presence check of version 14, which is issued with the lower-case table name.
  library().fail_statements("where name='chcrrhomnodebdata_14'");
  EXPECT_FALSE(run(Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15));
  // This case passes the presence check but fails the read, which gives a separate error text.
  library().fail_statements("select * from ChcRrhOmNodeBData_14");
  EXPECT_FALSE(run(Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15));
  library().fail_statements("");
  // Each failure is traced once, by its own text.
  EXPECT_EQ(traced(TE_ERROR, "Failed to check presence of table: ChcRrhOmNodeBData_14").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to read/check precense of old OM NodeB data tables").size(), 1u);
  EXPECT_STREQ(reason, "");
  // Neither failed run writes version 15.
  EXPECT_FALSE(has_table("ChcRrhOmNodeBData_15"));
  env.error = 0;
}

/* ---- the pool shares ---- */

TEST_F(NodeOmDataTest, PoolOneGetsWhatPoolTwoLeavesOfAHundredPercent) {
  struct Case {
    Value downlinkTwo;
    Value uplinkTwo;
    int downlinkOne;
    int uplinkOne;
  };
  // Pool 1 is 100 minus pool 2, clamped to 0..100. For example, 30 gives 70, 120 gives 0 and -5
  // gives 100. Even the int extremes land in range, INT32_MIN giving 100 and INT32_MAX giving 0.
  const Case cases[] = {
      {30, 0, 70, 100},
      {100, 100, 0, 0},
      {0, 45, 100, 55},
      {nullptr, 50, 100, 50}, /* no share stored counts as none */
      /* Shares that are no percentage: pool 1 stays within 0 to 100. */
      {120, -5, 0, 100},
      {INT32_MIN, INT32_MAX, 100, 0},
  };
  std::vector<SeedRow> rows;
  // Row keys run from 1, so case i is row i+1, and the case {120, -5} is row 5.
  for (size_t i = 0; i < std::size(cases); i++)
    rows.push_back({static_cast<int>(i + 1), cases[i].downlinkTwo, cases[i].uplinkTwo});
  seed_version("ChcRrhOmNodeBData_19", rows);
  ASSERT_TRUE(run(Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20)) << reason;
  Names downlink;
  Names uplink;
  for (const Case &c : cases) {
    downlink.push_back(std::to_string(c.downlinkOne));
    uplink.push_back(std::to_string(c.uplinkOne));
  }
  EXPECT_EQ(values("ChcRrhOmNodeBData_20", "dlLicFractBBpool1"), downlink);
  EXPECT_EQ(values("ChcRrhOmNodeBData_20", "ulLicFractBBpool1"), uplink);
  // Pools 3 and 4 are new in version 20 and start at 0 in every row.
  for (const char *column : {"dlLicFractBBpool3", "ulLicFractBBpool3", "dlLicFractBBpool4", "ulLicFractBBpool4"})
    EXPECT_EQ(values("ChcRrhOmNodeBData_20", column), Names(std::size(cases), "0")) << column;
  /* Pool 2 keeps its share as stored. */
  EXPECT_EQ(values("ChcRrhOmNodeBData_20", "dlLicFractBBpool2")[4], "120");
  EXPECT_EQ(traced(TE_INFO, "dlLicFractBBpool2: 120 is no share of 100 percent, dlLicFractBBpool1 set to 0 in row 5")
                .size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "ulLicFractBBpool2: -5 is no share of 100 percent, ulLicFractBBpool1 set to 100 in row 5")
                .size(),
            1u);
  // The four traces come from rows 5 and 6, both columns each. A missing share is not traced.
  EXPECT_EQ(traced(TE_INFO, "is no share of 100 percent").size(), 4u);
}

/* ---- through Vesmar's trigger runs ---- */

struct NodeOmDataRunTest : ConversionRunTest {
  /* The tables of this family and of the HS-scheduler node table left. */
  Names chain_tables() {
    // Table names are lower case here. The substring test catches both the Eqc and the Chc O&M
    // names, while the prefix test catches only the node-table versions.
    Names names;
    for (const std::string &table : table_names())
      if (table.find("omnodebdata") != std::string::npos || table.rfind("chchschzbtmgrc", 0) == 0)
        names.push_back(table);
    return names;
  }
  void seed_node_table(const std::string &table, int harq) {
    // The single row has key 1, and the update without a where clause sets it.
    seed(table, layout_of(hsSchedulerNodeFamily, table), {{1}});
    exec("update " + table + " set featureStatePerHarqProcessGrant = " + std::to_string(harq));
  }
};

TEST_F(NodeOmDataRunTest, ConvertThenFinishWithTheHsSchedulerNodeTable) {
  /* The node table's chain brings ChcHschZbtMgrC_9 to version 10 before
  ** the O&M link reads it, and drops the feature state right after. */
  seed_node_table("ChcHschZbtMgrC_9", 1);
  // The O&M row holds key 1, dlpool2 25 and ulpool2 10.
  seed("EqcRrhOmNodeBData_1", layout_of(nodeOmDataFamily, "EqcRrhOmNodeBData_1"), {{1, 25, 10}});

  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  // The harq value 1 set in version 9 reaches the O&M row; pool 1 gets 100-25=75 and 100-10=90.
  EXPECT_EQ(table_rows("ChcRrhOmNodeBData_20"),
            std::vector<Row>{cat({ints({1, 25, 10}, 12), ints({1}, 9), ints({75, 90}, 4)})});
  const Names nodeColumns = table_columns("ChcHschZbtMgrC_11");
  EXPECT_EQ(std::count(nodeColumns.begin(), nodeColumns.end(), "featureStatePerHarqProcessGrant"), 0);

  // A new service instance runs FINISH on the tables that CONVERT left.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // FINISH leaves only the newest version of each family.
  EXPECT_EQ(chain_tables(), (Names{"chchschzbtmgrc_17", "chcrrhomnodebdata_20"}));
}

TEST_F(NodeOmDataRunTest, AFailingConvertStepStopsTheRunWithItsReason) {
  struct Case {
    const char *table;
    const char *failing;
    const char *step;
    const char *reason;
    Names left; /* the new table a failed write created goes again */
  };
  // Each case seeds a single old version, so CONVERT starts its chain there.
  const Case cases[] = {
      /* The longhand link leaves no reason of its own, so the run says what
      ** failed; and without the node table it converts all the same, so its
      ** write is what fails. */
      {"ChcRrhOmNodeBData_10", "insert into ChcRrhOmNodeBData_11", kLinkTo11,
       "Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11 failed (statement failed by the "
       "test hook): the step did not end",
       {"chcrrhomnodebdata_10"}},
      {"ChcRrhOmNodeBData_19", "insert into ChcRrhOmNodeBData_20", "Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20",
       "Execution error: Data converison failure for database table ChcRrhOmNodeBData_19 to ChcRrhOmNodeBData_20, "
       "Error writing database.",
       {"chcrrhomnodebdata_19"}},
  };
  for (const Case &c : cases) {
    // Tables are dropped and seeded while the service is stopped, so each case's run starts from
    // that one table.
    stop_service();
    for (const std::string &table : table_names()) exec("drop table " + table);
    seed(c.table, layout_of(nodeOmDataFamily, c.table), {{1}});
    start_service();
    // The hook stays on only for the CONVERT run.
    library().fail_statements(c.failing);
    auto cfm = trigger("CONVERT");
    library().fail_statements("");
    ASSERT_TRUE(cfm);
    EXPECT_EQ(cfm->result, 1) << c.step;
    EXPECT_EQ(cfm->reason, c.reason) << c.step;
    // The node traces name the failing step once.
    EXPECT_EQ(node.traces_with(std::string(c.step) + " failed during conversion.").size(), 1u) << c.step;
    EXPECT_EQ(chain_tables(), c.left) << c.step;
  }
}

TEST_F(NodeOmDataRunTest, AFailingFinishStepStopsTheRun) {
  // Versions 17, 19 and 20 are seeded so that FINISH has old O&M tables to drop.
  seed("ChcRrhOmNodeBData_19", layout_of(nodeOmDataFamily, "ChcRrhOmNodeBData_19"), {{1}});
  seed("ChcRrhOmNodeBData_20", layout_of(nodeOmDataFamily, "ChcRrhOmNodeBData_20"), {{1}});
  seed("ChcRrhOmNodeBData_17", layout_of(nodeOmDataFamily, "ChcRrhOmNodeBData_17"), {{1}});
  // Dropping version 17 fails, so the run stops at Finish_ChcRrhOmNodeBData_17 and drops neither
  // old table.
  library().fail_statements("drop table ChcRrhOmNodeBData_17");
  auto cfm = trigger("FINISH");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  // The reason names the failing FINISH step.
  EXPECT_EQ(cfm->reason, "Finish_ChcRrhOmNodeBData_17 failed (statement failed by the test hook): the step did not end");
  EXPECT_EQ(node.traces_with("Finish_ChcRrhOmNodeBData_17 failed during conversion.").size(), 1u);
  /* Finish_ChcRrhOmNodeBData_19 comes two places later and did not run. */
  EXPECT_EQ(chain_tables(), (Names{"chcrrhomnodebdata_17", "chcrrhomnodebdata_19", "chcrrhomnodebdata_20"}));
}

}  // namespace
