/*
** Group tables: the family checks, the chain from EqcGrpResMgrData_5 to
** EcGrpResMgrData_6 with the cabinet clean-up of its first link, the QNIV
** configuration-group step, the request worker ecCreateGroup, and the
** units no list calls (backplane PID and observability-mode tables, the
** QNIV update in place).
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "conversion_kit.h"
#include "group_tables.h"

using namespace conversion_test;

namespace {

// The QNIV step is checked for its configurationGroup value rule and also counted among the steps
// that create their own table.
CONVERSION_FAMILY_CHECKS(GroupFamily, groupFamily, {
    .rules = {{"EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2", {"configurationGroup"}}},
    .createsTables = {"EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2"},
});

struct GroupTest : ConversionTest {
  void seed_groups(const std::string &table, const std::vector<SeedRow> &rows) {
    seed(table, layout_of(groupFamily, table), rows);
  }
  // One column and one row are enough: the first link deletes cabinet groups whenever this table
  // is there, and only traces when it is not.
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

// With no cabinet table, every row passes through all six links unchanged apart from the columns
// the links add.
TEST_F(GroupTest, TheChainConvertsEveryGroupWithTheNewColumnsDefaults) {
  seed_groups("EqcGrpResMgrData_5", kGroups);
  // Each link reads the table the link before it wrote, so the order matters.
  SueStep chain[] = {EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1, EcConvert_EcGrpResMgrData_1_to_EcGrpResMgrData_2,
                     EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3, EcConvert_EcGrpResMgrData_3_to_EcGrpResMgrData_4,
                     EcConvert_EcGrpResMgrData_4_to_EcGrpResMgrData_5, EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6};
  // Stops at the first link that fails and shows its reason.
  for (SueStep step : chain) ASSERT_TRUE(run(step)) << reason;
  // The six trailing values -1, -1, 0, '', 0, '' are the defaults of the columns added after the
  // eight seeded ones.
  EXPECT_EQ(table_rows("EcGrpResMgrData_6"),
            (std::vector<Row>{{"134217729", "5", "5", "3", "1", "2", "4", "100", "-1", "-1", "0", "", "0", ""},
                              {"134217730", "6", "6", "4", "1", "0", "0", "49580", "-1", "-1", "0", "", "0", ""},
                              {"134217731", "6", "6", "5", "1", "0", "0", "49566", "-1", "-1", "0", "", "0", ""}}));
  // Version 3 ends with positionInfo.
  EXPECT_EQ(table_columns("EcGrpResMgrData_3").back(), "positionInfo");
  // 8 seeded columns plus 6 added ones.
  EXPECT_EQ(table_columns("EcGrpResMgrData_6").size(), 14u);
  /* No cabinet PID parameters: every group stays. */
  EXPECT_EQ(traced(TE_INFO, "No EcNehCabinetPidParams_1 found, no further conversion done.").size(), 1u);
}

// Of the six types, 49580, 49581, 49567 and 49566 are the cabinet types the delete names; 100 and
// 49582 are not.
TEST_F(GroupTest, WithCabinetPidParametersTheFirstLinkDeletesTheCabinetGroups) {
  seed_cabinet_marker();
  seed_groups("EqcGrpResMgrData_5", {{1, 0, 0, 0, 0, 0, 0, 100}, {2, 0, 0, 0, 0, 0, 0, 49580}, {3, 0, 0, 0, 0, 0, 0, 49581},
                                     {4, 0, 0, 0, 0, 0, 0, 49567}, {5, 0, 0, 0, 0, 0, 0, 49566}, {6, 0, 0, 0, 0, 0, 0, 49582}});
  ASSERT_TRUE(run(EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1)) << reason;
  std::vector<std::string> kept;
  // Column 7 is the group type.
  for (const Row &row : table_rows("EcGrpResMgrData_1")) kept.push_back(row[7]);
  EXPECT_EQ(kept, (std::vector<std::string>{"100", "49582"}));
  // The clean-up is one delete on the copied table, traced at detail 9 with the full query.
  EXPECT_EQ(traced(TE_DETAIL9, "EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1:: Running query: DELETE FROM "
                               "EcGrpResMgrData_1 WHERE restype IN (49580, 49581, 49567, 49566)")
                .size(),
            1u);
}

