/*
** Antenna branch tables: the family checks, band edges doubled on the way
** to SccRcAntennaBranch_1, identifiers renumbered on the way to
** SccRcAntennaBranch_2.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "antenna_branch_tables.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

// Each rule names a conversion step and the columns it alters; the family checks are run against
// these.
CONVERSION_FAMILY_CHECKS(AntennaBranchFamily, antennaBranchFamily, {.rules = {
    {"Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1", {"fqBandLowEdge", "fqBandHighEdge"}},
    {"Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2", {"theclientsuniqueid"}},
}});

struct AntennaBranchTest : ConversionTest {
  // Seeds a table with the family's column layout for that table.
  void seed_branches(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(antennaBranchFamily, table), rows);
  }
  // Runs both steps in chain order; on failure, reason holds the step's text.
  void convert_all() {
    ASSERT_TRUE(run(Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1)) << reason;
    ASSERT_TRUE(run(Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2)) << reason;
  }
};

// The edges are doubled: 10562 to 21124 and 10612 to 21224. Identifier 7 is branch 1 of resource
// 3, so it becomes 3 × 50 + 1 = 151.
TEST_F(AntennaBranchTest, ABranchIsDoubledThenRenumbered) {
  seed_branches("LrsRcRfapAntennaBranch_3", {{7, 3, 10562, 10612}});
  convert_all();
  EXPECT_EQ(table_rows("SccRcAntennaBranch_1"), (std::vector<Row>{{"7", "3", "21124", "21224"}}));
  EXPECT_EQ(table_rows("SccRcAntennaBranch_2"), (std::vector<Row>{{"151", "3", "21124", "21224"}}));
}

TEST_F(AntennaBranchTest, IdentifiersGetFiftyPerResource) {
  /* {old identifier, new identifier}: branch x is branch x mod 2 of
  ** resource x div 2; a negative odd x counts from x - 1. */
  const std::pair<int, int> cases[] = {{0, 0},    {1, 1},     {2, 50},   {3, 51},   {4, 100},
                                       {5, 101},  {7, 151},   {-1, -51}, {-2, -50}, {-3, -101},
                                       {41, 1001}, {-40, -1000}};
  std::vector<SeedRow> branches;
  // The edges are offset by the identifier so each row stays recognisable. This step passes them
  // on undoubled.
  for (const auto &[from, to] : cases) branches.push_back({from, 0, 4400 + from, 4500 + from});
  seed_branches("SccRcAntennaBranch_1", branches);
  ASSERT_TRUE(run(Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2));
  std::vector<Row> expected;
  for (const auto &[from, to] : cases)
    expected.push_back({std::to_string(to), "0", std::to_string(4400 + from), std::to_string(4500 + from)});
  // Expected rows are sorted by new identifier, the order in which table_rows is expected to
  // return them. For example, -3 counts from -4, giving branch 1 of resource -2, which is -101.
  std::sort(expected.begin(), expected.end(), [](const Row &a, const Row &b) { return std::stoi(a[0]) < std::stoi(b[0]); });
  EXPECT_EQ(table_rows("SccRcAntennaBranch_2"), expected);
}

TEST_F(AntennaBranchTest, EdgesAreDoubledOnceAndIdentifiersRenumberedOnce) {
  using Names = std::vector<std::string>;
  // Identifiers 2 and 3 become 50 and 51. Edges -100, 0, 4400 and 4450 become -200, 0, 8800 and
  // 8900.
  seed_branches("LrsRcRfapAntennaBranch_3", {{2, 5, -100, 0}, {3, 6, 4400, 4450}});
  convert_all();
  const Names columns = {"theclientsuniqueid", "antennaSupervisionThreshold", "fqBandLowEdge", "fqBandHighEdge"};
  // Both steps keep the same four columns; only values change.
  EXPECT_EQ(table_columns("SccRcAntennaBranch_1"), columns);
  EXPECT_EQ(table_columns("SccRcAntennaBranch_2"), columns);
  EXPECT_EQ(table_rows("SccRcAntennaBranch_2"),
            (std::vector<Row>{{"50", "5", "-200", "0"}, {"51", "6", "8800", "8900"}}));
}

// With only the middle table present, the first step still succeeds. Identifier 1 stays 1 (branch
// 1 of resource 0) and the edges 3 and 4 are not doubled.
TEST_F(AntennaBranchTest, ADatabaseThatHoldsTheMiddleVersionConvertsFromIt) {
  seed_branches("SccRcAntennaBranch_1", {{1, 2, 3, 4}});
  EXPECT_TRUE(run(Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1));
  EXPECT_TRUE(run(Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2));
  EXPECT_EQ(table_rows("SccRcAntennaBranch_2"), (std::vector<Row>{{"1", "2", "3", "4"}}));
}

}  // namespace
