/*
** HS-scheduler node-level tables: the chain from BcLrsHschZbtMgrC_3 to
** ChcHschZbtMgrC_17 with its value rules and the two system constants it
** reads, the dormant link before it, the older Finish form, failing steps,
** the chain through Vesmar's own ZBTINITIATE, CONVERT and FINISH runs, and
** ZBTINITIATE on a node that runs both conversion services.
*/
#include <gtest/gtest.h>

#include <optional>

#include "conversion_kit.h"
#include "database_client.h"
#include "hs_scheduler_node_tables.h"
#include "testkit.h"
#include "upgrade_control.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Each rule pairs a step with the columns the tests below show that step setting by a rule instead
// of copying: the two switches in the first link, eulmaxallowedschrate in links 2→3 and 3→4,
// eulFachInitialRate in 9→10 and eulLowUsageTime in 11→12. The hsSchedulerNodeFamily name given
// here is the one layout_of reads in every test.
CONVERSION_FAMILY_CHECKS(HsSchedulerNodeFamily, hsSchedulerNodeFamily, {.rules = {
    {"Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1", {"featurestate16qam", "featurestatehsdpaflexiblescheduler"}},
    {"Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3", {"eulmaxallowedschrate"}},
    {"Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4", {"eulmaxallowedschrate"}},
    {"Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10", {"eulFachInitialRate"}},
    {"Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12", {"eulLowUsageTime"}},
}});

/* A row of literal integers, as the database gives them back. */
Row ints(std::initializer_list<int> values) {
  // Rows come back from the database as text, so each int is turned into its decimal string;
  // ints({1, -7}) gives {"1", "-7"} and can be compared with table_rows directly.
  Row row;
  for (int value : values) row.push_back(std::to_string(value));
  return row;
}
/* The values of one column of the rows. */
Names column(const std::vector<Row> &rows, size_t index) {
  Names values;
  // at() throws on a row shorter than index instead of reading past its end, so a table with too
  // few columns fails the test loudly.
  for (const Row &row : rows) values.push_back(row.at(index));
  return values;
}

/* The system-constants table with its one row. */
void seed_constants(ConversionTest &test, const std::string &text) {
  // The text goes through Value(...).sql() so it becomes one SQL string literal. The table is
  // created, not replaced, which is why the case loops call drop_all before seeding again.
  test.exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, "
            "systemconstants varchar(90));"
            "insert into BcNmSysConstHandlerC_1 values (1, " + Value(text).sql() + ")");
}

