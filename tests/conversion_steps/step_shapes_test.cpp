/*
** What a row may add around its style, each shape run once through a small
** family of test templates: the guard on the new table, the step's own
** presence check with its own text, the cabinet clean-up (marker absent and
** present, a needed table absent, a failing statement), a request step that
** finds its element list in the step's context, an own run routine, and
** before and after routines.
*/
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_kit.h"
#include "database_access.h"
#include "sue_step.h"

using namespace conversion_test;

namespace {

/* ---- the test family ---- */

/* What the routines saw, in order. */
std::vector<std::string> calls;
/* Taken by the before routine, released by the after routine. */
bool helperTaken = false;

/* b: the second word of the request element whose first word is the row's
** id; 7 (the default) when no element names it or there is no request. */
void fromRequest(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  const SueStepContext *step = sueRunningStep();
  const BlibSueCell *id = BlibSueGetCell(table, "theclientsuniqueid", row);
  if (step == nullptr || step->list == nullptr || id == nullptr) return;
  const MpSwAueElementList *list = step->list;
  for (int32_t i = 0; i < list->numberOfElements; i++)
    if (list->elements[2 * i] == id->data.i_value) return sueSetInt(cell, list->elements[2 * i + 1]);
}

/* b: 42 while the helper is taken, -1 otherwise. */
void fromHelper(BlibSueCell *cell, BlibSueTable *, int32_t, int32_t) { sueSetInt(cell, helperTaken ? 42 : -1); }

/* The before routine: takes the helper when HelperT exists, else fails the step. */
BOOL takeHelper(SueStepContext &step) {
  // The before routine records its call with the row's name so the tests can check that it runs
  // ahead of the after routine, including when it then fails.
  calls.push_back(std::string("before ") + step.row->name);
  uint32_t present = 0;
  // A failed presence check and an absent HelperT both return FALSE.
  // AFailedBeforeRoutineSkipsTheWorkButNotTheAfterRoutine shows that this skips the conversion,
  // while the after routine still runs.
  if (!BlibSueCheckTable(step.dbEnv, "HelperT", &present, nullptr) || present == 0) return FALSE;
  // The value rule fromHelper reads this flag while the conversion runs, so each converted row
  // gets b = 42 only between the before and after routines.
  helperTaken = true;
  return TRUE;
}
void releaseHelper(SueStepContext &step) {
  // The after routine runs whether the work succeeded, the work failed, or the before routine
  // failed, as the last three tests show. It clears the flag so that a release can be checked.
  calls.push_back(std::string("after ") + step.row->name);
  helperTaken = false;
}

/* An own run routine: one statement of its own, and what it was given. */
BOOL createOwnTable(SueStepContext &step) {
  // " with list" is added only when the engine handed over an element list: Step_Own runs without
  // one, and Step_OwnRequest is run with {1, 2}.
  calls.push_back(std::string("run ") + step.row->name + (step.list != nullptr ? " with list" : ""));
  // This statement's result is the step's result. If OwnT already exists, the create fails and the
  // step fails, with the engine's transaction error trace.
  return sueExecuteAndWait(step, "create table OwnT (theclientsuniqueid integer primary key)");
}

// The old layout: an id, an integer a and a text name. seed_old() fills it with ids 1 to 3, each
// with a equal to its id.
constexpr auto kOld = sueColumns(sueInt("theclientsuniqueid"), sueInt("a"), sueText("name"));
// The new layout appends b with default 7, so a plain copy gives every row b = 7, as in kCopied.
constexpr auto kNew = sueNextVersionOf(kOld, sueAppend(sueInt("b", 7)));
// This layout is the same as kNew except that b has a rule. When the rule finds no matching
// element, b keeps its default 7.
constexpr auto kNewFromRequest = sueNextVersionOf(kOld, sueAppend(sueInt("b", 7, fromRequest)));
constexpr auto kNewFromHelper = sueNextVersionOf(kOld, sueAppend(sueInt("b", 7, fromHelper)));

// These texts replace the standard ones for the rows that point to them. The upper-case NEWT in
// targetPresent lets the guard test tell this trace apart from the standard "'NewT'" one.
constexpr SueStepTexts kOwnTexts = {
    .sourceAbsent = "Source table 'OldT' not present in DB, conversion not needed.",
    .targetPresent = "Target table 'NEWT' present in DB, conversion not needed",
};

// The clean-up statements run in this order after the conversion, and only when the cabinet marker
// table exists. The first failure ends the clean-up, so the second statement is never issued.
constexpr const char *kCleanUp[] = {
    "delete from NewT where a = 2",
    "delete from NewT where theclientsuniqueid in (select theclientsuniqueid from RefT)",
};
// RefT must exist before the clean-up runs. If it is absent, this text is traced with %s filled by
// the table name, and the step fails after its conversion.
constexpr SueReference kCleanUpNeeds[] = {{"RefT", "Source table '%s' not present in DB, no conversion will be done"}};

// Step_Request uses positional initialisers in the order name, style, oldTable, oldColumns,
// newTable, newColumns. The other rows use designated ones.
constexpr SueStepRow kSteps[] = {
    {.name = "Step_Guarded", .style = SUE_MODIFY, .oldTable = "OldT", .oldColumns = kOld, .newTable = "NewT",
     .newColumns = kNew, .flags = SUE_GUARD_NEW_TABLE},
    {.name = "Step_GuardedOwnText", .style = SUE_MODIFY_INT_ONLY, .oldTable = "oldt", .oldColumns = kOld,
     .newTable = "newt", .newColumns = kNew, .flags = SUE_GUARD_NEW_TABLE, .texts = &kOwnTexts},
    {.name = "Step_CheckOld", .style = SUE_MODIFY, .oldTable = "OldT", .oldColumns = kOld, .newTable = "NewT",
     .newColumns = kNew, .flags = SUE_CHECK_OLD_TABLE, .texts = &kOwnTexts},
    {.name = "Step_CleanUp", .style = SUE_MODIFY, .oldTable = "OldT", .oldColumns = kOld, .newTable = "NewT",
     .newColumns = kNew, .flags = SUE_CHECK_OLD_TABLE, .cleanUp = kCleanUp, .cleanUpNeeds = kCleanUpNeeds},
    {"Step_Request", SUE_MODIFY, "OldT", kOld, "NewT", kNewFromRequest},
    {.name = "Step_Own", .style = SUE_OWN, .entry = "Own entry text", .run = createOwnTable},
    {.name = "Step_OwnRequest", .style = SUE_OWN, .run = createOwnTable},
    {.name = "Step_BeforeAfter", .style = SUE_MODIFY, .oldTable = "OldT", .oldColumns = kOld, .newTable = "NewT",
     .newColumns = kNewFromHelper, .before = takeHelper, .after = releaseHelper},
};

SUE_DEFINE_STEP(kSteps, Step_Guarded)
SUE_DEFINE_STEP(kSteps, Step_GuardedOwnText)
SUE_DEFINE_STEP(kSteps, Step_CheckOld)
SUE_DEFINE_STEP(kSteps, Step_CleanUp)
SUE_DEFINE_REQUEST_STEP(kSteps, Step_Request)
SUE_DEFINE_STEP(kSteps, Step_Own)
SUE_DEFINE_REQUEST_STEP(kSteps, Step_OwnRequest)
SUE_DEFINE_STEP(kSteps, Step_BeforeAfter)

constexpr char kMarkerAbsent[] =
    "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old";
// This is the marker's presence query with the name in lower case. NoOldTableNoCleanUp counts it
// to show that, without an old table, the marker is never even checked.
constexpr char kMarkerCheck[] = "select name from tables where name='ecnehcabinetpidparams_1'";

struct StepShapesTest : ConversionTest {
  void SetUp() override {
    ConversionTest::SetUp();
    // calls and helperTaken live at namespace scope and are shared by every test, so each test
    // starts them empty and false.
    calls.clear();
    helperTaken = false;
  }
  void seed_old() { seed("OldT", kOld, {{1, 1, "one"}, {2, 2, "two"}, {3, 3, "three"}}); }
  /* The rows the plain copy of seed_old() makes (b at its default 7). */
  const std::vector<Row> kCopied = {{"1", "1", "one", "7"}, {"2", "2", "two", "7"}, {"3", "3", "three", "7"}};

