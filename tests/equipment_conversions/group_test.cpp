/*
** Group tables: the family checks, the chain from EqcGrpResMgrData_5 to
** EcGrpResMgrData_6 with the cabinet clean-up of its first link, the QNIV
** configuration-group step, and the request worker ecCreateGroup.
*/
#include <gtest/gtest.h>

#include "conversion_kit.h"
#include "group_tables.h"

using namespace conversion_test;

namespace {

CONVERSION_FAMILY_CHECKS(GroupFamily, groupFamily, {
    .rules = {{"EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2", {"configurationGroup"}}},
    .createsTables = {"EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2"},
});

struct GroupTest : ConversionTest {
  void seed_groups(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(groupFamily, table), rows);
  }
  void seed_cabinet_marker() {
    static constexpr auto kMarker = sueColumns(sueInt("theclientsuniqueid"));
    seed("EcNehCabinetPidParams_1", kMarker, {{1}});
  }
  int32_t froId = -7; /* the worker's output word, with a value it must not keep by accident */
};

/* {id, parent, piu instance, slot, subrack, HS codes, E-UL, type}. */
const std::vector<SeedRow> kGroups = {
    {134217729, 5, 5, 3, 1, 2, 4, 100},
    {134217730, 6, 6, 4, 1, 0, 0, 49580},
    {134217731, 6, 6, 5, 1, 0, 0, 49566},
};

TEST_F(GroupTest, TheChainConvertsEveryGroupWithTheNewColumnsDefaults) {
  seed_groups("EqcGrpResMgrData_5", kGroups);
  SueStep chain[] = {EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1, EcConvert_EcGrpResMgrData_1_to_EcGrpResMgrData_2,
                     EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3, EcConvert_EcGrpResMgrData_3_to_EcGrpResMgrData_4,
                     EcConvert_EcGrpResMgrData_4_to_EcGrpResMgrData_5, EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6};
  for (SueStep step : chain) ASSERT_TRUE(run(step)) << reason;
  EXPECT_EQ(table_rows("EcGrpResMgrData_6"),
            (std::vector<Row>{{"134217729", "5", "5", "3", "1", "2", "4", "100", "-1", "-1", "0", "", "0", ""},
                              {"134217730", "6", "6", "4", "1", "0", "0", "49580", "-1", "-1", "0", "", "0", ""},
                              {"134217731", "6", "6", "5", "1", "0", "0", "49566", "-1", "-1", "0", "", "0", ""}}));
  EXPECT_EQ(table_columns("EcGrpResMgrData_3").back(), "positionInfo");
  EXPECT_EQ(table_columns("EcGrpResMgrData_6").size(), 14u);
  /* No cabinet PID parameters: every group stays. */
  EXPECT_EQ(traced(TE_INFO, "No EcNehCabinetPidParams_1 found, no further conversion done.").size(), 1u);
}

TEST_F(GroupTest, WithCabinetPidParametersTheFirstLinkDeletesTheCabinetGroups) {
  seed_cabinet_marker();
  seed_groups("EqcGrpResMgrData_5", {{1, 0, 0, 0, 0, 0, 0, 100}, {2, 0, 0, 0, 0, 0, 0, 49580}, {3, 0, 0, 0, 0, 0, 0, 49581},
                                     {4, 0, 0, 0, 0, 0, 0, 49567}, {5, 0, 0, 0, 0, 0, 0, 49566}, {6, 0, 0, 0, 0, 0, 0, 49582}});
  ASSERT_TRUE(run(EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1)) << reason;
  std::vector<std::string> kept;
  for (const Row &row : table_rows("EcGrpResMgrData_1")) kept.push_back(row[7]);
  EXPECT_EQ(kept, (std::vector<std::string>{"100", "49582"}));
  EXPECT_EQ(traced(TE_DETAIL9, "EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1:: Running query: DELETE FROM "
                               "EcGrpResMgrData_1 WHERE restype IN (49580, 49581, 49567, 49566)")
                .size(),
            1u);
}

