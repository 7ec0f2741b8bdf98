/*
** Climate cabinet parameter tables: the rewrite of version 3 into version 4
** (the shifted-row repair, the default-set replacement on a 3x18 subrack
** node found through the group table), the copy to EcNehClimCabinetParams_1
** with its cabinet clean-up, and the chain through Vesmar's own CONVERT and
** FINISH runs.
*/
#include <gtest/gtest.h>

#include <map>

#include "climate_tables.h"
#include "conversion_kit.h"
#include "group_tables.h"
#include "te_handlers.h"
#include "testkit.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;
using Params = std::vector<int>;

// Runs the shared family checks for climateFamily, with no rules and with EqcGrpResMgrData_5, in
// its group-family layout, as an extra table.
CONVERSION_FAMILY_CHECKS(ClimateFamily, climateFamily, {
    .rules = {},
    .otherTables = {{"EqcGrpResMgrData_5", sueLayoutOf(groupFamily, "EqcGrpResMgrData_5")}},
});

/* The 50 parameters: the leading ones given, a few further ones by number,
** the rest 0. */
Params params(std::initializer_list<int> leading, std::map<int, int> further = {}) {
  // Leading values fill from param0 in order; further values then overwrite by parameter number.
  Params p(50, 0);
  size_t i = 0;
  for (int value : leading) p[i++] = value;
  for (auto [number, value] : further) p[number] = value;
  return p;
}

// The id first, then the 50 parameters in order, as seed() takes a row.
SeedRow seedRow(int id, const Params &p) {
  SeedRow row{id};
  for (int value : p) row.emplace_back(value);
  return row;
}

// The same row as text, the form table_rows reads back.
Row storedRow(int id, const Params &p) {
  Row row{std::to_string(id)};
  for (int value : p) row.push_back(std::to_string(value));
  return row;
}

/* The default sets the rewrite knows, worked out from the parameter table. */
const Params kOldParams = params({1, 2, 43, 70, 20, 10, 10, 50, 0, 0, 0, 5, 0, 5, 0, 5});
// Differs from kOldParams in param1 (3) and in param11, param13 and param15 (100).
const Params kOldParams2to3 = params({1, 3, 43, 70, 20, 10, 10, 50, 0, 0, 0, 100, 0, 100, 0, 100});
// Differs from kOldParams only in param11, param13 and param15 (3 in place of 5).
const Params kOldParamsFresh = params({1, 2, 43, 70, 20, 10, 10, 50, 0, 0, 0, 3, 0, 3, 0, 3});
// Differs from kOldParams in param5 (15), param7 (53) and param11, param13, param15 (3); it is the
// set old rows are replaced with.
const Params kNewParams = params({1, 2, 43, 70, 20, 15, 10, 53, 0, 0, 0, 3, 0, 3, 0, 3});
/* oldParams written three places too early. */
const Params kShiftedOldParams = params({1, 2, 43, 70, 20, 10, 10, 50, 5, 0, 5, 0, 5, 0});

// The restype the rewrite takes for a QNIV board when it scans the group table.
constexpr int kQniv = 49576;

struct ClimateTest : ConversionTest {
  // The version-3 column layout; every climate table in these tests is seeded with it, version 4
  // and the marker included.
  SueTemplate layout() { return layout_of(climateFamily, "EqcClimCabinetParams_3"); }
  void seed_version(const std::string &table, const std::vector<std::pair<int, Params>> &rows) {
    std::vector<SeedRow> seeds;
    for (const auto &[id, p] : rows) seeds.push_back(seedRow(id, p));
    seed(table, layout(), seeds);
  }
  /* Group-table rows {id, slot, restype}, in key order. */
  void seed_groups(const std::string &table, std::initializer_list<std::array<int, 3>> boards) {
    std::vector<SeedRow> rows;
    // Group rows hold the id first, the slot in the fourth column and the restype in the eighth;
    // all other columns are 0.
    for (auto [id, slot, restype] : boards) rows.push_back({id, 0, 0, slot, 0, 0, 0, restype});
    seed(table, layout_of(groupFamily, "EqcGrpResMgrData_5"), rows);
  }
  void drop_all() {
    // Drops every table so each case of a loop starts from an empty database; traces are kept.
    for (const std::string &table : table_names()) exec("drop table " + table);
  }
};