  // Counts exact matches among the executed statements, so a test can prove that a statement ran
  // once or never ran.
  size_t issued(const std::string &statement) {
    size_t count = 0;
    for (const std::string &s : statements()) count += s == statement;
    return count;
  }
  /* The units of the entry and return traces of a step, in order. */
  std::vector<std::string> entry_and_return(const std::string &unit) {
    std::vector<std::string> seen;
    // Keeps only the records whose unit is the step's name. Each entry is turned into "entry "
    // plus its text and each return into "return", so the test can check the first and last of
    // them.
    for (const auto &r : node.traces().records())
      if (r.unit == unit && (r.group == TE_ENTRY || r.group == TE_RETURN))
        seen.push_back(r.group == TE_ENTRY ? "entry " + r.text : "return");
    return seen;
  }
};

/* ---- guard ---- */

TEST_F(StepShapesTest, AGuardedStepLeavesAnExistingNewTableAlone) {
  seed_old();
  // NewT already exists with a row the conversion would never make. If that row is still there
  // afterwards, both guarded rows skipped their work.
  seed("NewT", kNew, {{9, 9, "kept", 99}});
  EXPECT_TRUE(run(Step_Guarded));
  EXPECT_TRUE(run(Step_GuardedOwnText));
  EXPECT_EQ(table_rows("NewT"), (std::vector<Row>{{"9", "9", "kept", "99"}}));
  EXPECT_EQ(traced(TE_INFO, "Target table 'NewT' present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Target table 'NEWT' present in DB, conversion not needed").size(), 1u);
  EXPECT_STREQ(reason, "");
}

TEST_F(StepShapesTest, AGuardedStepConvertsWhenTheNewTableIsAbsent) {
  seed_old();
  ASSERT_TRUE(run(Step_Guarded));
  EXPECT_EQ(table_rows("NewT"), kCopied);
  /* Run again (a repeated request): nothing changes. */
  exec("delete from OldT where theclientsuniqueid = 1");
  ASSERT_TRUE(run(Step_Guarded));
  EXPECT_EQ(table_rows("NewT"), kCopied);
}

TEST_F(StepShapesTest, AFailedGuardCheckFailsTheStepWithTheErrorFlag) {
  seed_old();
  // The guard's presence query names newt, so this makes that query fail. The step then fails and
  // sets env.error, which is cleared again at the end of the test.
  library().fail_statements("where name='newt'");
  EXPECT_FALSE(run(Step_Guarded));
  library().fail_statements("");
  EXPECT_EQ(env.error, 1u);
  EXPECT_FALSE(has_table("NewT"));
  env.error = 0;
}

/* ---- the step's own presence check ---- */

TEST_F(StepShapesTest, TheOwnPresenceCheckTracesTheRowsText) {
  // With no OldT, the step traces the row's own sourceAbsent text exactly as written and creates
  // no table.
  EXPECT_TRUE(run(Step_CheckOld));
  EXPECT_EQ(traced(TE_INFO, "Source table 'OldT' not present in DB, conversion not needed."),
            std::vector<std::string>{"Source table 'OldT' not present in DB, conversion not needed."});
  EXPECT_EQ(table_names(), std::vector<std::string>{});

  seed_old();
  library().fail_statements("where name='oldt'");
  EXPECT_FALSE(run(Step_CheckOld));
  library().fail_statements("");
  EXPECT_EQ(env.error, 1u);
  EXPECT_FALSE(has_table("NewT"));
  env.error = 0;
}

/* ---- cabinet clean-up ---- */

TEST_F(StepShapesTest, WithoutTheCabinetMarkerTheConvertedRowsStay) {
  seed_old();
  ASSERT_TRUE(run(Step_CleanUp));
  EXPECT_EQ(table_rows("NewT"), kCopied);
  // Without the marker, the clean-up traces kMarkerAbsent and stops before checking for RefT.
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 1u);
  EXPECT_EQ(issued("select name from tables where name='reft'"), 0u);
}

