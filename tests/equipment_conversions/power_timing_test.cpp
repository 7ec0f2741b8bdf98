/*
** Power and timing tables: the three chains from their oldest tables with
** the two value rules, the cabinet clean-up of the second links, a failing
** clean-up, and the chains through Vesmar's own CONVERT and FINISH runs.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "power_timing_tables.h"
#include "te_handlers.h"
#include "testkit.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// Registers the family checks for powerTimingFamily; each entry in .rules pairs a conversion step
// with the columns whose values it changes rather than copies: chargeoffset for the battery step
// and monthbatterytest for the power-system step.
CONVERSION_FAMILY_CHECKS(PowerTimingFamily, powerTimingFamily, {.rules = {
    {"Convert_LrsPcBatteryResourceMgrC_5_to_EcPcBatteryResourceMgrC_1", {"chargeoffset"}},
    {"Convert_LrsPcPossResourceMgrC_6_to_EcPcPossResourceMgrC_1", {"monthbatterytest"}},
}});

/* A row of literal integers, as the database gives them back. */
Row ints(std::initializer_list<int> values) {
  Row row;
  // Each value becomes its decimal text, so ints({1, -545}) gives {"1", "-545"}, which is the form
  // table_rows returns a cell in.
  for (int value : values) row.push_back(std::to_string(value));
  return row;
}

/* Two batteries: one of defaults but a charge offset of 7, one with every
** setting its own. */
const std::vector<SeedRow> kBatteryRows = {
    {1, 60, -545, 250, -96, 7},
    {2, 70, -500, 200, -90, 0, 25, 10, 14, -400, 70, 100, 100, 20},
};
/* Both with the charge offset 15. */
const std::vector<Row> kBatteryVersion1 = {
    ints({1, 60, -545, 250, -96, 15, 30, 20, 16, -456, 80, 0, 104, 30}),
    ints({2, 70, -500, 200, -90, 15, 25, 10, 14, -400, 70, 100, 100, 20}),
};

/* Power systems with the former default battery-test month 260, an
** operator's 300, and 2340 already. */
const std::vector<SeedRow> kPossRows = {
    {1},
    {2, -560, 4, -450, 20, 55, 3, 59, 4, 30, -400, -400, 1, 120, 1, 20, 300},
    {3, -570, 5, -440, 30, 58, 5, 60, 5, 40, -410, -405, 0, 180, 0, 30, 2340},
};
// Rows come back in key order. Row 1 was seeded with its key alone and comes out equal to row 3,
// so its former default moves to 2340. Row 2 keeps the operator's 300, and row 3 keeps its 2340.
const std::vector<Row> kPossVersion1 = {
    ints({1, -570, 5, -440, 30, 58, 5, 60, 5, 40, -410, -405, 0, 180, 0, 30, 2340}),
    ints({2, -560, 4, -450, 20, 55, 3, 59, 4, 30, -400, -400, 1, 120, 1, 20, 300}),
    ints({3, -570, 5, -440, 30, 58, 5, 60, 5, 40, -410, -405, 0, 180, 0, 30, 2340}),
};

// The second links trace this once each when the cabinet marker table is missing, so two links
// give a count of 2, and a link that stops earlier gives 0.
constexpr char kMarkerAbsent[] =
    "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old";