/* ---- version 3 to version 4 ---- */

TEST_F(ClimateTest, ShiftedRowsAreRepairedAndOthersCopiedOnANodeWithoutA3x18Subrack) {
  // The last QNIV board sits in slot 12, so the node has no 3x18 subrack and no default set is
  // replaced.
  seed_groups("EqcGrpResMgrData_5", {{1, 9, 7}, {2, 12, kQniv}});
  // param0 is 0 and param8 is 7; this row is copied unchanged while rows 1 and 4, with param0 = 1,
  // are moved.
  const Params unshiftedWithParam8 = params({0, 4, 4, 4, 4, 4, 4, 4, 7});
  seed_version("EqcClimCabinetParams_3", {
                                             {1, kShiftedOldParams},
                                             {2, unshiftedWithParam8},
                                             {3, kOldParams},
                                             /* param47 ... param49 of a shifted row are lost */
                                             {4, params({1, 0, 0, 0, 0, 0, 0, 0, 8, 9, 10}, {{46, 46}, {47, 47}, {49, 49}})},
                                         });
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << reason;
  // Row 4's 8, 9, 10 move to param11 to param13 and its param46 to param49; its param47 and
  // param49 are dropped.
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"),
            (std::vector<Row>{storedRow(1, kOldParams), storedRow(2, unshiftedWithParam8), storedRow(3, kOldParams),
                              storedRow(4, params({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 9, 10}, {{49, 46}}))}));
  EXPECT_EQ(traced(TE_INFO, "Table EqcClimCabinetParams_3 is faulty! Param[8..10]=5,0,5 should be 0,0,0!").size(), 1u);
  // Rows 1 and 4 are the only two reported faulty.
  EXPECT_EQ(traced(TE_INFO, "is faulty!").size(), 2u);
  // Without a 3x18 subrack no default set is replaced.
  EXPECT_EQ(traced(TE_DETAIL5, "Updating params").size(), 0u);
  // An empty text matches every error trace, so this checks that none was written.
  EXPECT_EQ(traced(TE_ERROR, "").size(), 0u);
}

TEST_F(ClimateTest, OnA3x18SubrackNodeTheOldDefaultSetsBecomeTheCurrentOne) {
  // The last QNIV board is in slot 9, so the node counts as a 3x18 subrack; board 2 in slot 3
  // plays no part.
  seed_groups("EqcGrpResMgrData_5", {{1, 9, kQniv}, {2, 3, 7}});
  const Params almostOld = params({1, 2, 43, 70, 20, 10, 10, 50, 0, 0, 0, 5, 0, 5, 0, 5}, {{49, 1}});
  // Rows 1 to 3 match one of the three old sets (row 1 after its repair) and are replaced; rows 4
  // and 5 match none and are kept.
  seed_version("EqcClimCabinetParams_3", {
                                             {1, kShiftedOldParams}, /* repaired first, then replaced */
                                             {2, kOldParams2to3},
                                             {3, kOldParamsFresh},
                                             {4, almostOld},
                                             {5, kNewParams},
                                         });
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << reason;
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"),
            (std::vector<Row>{storedRow(1, kNewParams), storedRow(2, kNewParams), storedRow(3, kNewParams),
                              storedRow(4, almostOld), storedRow(5, kNewParams)}));
  EXPECT_EQ(traced(TE_DETAIL5, "QNIV located in slotNo9 -> subrack3x18_2=1").size(), 1u);
  // One "Updating params" trace for each of rows 1, 2 and 3.
  EXPECT_EQ(traced(TE_DETAIL5, "Zbt type is 2! Updating params...").size(), 3u);
  /* The near miss differs from oldParams in param49 only. */
  EXPECT_EQ(traced(TE_DETAIL5, "Old params check not matching  param49").size(), 1u);
  // Rows 4 and 5 each match none of the three old sets, so both trace all three checks as 0.
  EXPECT_EQ(traced(TE_DETAIL5, "oldParamsCheck=0, oldParams2to3Check=0, oldParamsFreshCheck=0").size(), 2u);
}