TEST_F(StepShapesTest, WithTheCabinetMarkerTheStatementsRunOneAfterTheOther) {
  seed_old();
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  // RefT holds id 3. The first delete removes the row with a = 2 and the second removes id 3, so
  // only row 1 stays.
  seed("RefT", sueColumns(sueInt("theclientsuniqueid")), {{3}});
  ASSERT_TRUE(run(Step_CleanUp)) << reason;
  EXPECT_EQ(table_rows("NewT"), (std::vector<Row>{{"1", "1", "one", "7"}}));
  EXPECT_EQ(traced(TE_INFO, kMarkerAbsent).size(), 0u);
  EXPECT_EQ(issued(kCleanUp[0]), 1u);
  EXPECT_EQ(issued(kCleanUp[1]), 1u);
}

TEST_F(StepShapesTest, AnAbsentNeededTableFailsTheStepAfterTheConversion) {
  seed_old();
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  // The conversion itself succeeds. The missing RefT then fails the step with an empty reason,
  // NewT is dropped with it, and no clean-up statement is issued.
  EXPECT_FALSE(run(Step_CleanUp));
  EXPECT_STREQ(reason, "");
  EXPECT_FALSE(has_table("NewT")); /* the failed step's table goes with it */
  EXPECT_EQ(traced(TE_INFO, "Source table 'RefT' not present in DB, no conversion will be done").size(), 1u);
  EXPECT_EQ(issued(kCleanUp[0]), 0u);
}