/* Two nodes' rows of the first live version: one with every setting its
** own (16QAM on, flexible scheduler off, weights 2 to 17), one with the
** defaults except 16QAM off and the flexible scheduler on. */
const std::vector<SeedRow> kFirstVersionRows = {
    {1, 2000, 4, 150, 16000, 1, 1, 0, 64, 16, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
    {2, 5760, 5, 160, 17000, 0, 0, 1},
};

/* ChcHschZbtMgrC_3 of those rows, with eulmaxallowedschrate given. */
std::vector<Row> version3Rows(int eulMaxAllowedSchRate) {
  // The rate sits at index 11 and is the same in both rows, because it comes from constant 139 and
  // not from the row. Row 2 shows the defaults that fill what its short seed row left out: 128 and
  // 32 at indexes 9 and 10, and weight 1 for all sixteen weights.
  return {ints({1, 2000, 4, 150, 1, 1, 0, 0, 0, 64, 16, eulMaxAllowedSchRate, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                14, 15, 16, 17}),
          ints({2, 5760, 5, 160, 0, 0, 0, 0, 1, 128, 32, eulMaxAllowedSchRate, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                1, 1, 1})};
}

/* ChcHschZbtMgrC_17 of those rows, with the two values that come from
** system constants. */
std::vector<Row> version17Rows(int eulMaxAllowedSchRate, int eulLowUsageTime) {
  // Compared with version 3, index 12 gains featurestatehsdpaimprovedlinkadaptation 0, and ten
  // columns follow the weights. eulLowUsageTime is the sixth of them. That makes 12 + 1 + 16 + 10
  // = 39 values, one for each name in kNewestColumns.
  return {ints({1, 2000, 4, 150, 1, 1, 0, 0, 0, 64, 16, eulMaxAllowedSchRate, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                14, 15, 16, 17, 160, 0, 1600, 34, 20, eulLowUsageTime, 640, 16, 0, 0}),
          ints({2, 5760, 5, 160, 0, 0, 0, 0, 1, 128, 32, eulMaxAllowedSchRate, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                1, 1, 1, 160, 0, 1600, 34, 20, eulLowUsageTime, 640, 16, 0, 0})};
}

// The ZBTINITIATE run covers these three links, ending at ChcHschZbtMgrC_3; the run tests check
// that ChcHschZbtMgrC_4 does not exist afterwards.
const SueStep kZbtInitiateSteps[] = {Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1,
                                     Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2,
                                     Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3};
// The fourteen links from version 3 to 17, in order. Each one reads the table the previous link
// wrote, so running them out of order would find no source table.
const SueStep kConvertSteps[] = {
    Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4,   Convert_ChcHschZbtMgrC_4_to_ChcHschZbtMgrC_5,
    Convert_ChcHschZbtMgrC_5_to_ChcHschZbtMgrC_6,   Convert_ChcHschZbtMgrC_6_to_ChcHschZbtMgrC_7,
    Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8,   Convert_ChcHschZbtMgrC_8_to_ChcHschZbtMgrC_9,
    Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10,  Convert_ChcHschZbtMgrC_10_to_ChcHschZbtMgrC_11,
    Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12, Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13,
    Convert_ChcHschZbtMgrC_13_to_ChcHschZbtMgrC_14, Convert_ChcHschZbtMgrC_14_to_ChcHschZbtMgrC_15,
    Convert_ChcHschZbtMgrC_15_to_ChcHschZbtMgrC_16, Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17};
// The 39 column names of ChcHschZbtMgrC_17 in table order. The mixed case of the later names is
// compared as it stands.
const Names kNewestColumns = {
    "theclientsuniqueid", "eulmaxshorate", "eulnoreschusers", "eultargetrate", "steeredhsallocation",
    "featurestate16qam", "featurestate64qam", "featurestatedlpowercontroleul", "featurestatehsdpaflexiblescheduler",
    "eulnonservhwrate", "eullowrate", "eulmaxallowedschrate", "featurestatehsdpaimprovedlinkadaptation",
    "eulschweight0", "eulschweight1", "eulschweight2", "eulschweight3", "eulschweight4", "eulschweight5",
    "eulschweight6", "eulschweight7", "eulschweight8", "eulschweight9", "eulschweight10", "eulschweight11",
    "eulschweight12", "eulschweight13", "eulschweight14", "eulschweight15", "eul2msFirstSchedStep",
    "featureStateHsdpaMinBitRate", "eulDchMaxAllowedSchRate", "eulFachInitialRate", "eulInactivityHighRateTime",
    "eulLowUsageTime", "eulMaxTotalProtectedRate", "eulFachMinAllocation", "eulFachMaxDynAllocation",
    "ipOptimizedHsTnSettingsOnOff"};

struct HsSchedulerNodeTest : ConversionTest {
  // Short seed rows take the layout's defaults for the missing columns, as the {{9}} and {{1}}
  // seeds below rely on.
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(hsSchedulerNodeFamily, table), rows);
  }
  void run_all(std::initializer_list<SueStep> steps) {
    // An ASSERT in a void helper returns only from the helper. A failing step skips the rest of
    // this list, but the calling test goes on.
    for (SueStep step : steps) ASSERT_TRUE(run(step)) << reason;
  }
  template <size_t N>
  void run_all(const SueStep (&steps)[N]) {
    for (SueStep step : steps) ASSERT_TRUE(run(step)) << reason;
  }
  /* The value of one column in every row of a table. */
  Names values(const std::string &table, const std::string &name) {
    Names result;
    // Ordering by theclientsuniqueid makes the result follow the seed order. The column name is
    // pasted into the SQL unquoted, so it must be a plain identifier.
    for (const Row &row : rows("select " + name + " from " + table + " order by theclientsuniqueid"))
      result.push_back(row[0]);
    return result;
  }
  void drop_all() {
    // This drops every table, the constants table included, so a case with null constants really
    // has no constants table.
    for (const std::string &table : table_names()) exec("drop table " + table);
  }
};

/* ---- the chain ---- */

TEST_F(HsSchedulerNodeTest, TheChainConvertsEveryRowToTheNewestVersion) {
  // The text is comma-separated key:value pairs. Key 139 gives 150 and key 189 gives 250; key 1000
  // is not read by these steps.
  seed_constants(*this, "1000:5,139:150,189:250");
  seed_version("BcLrsHschZbtMgrC_3", kFirstVersionRows);
  // Row 1's own settings and row 2's defaults both pass through the first link: 16000 and 17000
  // are still there in ChcHschZbtMgrC_1 but gone by version 3.
  run_all(kZbtInitiateSteps);
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_1"),
            (std::vector<Row>{ints({1, 2000, 4, 150, 16000, 1, 1, 0, 0, 0, 64, 16, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                    13, 14, 15, 16, 17}),
                              ints({2, 5760, 5, 160, 17000, 0, 0, 0, 0, 1, 128, 32, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1})}));
  /* 150 x 32 from constant 139 in every row. */
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_3"), version3Rows(4800));
  // Exactly one trace even though two rows are converted: the constant is read and logged once per
  // step, not once per row.
  EXPECT_EQ(traced(TE_INFO, "eulMaxAllowedSchRate: 150").size(), 1u);

  // The later links start from the ChcHschZbtMgrC_3 that the first three wrote.
  run_all(kConvertSteps);
  /* 4800 is no former default: it stays; eulLowUsageTime is constant 189. */
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_17"), version17Rows(4800, 250));
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_17"), kNewestColumns);
  EXPECT_EQ(traced(TE_INFO, "eulLowUsageTime: 250").size(), 1u);
  // An empty reason means no step in the whole chain set one.
  EXPECT_EQ(reason, std::string());
}