// The copy into EcGrpResMgrData_1 succeeds; only the clean-up delete fails.
TEST_F(GroupTest, AFailedCleanUpFailsTheStepAndDropsTheCopiedTable) {
  seed_cabinet_marker();
  seed_groups("EqcGrpResMgrData_5", {{1, 0, 0, 0, 0, 0, 0, 49580}});
  library().fail_statements("DELETE FROM EcGrpResMgrData_1");
  EXPECT_FALSE(run(EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Failed to run query");
  EXPECT_EQ(traced(TE_ERROR, "Failed to run query, error = ").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1:: Conversion has failed!").size(), 1u);
  // The copied table is dropped with the failure, so no half-converted version 1 is left.
  EXPECT_FALSE(has_table("EcGrpResMgrData_1"));
  // The failure leaves env.error at 1, as the backplane cases check, so it is cleared here.
  env.error = 0;
}

// The cabinet table is present, so only the missing old table keeps the delete from running.
TEST_F(GroupTest, AnAbsentOldTableIsTracedWithTheFamilysTextAndNothingIsDeleted) {
  seed_cabinet_marker();
  ASSERT_TRUE(run(EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1));
  ASSERT_TRUE(run(EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6));
  // Both links trace the family's text, in the order they ran.
  EXPECT_EQ(traced(TE_INFO, "not found, no conversion done."),
            (std::vector<std::string>{"Table EqcGrpResMgrData_5 not found, no conversion done.",
                                      "Table EcGrpResMgrData_5 not found, no conversion done."}));
  for (const std::string &statement : statements()) EXPECT_EQ(statement.find("DELETE"), std::string::npos);
  // Neither link made its new table.
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecnehcabinetpidparams_1"});
}

TEST_F(GroupTest, AFailedCopyGivesTheFamilysReasonAndFailureText) {
  seed_groups("EcGrpResMgrData_2", {{1, 0, 0, 0, 0, 0, 0, 100}});
  // The copy into version 3 is the insert that fails.
  library().fail_statements("insert into EcGrpResMgrData_3");
  EXPECT_FALSE(run(EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3));
  library().fail_statements("");
  // A failed copy gives a different reason from a failed clean-up.
  EXPECT_STREQ(reason, "Execution error: Failed to copy tables");
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3:: Conversion has failed!").size(), 1u);
  env.error = 0;
}

TEST_F(GroupTest, Version6HoldsUpTo120GroupsWhereEarlierVersionsHold100) {
  std::vector<SeedRow> groups;
  // The slot column takes the id, so the last row shows that row 120 came through.
  for (int id = 1; id <= 120; id++) groups.push_back({id, 0, 0, id, 0, 0, 0, 100});
  seed_groups("EcGrpResMgrData_5", groups);
  ASSERT_TRUE(run(EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6)) << reason;
  auto rows = table_rows("EcGrpResMgrData_6");
  ASSERT_EQ(rows.size(), 120u);
  // Column 3 is the slot.
  EXPECT_EQ(rows.back()[3], "120");
}

/* ---- the QNIV configuration group ---- */

struct QnivTest : GroupTest {
  // Each element is one board word, hence the width 1.
  BOOL convert(std::vector<int32_t> boards) {
    return run(EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2, std::move(boards), 1);
  }
};

TEST_F(QnivTest, ListedBoardsWithoutAGroupGet4AndOthersKeepTheirs) {
  /* {board, configuration group}: 10 listed without a group, 11 listed with
  ** group 7, 12 not listed; 13 listed and not in the table. */
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}, {11, 7}, {12, 0}});
  // 13 is listed but not in the old table.
  ASSERT_TRUE(convert({10, 11, 13})) << reason;
  // Board 13 is added after the old rows.
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"),
            (std::vector<Row>{{"10", "4"}, {"11", "7"}, {"12", "0"}, {"13", "4"}}));
  // The added board is written as row 4, after the three old rows.
  EXPECT_EQ(traced(TE_INFO, "Added new row 4 for froId 13 with configGroup 4").size(), 1u);
  // Row numbers count from 1 in the order the old rows were read.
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

