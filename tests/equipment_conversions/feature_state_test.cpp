/*
** Feature state tables: which rows each link switches off, by the order in
** which the old table's rows were read; the chain through Vesmar's own
** CONVERT and FINISH runs; and the creation step of version 1.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "feature_state_tables.h"
#include "te_handlers.h"
#include "testkit.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

CONVERSION_FAMILY_CHECKS(FeatureStateFamily, featureStateFamily, {
    .rules = {
        {"EcConvert_EcXpuFeatureStateData_1_to_EcXpuFeatureStateData_2", {"featurestate"}},
        {"EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3", {"featurestate"}},
        {"EcConvert_EcXpuFeatureStateData_3_to_EcXpuFeatureStateData_4", {"featurestate"}},
    },
    .createsTables = {"EcCreate_EcXpuFeatureStateData_1"},
});

/* Rows of (key, state). */
std::vector<Row> states(std::initializer_list<std::pair<int, int>> rows) {
  std::vector<Row> result;
  for (auto [key, state] : rows) result.push_back({std::to_string(key), std::to_string(state)});
  return result;
}
std::vector<SeedRow> seeds(std::initializer_list<std::pair<int, int>> rows) {
  std::vector<SeedRow> result;
  for (auto [key, state] : rows) result.push_back({key, state});
  return result;
}

struct FeatureStateTest : ConversionTest {
  void seed_version(const std::string &table, std::initializer_list<std::pair<int, int>> rows) {
    seed(table, layout_of(featureStateFamily, table), seeds(rows));
  }
};

TEST_F(FeatureStateTest, Version2SwitchesEveryFeatureOff) {
  seed_version("EcXpuFeatureStateData_1", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}});
  ASSERT_TRUE(run(EcConvert_EcXpuFeatureStateData_1_to_EcXpuFeatureStateData_2)) << reason;
  EXPECT_EQ(table_rows("EcXpuFeatureStateData_2"), states({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(node.traces_with("Convert_ecxpufeaturestatedata_1_to_cxpufeaturestatedata_2").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
}

TEST_F(FeatureStateTest, EachLaterLinkSwitchesOffTheRowsAtItsPositions) {
  struct Case {
    SueStep step;
    const char *oldTable;
    const char *newTable;
    std::initializer_list<std::pair<int, int>> before;
    std::vector<Row> after;
  };
  const Case cases[] = {
      /* Only the third row read. */
      {EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3, "EcXpuFeatureStateData_2",
       "EcXpuFeatureStateData_3", {{10, 1}, {20, 1}, {30, 1}, {40, 1}, {50, 7}},
       states({{10, 1}, {20, 1}, {30, 0}, {40, 1}, {50, 7}})},
      /* Too few rows to have a third: copied unchanged. */
      {EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3, "EcXpuFeatureStateData_2",
       "EcXpuFeatureStateData_3", {{1, 1}, {2, 1}}, states({{1, 1}, {2, 1}})},
      /* The fourth and fifth rows read; the sixth keeps its state. */
      {EcConvert_EcXpuFeatureStateData_3_to_EcXpuFeatureStateData_4, "EcXpuFeatureStateData_3",
       "EcXpuFeatureStateData_4", {{1, 1}, {2, 0}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
       states({{1, 1}, {2, 0}, {3, 1}, {4, 0}, {5, 0}, {6, 1}})},
  };
  for (const Case &c : cases) {
    for (const std::string &table : table_names()) exec("drop table " + table);
    seed_version(c.oldTable, c.before);
    ASSERT_TRUE(run(c.step)) << c.newTable << ": " << reason;
    EXPECT_EQ(table_rows(c.newTable), c.after) << c.newTable;
  }
}

/* ---- the creation of version 1 ---- */

TEST_F(FeatureStateTest, CreationMakesFiveFeaturesSwitchedOn) {
  ASSERT_TRUE(run(EcCreate_EcXpuFeatureStateData_1)) << reason;
  EXPECT_EQ(table_rows("EcXpuFeatureStateData_1"), states({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_EQ(table_columns("EcXpuFeatureStateData_1"), (Names{"theclientsuniqueid", "featureState"}));
  EXPECT_EQ(traced(TE_INFO, "Created table 'EcXpuFeatureStateData_1").size(), 1u);
}

TEST_F(FeatureStateTest, CreationLeavesAnExistingVersionAlone) {
  for (const char *existing : {"EcXpuFeatureStateData_1", "EcXpuFeatureStateData_2"}) {
    for (const std::string &table : table_names()) exec("drop table " + table);
    seed_version(existing, {{7, 0}});
    ASSERT_TRUE(run(EcCreate_EcXpuFeatureStateData_1)) << existing;
    EXPECT_EQ(table_rows(existing), states({{7, 0}})) << existing;
    EXPECT_EQ(table_names().size(), 1u) << existing;
  }
  EXPECT_EQ(traced(TE_INFO, "Created table").size(), 0u);
}

TEST_F(FeatureStateTest, AFailingInsertFailsTheCreation) {
  library().fail_statements("values(3,1)");
  EXPECT_FALSE(run(EcCreate_EcXpuFeatureStateData_1));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to insert data into table, error = ").size(), 1u);
  /* The table, made by the failed creation, goes with it. */
  EXPECT_FALSE(has_table("EcXpuFeatureStateData_1"));
}

TEST_F(FeatureStateTest, CreationWithoutAContextFails) {
  EXPECT_FALSE(EcCreate_EcXpuFeatureStateData_1(nullptr, reason));
}

/* ---- through Vesmar's own trigger runs ---- */

struct FeatureStateRunTest : ConversionRunTest {};

TEST_F(FeatureStateRunTest, ConvertAndFinishLeaveOnlyVersion4) {
  seed("EcXpuFeatureStateData_1", layout_of(featureStateFamily, "EcXpuFeatureStateData_1"),
       {{1}, {2}, {3}, {4}, {5}, {6}});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* Version 2 switched every feature off, and nothing switches one on again. */
  EXPECT_EQ(table_rows("EcXpuFeatureStateData_4"), states({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  /* The node-level CEM table is made by every CONVERT. */
  EXPECT_EQ(table_names(), (Names{"ecxpufeaturestatedata_4", "scccemzbtdbid_4"}));
}

}  // namespace
