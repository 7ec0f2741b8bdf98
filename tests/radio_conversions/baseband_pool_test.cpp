/*
** Baseband pool tables: the family checks, the chain from EqcRrhBbpData_3
** to ChcRrhBbpData_4 with the pool rules, the dormant first link, and the
** request worker chcCreateBasebandPool.
*/
#include <gtest/gtest.h>

#include "baseband_pool_tables.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

CONVERSION_FAMILY_CHECKS(BasebandPoolFamily, basebandPoolFamily, {.rules = {
    {"Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1", {"maxnumadchreservation"}},
    {"Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2", {"mdsWindowLength"}},
    {"Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3", {"mdsWindowLength"}},
}});

struct BasebandPoolTest : ConversionTest {
  void seed_pools(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(basebandPoolFamily, table), rows);
  }
  int32_t froId = -7; /* the worker's output word, with a value it must not keep by accident */
};

/* The pools of the chain's first table: {id, pool id, type}. */
const std::vector<SeedRow> kPools = {
    {1, 1, BBP_TYPE_DOWNLINK}, {2, 1, BBP_TYPE_UPLINK}, {5, 2, BBP_TYPE_DOWNLINK}, {6, 2, BBP_TYPE_UPLINK},
    {9, 3, 7}, /* a type that is neither: keeps both settings */
};

/* A pool as the chain leaves it: uplink pools reserve no A-DCH channels
** (-1 instead of 128), downlink pools have no MDS window (-1 instead of
** 160), and numHsCodeResources starts at 1. */
Row converted(int id, int poolId, int type) {
  // Type 7 matches neither test and keeps both 128 and 160.
  return {std::to_string(id), std::to_string(poolId), std::to_string(type),
          type == BBP_TYPE_UPLINK ? "-1" : "128", type == BBP_TYPE_DOWNLINK ? "-1" : "160", "1"};
}

// Keeps the first columns of a row, for comparing the older versions that have fewer columns.
Row first(const Row &row, size_t columns) { return Row(row.begin(), row.begin() + static_cast<long>(columns)); }

TEST_F(BasebandPoolTest, TheChainConvertsEveryPoolWithThePoolRules) {
  seed_pools("EqcRrhBbpData_3", kPools);
  SueStep chain[] = {Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1, Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2,
                     Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3, Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4};
  // Runs the four steps in order; each reads the table the step before it wrote.
  for (SueStep step : chain) ASSERT_TRUE(run(step)) << reason;

  std::vector<Row> expected;
  for (const auto &[id, poolId, type] : {std::tuple{1, 1, 0}, {2, 1, 1}, {5, 2, 0}, {6, 2, 1}, {9, 3, 7}})
    expected.push_back(converted(id, poolId, type));
  auto firstColumns = [&](size_t n) {
    std::vector<Row> rows;
    for (const Row &row : expected) rows.push_back(first(row, n));
    return rows;
  };
  // Each version holds a prefix of the final row: four columns in _1, five in _2 and _3, and six
  // in _4.
  EXPECT_EQ(table_rows("ChcRrhBbpData_1"), firstColumns(4));
  EXPECT_EQ(table_rows("ChcRrhBbpData_2"), firstColumns(5));
  EXPECT_EQ(table_rows("ChcRrhBbpData_3"), firstColumns(5));
  EXPECT_EQ(table_rows("ChcRrhBbpData_4"), expected);
  // Rows are named by their id. Uplink row 2 and downlink row 1 each trace their update exactly
  // once.
  EXPECT_EQ(traced(TE_DETAIL6, "Updating maxNumADchReservation for row 2 to -1 since it is an uplink baseband pool "
                                 "(bbpType = 1)").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL6, "Updating mdsWindowLength for row 1 to -1 since it is an downlink baseband pool "
                                 "(bbpType = 0)").size(), 1u);
  EXPECT_EQ(reason, std::string());
}