// The fixture for the step-by-step tests: each test seeds tables, runs single conversion steps
// with run() and reads the tables and traces back.
struct PowerTimingTest : ConversionTest {
  // The layout comes from powerTimingFamily under the same table name, so the seeded columns match
  // what the conversion steps expect to read.
  void seed_version(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(powerTimingFamily, table), rows);
  }
  void seed_oldest() {
    seed_version("LrsPcBatteryResourceMgrC_5", kBatteryRows);
    seed_version("LrsPcPossResourceMgrC_6", kPossRows);
    // The second timing row fills every column, so the first test can show that only the key and
    // the timing unit survive the conversion.
    seed_version("LrsTsTimingManagerC_2", {{1, 2, 5, 0, 0, 0, 0, 0}, {4, 9, 3, 11, 12, 13, 14, 4}});
  }
  // The links run in this order: battery, power system, timing. A failed ASSERT here returns only
  // from this helper, so the calling test goes on and its later checks report the failure too.
  void convert_first_links() {
    ASSERT_TRUE(run(Convert_LrsPcBatteryResourceMgrC_5_to_EcPcBatteryResourceMgrC_1)) << reason;
    ASSERT_TRUE(run(Convert_LrsPcPossResourceMgrC_6_to_EcPcPossResourceMgrC_1)) << reason;
    ASSERT_TRUE(run(Convert_LrsTsTimingManagerC_2_to_EcTsTimingManagerC_1)) << reason;
  }
  // The marker table has only a key column and no rows; its presence alone makes the second links
  // empty their new tables.
  void add_cabinet_marker() { create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid"))); }
};

TEST_F(PowerTimingTest, TheFirstLinksFixTheChargeOffsetAndMoveTheFormerTestMonth) {
  seed_oldest();
  convert_first_links();
  // Trace of the battery rule: row 1 had 7 and row 2 had 0, and both come out as 15 in the sixth
  // column, while every other column is copied.
  EXPECT_EQ(table_rows("EcPcBatteryResourceMgrC_1"), kBatteryVersion1);
  EXPECT_EQ(table_rows("EcPcPossResourceMgrC_1"), kPossVersion1);
  /* The timing manager keeps only its key and timing unit. */
  EXPECT_EQ(table_rows("EcTsTimingManagerC_1"), (std::vector<Row>{ints({1, 2}), ints({4, 9})}));
  EXPECT_EQ(table_columns("EcTsTimingManagerC_1"), (Names{"theclientsuniqueid", "timingid"}));
  // No step may have traced an error.
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
}

// The rules treat NULL differently. A NULL charge offset becomes 15, but a NULL test month stays
// NULL, because only the former default 260 is moved.
TEST_F(PowerTimingTest, ANullCellIsGivenTheChargeOffsetAndKeptAsTestMonth) {
  seed_version("LrsPcBatteryResourceMgrC_5", {{1, 60, -545, 250, -96, nullptr}});
  seed_version("LrsPcPossResourceMgrC_6",
               {{1, -570, 5, -440, 30, 58, 5, 60, 5, 40, -410, -405, 0, 180, 0, 30, nullptr}});
  convert_first_links();
  EXPECT_EQ(table_rows("EcPcBatteryResourceMgrC_1")[0][5], "15");
  EXPECT_EQ(table_rows("EcPcPossResourceMgrC_1")[0][16], "NULL");
}

// Without the marker, the version-2 tables are copies of version 1, row for row.
TEST_F(PowerTimingTest, WithoutTheCabinetMarkerTheSecondLinksCopyEveryRow) {
  seed_oldest();
  convert_first_links();
  ASSERT_TRUE(run(EcConvert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2)) << reason;
  ASSERT_TRUE(run(EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2)) << reason;
  EXPECT_EQ(table_rows("EcPcBatteryResourceMgrC_2"), kBatteryVersion1);
  EXPECT_EQ(table_rows("EcPcPossResourceMgrC_2"), kPossVersion1);
  // One absent-marker trace from each of the two second links.
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 2u);
}

// With the marker, both links still create their version-2 tables, then delete every row from
// them.
TEST_F(PowerTimingTest, WithTheCabinetMarkerTheSecondLinksLeaveTheirTablesEmpty) {
  seed_oldest();
  convert_first_links();
  add_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2)) << reason;
  ASSERT_TRUE(run(EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2)) << reason;
  EXPECT_TRUE(has_table("EcPcBatteryResourceMgrC_2"));
  EXPECT_TRUE(has_table("EcPcPossResourceMgrC_2"));
  EXPECT_EQ(table_rows("EcPcBatteryResourceMgrC_2"), std::vector<Row>{});
  EXPECT_EQ(table_rows("EcPcPossResourceMgrC_2"), std::vector<Row>{});
  /* The version-1 tables keep their rows for FINISH to drop. */
  EXPECT_EQ(table_rows("EcPcBatteryResourceMgrC_1"), kBatteryVersion1);
}

