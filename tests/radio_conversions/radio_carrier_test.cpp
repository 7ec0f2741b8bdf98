/*
** Radio carrier tables: the family checks, the chain from
** LrsRcCellCarrierMgrC_4 to SccRcCarrier_12, the cell range taken from the
** CEM cell table, the baseband pool taken from the device group's slot, and
** the own sequence of the link to version 12.
*/
#include <gtest/gtest.h>

#include "cem_database_id_tables.h"
#include "conversion_kit.h"
#include "group_tables.h"
#include "radio_carrier_tables.h"

using namespace conversion_test;

namespace {

CONVERSION_FAMILY_CHECKS(RadioCarrierFamily, radioCarrierFamily, {.rules = {
    {"Convert_SccRcCarrier_5_to_SccRcCarrier_6", {"cellRange"}},
    {"Convert_SccRcCarrier_7_to_SccRcCarrier_8", {"bbPoolIdRef"}},
}});

struct RadioCarrierTest : ConversionTest {
  void seed_carriers(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(radioCarrierFamily, table), rows);
  }
  /* CEM cells {id, cell range, local cell id, cell-carrier FRO id}. */
  void seed_cells(const std::vector<SeedRow> &rows) {
    seed("SccCemDbId_2", layout_of(cemDatabaseIdFamily, "scccemdbid_2"), rows);
  }
  /* Device groups {id, slot position}. */
  void seed_groups(const std::vector<std::pair<int, int>> &groups) {
    std::vector<SeedRow> rows;
    for (const auto &[id, slot] : groups) rows.push_back({id, 1, 1, slot, 0, 0, 0, 7});
    seed("ecgrpresmgrdata_2", layout_of(groupFamily, "EcGrpResMgrData_2"), rows);
  }
  std::vector<std::string> column(const std::string &table, size_t index) {
    std::vector<std::string> values;
    for (const Row &row : table_rows(table)) values.push_back(row.at(index));
    return values;
  }
};

TEST_F(RadioCarrierTest, TheChainConvertsEveryCarrierToVersion12) {
  seed_carriers("LrsRcCellCarrierMgrC_4", {{1, 10, 100, 12, 5, 1}, {2, 20, 100, 13, 6, 0}});
  seed_cells({{1, 35, 1, 11}, {2, 50, 2, 12}});
  SueStep chain[] = {Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1, Convert_SccRcCarrier_1_to_SccRcCarrier_2,
                     Convert_SccRcCarrier_2_to_SccRcCarrier_3,         Convert_SccRcCarrier_3_to_SccRcCarrier_4,
                     Convert_SccRcCarrier_4_to_SccRcCarrier_5,         Convert_SccRcCarrier_5_to_SccRcCarrier_6,
                     Convert_SccRcCarrier_6_to_SccRcCarrier_7,         Convert_SccRcCarrier_7_to_SccRcCarrier_8,
                     Convert_SccRcCarrier_8_to_SccRcCarrier_9,         Convert_SccRcCarrier_9_to_SccRcCarrier_10,
                     Convert_SccRcCarrier_10_to_SccRcCarrier_11,       Convert_SccRcCarrier_11_to_SccRcCarrier_12};
  for (SueStep step : chain) ASSERT_TRUE(run(step)) << reason;
  /* Carrier 12 is the cell-carrier of the cell with range 50; carrier 13
  ** has no cell. Neither has a device group, so both pools are -1; the
  ** interference algorithm 1 of version 11 becomes 4. */
  EXPECT_EQ(table_rows("SccRcCarrier_12"),
            (std::vector<Row>{{"1", "10", "100", "12", "5", "1", "1", "50", "50", "0", "0", "2", "-1", "50", "0", "10",
                               "3", "3", "5", "30", "-1", "-1", "4", "25"},
                              {"2", "20", "100", "13", "6", "0", "1", "50", "50", "0", "0", "2", "-1", "0", "0", "10",
                               "3", "3", "5", "30", "-1", "-1", "4", "25"}}));
  const std::vector<size_t> counts = {7, 11, 12, 13, 14, 16, 21, 22, 21, 22, 24, 24};
  for (size_t version = 1; version <= 12; version++)
    EXPECT_EQ(table_columns("SccRcCarrier_" + std::to_string(version)).size(), counts[version - 1]) << version;
}