// The boards are listed as 21, 20, yet they are written in board order.
TEST_F(QnivTest, WithoutAnOldTableTheNewOneHoldsExactlyTheListedBoards) {
  ASSERT_TRUE(convert({21, 20})) << reason;
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"), (std::vector<Row>{{"20", "4"}, {"21", "4"}}));
  EXPECT_EQ(traced(TE_INFO, "Created table 'ecGrpResMgrQnivData_2' by using default values ").size(), 1u);
  // Nothing is made or left besides the new table.
  EXPECT_EQ(table_names(), std::vector<std::string>{"ecgrpresmgrqnivdata_2"});
}

// The second run finds ecGrpResMgrQnivData_2 and returns true without adding board 30.
TEST_F(QnivTest, ASecondRequestFindsTheNewTableAndChangesNothing) {
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}});
  ASSERT_TRUE(convert({10}));
  ASSERT_TRUE(convert({30})) << reason;
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_2"), (std::vector<Row>{{"10", "4"}}));
  EXPECT_EQ(traced(TE_INFO, "The new table ecGrpResMgrQnivData_2 already exists. No Upgrade needed!").size(), 1u);
}

// Board 100 is listed and already in the table, so it is updated in place; 101 and 102 are added,
// which gives 102 rows in all.
TEST_F(QnivTest, MoreBoardsThanTheDefaultCapacityAreAllWritten) {
  std::vector<SeedRow> boards;
  for (int id = 1; id <= 100; id++) boards.push_back({id, 0});
  seed_groups("ecGrpResMgrQnivData_1", boards);
  ASSERT_TRUE(convert({100, 101, 102})) << reason;
  auto rows = table_rows("ecGrpResMgrQnivData_2");
  ASSERT_EQ(rows.size(), 102u);
  // Index 99 is board 100, now with group 4.
  EXPECT_EQ(rows[99], (Row{"100", "4"}));
  EXPECT_EQ(rows[101], (Row{"102", "4"}));
}

// With no old table, the insert of the listed board is the write that fails.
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
  // groups are {id, type} pairs seeded with fixed other columns; expected is the FRO id the worker
  // must return for type 7.
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> groups; /* {id, type} */
    int32_t expected;
  };
  // Worked cases: type 7's highest is 0x08000007, so 0x08000008, and the type-8 id 0x08000009 is
  // ignored; with no group of type 7 the table's highest, 0x08000010, gives 0x08000011; 0x18000005
  // gives 0x18000006; 0x07FFFFFF gives 0x08000000.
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
    // Reset each case, so a value left from the case before cannot pass as this case's answer.
    froId = -7;
    // Always type 7, parent 0x0A000001.
    ASSERT_TRUE(ecCreateGroup(&env, 7, 0x0A000001, &froId));
    EXPECT_EQ(froId, c.expected);
    // Exactly one row added.
    EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), c.groups.size() + 1);
  }
}

TEST_F(GroupTest, TheNewGroupRowHoldsTheRequestAndTheFixedValues) {
  // Slot 2, subrack 3 and codes 4 and 5 in the seeded row, to show the new row does not copy them.
  seed_groups("EcGrpResMgrData_6", {{0x08000003, 1, 1, 2, 3, 4, 5, 7}});
  ASSERT_TRUE(ecCreateGroup(&env, 7, 77, &froId));
  // 0x08000003 + 1 = 0x08000004 = 134217732; 77 goes into both the parent and the piu-instance
  // columns, and slot and subrack are -1.
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").back(),
            (Row{"134217732", "77", "77", "-1", "-1", "0", "0", "7", "-1", "-1", "0", "", "0", ""}));
  EXPECT_EQ(traced(TE_INFO, "Adding row for the new group (froid=134217732)").size(), 1u);
}

// An empty table: true and -1, and no row is written.
TEST_F(GroupTest, AnEmptyGroupTableGivesTrueAndMinusOne) {
  seed_groups("EcGrpResMgrData_6", {});
  ASSERT_TRUE(ecCreateGroup(&env, 7, 77, &froId));
  EXPECT_EQ(froId, -1);
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 0u);
}