TEST_F(BasebandPoolTest, EachVersionIsWrittenWithItsOwnColumns) {
  seed_pools("EqcRrhBbpData_2", {{4, 99, 1}});
  // Starts one version earlier, so the dormant first link runs too.
  SueStep chain[] = {EqcConvert_EqcRrhBbpData_2_to_EqcRrhBbpData_3, Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1,
                     Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2, Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3,
                     Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4};
  for (SueStep step : chain) ASSERT_TRUE(run(step)) << reason;
  const std::vector<std::string> key = {"theclientsuniqueid", "bbpoolid", "bbptype"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> names = key;
    names.insert(names.end(), more.begin(), more.end());
    return names;
  };
  EXPECT_EQ(table_columns("EqcRrhBbpData_3"), key);
  EXPECT_EQ(table_columns("ChcRrhBbpData_1"), with({"maxnumadchreservation"}));
  EXPECT_EQ(table_columns("ChcRrhBbpData_2"), with({"maxnumadchreservation", "mdsWindowLength"}));
  EXPECT_EQ(table_columns("ChcRrhBbpData_3"), with({"maxnumadchreservation", "mdsWindowLength"}));
  EXPECT_EQ(table_columns("ChcRrhBbpData_4"), with({"maxnumadchreservation", "mdsWindowLength", "numHsCodeResources"}));
  // Every table is written with exactly the columns its layout lists.
  for (const char *table : {"EqcRrhBbpData_3", "ChcRrhBbpData_1", "ChcRrhBbpData_2", "ChcRrhBbpData_3", "ChcRrhBbpData_4"})
    EXPECT_EQ(column_names(layout_of(basebandPoolFamily, table)), table_columns(table)) << table;
  /* The dormant first link drops subrackfroid and gives bbpoolid its default 1. */
  EXPECT_EQ(table_rows("EqcRrhBbpData_3"), (std::vector<Row>{{"4", "1", "1"}}));
  EXPECT_EQ(table_rows("ChcRrhBbpData_4"), (std::vector<Row>{converted(4, 1, 1)}));
}

TEST_F(BasebandPoolTest, EachVersionRunsOnlyItsOwnRules) {
  /* An uplink pool that came in with 128 (as the request worker writes it)
  ** keeps it after the version that marked uplink pools. */
  seed_pools("ChcRrhBbpData_1", {{1, 3, BBP_TYPE_UPLINK, 128}});
  // The uplink rule belongs to the first Chc step only. This step keeps 128 and adds the window
  // 160.
  ASSERT_TRUE(run(Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2));
  EXPECT_EQ(table_rows("ChcRrhBbpData_2"), (std::vector<Row>{{"1", "3", "1", "128", "160"}}));
}

// Only a window of exactly 80 becomes 480. 79, 81, -1, 160 and 480 are left alone, and just one
// such update is traced.
TEST_F(BasebandPoolTest, AnMdsWindowOf80BecomesExactly480) {
  seed_pools("ChcRrhBbpData_2", {{1, 1, 1, 128, 80}, {2, 1, 1, 128, 160}, {3, 2, 0, 128, -1}, {4, 2, 1, 128, 79},
                                 {5, 3, 1, 128, 81}, {6, 3, 1, 128, 480}});
  ASSERT_TRUE(run(Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3));
  std::vector<std::string> windows;
  for (const Row &row : table_rows("ChcRrhBbpData_3")) windows.push_back(row[4]);
  EXPECT_EQ(windows, (std::vector<std::string>{"480", "160", "-1", "79", "81", "480"}));
  EXPECT_EQ(traced(TE_DETAIL6, "Updating mdsWindowLength for row 1 from 80 to 480").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL6, "from 80 to 480").size(), 1u);
}

TEST_F(BasebandPoolTest, AFailedWriteStopsTheStepWithTheWriteText) {
  seed_pools("EqcRrhBbpData_3", kPools);
  // The insert into the new table fails, so the step stops and reports it.
  library().fail_statements("insert into ChcRrhBbpData_1");
  EXPECT_FALSE(run(Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1));
  library().fail_statements("");
  EXPECT_STREQ(reason,
               "Execution error: Data converison failure for database table EqcRrhBbpData_3 to ChcRrhBbpData_1, "
               "Error writing database.");
}

/* ---- chcCreateBasebandPool ---- */

