/*
** Battery tables through Vesmar's own CONVERT and FINISH runs: the copy,
** the cabinet node whose newest table is left empty, and a failing
** clean-up that stops the run.
*/
#include <gtest/gtest.h>

#include "battery_tables.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

// The battery family is given an empty rule list, where the cable family names connector columns
// for two of its steps.
CONVERSION_FAMILY_CHECKS(BatteryFamily, batteryFamily, {.rules = {}});

struct BatteryRunTest : ConversionRunTest {
  void seed_oldest() {
    // Two rows holding only their ids, 0x7000 and 0x7001; the tables read them back in decimal, as
    // 28672 and 28673.
    seed("EqcNprBatteryData_1", layout_of(batteryFamily, "EqcNprBatteryData_1"), {{0x7000}, {0x7001}});
  }
  // This one-column, rowless table is what the tests below see decide the cabinet case: with it
  // the newest table is left empty, and without it the step traces that the new table equals the
  // old.
  void seed_marker() { create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid"))); }
};

TEST_F(BatteryRunTest, ConvertCopiesTheBatteriesAndFinishKeepsOnlyTheNewestTable) {
  seed_oldest();
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_rows("EcNprBatteryData_2"), (std::vector<Row>{{"28672"}, {"28673"}}));
  EXPECT_EQ(node.traces_with("Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to "
                             "old").size(),
            1u);
  // FINISH runs on a restarted service, so it has to find its work in the database and not in
  // anything CONVERT held in memory.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  // Only the newest battery table and scccemzbtdbid_4 remain, and the names come back in lower
  // case.
  EXPECT_EQ(table_names(), (std::vector<std::string>{"ecnprbatterydata_2", "scccemzbtdbid_4"}));
}

TEST_F(BatteryRunTest, ACabinetNodeKeepsAnEmptyNewestTable) {
  seed_oldest();
  seed_marker();
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_TRUE(has_table("EcNprBatteryData_2"));
  // The rows reached version 1 and are still there, but version 2 holds none of them.
  EXPECT_EQ(rows("select count(*) from EcNprBatteryData_2"), (std::vector<Row>{{"0"}}));
  EXPECT_EQ(table_rows("EcNprBatteryData_1"), (std::vector<Row>{{"28672"}, {"28673"}}));
}

TEST_F(BatteryRunTest, AFailingDeleteStopsConvert) {
  seed_oldest();
  seed_marker();
  library().fail_statements("delete from EcNprBatteryData_2");
  auto cfm = trigger("CONVERT");
  // The failure pattern is cleared straight after the run, so the fixture's later statements are
  // not made to fail.
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(node.traces_with("EcConvert_EcNprBatteryData_1_to_EcNprBatteryData_2 failed during conversion.").size(),
            1u);
  EXPECT_EQ(node.traces_with("Failed to complete a transaction on the new table, error = ").size(), 1u);
}

TEST_F(BatteryRunTest, AFailingCopyStopsConvertWithItsReason) {
  seed_oldest();
  library().fail_statements("insert into ecnprbatterydata_1");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table eqcnprbatterydata_1 to ecnprbatterydata_1, "
            "Error writing database.");
  EXPECT_FALSE(has_table("EcNprBatteryData_2"));
}

struct BatteryTest : ConversionTest {};

TEST_F(BatteryTest, AnAbsentMiddleVersionIsNamedInItsOwnSpelling) {
  EXPECT_TRUE(run(EcConvert_EcNprBatteryData_1_to_EcNprBatteryData_2));
  EXPECT_EQ(traced(TE_INFO, "not present in DB"),
            std::vector<std::string>{"Source table 'EcNprBatteryData_1' not present in DB, conversion not needed"});
}

}  // namespace