TEST_F(HsSchedulerNodeTest, EachVersionIsWrittenWithItsOwnColumns) {
  // Starting from the dormant link with a row that holds only its id, so every other value comes
  // from layout defaults.
  seed_version("BcLrsHschZbtMgrC_2", {{9}});
  run_all({Convert_BcLrsHschZbtMgrC_2_to_BcLrsHschZbtMgrC_3});
  run_all(kZbtInitiateSteps);
  run_all(kConvertSteps);
  std::vector<std::string> tables = {"BcLrsHschZbtMgrC_3"};
  // BcLrsHschZbtMgrC_3 plus versions 1 to 17 makes eighteen tables, each checked against its own
  // layout.
  for (int version = 1; version <= 17; version++) tables.push_back("ChcHschZbtMgrC_" + std::to_string(version));
  for (const std::string &table : tables)
    EXPECT_EQ(column_names(layout_of(hsSchedulerNodeFamily, table)), table_columns(table)) << table;

  /* Where columns come and go. */
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_1")[6], "featurestate16qam");
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_1")[9], "featurestatehsdpaflexiblescheduler");
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_3")[11], "eulmaxallowedschrate");
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_5")[12], "featurestatehsdpaimprovedlinkadaptation");
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_6").back(), "eul2msFirstSchedStep");
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_11").back(), "eulInactivityLowRateTime");
  EXPECT_EQ(table_columns("ChcHschZbtMgrC_15").back(), "ipOptimizedHsTnSettingsOnOff");

  /* The dormant link drops eulreshwbwsdnonservcell and brings the defaults
  ** of the first live version; a row of defaults goes through unchanged
  ** but for the values the rules set. */
  EXPECT_EQ(table_rows("BcLrsHschZbtMgrC_3"), (std::vector<Row>{ints({9, 128, 5, 128, 17000, 0, 0, 0, 128, 32, 1, 1, 1,
                                                                        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})}));
  // No constants table is seeded here. The rate is the default 5760 at version 3, and the 3→4
  // correction turns it into 3968; eulLowUsageTime takes its default 400.
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_17"),
            (std::vector<Row>{ints({9, 128, 5, 128, 0, 0, 0, 0, 0, 128, 32, 3968, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1, 1, 160, 0, 1600, 34, 20, 400, 640, 16, 0, 0})}));
}

TEST_F(HsSchedulerNodeTest, TheFirstLinkMovesTheSwitchesIntoFeatureStates) {
  // Row 3 has a NULL 16QAM switch and a flexible-scheduler value of 7 rather than 0 or 1.
  seed_version("BcLrsHschZbtMgrC_3", {{1, 5760, 5, 160, 17000, 0, 1, 1},
                                      {2, 5760, 5, 160, 17000, 0, 0, 0},
                                      {3, 5760, 5, 160, 17000, 0, nullptr, 7}});
  run_all({Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1});
  const std::vector<Row> rows = table_rows("ChcHschZbtMgrC_1");
  // Row 1's switch 1 becomes state 1; row 3's NULL becomes 0 instead of staying NULL.
  EXPECT_EQ(column(rows, 6), (Names{"1", "0", "0"}));  /* featurestate16qam; a NULL switch counts as off */
  EXPECT_EQ(column(rows, 7), (Names{"0", "0", "0"}));  /* featurestate64qam */
  EXPECT_EQ(column(rows, 8), (Names{"0", "0", "0"}));  /* featurestatedlpowercontroleul */
  // The flexible-scheduler value is copied as it is: row 3's 7 is not narrowed to 1.
  EXPECT_EQ(column(rows, 9), (Names{"1", "0", "7"}));  /* featurestatehsdpaflexiblescheduler */
  EXPECT_EQ(traced(TE_DETAIL9, "RowNumber:3. Value type:1").size(), 2u);
  // Only row 1 holds a 16QAM switch of 1, so this trace appears once; row 2's 0 and row 3's NULL
  // do not produce it.
  EXPECT_EQ(traced(TE_DETAIL9, "supportof16qam: 1. ").size(), 1u);
  // Only row 3 holds a flexible-scheduler value of 7, so this trace appears once.
  EXPECT_EQ(traced(TE_DETAIL9, "flexiblescheduleron: 7. ").size(), 1u);
  // A NULL switch is handled without any error trace.
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
}