TEST_F(BasebandPoolTest, APoolGoesIntoTheNewestTableWithTheNextFroId) {
  // The worker writes only to the newest table present, here ChcRrhBbpData_4. Its highest id, 7,
  // gives 8. Unlike the chain, the worker gives an uplink pool both 128 and 160.
  seed_pools("ChcRrhBbpData_2", {{1, 1, 0, 128, -1}});
  seed_pools("ChcRrhBbpData_4", {{1, 1, 0, 128, -1, 1}, {2, 1, 1, -1, 160, 1}, {7, 2, 0, 128, -1, 1}});
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_UPLINK, 3, &froId));
  EXPECT_EQ(froId, 8);
  EXPECT_EQ(table_rows("ChcRrhBbpData_4").back(), (Row{"8", "3", "1", "128", "160", "1"}));
  // Generated statements use the lowercase table name and list the columns in layout order.
  EXPECT_EQ(statements().back(),
            "insert into chcrrhbbpdata_4 (theclientsuniqueid,bbpoolid,bbptype,maxnumadchreservation,"
            "mdsWindowLength,numHsCodeResources) values (8,3,1,128,160,1)");
  EXPECT_EQ(table_rows("ChcRrhBbpData_2").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "Sql to insert row: insert into chcrrhbbpdata_4").size(), 1u);
}

// The oldest table has only three columns. Its highest id, 3, gives 4.
TEST_F(BasebandPoolTest, APoolInTheOldestTableNamesItsThreeColumns) {
  seed_pools("EqcRrhBbpData_3", {{3, 1, 0}});
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, 4, &froId));
  EXPECT_EQ(froId, 4);
  EXPECT_EQ(statements().back(), "insert into eqcrrhbbpdata_3 (theclientsuniqueid,bbpoolid,bbptype) values (4,4,0)");
  EXPECT_EQ(table_rows("EqcRrhBbpData_3"), (std::vector<Row>{{"3", "1", "0"}, {"4", "4", "0"}}));
}

// Each empty table must give FRO id 1 and an insert naming all of its columns with their fixed
// values.
TEST_F(BasebandPoolTest, AnEmptyTableGivesFroIdOneAndNamesEveryColumn) {
  struct Case {
    const char *table;
    const char *statement;
  };
  const Case cases[] = {
      {"EqcRrhBbpData_3", "insert into eqcrrhbbpdata_3 (theclientsuniqueid,bbpoolid,bbptype) values (1,3,0)"},
      {"ChcRrhBbpData_1",
       "insert into chcrrhbbpdata_1 (theclientsuniqueid,bbpoolid,bbptype,maxnumadchreservation) values (1,3,0,128)"},
      {"ChcRrhBbpData_2", "insert into chcrrhbbpdata_2 (theclientsuniqueid,bbpoolid,bbptype,maxnumadchreservation,"
                          "mdsWindowLength) values (1,3,0,128,160)"},
      {"ChcRrhBbpData_3", "insert into chcrrhbbpdata_3 (theclientsuniqueid,bbpoolid,bbptype,maxnumadchreservation,"
                          "mdsWindowLength) values (1,3,0,128,160)"},
      {"ChcRrhBbpData_4", "insert into chcrrhbbpdata_4 (theclientsuniqueid,bbpoolid,bbptype,maxnumadchreservation,"
                          "mdsWindowLength,numHsCodeResources) values (1,3,0,128,160,1)"},
  };
  for (const Case &c : cases) {
    seed_pools(c.table, {});
    froId = -7;
    ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, 3, &froId)) << c.table;
    EXPECT_EQ(froId, 1) << c.table;
    EXPECT_EQ(statements().back(), c.statement);
    // Dropping the table leaves no pool table, so the next case's table is the one the worker
    // finds.
    exec(std::string("drop table ") + c.table);
  }
}

TEST_F(BasebandPoolTest, NegativeIdsNeverWinAndEveryRowIsCounted) {
  std::vector<SeedRow> pools;
  // Ids 10 to 120 plus -5: the highest is 120, so the new pool is 121.
  for (int id = 1; id <= 12; id++) pools.push_back({id * 10, 1, id % 2});
  pools.push_back({-5, 1, 0});
  seed_pools("ChcRrhBbpData_3", pools); /* more rows than the worker's table starts with */
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, 3, &froId));
  EXPECT_EQ(froId, 121);
  exec("drop table ChcRrhBbpData_3");
  // When every id is negative, the next FRO id is 1.
  seed_pools("ChcRrhBbpData_3", {{-5, 1, 0}, {-1, 2, 1}});
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, 3, &froId));
  EXPECT_EQ(froId, 1);
}