// The output keeps the -7 the fixture gave it, and no table is made.
TEST_F(GroupTest, AnAbsentGroupTableGivesTrueAndLeavesTheOutputAlone) {
  ASSERT_TRUE(ecCreateGroup(&env, 7, 77, &froId));
  EXPECT_EQ(froId, -7);
  EXPECT_EQ(traced(TE_INFO, "Source table 'EcGrpResMgrData_6' not present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(table_names(), std::vector<std::string>{});
}

// The output keeps -7 and the one seeded row stays.
TEST_F(GroupTest, AFailedInsertFailsTheCreationAndLeavesTheOutputAlone) {
  seed_groups("EcGrpResMgrData_6", {{0x08000003, 1, 1, 2, 3, 4, 5, 7}});
  library().fail_statements("insert into EcGrpResMgrData_6");
  EXPECT_FALSE(ecCreateGroup(&env, 7, 77, &froId));
  library().fail_statements("");
  EXPECT_EQ(froId, -7);
  // The failure is traced as a transaction failure on the new table.
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table").size(), 1u);
  EXPECT_EQ(table_rows("EcGrpResMgrData_6").size(), 1u);
  env.error = 0;
}

/* The highest group id of the type is the largest FRO id: there is no next
** one, and the request is refused instead of writing a negative id. */
TEST_F(GroupTest, TheLastGroupFroIdIsGivenOutAndNoneAfterIt) {
  struct Case {
    const char *what;
    int32_t highest;
    BOOL result;
    // The output is -7 before each call, so a refused call shows -7 afterwards.
    int32_t froId; /* the output word after the call, -7 before it */
    const char *rows;
    size_t refusals; /* traces "No FRO id left ..." so far */
  };
  // The same edge as the request test: 0x7FFFFFFE gives 0x7FFFFFFF, and 0x7FFFFFFF gives nothing.
  const Case cases[] = {
      {"the edge: one below the largest id", 0x7FFFFFFE, TRUE, 0x7FFFFFFF, "2", 0},
      {"one past it: the largest id taken", 0x7FFFFFFF, FALSE, -7, "1", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    exec("drop table if exists EcGrpResMgrData_6");
    seed_groups("EcGrpResMgrData_6", {{c.highest, 1, 1, 0, 0, 0, 0, 7}});
    froId = -7;
    // The second case fails and sets env.error, so each case starts from 0.
    env.error = 0;
    EXPECT_EQ(ecCreateGroup(&env, 7, 77, &froId), c.result);
    EXPECT_EQ(froId, c.froId);
    EXPECT_EQ(rows("select count(*) from EcGrpResMgrData_6"), (std::vector<Row>{{c.rows}}));
    // No id past the largest has wrapped to a negative one.
    EXPECT_EQ(rows("select count(*) from EcGrpResMgrData_6 where theclientsuniqueid < 0"), (std::vector<Row>{{"0"}}));
    EXPECT_EQ(traced(TE_ERROR, "No FRO id left above 2147483647 in table EcGrpResMgrData_6").size(), c.refusals);
  }
  env.error = 0;
}

/* ---- the units that no list or request calls ---- */

using BackplaneCreate = BOOL (*)(DbClientEnvironment *, const char *, char *);

// Pairs each backplane creation with the table it makes, so both run the same cases.
struct BackplaneUnit {
  const char *unit;
  BackplaneCreate create;
  const char *table;
};
const BackplaneUnit kBackplaneUnits[] = {
    {"EcCreate_EcGrpBackplaneData_1", EcCreate_EcGrpBackplaneData_1, "EcGrpBackplanePId_1"},
    {"EcCreate_EcGrpBackplaneData_2", EcCreate_EcGrpBackplaneData_2, "EcGrpBackplanePId_2"},
};

struct GroupUnitsTest : GroupTest {
  // Clears env.error and reason first, so each call's own outcome is what the test sees.
  BOOL create(const BackplaneUnit &unit, const char *pid) {
    env.error = 0;
    reason[0] = '\0';
    return unit.create(&env, pid, reason);
  }
  BOOL create_observability() {
    env.error = 0;
    reason[0] = '\0';
    return EcCreate_EcGrpObservabilityMode_1(&env, reason);
  }
  // The list holds a count and a pointer into boards, which lives until the call returns.
  BOOL update(std::vector<int32_t> boards) {
    env.error = 0;
    reason[0] = '\0';
    MpSwAueElementList list{static_cast<int32_t>(boards.size()), boards.data()};
    return EcUpdate_EcGrpResMgrQnivData_1(&env, reason, &list);
  }
};

/* The PID loses its blanks and keeps its quotes; 31 characters are the
** most it may have, counted as given. */
TEST_F(GroupUnitsTest, TheBackplanePidIsWrittenWithoutBlanksAndAtMost31Characters) {
  // rows is what the table must hold afterwards; values is the tail of the insert as sent, with
  // quotes doubled.
  struct Case {
    const char *what;
    const char *pid;
    BOOL result;
    std::vector<Row> rows; /* empty: no table */
    const char *values;    /* the values of the insert as sent */
  };
  // Blank-stripping " ROJ 605 1/ 2" gives "ROJ6051/2"; 31 characters pass and 32 fail; a
  // 32-character PID with a blank fails although it would be 31 without it; each quote is doubled
  // in the statement but stored once; an empty PID is written as ''.
  const Case cases[] = {
      {"blanks removed", " ROJ 605 1/ 2", TRUE, {{"0", "ROJ6051/2"}}, "values(0,'ROJ6051/2')"},
      {"31 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", TRUE, {{"0", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}},
       "values(0,'ABCDEFGHIJKLMNOPQRSTUVWXYZ01234')"},
      {"32 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", FALSE, {}, nullptr},
      {"32 characters with a blank", "ABCDEFGHIJKLMNOP RSTUVWXYZ012345", FALSE, {}, nullptr},
      {"quotes", "O'Neill''s", TRUE, {{"0", "O'Neill''s"}}, "values(0,'O''Neill''''s')"},
      {"empty", "", TRUE, {{"0", ""}}, "values(0,'')"},
  };
  for (const BackplaneUnit &unit : kBackplaneUnits) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(unit.unit) + ": " + c.what);
      // Each case starts with no tables.
      for (const std::string &table : table_names()) exec("drop table " + table);
      EXPECT_EQ(create(unit, c.pid), c.result);
      // env.error is 1 on a refused PID and 0 otherwise.
      EXPECT_EQ(env.error, c.result ? 0u : 1u);
      // A refused PID sets no reason text.
      EXPECT_STREQ(reason, "");
      if (c.rows.empty()) {
        EXPECT_EQ(table_names(), std::vector<std::string>{});
      } else {
        EXPECT_EQ(table_columns(unit.table), (std::vector<std::string>{"theclientsuniqueid", "backplanePid"}));
        EXPECT_EQ(table_rows(unit.table), c.rows);
        // The insert is the last statement the creation sends.
        EXPECT_EQ(statements().back(),
                  std::string("insert into ") + unit.table + " (theclientsuniqueid, backplanePid) " + c.values);
      }
    }
    // The text names the table, so each unit counts only its own two over-long cases.
    EXPECT_EQ(traced(TE_ERROR, std::string("Backplane PID of more than 31 characters, table ") + unit.table +
                                   " not created")
                  .size(),
              2u);
  }
  // The last refused case left env.error at 1.
  env.error = 0;
}