TEST_F(HsSchedulerNodeTest, EulMaxAllowedSchRateComesFromConstant139InUnitsOf32) {
  /* The rate in ChcHschZbtMgrC_3 and after the correction of
  ** ChcHschZbtMgrC_4, for a constants text (null: no constants table). */
  struct Case {
    const char *constants;
    int version3;
    int version4;
  };
  // Worked cases: "139:100" gives 100 x 32 = 3200, which the 3→4 step keeps. "136:7,139:4,139:9"
  // gives 4 x 32 = 128, because key 136 is ignored and the first 139 wins. "139:abc,139:2" skips
  // the bad piece and gives 64. "139:0" gives 0. Missing, empty or keyless texts leave 5760, which
  // becomes 3968.
  const Case cases[] = {
      {"1000:5,139:180", 5760, 3968}, /* 180 x 32 is the former default */
      {"139:100", 3200, 3200},
      {nullptr, 5760, 3968},          /* after a run that found 100: the default, not 3200 */
      {"1000:5", 5760, 3968},
      {"", 5760, 3968},
      {"136:7,139:4,139:9", 128, 128}, /* the first piece wins */
      {"139:abc,139:2", 64, 64},       /* a piece that is no pair matches nothing */
      {"139:0", 0, 0},
  };
  for (const Case &c : cases) {
    // Each case starts from an empty database, so no table or constant is left over from the case
    // before.
    drop_all();
    if (c.constants != nullptr) seed_constants(*this, c.constants);
    // Two rows of ids only, to show that each row gets the same constant-derived rate.
    seed_version("ChcHschZbtMgrC_2", {{1}, {2}});
    run_all({Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3, Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4});
    // A label for failure messages, since a null char pointer cannot be streamed as text.
    const std::string text = c.constants != nullptr ? c.constants : "(none)";
    EXPECT_EQ(values("ChcHschZbtMgrC_3", "eulmaxallowedschrate"),
              (Names{std::to_string(c.version3), std::to_string(c.version3)})) << text;
    EXPECT_EQ(values("ChcHschZbtMgrC_4", "eulmaxallowedschrate"),
              (Names{std::to_string(c.version4), std::to_string(c.version4)})) << text;
  }
}

TEST_F(HsSchedulerNodeTest, AConstantThatDoesNotFitTimes32LeavesTheDefault) {
  seed_constants(*this, "139:67108864"); /* 2^26 x 32 = 2^31 */
  seed_version("ChcHschZbtMgrC_2", {{1}});
  run_all({Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3});
  // The default 5760 is kept instead of a wrapped or truncated product.
  EXPECT_EQ(values("ChcHschZbtMgrC_3", "eulmaxallowedschrate"), Names{"5760"});
  EXPECT_EQ(traced(TE_ERROR, "eulMaxAllowedSchRate: 67108864 times 32 does not fit").size(), 1u);
}

/* A constants table that cannot be read is a database fault, not a node
** without the constant: the step fails and writes nothing, rather than
** convert with the default. */
TEST_F(HsSchedulerNodeTest, AConstantsTableThatCannotBeReadFailsTheStepBeforeItWrites) {
  seed_constants(*this, "139:100,189:700");
  seed_version("ChcHschZbtMgrC_2", {{1}});
  seed_version("ChcHschZbtMgrC_11", {{1}});
  // Both steps read the constants with this statement. Failing it makes the read fail for each of
  // them, which the two error traces below count.
  library().fail_statements("select * from bcnmsysconsthandlerc_1");
  EXPECT_FALSE(run(Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3));
  EXPECT_FALSE(run(Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12));
  // Reset so the checks that follow can query the database again.
  library().fail_statements("");
  // These steps report the read failure only in the trace and leave reason empty.
  EXPECT_EQ(reason, std::string());
  EXPECT_EQ(traced(TE_ERROR, "Failed to read bcnmsysconsthandlerc_1").size(), 2u);
  // Neither new table exists, because the failure comes before the write.
  EXPECT_FALSE(has_table("ChcHschZbtMgrC_3"));
  EXPECT_FALSE(has_table("ChcHschZbtMgrC_12"));
}