TEST_F(BasebandPoolTest, AFixedValueColumnThatIsNullInTheFirstRowIsLeftToTheDatabase) {
  seed_pools("ChcRrhBbpData_4", {{1, nullptr, 0, nullptr, -1, 1}, {2, 1, 1, -1, 160, 1}});
  // The highest id is 2, so the new pool gets 3. The column that is NULL in the first row is left
  // out of the insert.
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_UPLINK, 4, &froId));
  /* The request's own values always go in; maxnumadchreservation takes the
  ** database default (NULL) as the first row does. */
  EXPECT_EQ(statements().back(), "insert into chcrrhbbpdata_4 (theclientsuniqueid,bbpoolid,bbptype,mdsWindowLength,"
                                 "numHsCodeResources) values (3,4,1,160,1)");
  EXPECT_EQ(table_rows("ChcRrhBbpData_4").back(), (Row{"3", "4", "1", "NULL", "160", "1"}));
}

TEST_F(BasebandPoolTest, OnlyPools3And4CanBeCreated) {
  seed_pools("ChcRrhBbpData_4", {{1, 1, 0, 128, -1, 1}});
  // Ids 0, 1, 2, 5 and 0xFFFFFFFF are rejected without touching froId. The last one is traced as
  // -1.
  for (uint32_t bbpId : {0u, 1u, 2u, 5u, 0xFFFFFFFFu}) {
    froId = -7;
    EXPECT_FALSE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, bbpId, &froId)) << bbpId;
    EXPECT_EQ(froId, -7);
    EXPECT_EQ(traced(TE_ERROR, "bbpId " + std::to_string(static_cast<int32_t>(bbpId)) +
                                   " is invalid. It should be 3 or 4 ").size(), 1u);
  }
  // No rejected request adds a row.
  EXPECT_EQ(table_rows("ChcRrhBbpData_4").size(), 1u);
}

TEST_F(BasebandPoolTest, WithoutAPoolTableThereIsNothingToDo) {
  /* Not even an invalid pool id fails: it is checked once a table is found. */
  EXPECT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, 9, &froId));
  // froId is untouched. Each candidate table, oldest to newest, gets one info trace, and none is
  // created.
  EXPECT_EQ(froId, -7);
  std::vector<std::string> expected;
  for (const char *name : {"eqcrrhbbpdata_3", "chcrrhbbpdata_1", "chcrrhbbpdata_2", "chcrrhbbpdata_3", "chcrrhbbpdata_4"})
    expected.push_back(std::string("Source table '") + name + "' not present in DB");
  EXPECT_EQ(traced(TE_INFO, "' not present in DB"), expected);
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

TEST_F(BasebandPoolTest, AFailedInsertFailsTheRequestAfterTheFroIdWasGiven) {
  seed_pools("ChcRrhBbpData_1", {{5, 1, 0, 128}});
  library().fail_statements("insert into chcrrhbbpdata_1");
  EXPECT_FALSE(chcCreateBasebandPool(&env, BBP_TYPE_DOWNLINK, 3, &froId));
  library().fail_statements("");
  // The FRO id, 5 + 1 = 6, is written out before the insert fails, and the table keeps its one
  // row.
  EXPECT_EQ(froId, 6);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table, error = ").size(), 1u);
  EXPECT_EQ(table_rows("ChcRrhBbpData_1").size(), 1u);
  env.error = 0;
}

// Nothing checks for an existing pool with the same id. The second identical request adds row 2
// after row 1.
TEST_F(BasebandPoolTest, ARepeatedRequestAddsASecondRow) {
  seed_pools("ChcRrhBbpData_4", {});
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_UPLINK, 3, &froId));
  ASSERT_TRUE(chcCreateBasebandPool(&env, BBP_TYPE_UPLINK, 3, &froId));
  EXPECT_EQ(froId, 2);
  EXPECT_EQ(table_rows("ChcRrhBbpData_4"),
            (std::vector<Row>{{"1", "3", "1", "128", "160", "1"}, {"2", "3", "1", "128", "160", "1"}}));
}

}  // namespace
