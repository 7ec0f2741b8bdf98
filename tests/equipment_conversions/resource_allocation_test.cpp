/*
** Resource allocation tables: the rename with the cabinet clean-up of
** resource type 1, a failing clean-up, and the table through Vesmar's own
** CONVERT and FINISH runs.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "resource_allocation_tables.h"
#include "te_handlers.h"
#include "testkit.h"

using namespace conversion_test;

namespace {

// The family checks for this family run with an empty rule list, unlike the sector antenna family,
// which names columns per step.
CONVERSION_FAMILY_CHECKS(ResourceAllocationFamily, resourceAllocationFamily, {.rules = {}});

/* (FRO id, resource type, resource id): two allocations of type 1. */
const std::vector<SeedRow> kAllocations = {{0x18000001, 1, 10}, {0x18000002, 2, 20}, {0x18000003, 1, 30},
                                           {0x18000004, 3, 40}};
// The expected rows hold the seeded FRO ids as decimal text in seed order, for example 0x18000001
// is 402653185, followed by the resource type and resource id.
const std::vector<Row> kAllAllocations = {
    {"402653185", "1", "10"}, {"402653186", "2", "20"}, {"402653187", "1", "30"}, {"402653188", "3", "40"}};
// On a cabinet node only the rows whose resource type is not 1 survive: ids 20 and 40 stay, while
// 10 and 30 go.
const std::vector<Row> kCabinetAllocations = {{"402653186", "2", "20"}, {"402653188", "3", "40"}};

// The info trace is expected exactly once when the cabinet table is missing, which shows the
// marker is looked up once per step and not once per row.
constexpr char kMarkerAbsent[] =
    "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old";

struct ResourceAllocationTest : ConversionTest {
  void seed_allocations() {
    seed("EqcRrhAllocationTable_2", layout_of(resourceAllocationFamily, "EqcRrhAllocationTable_2"), kAllocations);
  }
  // The table is created with one int column and no rows, so the tests depend only on whether the
  // table exists, not on its contents.
  void add_cabinet_marker() { create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid"))); }
};

TEST_F(ResourceAllocationTest, WithoutTheCabinetMarkerEveryAllocationIsTakenOver) {
  seed_allocations();
  ASSERT_TRUE(run(EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1)) << reason;
  EXPECT_EQ(table_rows("EcErhAllocationTable_1"), kAllAllocations);
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 1u);
}

// The resource type 1 rows are removed from the new table only, after the copy.
TEST_F(ResourceAllocationTest, ACabinetNodeKeepsNoAllocationOfResourceType1) {
  seed_allocations();
  add_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1)) << reason;
  EXPECT_EQ(table_rows("EcErhAllocationTable_1"), kCabinetAllocations);
  /* The old table keeps every row for FINISH to drop. */
  EXPECT_EQ(table_rows("EqcRrhAllocationTable_2"), kAllAllocations);
}

// With no source table the step succeeds, creates no new table and issues no delete, so the check
// for the old table runs before anything that reads the cabinet marker.
TEST_F(ResourceAllocationTest, WithoutTheOldTableTheMarkerIsNotAskedFor) {
  add_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1));
  EXPECT_EQ(traced(TE_INFO, "Source table 'EqcRrhAllocationTable_2' not present in DB, conversion not needed").size(),
            1u);
  EXPECT_FALSE(has_table("EcErhAllocationTable_1"));
  // Every statement the library recorded is scanned, so any delete anywhere in the step would fail
  // this test.
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("delete from"), std::string::npos);
}

TEST_F(ResourceAllocationTest, AFailingCleanUpFailsTheStepAndDropsTheCopy) {
  seed_allocations();
  add_cabinet_marker();
  // The exact text shows the clean-up deletes the type 1 rows with a single statement that uses an
  // in-list.
  library().fail_statements("delete from EcErhAllocationTable_1 where resourcetype in (1)");
  EXPECT_FALSE(run(EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1));
  // The failure is cleared before the checks below, so their own queries run normally.
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table, error = ").size(), 1u);
  EXPECT_EQ(env.error, 1u);
  // The copy written before the failed delete is dropped, so no half-cleaned table is left behind.
  EXPECT_FALSE(has_table("EcErhAllocationTable_1"));
}

/* ---- through Vesmar's own trigger runs ---- */

struct ResourceAllocationRunTest : ConversionRunTest {};

TEST_F(ResourceAllocationRunTest, ConvertAndFinishLeaveOnlyTheNewTableOfACabinetNode) {
  seed("EqcRrhAllocationTable_2", layout_of(resourceAllocationFamily, "EqcRrhAllocationTable_2"), kAllocations);
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0) << cfm->reason;
  EXPECT_EQ(table_rows("EcErhAllocationTable_1"), kCabinetAllocations);

  // FINISH is triggered only after a service restart, as it follows the restart after conversion.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_TRUE(has_table("EcErhAllocationTable_1"));
  EXPECT_FALSE(has_table("EqcRrhAllocationTable_2"));
}

TEST_F(ResourceAllocationRunTest, AFailingCleanUpStopsConvertBeforeTheLaterSteps) {
  seed("EqcRrhAllocationTable_2", layout_of(resourceAllocationFamily, "EqcRrhAllocationTable_2"), kAllocations);
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  // This shorter text is enough to fail the clean-up delete inside a full CONVERT run.
  library().fail_statements("delete from EcErhAllocationTable_1");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  // Step 59 checks below show that a failed step ends CONVERT, so later steps do not run.
  EXPECT_EQ(node.traces_with("EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1 failed during conversion.")
                .size(),
            1u);
  /* Step 59, which makes the support system table of a cabinet node, did not run. */
  EXPECT_FALSE(has_table("EcNehSupportSysData_1"));
}

}  // namespace