TEST_F(StepShapesTest, TheFirstFailingStatementEndsTheCleanUp) {
  seed_old();
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  seed("RefT", sueColumns(sueInt("theclientsuniqueid")), {{3}});
  // The first clean-up delete fails, so the second is never issued and the step's NewT is dropped.
  library().fail_statements("delete from NewT where a = 2");
  EXPECT_FALSE(run(Step_CleanUp));
  library().fail_statements("");
  EXPECT_EQ(issued(kCleanUp[1]), 0u);
  EXPECT_FALSE(has_table("NewT"));
  bool traced_by_step = false;
  for (const auto &r : node.traces().records())
    traced_by_step = traced_by_step || (r.unit == "Step_CleanUp" && r.group == TE_ERROR &&
                                        r.text.rfind("Failed to complete a transaction on the new table, error = ", 0) == 0);
  EXPECT_TRUE(traced_by_step);
  env.error = 0;
}

TEST_F(StepShapesTest, NoOldTableNoCleanUp) {
  create("EcNehCabinetPidParams_1", sueColumns(sueInt("theclientsuniqueid")));
  EXPECT_TRUE(run(Step_CleanUp));
  EXPECT_EQ(issued(kMarkerCheck), 0u);
  EXPECT_FALSE(has_table("NewT"));
}

TEST_F(StepShapesTest, AFailedMarkerCheckFailsTheStep) {
  seed_old();
  library().fail_statements("where name='ecnehcabinetpidparams_1'");
  EXPECT_FALSE(run(Step_CleanUp));
  library().fail_statements("");
  EXPECT_EQ(env.error, 1u);
  env.error = 0;
}

/* ---- request steps ---- */