TEST_F(GroupTest, AFailedCleanUpFailsTheStepAndDropsTheCopiedTable) {
  seed_cabinet_marker();
  seed_groups("EqcGrpResMgrData_5", {{1, 0, 0, 0, 0, 0, 0, 49580}});
  library().fail_statements("DELETE FROM EcGrpResMgrData_1");
  EXPECT_FALSE(run(EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Failed to run query");
  EXPECT_EQ(traced(TE_ERROR, "Failed to run query, error = ").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1:: Conversion has failed!").size(), 1u);
  EXPECT_FALSE(has_table("EcGrpResMgrData_1"));
  env.error = 0;
}

TEST_F(GroupTest, AnAbsentOldTableIsTracedWithTheFamilysTextAndNothingIsDeleted) {
  seed_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1));
  ASSERT_TRUE(run(EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6));
  EXPECT_EQ(traced(TE_INFO, "not found, no conversion done."),
            (std::vector<std::string>{"Table EqcGrpResMgrData_5 not found, no conversion done.",
                                      "Table EcGrpResMgrData_5 not found, no conversion done."}));
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("DELETE"), std::string::npos);
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecnehcabinetpidparams_1"});
}

TEST_F(GroupTest, AFailedCopyGivesTheFamilysReasonAndFailureText) {
  seed_groups("EcGrpResMgrData_2", {{1, 0, 0, 0, 0, 0, 0, 100}});
  library().fail_statements("insert into EcGrpResMgrData_3");
  EXPECT_FALSE(run(EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Failed to copy tables");
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3:: Conversion has failed!").size(), 1u);
  env.error = 0;
}

TEST_F(GroupTest, Version6HoldsUpTo120GroupsWhereEarlierVersionsHold100) {
  std::vector<SeedRow> groups;
  for (int id = 1; id <= 120; id++) groups.push_back({id, 0, 0, id, 0, 0, 0, 100});
  seed_groups("EcGrpResMgrData_5", groups);
  ASSERT_TRUE(run(EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6)) << reason;
  auto rows = table_rows("EcGrpResMgrData_6");
  ASSERT_EQ(rows.size(), 120u);
  EXPECT_EQ(rows.back()[3], "120");
}

/* ---- the QNIV configuration group ---- */

struct QnivTest : GroupTest {
  BOOL convert(std::vector<int32_t> boards) {
    return run(EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2, std::move(boards), 1);
  }
};

TEST_F(QnivTest, ListedBoardsWithoutAGroupGet4AndOthersKeepTheirs) {
  /* {board, configuration group}: 10 listed without a group, 11 listed with
  ** group 7, 12 not listed; 13 listed and not in the table. */
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}, {11, 7}, {12, 0}});
  ASSERT_TRUE(convert({10, 11, 13})) << reason;
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"),
            (std::vector<Row>{{"10", "4"}, {"11", "7"}, {"12", "0"}, {"13", "4"}}));
  EXPECT_EQ(traced(TE_INFO, "Added new row 4 for froId 13 with configGroup 4").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Row 1, froId 10, configGroup updated to 4").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Row 2, froId 11, configGroup 7 kept").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Created table 'ecGrpResMgrQnivData_2' by using input from table "
                            "'ecGrpResMgrQnivData_1'").size(), 1u);
}

TEST_F(QnivTest, AnEmptyListCopiesTheOldTable) {
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}, {11, 7}});
  ASSERT_TRUE(convert({})) << reason;
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"), (std::vector<Row>{{"10", "0"}, {"11", "7"}}));
}

TEST_F(QnivTest, WithoutAnOldTableTheNewOneHoldsExactlyTheListedBoards) {
  ASSERT_TRUE(convert({21, 20})) << reason;
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"), (std::vector<Row>{{"20", "4"}, {"21", "4"}}));
  EXPECT_EQ(traced(TE_INFO, "Created table 'ecGrpResMgrQnivData_2' by using default values ").size(), 1u);
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecgrpresmgrqnivdata_2"});
}

TEST_F(QnivTest, ASecondRequestFindsTheNewTableAndChangesNothing) {
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}});
  ASSERT_TRUE(convert({10}));
  ASSERT_TRUE(convert({30})) << reason;
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"), (std::vector<Row>{{"10", "4"}}));
  EXPECT_EQ(traced(TE_INFO, "The new table ecGrpResMgrQnivData_2 already exists. No Upgrade needed!").size(), 1u);
}

