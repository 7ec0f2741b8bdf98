/*
** Control port table: lrsclcontrolportresmgrc converted into
** ncclcontrolportresmgrc, each signalling bearer's end point moved into its
** new column, and the old table dropped.
*/
#include <gtest/gtest.h>

#include "control_port_tables.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

// The single conversion step is paired with the two end-point columns it fills.
CONVERSION_FAMILY_CHECKS(ControlPortFamily, controlPortFamily, {.rules = {
    {"Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC", {"unisaalCepFroId1", "unisaalCepFroId2"}},
}});

// Rows are seeded into the old table with the family's layout for that table.
struct ControlPortTest : ConversionTest {
  void seed_ports(const std::vector<SeedRow> &rows) {
    seed("lrsclcontrolportresmgrc", layout_of(controlPortFamily, "lrsclcontrolportresmgrc"), rows);
  }
};

// A bearer with no end point is seeded with NULL, which is written as -1. Row 2, for example, has
// sb2 unallocated and a NULL end point, giving -1 in unisaalCepFroId2; the new sctpFroId column is
// -1 in every row.
TEST_F(ControlPortTest, EachBearersEndPointMovesIntoItsNewColumn) {
  /* {id, NBAP supervision, retry, sb1 allocated, sb1 end point, sb2 allocated, sb2 end point} */
  seed_ports({{1, 30, 5, 1, 1101, 1, 1102}, {2, 31, 6, 1, 2101, 0, nullptr}, {3, 32, 7, 0, nullptr, 1, 3102}});
  ASSERT_TRUE(run(Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC)) << reason;
  EXPECT_EQ(table_columns("ncclcontrolportresmgrc"),
            (std::vector<std::string>{"theclientsuniqueid", "nbapEstSupervisionT", "estRetryT", "sb1Allocated",
                                      "unisaalCepFroId1", "sb2Allocated", "unisaalCepFroId2", "sctpFroId"}));
  /* A bearer without an end point has none (-1) afterwards too. */
  EXPECT_EQ(table_rows("ncclcontrolportresmgrc"),
            (std::vector<Row>{{"1", "30", "5", "1", "1101", "1", "1102", "-1"},
                              {"2", "31", "6", "1", "2101", "0", "-1", "-1"},
                              {"3", "32", "7", "0", "-1", "1", "3102", "-1"}}));
  EXPECT_EQ(traced(TE_INFO, "Read LrsCl Table").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Done").size(), 1u);
  EXPECT_EQ(traced(TE_ENTRY, "readLrsClControlTable").size(), 1u);
  EXPECT_STREQ(reason, "");
}

// The 130 rows are checked through the where clause, which counts only rows whose end points equal
// id+1000 and id+2000, so a count of 130 shows each row kept its own values: 1001 at the lowest
// and 2130 at the highest.
TEST_F(ControlPortTest, MoreRowsThanTheTablesStartWithAreAllConverted) {
  std::vector<SeedRow> ports;
  for (int id = 1; id <= 130; id++) ports.push_back({id, 30, 5, 1, 1000 + id, 1, 2000 + id});
  seed_ports(ports);
  ASSERT_TRUE(run(Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC));
  EXPECT_EQ(rows("select count(*), min(unisaalCepFroId1), max(unisaalCepFroId2) from ncclcontrolportresmgrc "
                 "where unisaalCepFroId1 = theclientsuniqueid + 1000 and unisaalCepFroId2 = theclientsuniqueid + 2000"),
            (std::vector<Row>{{"130", "1001", "2130"}}));
}

// When the select of the old table fails, the step stops before writing: there is no Done trace
// and no new table, and the reason names a read error.
TEST_F(ControlPortTest, AnUnreadableOldTableFailsTheStepBeforeAnythingIsWritten) {
  seed_ports({{1, 30, 5, 1, 1101, 1, 1102}});
  library().fail_statements("select * from lrsclcontrolportresmgrc");
  EXPECT_FALSE(run(Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to read lrsClControlTable Table").size(), 1u);
  EXPECT_TRUE(traced(TE_INFO, "Done").empty());
  EXPECT_FALSE(has_table("ncclcontrolportresmgrc"));
  EXPECT_STREQ(reason, "Execution error: Data converison failure for database table lrsclcontrolportresmgrc to "
                       "ncclcontrolportresmgrc, Error reading database.");

  /* Nothing of the failed call is left over: the next one converts. */
  ASSERT_TRUE(run(Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC));
  // A rerun converts the single row as normal, so the failed read left nothing behind to block it.
  EXPECT_EQ(table_rows("ncclcontrolportresmgrc"), (std::vector<Row>{{"1", "30", "5", "1", "1101", "1", "1102", "-1"}}));
}

// A failing insert into the new table fails the step, and its reason names a write error instead
// of a read error.
TEST_F(ControlPortTest, AFailedWriteGivesTheConversionsReason) {
  seed_ports({{1, 30, 5, 1, 1101, 1, 1102}});
  library().fail_statements("insert into ncclcontrolportresmgrc");
  EXPECT_FALSE(run(Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Data converison failure for database table lrsclcontrolportresmgrc to "
                       "ncclcontrolportresmgrc, Error writing database.");
}

}  // namespace
