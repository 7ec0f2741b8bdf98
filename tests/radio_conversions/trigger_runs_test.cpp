/*
** The radio configuration families through Vesmar's own CONVERT and FINISH
** runs: a database in the previous layout converted to the newest versions,
** a failing step stopping the run with its reason, and FINISH in the next
** process life dropping every old version.
**
** The newest versions are those of the chains the families' steps make, so
** that a step that carries a chain further needs nothing here: the rows
** are looked for in the newest version, in the columns of the version they
** were written for.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "antenna_branch_tables.h"
#include "baseband_pool_tables.h"
#include "cem_zbt_database_id_tables.h"
#include "conversion_kit.h"
#include "resource_manager_tables.h"
#include "ret_profile_tables.h"

using namespace conversion_test;

namespace {

struct RadioRunTest : ConversionRunTest {
  /* The oldest live version of each family, a few rows each. */
  void seed_previous_layout() {
    seed("LrsRcRfAccessResMgrC_9", layout_of(resourceManagerFamily, "LrsRcRfAccessResMgrC_9"),
         {{1, 101, 201, 0, 2, 1, 0, 40, 0, 3, 1, 1}, {2, 102, 202, 1, 2, 0, 1, 20, 7, 4, 0, 5}});
    seed("LrsRcRfapAntennaBranch_3", layout_of(antennaBranchFamily, "LrsRcRfapAntennaBranch_3"),
         {{2, 3, 10562, 10612}, {7, 3, 10562, 10612}, {-1, 0, 4350, 4400}});
    seed("LrsRcRfapRetHandlerC_3_1", layout_of(retProfileFamily, "LrsRcRfapRetHandlerC_3_1"),
         {{1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
          {3, 4, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    seed("EqcRrhBbpData_3", layout_of(basebandPoolFamily, "EqcRrhBbpData_3"), {{1, 1, 0}, {2, 1, 1}});
  }

  /* The newest version of the chain from the table, in lower case. */
  static std::string newest_of(const SueFamily &family, const char *table) {
    std::string name = sueChainFrom(family, table).back().name;
    std::transform(name.begin(), name.end(), name.begin(), sueLower);
    return name;
  }

  /* The tables FINISH leaves: the newest version of each seeded chain, and
  ** of the node-level CEM table, which every CONVERT that finds none
  ** creates. */
  static std::vector<std::string> newest_tables() {
    std::vector<std::string> tables = {newest_of(resourceManagerFamily, "LrsRcRfAccessResMgrC_9"),
                                       newest_of(antennaBranchFamily, "LrsRcRfapAntennaBranch_3"),
                                       newest_of(retProfileFamily, "LrsRcRfapRetHandlerC_3_1"),
                                       newest_of(basebandPoolFamily, "EqcRrhBbpData_3"),
                                       newest_of(cemZbtDatabaseIdFamily, "sccCemZbtDbId_2")};
    std::sort(tables.begin(), tables.end());
    return tables;
  }

  /* The rows of the newest version of the table's chain, in key order, in
  ** the columns of the table's version: a column a newer version adds is
  ** its own step's to check. */
  std::vector<Row> rows_as(const SueFamily &family, const char *version, const char *table) {
    std::string sql = "select ";
    for (const std::string &column : column_names(layout_of(family, version))) sql += column + ", ";
    sql.resize(sql.size() - 2);
    return rows(sql + " from " + newest_of(family, table) + " order by theclientsuniqueid");
  }
};

TEST_F(RadioRunTest, ConvertBringsEveryFamilyToItsNewestVersion) {
  seed_previous_layout();
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(cfm->reason, "");
  EXPECT_EQ(rows_as(resourceManagerFamily, "SccRcResMgrC_3", "LrsRcRfAccessResMgrC_9"),
            (std::vector<Row>{{"1", "101", "201", "0", "1", "40", "1", "1", "0"},
                              {"2", "102", "202", "1", "0", "20", "0", "5", "0"}}));
  EXPECT_EQ(rows_as(antennaBranchFamily, "SccRcAntennaBranch_2", "LrsRcRfapAntennaBranch_3"),
            (std::vector<Row>{{"-51", "0", "8700", "8800"}, {"50", "3", "21124", "21224"}, {"151", "3", "21124", "21224"}}));
  EXPECT_EQ(rows_as(retProfileFamily, "SccRcRetProfileHandlerC_3", "LrsRcRfapRetHandlerC_3_1"),
            (std::vector<Row>{
                {"1", "0", "10", "0", "150", "7212", "17204", "10800", "12334", "12336", "11569", "14390", "64", "5216"},
                {"2", "0", "6", "0", "100", "5656", "7197", "7975", "11568", "11812", "8990", "6940", "64", "26922"},
                {"3", "4", "1", "0", "100", "100", "9302", "0", "0", "0", "0", "914", "1616", "776"}}));
  EXPECT_EQ(rows_as(basebandPoolFamily, "ChcRrhBbpData_4", "EqcRrhBbpData_3"),
            (std::vector<Row>{{"1", "1", "0", "128", "-1", "1"}, {"2", "1", "1", "-1", "160", "1"}}));

  /* FINISH in the next process life: only the newest versions stay. */
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), newest_tables());
}

TEST_F(RadioRunTest, AFailingStepStopsConvertWithItsReason) {
  seed_previous_layout();
  library().fail_statements("insert into SccRcRetProfileHandlerC_2");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason,
            "Execution error: Data converison failure for database table SccRcRetProfileHandlerC_1 to "
            "SccRcRetProfileHandlerC_2, Error writing database.");
  EXPECT_EQ(node.traces_with("Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2 failed during "
                             "conversion.").size(), 1u);
  /* Steps before it are done, the steps after it never ran. */
  EXPECT_TRUE(has_table("SccRcRetProfileHandlerC_1"));
  EXPECT_FALSE(has_table("SccRcResMgrC_2"));
  EXPECT_FALSE(has_table("ChcRrhBbpData_2"));
}

TEST_F(RadioRunTest, FinishOnADatabaseWithoutOldTablesSucceeds) {
  auto cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

}  // namespace