TEST_F(QnivTest, MoreBoardsThanTheDefaultCapacityAreAllWritten) {
  std::vector<SeedRow> boards;
  for (int id = 1; id <= 100; id++) boards.push_back({id, 0});
  seed_groups("ecGrpResMgrQnivData_1", boards);
  ASSERT_TRUE(convert({100, 101, 102})) << reason;
  auto rows = table_rows("ecGrpResMgrQnivData_2");
  ASSERT_EQ(rows.size(), 102u);
  EXPECT_EQ(rows[99], (Row{"100", "4"}));
  EXPECT_EQ(rows[101], (Row{"102", "4"}));
}

TEST_F(QnivTest, AFailedWriteGivesItsReason) {
  library().fail_statements("insert into ecGrpResMgrQnivData_2");
  EXPECT_FALSE(convert({5}));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Error when writing new table ecGrpResMgrQnivData_2");
  EXPECT_EQ(traced(TE_ERROR, "Failed to write new table ecGrpResMgrQnivData_2").size(), 1u);
  env.error = 0;
}

/* ---- ecCreateGroup ---- */

TEST_F(GroupTest, NewGroupFroIds) {
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> groups; /* {id, type} */
    int32_t expected;
  };
  const Case cases[] = {
      {"above the highest of the type", {{0x08000003, 7}, {0x08000007, 7}, {0x08000009, 8}}, 0x08000008},
      {"first of the type: above the highest of the table", {{0x08000010, 8}, {0x08000002, 9}}, 0x08000011},
      {"first of the type: the class bit cleared before adding", {{0x18000005, 8}}, 0x18000006},
      {"first of the type: a carry does not reach the class bit", {{0x07FFFFFF, 8}}, 0x08000000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec("drop table if exists EcGrpResMgrData_6");
    std::vector<SeedRow> rows;
    for (const auto &[id, type] : c.groups) rows.push_back({id, 1, 1, 0, 0, 0, 0, type});
    seed_groups("EcGrpResMgrData_6", rows);
    froId = -7;
    ASSERT_TRUE(ecCreateGroup(&env, 7, 0x0A000001, &froId));
    EXPECT_EQ(froId, c.expected);
    EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), c.groups.size() + 1);
  }
}

TEST_F(GroupTest, TheNewGroupRowHoldsTheRequestAndTheFixedValues) {
  seed_groups("EcGrpResMgrData_6", {{0x08000003, 1, 1, 2, 3, 4, 5, 7}});
  ASSERT_TRUE(ecCreateGroup(&env, 7, 77, &froId));
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").back(),
            (Row{"134217732", "77", "77", "-1", "-1", "0", "0", "7", "-1", "-1", "0", "", "0", ""}));
  EXPECT_EQ(traced(TE_INFO, "Adding row for the new group (froid=134217732)").size(), 1u);
}

TEST_F(GroupTest, AnEmptyGroupTableGivesTrueAndMinusOne) {
  seed_groups("EcGrpResMgrData_6", {});
  ASSERT_TRUE(ecCreateGroup(&env, 7, 77, &froId));
  EXPECT_EQ(froId, -1);
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 0u);
}

TEST_F(GroupTest, AnAbsentGroupTableGivesTrueAndLeavesTheOutputAlone) {
  ASSERT_TRUE(ecCreateGroup(&env, 7, 77, &froId));
  EXPECT_EQ(froId, -7);
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcGrpResMgrData_6' not present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

TEST_F(GroupTest, AFailedInsertFailsTheCreationAndLeavesTheOutputAlone) {
  seed_groups("EcGrpResMgrData_6", {{0x08000003, 1, 1, 2, 3, 4, 5, 7}});
  library().fail_statements("insert into EcGrpResMgrData_6");
  EXPECT_FALSE(ecCreateGroup(&env, 7, 77, &froId));
  library().fail_statements("");
  EXPECT_EQ(froId, -7);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 1u);
  env.error = 0;
}

}  // namespace