TEST_F(ClimateTest, TheLastQnivBoardInSlot9Or12DecidesTheSubrackLayout) {
  struct Case {
    std::initializer_list<std::array<int, 3>> boards; /* {id, slot, restype}, read in key order */
    bool replaced;
  };
  // Boards are read in key order and a later QNIV board in slot 9 or 12 overrides an earlier one:
  // case 1 ends on slot 12, case 2 on slot 9.
  const Case cases[] = {
      {{{1, 9, kQniv}, {2, 12, kQniv}}, false},
      {{{1, 12, kQniv}, {2, 9, kQniv}}, true},
      {{{1, 9, kQniv}, {2, 5, kQniv}}, true},  /* another slot changes nothing */
      {{{1, 9, 7}}, false},                     /* slot 9, but no QNIV board */
      {{}, false},
  };
  for (const Case &c : cases) {
    // Each case starts from empty tables.
    drop_all();
    seed_groups("EqcGrpResMgrData_5", c.boards);
    seed_version("EqcClimCabinetParams_3", {{1, kOldParams}});
    ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << reason;
    // Only kOldParams is seeded, so the row is either kept as it is or replaced by kNewParams.
    EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), (std::vector<Row>{storedRow(1, c.replaced ? kNewParams : kOldParams)}))
        << "boards " << c.boards.size() << ", replaced " << c.replaced;
  }
}

TEST_F(ClimateTest, WithoutGroupVersion5TheNodeTypeComesFromVersion4) {
  // Only the older group table exists, with a QNIV board in slot 9.
  seed_groups("EqcGrpResMgrData_4", {{1, 9, kQniv}});
  seed_version("EqcClimCabinetParams_3", {{1, kOldParamsFresh}});
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << reason;
  // The subrack layout read from version 4 still leads to kOldParamsFresh being replaced.
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), (std::vector<Row>{storedRow(1, kNewParams)}));
  EXPECT_EQ(traced(TE_INFO, "Reference table 'EqcGrpResMgrData_5' not present, checking for 'EqcGrpResMgrData_4'...").size(),
            1u);
  EXPECT_EQ(traced(TE_INFO, "Found reference table 'EqcGrpResMgrData_4' conversion possible...").size(), 1u);
  // The query names the group table in lower case.
  EXPECT_EQ(traced(TE_INFO, "Using query: select * from eqcgrpresmgrdata_4").size(), 1u);
}

TEST_F(ClimateTest, WithoutAGroupTableNothingIsConverted) {
  // No group table of either version is seeded.
  seed_version("EqcClimCabinetParams_3", {{1, kOldParams}});
  // The step still succeeds, but version 4 is not made.
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4));
  EXPECT_FALSE(has_table("EqcClimCabinetParams_4"));
  EXPECT_EQ(traced(TE_INFO, "Cannot find reference table 'EqcGrpResMgrData_4' conversion not possible...").size(), 1u);
}

TEST_F(ClimateTest, AnExistingVersion4IsLeftAsItIs) {
  seed_groups("EqcGrpResMgrData_5", {{1, 9, kQniv}});
  seed_version("EqcClimCabinetParams_3", {{1, kOldParams}});
  // A version-4 row of id 7 is already there.
  seed("EqcClimCabinetParams_4", layout(), {seedRow(7, kOldParams)});
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4));
  // The version-3 row is not copied over the existing table.
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), (std::vector<Row>{storedRow(7, kOldParams)}));
  EXPECT_EQ(traced(TE_INFO, "Target table 'EqcClimCabinetParams_4' present in DB, conversion not needed").size(), 1u);
}