TEST_F(GroupUnitsTest, TheTablesAreMadeWithTheirStatements) {
  ASSERT_TRUE(create(kBackplaneUnits[0], "X"));
  ASSERT_TRUE(create(kBackplaneUnits[1], "Y"));
  ASSERT_TRUE(create_observability());
  const auto sent = statements();
  // Each statement was sent exactly once.
  for (const char *statement :
       {"create table EcGrpBackplanePId_1 (persistent, theclientsuniqueid integer primary key, backplanePid char(32))",
        "create table EcGrpBackplanePId_2 (persistent, theclientsuniqueid integer primary key, backplanePid char(32))",
        "create table EcGrpObservabilityMode_1 (persistent, theclientsuniqueid integer primary key, observabilityMode "
        "integer)",
        "insert into EcGrpObservabilityMode_1 (theclientsuniqueid, observabilityMode) values(0,0)"})
    EXPECT_EQ(std::count(sent.begin(), sent.end(), statement), 1) << statement;
  // The observability table holds its one row, key 0 with mode 0.
  EXPECT_EQ(table_rows("EcGrpObservabilityMode_1"), (std::vector<Row>{{"0", "0"}}));
  EXPECT_EQ(table_columns("EcGrpObservabilityMode_1"),
            (std::vector<std::string>{"theclientsuniqueid", "observabilityMode"}));
}