TEST_F(RadioCarrierTest, Version6WithMoreThan24CellsGivesNoCellRange) {
  std::vector<SeedRow> cells;
  for (int id = 1; id <= 25; id++) cells.push_back({id, 35, id, id});
  seed_cells(cells);
  seed_carriers("SccRcCarrier_5", {{1, 0, 0, 3}, {2, 0, 0, 4}, {3, 0, 0, 5}});
  ASSERT_TRUE(run(Convert_SccRcCarrier_5_to_SccRcCarrier_6)) << reason;
  EXPECT_EQ(column("SccRcCarrier_6", 14), (std::vector<std::string>{"0", "0", "0"}));
  EXPECT_EQ(traced(TE_INFO, "No referenced cellRange or number overflow, leaving").size(), 3u);
}

TEST_F(RadioCarrierTest, Version6WithoutTheCellTableGivesNoCellRange) {
  seed_carriers("SccRcCarrier_5", {{1, 0, 0, 3}, {2, 0, 0, 4}});
  ASSERT_TRUE(run(Convert_SccRcCarrier_5_to_SccRcCarrier_6)) << reason;
  EXPECT_EQ(column("SccRcCarrier_6", 14), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(traced(TE_INFO, "Source table 'SccCemDbId_2' not present in DB, conversion not needed").size(), 1u);
}

TEST_F(RadioCarrierTest, Version6FailsWhenTheCellTableCannotBeRead) {
  seed_cells({{1, 35, 1, 11}});
  seed_carriers("SccRcCarrier_5", {{1, 0, 0, 11}});
  library().fail_statements("select * from SccCemDbId_2");
  EXPECT_FALSE(run(Convert_SccRcCarrier_5_to_SccRcCarrier_6));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_INFO, "Could not read from SccCemDbId_2 table!").size(), 1u);
  EXPECT_FALSE(has_table("SccRcCarrier_6"));
  env.error = 0;
}

TEST_F(RadioCarrierTest, Version8TakesThePoolFromTheSlotOfTheDeviceGroup) {
  seed_groups({{0x08000001, 3}, {0x08000002, 6}});
  /* zeqDeviceGroupRef is column 11: no group, a group in slot 3, a group
  ** without a row, a group in slot 6. */
  SeedRow carrier = {1, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, -1};
  std::vector<SeedRow> carriers;
  for (const auto &[id, group] : {std::pair{1, -1}, {2, 0x08000001}, {3, 0x08000009}, {4, 0x08000002}}) {
    carrier[0] = id;
    carrier[11] = group;
    carriers.push_back(carrier);
  }
  seed_carriers("SccRcCarrier_7", carriers);
  ASSERT_TRUE(run(Convert_SccRcCarrier_7_to_SccRcCarrier_8)) << reason;
  /* A group without a row keeps the pool 0, not the slot of the group
  ** looked up before it. */
  EXPECT_EQ(column("SccRcCarrier_8", 21), (std::vector<std::string>{"-1", "3", "0", "6"}));
  EXPECT_EQ(traced(TE_DETAIL5, "zeqDeviceGroup 134217729 belongs to slotPosition 3").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "zeqDeviceGroup 134217737 has no row in ecgrpresmgrdata_2").size(), 1u);
  size_t groupQueries = 0;
  for (const std::string &statement : statements())
    if (statement.find("from ecgrpresmgrdata_2") != std::string::npos) groupQueries++;
  EXPECT_EQ(groupQueries, 1u) << "the groups are read once for all carriers";
}

/* The groups are read once for all carriers, yet a group row without slot
** fails nothing: a carrier of such a group keeps its pool as it would
** without the row, and a row no carrier looks for is never looked at. */
TEST_F(RadioCarrierTest, Version8GroupsWithoutSlotFailNothing) {
  /* {id, ..., slotPosition (3)}: a group in slot 3, one without slot that a carrier names, one that none names */
  seed("ecgrpresmgrdata_2", layout_of(groupFamily, "EcGrpResMgrData_2"),
       {{0x08000001, 1, 1, 3, 0, 0, 0, 7}, {0x08000002, 1, 1, nullptr, 0, 0, 0, 7},
        {0x08000003, 1, 1, nullptr, 0, 0, 0, 7}});
  SeedRow carrier = {1, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, 0x08000001};
  SeedRow carrierOfGroupWithoutSlot = {2, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, 0x08000002};
  seed_carriers("SccRcCarrier_7", {carrier, carrierOfGroupWithoutSlot});
  ASSERT_TRUE(run(Convert_SccRcCarrier_7_to_SccRcCarrier_8)) << reason;
  EXPECT_EQ(column("SccRcCarrier_8", 21), (std::vector<std::string>{"3", "0"}));
}