TEST_F(ClimateTest, TheNewTableAndEachRowAreWrittenWithTheirOwnStatements) {
  // The group table is present but empty, so the row is copied unchanged.
  seed_groups("EqcGrpResMgrData_5", {});
  seed_version("EqcClimCabinetParams_3", {{7, params({1, 2, 3}, {{49, 9}})}});
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << reason;
  auto issued = statements();
  // Returns the first issued statement starting with the prefix, or an empty string when none
  // does.
  auto find = [&](const std::string &start) {
    for (const std::string &s : issued)
      if (s.rfind(start, 0) == 0) return s;
    return std::string();
  };
  const std::string create = find("create table EqcClimCabinetParams_4");
  // This create has no space after "persistent," while the type service's create has one.
  EXPECT_TRUE(create.starts_with(
      "create table EqcClimCabinetParams_4 (persistent,theclientsuniqueid integer primary key, param0 integer, "))
      << create;
  EXPECT_NE(create.find("param9 integer, param10 integer, "), std::string::npos) << create;
  EXPECT_TRUE(create.ends_with("param48 integer, param49 integer)")) << create;
  const std::string insert = find("insert into EqcClimCabinetParams_4");
  EXPECT_TRUE(insert.starts_with("insert into EqcClimCabinetParams_4(theclientsuniqueid, param0, param1, ")) << insert;
  // The insert carries row 7's values, ending in param49 = 9, with spaces inside the parentheses.
  EXPECT_NE(insert.find("param48, param49 ) values( 7, 1, 2, 3, 0, "), std::string::npos) << insert;
  EXPECT_TRUE(insert.ends_with(", 0, 9 ) ")) << insert;
  // 51 columns: the id and param0 to param49.
  EXPECT_EQ(table_columns("EqcClimCabinetParams_4").size(), 51u);
}

TEST_F(ClimateTest, ARowThatCannotBeReadFailsTheStepAndTheNextRunConvertsEveryRow) {
  seed_groups("EqcGrpResMgrData_5", {});
  seed_version("EqcClimCabinetParams_3", {{1, kOldParams}, {2, kOldParams}, {3, kNewParams}});
  // A NULL param30 in row 2, between two readable rows, is what makes the copy fail.
  exec("update EqcClimCabinetParams_3 set param30 = NULL where theclientsuniqueid = 2");
  EXPECT_FALSE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4));
  // The step fails with reason left empty; only the traces tell why.
  EXPECT_STREQ(reason, "");
  // Error 8 is the code the read of the NULL column returned.
  EXPECT_EQ(traced(TE_ERROR, "Error when copying param column, error = 8").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4::Conversion failed at copy table!")
                .size(),
            1u);
  /* Rows 1 and 3 were written: kept, the table would pass for converted. */
  EXPECT_FALSE(has_table("EqcClimCabinetParams_4"));

  // Once row 2 is readable again, a fresh run converts all three rows.
  exec("update EqcClimCabinetParams_3 set param30 = 0 where theclientsuniqueid = 2");
  ASSERT_TRUE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << reason;
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"),
            (std::vector<Row>{storedRow(1, kOldParams), storedRow(2, kOldParams), storedRow(3, kNewParams)}));
}

TEST_F(ClimateTest, FailingStatementsFailTheStep) {
  struct Case {
    const char *failing;
    const char *traceText;
    uint32_t traceGroup;
  };
  // Group lookup, create and one insert fail in turn; "values( 2," matches only row 2's insert,
  // after row 1 has been written.
  const Case cases[] = {
      {"select * from eqcgrpresmgrdata_5", "Conversion failed at eqcgrpresmgrdata_5 lookup!", TE_INFO},
      {"create table EqcClimCabinetParams_4", "Failed to create", TE_ERROR},
      {"values( 2,", "Failed to complete a transaction on the new table, error = ", TE_ERROR},
  };
  for (const Case &c : cases) {
    drop_all();
    seed_groups("EqcGrpResMgrData_5", {{1, 9, kQniv}});
    seed_version("EqcClimCabinetParams_3", {{1, kOldParams}, {2, kOldParams}});
    // Statements containing this text fail until the pattern is cleared.
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)) << c.failing;
    library().fail_statements("");
    // Each case expects its trace once, which the clearing below makes possible.
    EXPECT_EQ(traced(c.traceGroup, c.traceText).size(), 1u) << c.failing;
    /* No version 4 that a run after this one would take as converted. */
    EXPECT_FALSE(has_table("EqcClimCabinetParams_4")) << c.failing;
    // Clears the traces so the next case counts only its own.
    node.traces().clear();
  }
}