/* Each creation: a table there is left as it is; a failed create or insert
** fails and leaves no table, and the call made again writes it whole;
** without a database context nothing is done. */
TEST_F(GroupUnitsTest, EachCreationLeavesAPresentTableAndNothingWhenItFails) {
  struct Unit {
    const char *name;
    std::function<BOOL()> create;
    const char *table;
    const char *seededRow; /* values of a row already there */
  };
  // The tables seeded here use a column layout of their own, not the unit's, so a present table is
  // left as it is whatever its columns.
  const Unit units[] = {
      {"EcCreate_EcGrpBackplaneData_1", [&] { return create(kBackplaneUnits[0], "NEW"); }, "EcGrpBackplanePId_1",
       "(5, 'OLD')"},
      {"EcCreate_EcGrpBackplaneData_2", [&] { return create(kBackplaneUnits[1], "NEW"); }, "EcGrpBackplanePId_2",
       "(5, 'OLD')"},
      {"EcCreate_EcGrpObservabilityMode_1", [&] { return create_observability(); }, "EcGrpObservabilityMode_1",
       "(5, 3)"},
  };
  // traced() counts over the whole test, so the expected count of insert failures rises by one
  // with each unit.
  size_t insertFailures = 0;
  for (const Unit &unit : units) {
    SCOPED_TRACE(unit.name);
    const std::string table = unit.table;
    /* present */
    exec("create table " + table + " (theclientsuniqueid integer primary key, x)");
    exec("insert into " + table + " values " + unit.seededRow);
    const auto before = table_rows(table);
    EXPECT_TRUE(unit.create());
    // The present table is neither rewritten nor dropped.
    EXPECT_EQ(table_rows(table), before);
    exec("drop table " + table);
    /* a failed create */
    library().fail_statements("create table " + table);
    EXPECT_FALSE(unit.create());
    library().fail_statements("");
    // A failed create leaves no table.
    EXPECT_EQ(table_names(), std::vector<std::string>{});
    /* a failed insert: the table made for it goes again */
    library().fail_statements("insert into " + table);
    EXPECT_FALSE(unit.create());
    library().fail_statements("");
    // A failed insert leaves env.error at 1 and drops the table it had just made.
    EXPECT_EQ(env.error, 1u);
    EXPECT_EQ(table_names(), std::vector<std::string>{});
    EXPECT_EQ(traced(TE_ERROR, "Failed to insert data into table, error = ").size(), ++insertFailures);
    /* the next call makes it whole */
    EXPECT_TRUE(unit.create());
    EXPECT_EQ(table_rows(table).size(), 1u);
    // Four calls per unit, each traced on entry: present, failed create, failed insert, whole.
    EXPECT_EQ(traced(TE_ENTRY, unit.name).size(), 4u);
    exec("drop table " + table);
  }
  reason[0] = '\0';
  // Without a database context each creation returns FALSE.
  EXPECT_FALSE(EcCreate_EcGrpBackplaneData_1(nullptr, "X", reason));
  EXPECT_FALSE(EcCreate_EcGrpBackplaneData_2(nullptr, "X", reason));
  EXPECT_FALSE(EcCreate_EcGrpObservabilityMode_1(nullptr, reason));
  env.error = 0;
}