// Nothing is seeded, so both links stop at the missing source before they look for the marker. No
// table is made, no absent-marker trace is written, and no delete statement is issued.
TEST_F(PowerTimingTest, AnAbsentVersion1TableNeedsNoConversionAndNoMarker) {
  add_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2));
  ASSERT_TRUE(run(EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2));
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcPcBatteryResourceMgrC_1' not present in DB, conversion not needed.").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcPcPossResourceMgrC_1' not present in DB, conversion not needed.").size(),
            1u);
  EXPECT_FALSE(has_table("EcPcBatteryResourceMgrC_2"));
  EXPECT_FALSE(has_table("EcPcPossResourceMgrC_2"));
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 0u);
  // Every statement the library saw is checked, so a delete issued anywhere in either link would
  // fail this test.
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("delete from"), std::string::npos);
}

// The delete is the clean-up that the marker triggers, so making it fail turns the step's result
// to false, writes one transaction error and sets env.error to 1.
TEST_F(PowerTimingTest, AFailingCleanUpFailsTheStep) {
  seed_oldest();
  convert_first_links();
  add_cabinet_marker();
  library().fail_statements("delete from EcPcPossResourceMgrC_2");
  EXPECT_FALSE(run(EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
  EXPECT_EQ(env.error, 1);
}

/* ---- through Vesmar's own trigger runs ---- */

struct PowerTimingRunTest : ConversionRunTest {
  // Only the first timing row is seeded here, so CONVERT leaves the single row {1, 2}.
  void seed_oldest() {
    seed("LrsPcBatteryResourceMgrC_5", layout_of(powerTimingFamily, "LrsPcBatteryResourceMgrC_5"), kBatteryRows);
    seed("LrsPcPossResourceMgrC_6", layout_of(powerTimingFamily, "LrsPcPossResourceMgrC_6"), kPossRows);
    seed("LrsTsTimingManagerC_2", layout_of(powerTimingFamily, "LrsTsTimingManagerC_2"), {{1, 2, 5, 0, 0, 0, 0, 0}});
  }
};

// CONVERT runs every link, so the version-2 tables must hold the same rows that the step-by-step
// tests expect. FINISH, run after a service restart, must leave only the newest table of each
// chain.
TEST_F(PowerTimingRunTest, ConvertAndFinishLeaveOnlyTheNewestTables) {
  seed_oldest();
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("EcPcBatteryResourceMgrC_2"), kBatteryVersion1);
  EXPECT_EQ(table_rows("EcPcPossResourceMgrC_2"), kPossVersion1);
  EXPECT_EQ(table_rows("EcTsTimingManagerC_1"), std::vector<Row>{ints({1, 2})});

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* The node-level CEM table is made by every CONVERT. */
  EXPECT_EQ(table_names(),
            (Names{"ecpcbatteryresourcemgrc_2", "ecpcpossresourcemgrc_2", "ectstimingmanagerc_1", "scccemzbtdbid_4"}));
}

// The marker makes the battery link delete; the failure ends CONVERT with result 1. The trace
// names the failing step by its list name, which has no Ec prefix.
TEST_F(PowerTimingRunTest, AFailingCleanUpStopsConvertUnderTheLinksListName) {
  seed_oldest();
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  library().fail_statements("delete from EcPcBatteryResourceMgrC_2");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("Convert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2 failed during conversion.")
                .size(),
            1u);
  /* The power supply link (step 55) ran before it and emptied its table. */
  EXPECT_EQ(table_rows("EcPcPossResourceMgrC_2"), std::vector<Row>{});
}

}  // namespace