/* ---- version 4 to EcNehClimCabinetParams_1 ---- */

TEST_F(ClimateTest, TheCopyKeepsEveryRowWithoutTheCabinetMarker) {
  // Both rows, ids 0 and 5, are copied whatever their values.
  seed_version("EqcClimCabinetParams_4", {{0, kNewParams}, {5, kOldParams}});
  ASSERT_TRUE(run(EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1)) << reason;
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), (std::vector<Row>{storedRow(0, kNewParams), storedRow(5, kOldParams)}));
  EXPECT_EQ(traced(TE_INFO, "No EcNehCabinetPidParams_1 found, no further conversion done.").size(), 1u);
}

TEST_F(ClimateTest, WithTheCabinetMarkerTheNewTableIsEmptied) {
  seed_version("EqcClimCabinetParams_4", {{0, kNewParams}});
  // The marker table with one row of id 1.
  seed("EcNehCabinetPidParams_1", layout(), {{1}});
  ASSERT_TRUE(run(EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1)) << reason;
  EXPECT_TRUE(has_table("EcNehClimCabinetParams_1"));
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1").size(), 0u);
  // The delete runs with its text traced at DETAIL9.
  EXPECT_EQ(traced(TE_DETAIL9, "EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1:: Running query: DELETE FROM "
                               "EcNehClimCabinetParams_1")
                .size(),
            1u);
}

TEST_F(ClimateTest, TheCopyDoesNothingWithoutVersion4OrWhenTheNewTableExists) {
  ASSERT_TRUE(run(EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1));
  // With no version 4 the step succeeds and only traces.
  EXPECT_EQ(traced(TE_INFO, "Table EqcClimCabinetParams_4 not found, no conversion done.").size(), 1u);

  /* A second SET_ZBT_TYPE in one upgrade runs the step again: what the first
  ** run made is kept, and the step succeeds. */
  seed_version("EqcClimCabinetParams_4", {{0, kNewParams}});
  seed_version("EcNehClimCabinetParams_1", {{0, kOldParams}});
  ASSERT_TRUE(run(EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1)) << reason;
  // The existing copy keeps its kOldParams row; version 4's kNewParams row is not copied over it.
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), (std::vector<Row>{storedRow(0, kOldParams)}));
  EXPECT_EQ(traced(TE_INFO, "Target table 'EcNehClimCabinetParams_1' present in DB, conversion not needed").size(), 1u);
}

TEST_F(ClimateTest, AFailedCopyOrDeleteIsReportedInReason) {
  struct Case {
    bool marker;
    const char *failing;
    const char *reasonText;
  };
  // Each case fails one statement: the copy, the delete under the marker, or one of the two
  // existence checks, which name their tables in lower case.
  const Case cases[] = {
      {false, "create table EcNehClimCabinetParams_1", "Execution error: Failed to copy tables"},
      {true, "DELETE FROM EcNehClimCabinetParams_1", "Execution error: Failed to run delete query"},
      {true, "where name='ecnehcabinetpidparams_1'", "Execution error: Failed to check if table exist"},
      {false, "where name='eqcclimcabinetparams_4'", "Execution error: Failed to check if table exist"},
  };
  for (const Case &c : cases) {
    drop_all();
    seed_version("EqcClimCabinetParams_4", {{0, kNewParams}});
    if (c.marker) seed("EcNehCabinetPidParams_1", layout(), {{1}});
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1)) << c.failing;
    library().fail_statements("");
    EXPECT_STREQ(reason, c.reasonText) << c.failing;
    /* Nothing half made that the step, run again, would keep. */
    EXPECT_FALSE(has_table("EcNehClimCabinetParams_1")) << c.failing;
    ASSERT_TRUE(run(EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1)) << c.failing;
    // Run again with nothing failing, the copy has version 4's one row, or none when the marker is
    // present.
    EXPECT_EQ(table_rows("EcNehClimCabinetParams_1").size(), c.marker ? 0u : 1u) << c.failing;
  }
  // The traces accumulate across all four cases, and only two of them write this line.
  EXPECT_EQ(traced(TE_ERROR, "EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1:: Conversion has failed!").size(),
            2u);
}