TEST_F(HsSchedulerNodeTest, OnlyTheFormerDefault5760IsCorrected) {
  // Only the rate column is given. Rows 2 to 4 test 5760's neighbour 5761, the corrected value
  // itself and a NULL.
  seed_version("ChcHschZbtMgrC_3", {{1, 5760, 5, 160, 0, 0, 0, 0, 0, 128, 32, 5760},
                                    {2, 5760, 5, 160, 0, 0, 0, 0, 0, 128, 32, 5761},
                                    {3, 5760, 5, 160, 0, 0, 0, 0, 0, 128, 32, 3968},
                                    {4, 5760, 5, 160, 0, 0, 0, 0, 0, 128, 32, nullptr}});
  run_all({Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4});
  // Only exactly 5760 changes; 5761 is kept, 3968 stays 3968, and NULL stays NULL.
  EXPECT_EQ(values("ChcHschZbtMgrC_4", "eulmaxallowedschrate"), (Names{"3968", "5761", "3968", "NULL"}));
}

TEST_F(HsSchedulerNodeTest, EulFachInitialRate32Becomes34AndNothingElseChanges) {
  std::vector<SeedRow> rows;
  for (int id = 1; id <= 4; id++) {
    // 34 zero columns make a full version-9 row. Index 33 is eulFachInitialRate, reported as
    // col=34 in the one-based traces.
    SeedRow row(34, 0);
    row[0] = id;
    rows.push_back(row);
  }
  rows[0][33] = 32;
  rows[1][33] = 33;
  rows[2][33] = 34;
  rows[3][33] = nullptr;
  seed_version("ChcHschZbtMgrC_9", rows);
  run_all({Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10});
  EXPECT_EQ(values("ChcHschZbtMgrC_10", "eulFachInitialRate"), (Names{"34", "33", "34", "NULL"}));
  // The full text is matched so the row, one-based column and target table in the message are
  // checked too.
  EXPECT_EQ(traced(TE_INFO, "eulFachInitialRate changed from 32 to 34 row=1, col=34, table=ChcHschZbtMgrC_10"),
            Names{"eulFachInitialRate changed from 32 to 34 row=1, col=34, table=ChcHschZbtMgrC_10"});
  EXPECT_EQ(traced(TE_INFO, "eulFachInitialRate (33) not needed to be converted  row=2, col=34, table=ChcHschZbtMgrC_10")
                .size(), 1u);
  // Rows 2, 3 and 4 (33, 34 and NULL) each log "not needed"; a NULL counts as not needing
  // conversion.
  EXPECT_EQ(traced(TE_INFO, "not needed to be converted").size(), 3u);

  /* Later versions keep what is stored; the new defaults 34 and 134 only
  ** fill a column the old table lacks. */
  drop_all();
  // All 39 columns of version 16 are given, with 32 at index 32, eulFachInitialRate. The step must
  // keep it rather than apply the 9→10 rule again.
  seed_version("ChcHschZbtMgrC_16", {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                      1, 1, 1, 1, 1, 32, 1, 1, 1, 1, 1, 1}});
  run_all({Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17});
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_17"),
            (std::vector<Row>{ints({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                    1, 1, 1, 1, 1, 32, 1, 1, 1, 1, 1, 1})}));
}

TEST_F(HsSchedulerNodeTest, EulLowUsageTimeComesFromConstant189) {
  struct Case {
    const char *constants;
    int value;
  };
  // 189:300 gives 300 whatever other pairs come with it. Without key 189 the value is the default
  // 400. A negative -7 is stored as it is.
  const Case cases[] = {{"1000:5,189:300", 300}, {"139:2", 400}, {"189:-7", -7}, {nullptr, 400}, {"189:300", 300}};
  for (const Case &c : cases) {
    drop_all();
    if (c.constants != nullptr) seed_constants(*this, c.constants);
    // A full version-11 row of 35 columns, all 9 apart from id 1. Version 12 adds eulLowUsageTime
    // as its 36th column.
    SeedRow row(35, 9);
    row[0] = 1;
    seed_version("ChcHschZbtMgrC_11", {row});
    run_all({Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12});
    // The expected row is the old row unchanged plus the new column, so the step is shown to touch
    // nothing else.
    Row expected(35, "9");
    expected[0] = "1";
    expected.push_back(std::to_string(c.value));
    EXPECT_EQ(table_rows("ChcHschZbtMgrC_12"), std::vector<Row>{expected}) << (c.constants ? c.constants : "(none)");
  }
}

/* ---- absent tables, Finish, failures ---- */