TEST_F(GroupUnitsTest, TheFinishStepsDropTheirTableWhenPresent) {
  struct Case {
    const char *what;
    SueStep finish;
    std::vector<std::string> kept; /* tables left of the three made */
    const char *deleted;
  };
  // Each finish step drops only its own table; kept lists the others, in the order table_names
  // gives.
  const Case cases[] = {
      {"backplane", EcFinish_EcGrpBackplaneData_1, {"ecgrpbackplanepid_2", "ecgrpobservabilitymode_1"},
       "Deleted table 'EcGrpBackplanePId_1'"},
      {"observability", EcFinish_EcGrpObservabilityMode_1, {"ecgrpbackplanepid_1", "ecgrpbackplanepid_2"},
       "Deleted table 'EcGrpObservabilityMode_1'"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(create(kBackplaneUnits[0], "A"));
    ASSERT_TRUE(create(kBackplaneUnits[1], "B"));
    ASSERT_TRUE(create_observability());
    // All three tables exist before the finish runs.
    EXPECT_TRUE(run(c.finish));
    EXPECT_EQ(table_names(), c.kept);
    EXPECT_EQ(traced(TE_INFO, c.deleted).size(), 1u);
    /* absent: nothing to do */
    EXPECT_TRUE(run(c.finish));
    EXPECT_EQ(traced(TE_INFO, c.deleted).size(), 1u);
    // All three tables are cleared so the next case makes them afresh.
    for (const char *table : {"EcGrpBackplanePId_1", "EcGrpBackplanePId_2", "EcGrpObservabilityMode_1"})
      exec(std::string("drop table if exists ") + table);
  }
  /* a drop that fails keeps the table */
  ASSERT_TRUE(create_observability());
  // With the drop failing, the finish fails and the table keeps its row.
  library().fail_statements("drop table EcGrpObservabilityMode_1");
  EXPECT_FALSE(run(EcFinish_EcGrpObservabilityMode_1));
  library().fail_statements("");
  EXPECT_EQ(table_rows("EcGrpObservabilityMode_1"), (std::vector<Row>{{"0", "0"}}));
  env.error = 0;
}

/* {board, configuration group}: listed boards without a group get 4, those
** with one keep it, boards not listed stay, listed boards missing are
** added with 4. */
TEST_F(GroupUnitsTest, TheQnivUpdateGivesListedBoardsGroup4InPlace) {
  struct Case {
    const char *what;
    bool present;
    std::vector<SeedRow> rows;
    std::vector<int32_t> boards;
    std::vector<Row> expected;
  };
  // A board listed twice is added once; with the table absent, the update makes
  // ecGrpResMgrQnivData_1 itself, in board order, and makes it even when the list is empty.
  const Case cases[] = {
      {"present", true, {{10, 0}, {11, 7}, {12, 0}}, {10, 11, 13}, {{"10", "4"}, {"11", "7"}, {"12", "0"}, {"13", "4"}}},
      {"present, empty list", true, {{10, 0}, {11, 7}}, {}, {{"10", "0"}, {"11", "7"}}},
      {"present, a board listed twice", true, {{10, 0}}, {13, 13, 10}, {{"10", "4"}, {"13", "4"}}},
      {"absent", false, {}, {21, 20}, {{"20", "4"}, {"21", "4"}}},
      {"absent, empty list", false, {}, {}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without the table, and seeds it only when present is true.
    exec("drop table if exists ecGrpResMgrQnivData_1");
    if (c.present) seed_groups("ecGrpResMgrQnivData_1", c.rows);
    EXPECT_TRUE(update(c.boards));
    EXPECT_EQ(table_rows("ecGrpResMgrQnivData_1"), c.expected);
    // The update writes in place: only version 1 exists, and no version 2.
    EXPECT_EQ(table_names(), std::vector<std::string>{"ecgrpresmgrqnivdata_1"});
    EXPECT_STREQ(reason, "");
  }
}

/* The update drops the table before it writes it: a write that fails puts
** back the rows as they were, and the update made again writes them all. */
TEST_F(GroupUnitsTest, AFailedQnivWriteLosesNoRow) {
  // Board 10 is listed and present, 13 listed and absent, 11 not listed.
  seed_groups("ecGrpResMgrQnivData_1", {{10, 0}, {11, 7}});
  // Only the insert of the added board fails, after the table has been dropped for the rewrite.
  library().fail_statements("values (13,4)");
  EXPECT_FALSE(update({10, 13}));
  library().fail_statements("");
  // The rows as they were before the update, with board 10 still in group 0.
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_1"), (std::vector<Row>{{"10", "0"}, {"11", "7"}}));
  EXPECT_EQ(traced(TE_ERROR, "Failed to write table ecGrpResMgrQnivData_1").size(), 1u);
  // Run again without the failure, it writes every row.
  EXPECT_TRUE(update({10, 13}));
  EXPECT_EQ(table_rows("ecGrpResMgrQnivData_1"), (std::vector<Row>{{"10", "4"}, {"11", "7"}, {"13", "4"}}));
  /* absent: nothing to put back, and no table is left */
  exec("drop table ecGrpResMgrQnivData_1");
  library().fail_statements("values (13,4)");
  // The table is absent and the write fails, so there are no rows to restore.
  EXPECT_FALSE(update({13}));
  library().fail_statements("");
  // No table is left behind.
  EXPECT_EQ(table_names(), std::vector<std::string>{});
  env.error = 0;
}

}  // namespace