TEST_F(RadioCarrierTest, Version8FailsWhenTheGroupTableCannotBeRead) {
  seed_groups({{0x08000001, 3}});
  SeedRow carrier = {1, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, 0x08000001};
  seed_carriers("SccRcCarrier_7", {carrier});
  library().fail_statements("from ecgrpresmgrdata_2");
  EXPECT_FALSE(run(Convert_SccRcCarrier_7_to_SccRcCarrier_8));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Data conversion failure for database table SccRcCarrier_7 to SccRcCarrier_8, "
                       "Error reading lookup table ecgrpresmgrdata_2.");
  EXPECT_FALSE(has_table("SccRcCarrier_8"));
  env.error = 0;
}

/* The groups are read at the first carrier that looks for its group's
** slot: carriers without a group read nothing, so a group table that
** cannot be read fails nothing. */
TEST_F(RadioCarrierTest, Version8ReadsTheGroupTableOnlyWhenACarrierLooksForItsGroup) {
  seed_groups({{0x08000001, 3}});
  /* zeqDeviceGroupRef (11) -1 */
  seed_carriers("SccRcCarrier_7", {{1, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, -1}, {2, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, -1}});
  library().fail_statements("from ecgrpresmgrdata_2");
  EXPECT_TRUE(run(Convert_SccRcCarrier_7_to_SccRcCarrier_8)) << reason;
  library().fail_statements("");
  EXPECT_EQ(column("SccRcCarrier_8", 21), (std::vector<std::string>{"-1", "-1"}));
  for (const std::string &statement : statements())
    EXPECT_EQ(statement.find("from ecgrpresmgrdata_2"), std::string::npos) << statement;
}

TEST_F(RadioCarrierTest, Version8WithoutTheGroupTableKeepsPool0) {
  SeedRow carrier = {1, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, 0x08000001};
  seed_carriers("SccRcCarrier_7", {carrier});
  ASSERT_TRUE(run(Convert_SccRcCarrier_7_to_SccRcCarrier_8)) << reason;
  EXPECT_EQ(column("SccRcCarrier_8", 21), (std::vector<std::string>{"0"}));
  EXPECT_EQ(traced(TE_INFO, "Source table ecgrpresmgrdata_2 not present in DB").size(), 1u);
}

TEST_F(RadioCarrierTest, Version8WithoutItsOldTableHasNothingToDo) {
  ASSERT_TRUE(run(Convert_SccRcCarrier_7_to_SccRcCarrier_8));
  EXPECT_EQ(traced(TE_INFO, "Source table 'SccRcCarrier_7' not present in DB, conversion not needed").size(), 1u);
}

/* {id, ..., nbirAlgorithm (22), nbirFixedNotchPosition (23)} of version 11. */
SeedRow version11(int id, Value nbirAlgorithm) {
  return {id, 0, 0, 0, 0, 0, 1, 50, 50, 0, 0, 2, -1, 0, 0, 10, 3, 3, 5, 30, 0, -1, nbirAlgorithm, 25};
}

TEST_F(RadioCarrierTest, Version12SetsAlgorithm1To4AndKeepsTheOthers) {
  seed_carriers("SccRcCarrier_11", {version11(1, 1), version11(2, 2), version11(3, nullptr)});
  ASSERT_TRUE(run(Convert_SccRcCarrier_11_to_SccRcCarrier_12)) << reason;
  EXPECT_EQ(column("SccRcCarrier_12", 22), (std::vector<std::string>{"4", "2", "NULL"}));
  EXPECT_EQ(traced(TE_INFO, "update current nbirAlgorithm of row(0): old(1) to new(4)").size(), 1u);
}

TEST_F(RadioCarrierTest, Version12PresentAlreadyIsLeftAlone) {
  seed_carriers("SccRcCarrier_11", {version11(1, 1)});
  seed_carriers("SccRcCarrier_12", {version11(1, 1)});
  ASSERT_TRUE(run(Convert_SccRcCarrier_11_to_SccRcCarrier_12)) << reason;
  EXPECT_EQ(column("SccRcCarrier_12", 22), (std::vector<std::string>{"1"}));
  EXPECT_EQ(traced(TE_INFO, "SccRcCarrier_12 already exists then skip Convert SccRcCarrier_11 to SccRcCarrier_12")
                .size(),
            1u);
}

TEST_F(RadioCarrierTest, Version12FailsWhenItCannotBeWritten) {
  seed_carriers("SccRcCarrier_11", {version11(1, 1)});
  library().fail_statements("insert into SccRcCarrier_12");
  EXPECT_FALSE(run(Convert_SccRcCarrier_11_to_SccRcCarrier_12));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to write new table SccRcCarrier_12").size(), 1u);
  env.error = 0;
}

}  // namespace