TEST_F(HsSchedulerNodeTest, TheConstantsAreReadOnlyForATableThatIsThere) {
  seed_constants(*this, "139:100,189:300");
  // Only the constants table exists. The steps succeed, read no constants and write no table, as
  // the three checks after this show.
  run_all({Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3, Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12});
  EXPECT_EQ(traced(TE_INFO, "eulMaxAllowedSchRate: ").size(), 0u);
  EXPECT_EQ(traced(TE_INFO, "eulLowUsageTime: ").size(), 0u);
  EXPECT_EQ(table_names(), Names{"bcnmsysconsthandlerc_1"});
}

TEST_F(HsSchedulerNodeTest, TheOlderFinishFormSaysWhatItDropped) {
  seed_version("BcLrsHschZbtMgrC_2", {{9}});
  // The Finish step drops the old table and reports each drop in the trace.
  run_all({Finish_BcLrsHschZbtMgrC_2});
  EXPECT_EQ(table_names(), Names{});
  EXPECT_EQ(traced(TE_INFO, "Deleted table 'BcLrsHschZbtMgrC_2'").size(), 1u);
  // Making every drop fail shows the step returning false and tracing the failed library call by
  // name.
  library().fail_statements("drop table");
  seed_version("BcLrsHschZbtMgrC_2", {{9}});
  EXPECT_FALSE(run(Finish_BcLrsHschZbtMgrC_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Call to BlibSueRemoveOldTable failed for table: BcLrsHschZbtMgrC_2").size(), 1u);
  // Clears the error that the failing step left in env before the test ends, as the other failure
  // tests do.
  env.error = 0;
}

TEST_F(HsSchedulerNodeTest, AFailedWriteFailsTheStepWithItsStylesReason) {
  /* A style-A link leaves the library's text, the longhand first link and
  ** the generic links leave none. */
  struct Case {
    const char *table;
    SueStep step;
    const char *insert;
    const char *reason;
    const char *trace;
  };
  // The first link and the 12→13 link report no reason, while the 2→3 and 3→4 links set a reason
  // naming both tables; the trace texts also differ by a colon.
  const Case cases[] = {
      {"BcLrsHschZbtMgrC_3", Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1, "insert into ChcHschZbtMgrC_1", "",
       "Failed to write new table: ChcHschZbtMgrC_1"},
      {"ChcHschZbtMgrC_2", Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3, "insert into ChcHschZbtMgrC_3",
       "Execution error: Data converison failure for database table ChcHschZbtMgrC_2 to ChcHschZbtMgrC_3, Error "
       "writing database.",
       "Failed to write new table ChcHschZbtMgrC_3"},
      {"ChcHschZbtMgrC_3", Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4, "insert into ChcHschZbtMgrC_4",
       "Execution error: Data converison failure for database table ChcHschZbtMgrC_3 to ChcHschZbtMgrC_4, Error "
       "writing database.",
       "Failed to write new table ChcHschZbtMgrC_4"},
      {"ChcHschZbtMgrC_12", Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13, "insert into ChcHschZbtMgrC_13", "",
       "Failed to write new table: ChcHschZbtMgrC_13"},
  };
  for (const Case &c : cases) {
    drop_all();
    // A row of id 1 is enough for each source table; the failing insert is the point of the case.
    seed_version(c.table, {{1}});
    library().fail_statements(c.insert);
    EXPECT_FALSE(run(c.step)) << c.table;
    // Reset before the checks, so the queries that follow are not failed as well.
    library().fail_statements("");
    EXPECT_STREQ(reason, c.reason) << c.table;
    EXPECT_EQ(traced(TE_ERROR, c.trace).size(), 1u) << c.table;
    env.error = 0;
  }
}

TEST_F(HsSchedulerNodeTest, AFailedPresenceCheckFailsTheStep) {
  seed_version("ChcHschZbtMgrC_11", {{1}});
  // The match is on a prefix, so it also fails the presence checks for ChcHschZbtMgrC_11, _12 and
  // _13 used by all three steps.
  library().fail_statements("where name='chchschzbtmgrc_1");
  EXPECT_FALSE(run(Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12));
  EXPECT_FALSE(run(Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13));
  EXPECT_FALSE(run(Finish_ChcHschZbtMgrC_11));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check presence of table: ChcHschZbtMgrC_11").size(), 1u);
  // Nothing was created or dropped: all three steps stopped before changing any table.
  EXPECT_EQ(table_names(), Names{"chchschzbtmgrc_11"});
  env.error = 0;
}

/* ---- through Vesmar's trigger runs ---- */

struct HsSchedulerNodeRunTest : ConversionRunTest {};

TEST_F(HsSchedulerNodeRunTest, ZbtInitiateThenConvertThenFinish) {
  seed_constants(*this, "1000:5,139:150,189:250");
  seed("BcLrsHschZbtMgrC_3", layout_of(hsSchedulerNodeFamily, "BcLrsHschZbtMgrC_3"), kFirstVersionRows);

  // The confirmation is empty when none arrived; ASSERT_TRUE stops the test there instead of
  // reading an empty optional.
  auto cfm = trigger("ZBTINITIATE");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_3"), version3Rows(4800));
  // ZBTINITIATE stops at version 3; the rest of the chain waits for CONVERT.
  EXPECT_FALSE(has_table("ChcHschZbtMgrC_4"));

  /* The state stayed INITIATED: CONVERT is taken and goes on from
  ** ChcHschZbtMgrC_3. */
  cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_17"), version17Rows(4800, 250));

  // Restarting the service between CONVERT and FINISH shows that FINISH does not depend on state
  // held in the running service.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // FINISH leaves the constants table, the newest version and scccemzbtdbid_4, and drops every
  // older version.
  EXPECT_EQ(table_names(), (Names{"bcnmsysconsthandlerc_1", "chchschzbtmgrc_17", "scccemzbtdbid_4"}));
}

TEST_F(HsSchedulerNodeRunTest, ZbtInitiateOnAnAlreadyInitiatedTableDoesNothing) {
  // The table is already at the version ZBTINITIATE ends on, and no older table is present.
  seed("ChcHschZbtMgrC_3", layout_of(hsSchedulerNodeFamily, "ChcHschZbtMgrC_3"), {{1}});
  auto cfm = trigger("ZBTINITIATE");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(table_names(), Names{"chchschzbtmgrc_3"});
  // The row keeps its layout defaults, including 5760, because the 3→4 correction belongs to
  // CONVERT.
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_3"), (std::vector<Row>{ints({1, 5760, 5, 160, 0, 0, 0, 0, 0, 128, 32, 5760, 1,
                                                                      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})}));
}