TEST_F(StepShapesTest, ARequestStepsRulesReadTheElementList) {
  // In this run, pairs (3, 300) and (1, 100) are read. Id 1 gets 100, id 3 gets 300, and id 2
  // finds no element and keeps 7.
  seed_old();
  /* Elements {id, b}: the first naming an id wins. */
  ASSERT_TRUE(run(Step_Request, {3, 300, 1, 100, 3, 333}, 2));
  EXPECT_EQ(table_rows("NewT"),
            (std::vector<Row>{{"1", "1", "one", "100"}, {"2", "2", "two", "7"}, {"3", "3", "three", "300"}}));
  // The step's context is cleared once the step returns.
  EXPECT_EQ(sueRunningStep(), nullptr);

  exec("drop table NewT");
  // With an empty list, no element matches any row, so every b keeps its default, the same as a
  // plain copy.
  ASSERT_TRUE(run(Step_Request, {}, 2));
  EXPECT_EQ(table_rows("NewT"), kCopied);
}

/* ---- own run routine ---- */

TEST_F(StepShapesTest, AnOwnRunRoutineGetsTheEnginesTracesAndContext) {
  // Entry and return traces are enabled for this test so entry_and_return() has records to read.
  node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_ENTRY) | (1u << TE_RETURN));
  ASSERT_TRUE(run(Step_Own));
  EXPECT_TRUE(has_table("OwnT"));
  exec("drop table OwnT");
  ASSERT_TRUE(run(Step_OwnRequest, {1, 2}, 2));
  EXPECT_EQ(calls, (std::vector<std::string>{"run Step_Own", "run Step_OwnRequest with list"}));
  // Step_Own's entry trace carries its row's .entry text, while Step_OwnRequest has none and is
  // traced under its name.
  EXPECT_EQ(entry_and_return("Step_Own").front(), "entry Own entry text");
  EXPECT_EQ(entry_and_return("Step_Own").back(), "return");
  EXPECT_EQ(entry_and_return("Step_OwnRequest").front(), "entry Step_OwnRequest");
}

TEST_F(StepShapesTest, AnOwnRunRoutinesFailureIsTheSteps) {
  // OwnT already exists, so the run routine's create fails and the engine traces it as the step's
  // error.
  exec("create table OwnT (x integer)");
  EXPECT_FALSE(run(Step_Own));
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the new table, error = ").size(), 1u);
  env.error = 0;
}

/* ---- before and after ---- */

TEST_F(StepShapesTest, BeforeAndAfterFrameTheLibraryCall) {
  seed_old();
  // An empty HelperT is enough, because takeHelper only checks that the table exists.
  seed("HelperT", sueColumns(sueInt("theclientsuniqueid")), {});
  ASSERT_TRUE(run(Step_BeforeAfter));
  /* The rule ran while the helper was taken; the after routine released it. */
  EXPECT_EQ(table_rows("NewT"),
            (std::vector<Row>{{"1", "1", "one", "42"}, {"2", "2", "two", "42"}, {"3", "3", "three", "42"}}));
  EXPECT_EQ(calls, (std::vector<std::string>{"before Step_BeforeAfter", "after Step_BeforeAfter"}));
  EXPECT_FALSE(helperTaken);
}

TEST_F(StepShapesTest, AFailedBeforeRoutineSkipsTheWorkButNotTheAfterRoutine) {
  seed_old();
  // There is no HelperT, so the before routine fails, no NewT is made, and the after routine is
  // still called.
  EXPECT_FALSE(run(Step_BeforeAfter));
  EXPECT_FALSE(has_table("NewT"));
  EXPECT_EQ(calls, (std::vector<std::string>{"before Step_BeforeAfter", "after Step_BeforeAfter"}));
}

TEST_F(StepShapesTest, TheAfterRoutineRunsWhenTheWorkFails) {
  seed_old();
  seed("HelperT", sueColumns(sueInt("theclientsuniqueid")), {});
  // The create of NewT fails after the helper was taken. The after routine still runs and releases
  // it.
  library().fail_statements("create table NewT");
  EXPECT_FALSE(run(Step_BeforeAfter));
  library().fail_statements("");
  EXPECT_EQ(calls, (std::vector<std::string>{"before Step_BeforeAfter", "after Step_BeforeAfter"}));
  EXPECT_FALSE(helperTaken);
  env.error = 0;
}

}  // namespace