/* ---- through Vesmar's own trigger runs ---- */

struct ClimateRunTest : ConversionRunTest {
  // Table names come back in lower case, so the match uses the lower-case fragment.
  Names climate_tables() {
    Names names;
    for (const std::string &table : table_names())
      if (table.find("climcabinetparams") != std::string::npos) names.push_back(table);
    return names;
  }
};

TEST_F(ClimateRunTest, ConvertRewritesVersion3AndFinishLeavesOnlyTheNewestTable) {
  // A QNIV board in slot 9, so the node counts as a 3x18 subrack.
  seed("EqcGrpResMgrData_5", layout_of(groupFamily, "EqcGrpResMgrData_5"), {{1, 0, 0, 9, 0, 0, 0, kQniv}});
  // Row 0 is repaired and then replaced by kNewParams; row 1 matches no old set and is kept.
  seed("EqcClimCabinetParams_3", layout_of(climateFamily, "EqcClimCabinetParams_3"),
       {seedRow(0, kShiftedOldParams), seedRow(1, params({1, 1, 43}))});
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  // cfm carries the run's result and its reason text.
  ASSERT_EQ(cfm->result, 0) << cfm->reason;
  const std::vector<Row> converted = {storedRow(0, kNewParams), storedRow(1, params({1, 1, 43}))};
  EXPECT_EQ(table_rows("EqcClimCabinetParams_4"), converted);
  // The CONVERT run also copies version 4 to EcNehClimCabinetParams_1.
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), converted);

  // The service is restarted between CONVERT and FINISH.
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0) << cfm->reason;
  // FINISH drops versions 3 and 4, leaving only the copy with its rows.
  EXPECT_EQ(climate_tables(), Names{"ecnehclimcabinetparams_1"});
  EXPECT_EQ(table_rows("EcNehClimCabinetParams_1"), converted);
}

TEST_F(ClimateRunTest, AFailingRewriteStopsConvert) {
  // An empty group table, so the rewrite would copy the row unchanged if its insert worked.
  seed("EqcGrpResMgrData_5", layout_of(groupFamily, "EqcGrpResMgrData_5"), {});
  seed("EqcClimCabinetParams_3", layout_of(climateFamily, "EqcClimCabinetParams_3"), {seedRow(0, kOldParams)});
  library().fail_statements("insert into EqcClimCabinetParams_4");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  // The reason names the failed step, the statement failure and that the step did not end.
  EXPECT_EQ(cfm->reason, "ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4 failed (statement failed by the "
                         "test hook): the step did not end");
  EXPECT_EQ(traced(TE_ERROR, "ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4 failed during conversion.").size(),
            1u);
  /* The run stopped at step 3: step 58 never ran. */
  EXPECT_FALSE(has_table("EcNehClimCabinetParams_1"));
}

TEST_F(ClimateRunTest, AFailingDropStopsFinishUnderItsListName) {
  seed("EqcClimCabinetParams_3", layout_of(climateFamily, "EqcClimCabinetParams_3"), {seedRow(0, kOldParams)});
  /* converted: FINISH drops only tables whose rows a newer version holds */
  seed("EcNehClimCabinetParams_1", layout_of(climateFamily, "EcNehClimCabinetParams_1"), {seedRow(0, kNewParams)});
  // The version-3 drop fails, so FINISH does too.
  library().fail_statements("drop table EqcClimCabinetParams_3");
  auto cfm = trigger("FINISH");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  // The failure is traced under the step's ecFinish_ name, and version 3 stays in place.
  EXPECT_EQ(traced(TE_ERROR, "ecFinish_EqcClimCabinetParams_3 failed during conversion.").size(), 1u);
  EXPECT_TRUE(has_table("EqcClimCabinetParams_3"));
}

}  // namespace