TEST_F(HsSchedulerNodeRunTest, AFailingZbtInitiateStepIsConfirmedWithItsReason) {
  seed("BcLrsHschZbtMgrC_3", layout_of(hsSchedulerNodeFamily, "BcLrsHschZbtMgrC_3"), kFirstVersionRows);
  // This fails the second of the three steps. The first step's write goes through, and the third
  // never starts.
  library().fail_statements("insert into ChcHschZbtMgrC_2");
  auto cfm = trigger("ZBTINITIATE");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  // Result 1 is a failed run; the reason is the one the failing link set.
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table ChcHschZbtMgrC_1 to ChcHschZbtMgrC_2, Error "
            "writing database.");
  EXPECT_EQ(node.traces_with("Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2 failed during conversion.").size(), 1u);
  /* The first step's table stays written; the third step never ran. */
  EXPECT_EQ(table_rows("ChcHschZbtMgrC_1").size(), 2u);
  EXPECT_FALSE(has_table("ChcHschZbtMgrC_3"));
}

TEST_F(HsSchedulerNodeRunTest, AFailingConvertStepStopsTheRunWithItsReason) {
  // Only version 7 is present, so CONVERT begins at the 7→8 link, which is made to fail.
  seed("ChcHschZbtMgrC_7", layout_of(hsSchedulerNodeFamily, "ChcHschZbtMgrC_7"), {{1}});
  library().fail_statements("insert into ChcHschZbtMgrC_8");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table ChcHschZbtMgrC_7 to ChcHschZbtMgrC_8, Error "
            "writing database.");
  EXPECT_EQ(node.traces_with("Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8 failed during conversion.").size(), 1u);
  // The run stops at the failed link, so no later table is written.
  EXPECT_FALSE(has_table("ChcHschZbtMgrC_9"));
}

/* ---- Vesmar and Qolden as load modules of one node ---- */

/* Both conversion services subscribe to the node's upgrade control, as on
** the target; ZBTINITIATE is Vesmar's trigger only. */
struct ZbtInitiateNodeTest : ::testing::Test {
  testkit::TempDir dir;
  testkit::TestNode node{dir};
  testkit::Tester t{node};
  // The database file that both services use, set as a node setting before any module loads.
  std::string file = dir.file("rtrdb.db");
  PROCESS server = 0;

  void SetUp() override {
    node.set_setting("db.ose/rtrdb", file);
    // The upgrade-control process that triggers are sent to and confirmations come from.
    server = node.kernel().find_process("Osa_upgradeControl_proc");
    ASSERT_NE(server, 0u);
    // Watching the server makes its subscriber and confirmation signals reach this tester.
    host::uc_watch(server);
    // Each module must subscribe before the next one loads, so a missing subscription is tied to
    // its module by name.
    for (const char *module : {"vesmar", "qolden"}) {
      node.load(module);
      SIGNAL *subscribed = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
      ASSERT_NE(subscribed, nullptr) << module;
      free_buf(&subscribed);
    }
  }
  void exec(const std::string &sql) {
    // Open transactions are committed first, so the file read or written directly here holds
    // everything the services wrote.
    host::DatabaseService::of(node)->commit_open_transactions();
    table_test::exec_sql(file, sql);
  }
  std::vector<Row> rows(const std::string &sql) {
    host::DatabaseService::of(node)->commit_open_transactions();
    return table_test::query_sql(file, sql);
  }
  struct Confirmation {
    std::string client;
    uint16_t result;
    std::string reason;
  };
  std::optional<Confirmation> trigger(const std::string &client, const std::string &name) {
    // The send must report 1 before any confirmation is awaited; the wait then gives up after
    // 60000 and returns nullopt.
    EXPECT_EQ(host::uc_send_trigger(server, client, name), 1u);
    SIGNAL *s = t.receive_w_tmo(60000, {host::UC_CONFIRMATION_IND});
    if (s == nullptr) return std::nullopt;
    auto *c = reinterpret_cast<host::UcConfirmationInd *>(s);
    // The fields are copied out before free_buf releases the signal they point into.
    Confirmation confirmation{c->clientName, c->result, c->reason};
    free_buf(&s);
    t.run_for(50); /* the service ends its handling after confirming */
    return confirmation;
  }
};

TEST_F(ZbtInitiateNodeTest, VesmarConvertsTheFirstLinksAndQoldenDoesNotHandleTheTrigger) {
  const std::string constants = "1000:5,139:150,189:250";
  exec("create table BcNmSysConstHandlerC_1 (theclientsuniqueid integer primary key, systemconstants varchar(90));"
       "insert into BcNmSysConstHandlerC_1 values (1, '" + constants + "')");
  const SueTemplate first = layout_of(hsSchedulerNodeFamily, "BcLrsHschZbtMgrC_3");
  exec(create_statement("BcLrsHschZbtMgrC_3", first));
  for (const SeedRow &row : kFirstVersionRows) exec(insert_statement("BcLrsHschZbtMgrC_3", first, row));

  // The MpSwAUE client runs the three first links and confirms 0.
  auto vesmar = trigger("MpSwAUE", "ZBTINITIATE");
  ASSERT_TRUE(vesmar);
  EXPECT_EQ(vesmar->client, "MpSwAUE");
  EXPECT_EQ(vesmar->result, 0);
  EXPECT_EQ(vesmar->reason, "");
  EXPECT_EQ(rows("select * from ChcHschZbtMgrC_3 order by 1"), version3Rows(4800));
  // The MpSwSysConstAUE client confirms 2 with no reason, and does so again on the second trigger
  // below.
  auto qolden = trigger("MpSwSysConstAUE", "ZBTINITIATE");
  ASSERT_TRUE(qolden);
  EXPECT_EQ(qolden->client, "MpSwSysConstAUE");
  EXPECT_EQ(qolden->result, 2);
  EXPECT_EQ(qolden->reason, "");

  /* A second ZBTINITIATE: Vesmar's first step finds its new table already
  ** written, fails, and changes nothing; Qolden answers as before. */
  const std::vector<Row> before = rows("select * from ChcHschZbtMgrC_1 order by 1");
  vesmar = trigger("MpSwAUE", "ZBTINITIATE");
  ASSERT_TRUE(vesmar);
  // The first step finds ChcHschZbtMgrC_1 already there and fails the run with result 1; version 3
  // also stays unchanged.
  EXPECT_EQ(vesmar->result, 1);
  EXPECT_EQ(vesmar->reason, "Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1 failed (table ChcHschZbtMgrC_1 already "
                            "exists): the step did not end");
  EXPECT_EQ(node.traces_with("Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1 failed during conversion.").size(), 1u);
  EXPECT_EQ(rows("select * from ChcHschZbtMgrC_1 order by 1"), before);
  EXPECT_EQ(rows("select * from ChcHschZbtMgrC_3 order by 1"), version3Rows(4800));
  qolden = trigger("MpSwSysConstAUE", "ZBTINITIATE");
  ASSERT_TRUE(qolden);
  EXPECT_EQ(qolden->result, 2);
  EXPECT_EQ(qolden->reason, "");

  // Neither service changed the constants text during either trigger.
  EXPECT_EQ(rows("select systemconstants from BcNmSysConstHandlerC_1"), std::vector<Row>{{constants}});
  /* The state stayed INITIATED: Vesmar still takes CONVERT. */
  vesmar = trigger("MpSwAUE", "CONVERT");
  ASSERT_TRUE(vesmar);
  EXPECT_EQ(vesmar->result, 0);
  EXPECT_EQ(rows("select * from ChcHschZbtMgrC_17 order by 1"), version17Rows(4800, 250));
}

}  // namespace
