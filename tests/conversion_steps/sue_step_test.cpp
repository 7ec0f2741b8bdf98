/*
** The step conventions: column templates built as changes, and a small
** family of its own that runs every style of the step engine, with its
** failures, texts and traces.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "conversion_kit.h"
#include "device_tables.h"
#include "hs_cell_parameter_tables.h"
#include "hs_scheduler_manager_tables.h"
#include "sue_step.h"

using namespace conversion_test;

namespace {

/* ---- templates (checked where they are built) ---- */

constexpr auto kBase = sueColumns(sueInt("theclientsuniqueid"), sueInt("a", 5), sueText("name", "x"));
static_assert(kBase.size() == 3 && kBase[1].defaultValue.data.i_value == 5);
static_assert(kBase[2].sqlType == BLIB_SUE_SQL_VARCHAR && kBase[2].defaultValue.data.s_value[0] == 'x');

constexpr auto kAppended = sueNextVersionOf(kBase, sueAppend(sueIntNull("b"), sueInt("c", -1)));
static_assert(kAppended.size() == 5 && sueSameName(kAppended[3].name, "b") && sueSameName(kAppended[4].name, "C"));
static_assert(kAppended[3].defaultValue.type == BLIB_SUE_NULL);

constexpr auto kInserted = sueNextVersionOf(kBase, sueInsertAfter("THECLIENTSUNIQUEID", sueInt("first")));
static_assert(kInserted.size() == 4 && sueSameName(kInserted[1].name, "first") && sueSameName(kInserted[2].name, "a"));

constexpr auto kRemoved = sueNextVersionOf(kAppended, sueRemove("a", "c"));
static_assert(kRemoved.size() == 3 && sueSameName(kRemoved[1].name, "name") && sueSameName(kRemoved[2].name, "b"));

constexpr auto kReplaced = sueNextVersionOf(kBase, sueReplace("a", sueInt("z", 9)));
static_assert(kReplaced.size() == 3 && sueSameName(kReplaced[1].name, "z") && kReplaced[1].defaultValue.data.i_value == 9);

constexpr auto kSelected = sueNextVersionOf(kAppended, sueSelect("theclientsuniqueid", "c", "a"));
static_assert(kSelected.size() == 3 && sueSameName(kSelected[1].name, "c") && sueSameName(kSelected[2].name, "a"));

constexpr auto kDefaulted = sueNextVersionOf(kBase, sueSetDefault("a", sueIntCell(77)));
static_assert(kDefaulted[1].defaultValue.data.i_value == 77 && kBase[1].defaultValue.data.i_value == 5);

/* Changes apply from left to right. */
constexpr auto kSeveral = sueNextVersionOf(kBase, sueRemove("a"), sueAppend(sueInt("a", 1)), sueSelect("a", "theclientsuniqueid"));
static_assert(kSeveral.size() == 2 && sueSameName(kSeveral[0].name, "a") && kSeveral[0].defaultValue.data.i_value == 1);

void ruleOne(BlibSueCell *, BlibSueTable *, int32_t, int32_t) {}
void ruleTwo(BlibSueCell *, BlibSueTable *, int32_t, int32_t) {}
constexpr auto kRuled = sueNextVersionOf(kBase, sueSetRule(ruleOne, "a", "name"));
static_assert(kRuled[1].valueRule.cell == ruleOne && kRuled[2].valueRule.cell == ruleOne && !kRuled[0].valueRule.cell);
constexpr auto kRules = sueNextVersionOf(kBase, sueSetRule(ruleOne, "a"), sueSetRules(SueRuleOn{"name", ruleTwo}, SueRuleOn{"theclientsuniqueid", ruleTwo}));
static_assert(kRules[0].valueRule.cell == ruleTwo && kRules[1].valueRule.cell == ruleOne);
/* The next version runs none of the rules of the one before, only its own. */
static_assert(!sueNextVersionOf(kRules)[1].valueRule.cell && !sueNextVersionOf(kRules)[2].valueRule.cell);
static_assert(sueNextVersionOf(kRuled, sueAppend(sueInt("d", 0, ruleTwo)))[3].valueRule.cell == ruleTwo);
static_assert(!sueNextVersionOf(kRuled, sueAppend(sueInt("d", 0, ruleTwo)))[1].valueRule.cell);

TEST(ColumnTemplates, ALayoutIsWhatTheLibraryTakes) {
  SueTemplate layout = kRemoved;
  EXPECT_EQ(layout.count, 3);
  EXPECT_EQ(column_names(layout), (std::vector<std::string>{"theclientsuniqueid", "name", "b"}));
  EXPECT_EQ(column_names(kInserted), (std::vector<std::string>{"theclientsuniqueid", "first", "a", "name"}));
  EXPECT_EQ(rule_columns(kRuled), (std::vector<std::string>{"a", "name"}));
  EXPECT_EQ(create_statement("T", kRemoved), "create table T (theclientsuniqueid integer primary key, "
                                             "name varchar(90), b integer)");
}

/* Table and column names compare without regard to case, in one order
** for equality and for sets of names. */
TEST(ColumnTemplates, NamesCompareWithoutRegardToCase) {
  struct Case {
    const char *a, *b;
    int order; /* -1, 0 or 1: a before, with or after b */
  };
  const Case cases[] = {
      {"EcGrpResMgrData_6", "ecgrpresmgrdata_6", 0},
      {"ABC", "abc", 0},
      {"abc", "ABD", -1},
      {"Abd", "abc", 1},
      {"ab", "AB_1", -1},
      {"[", "a", -1}, /* '[' lies between 'Z' and 'a': letters compare as lower case */
      {"_", "A", -1},
      {"", "", 0},
      {nullptr, nullptr, 0},
      {nullptr, "", -1},
      {"a\xe9", "A\xc9", 1}, /* only ASCII letters fold */
  };
  for (const Case &c : cases) {
    const int order = sueCompareNames(c.a, c.b);
    EXPECT_EQ((order > 0) - (order < 0), c.order) << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null");
    EXPECT_EQ(sueSameName(c.a, c.b), c.order == 0);
    const int reverse = sueCompareNames(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
  }
}

/* ---- a family of every style ---- */

/* The rule of the longhand steps: b takes the a of the same old row,
** which the copy would otherwise not carry (another column name). */
void takeOldA(BlibSueCell *cell, BlibSueTable *, int32_t row, int32_t) {
  const SueStepContext *step = sueRunningStep();
  if (step == nullptr || step->oldTable == nullptr) return;
  const BlibSueCell *a = BlibSueGetCell(step->oldTable, "a", row);
  if (a != nullptr) sueSetInt(cell, a->data.i_value * 10);
}

constexpr auto kOld = sueColumns(sueInt("theclientsuniqueid"), sueInt("a", 5), sueText("name", "x"));
constexpr auto kNew = sueNextVersionOf(kOld, sueRemove("a"), sueAppend(sueInt("b", 7, takeOldA)));
/* A default the copy cannot handle: converting with it fails the copy. */
constexpr auto kBadDefault =
    sueNextVersionOf(kNew, sueSetRule(takeOldA, "b"), sueAppend(BlibSueColumn{"bad", BLIB_SUE_SQL_INTEGER, {7, {0, {}}}, {nullptr}}));

constexpr SueStepTexts kOwnFinishTexts = {
    .checkFailed = "check %s failed", .absent = "no %s", .removeFailed = "drop %s failed", .removed = "dropped %s"};

constexpr SueStepRow kSteps[] = {
    {"Step_Modify", SUE_MODIFY, "OldT", kOld, "NewT", kNew, "Step entry text"},
    {"Step_CheckedModify", SUE_CHECKED_MODIFY, "OldT", kOld, "NewT", kNew},
    {"Step_MaxRows", SUE_MODIFY_MAX_ROWS, "OldT", kOld, "NewT", kNew, nullptr, 120},
    {"Step_IntOnly", SUE_MODIFY_INT_ONLY, "OldT", kOld, "NewT", kNew},
    {"Step_Longhand", SUE_LONGHAND, "OldT", kOld, "NewT", kNew, nullptr, 2},
    {"Step_LonghandSkip", SUE_LONGHAND, "OldT", kOld, "NewT", kNew, nullptr, 0, SUE_SKIP_WHEN_NEW_PRESENT},
    {"Step_LonghandChecked", SUE_LONGHAND, "OldT", kOld, "NewT", kNew, nullptr, 0, SUE_CHECK_SOURCE | SUE_WRITE_BIG,
     &kSueNodeResourceMgrTexts},
    {"Step_LonghandBadCopy", SUE_LONGHAND, "OldT", kOld, "NewT", kBadDefault},
    {"Step_LonghandNoLayout", SUE_LONGHAND, "OldT", {}, "NewT", kNew, nullptr, 0, 0, &kSueNodeResourceMgrTexts},
    {"Step_LonghandNoNewLayout", SUE_LONGHAND, "OldT", kOld, "NewT", {}},
    {"Step_Generic", SUE_GENERIC, "OldT", kOld, "NewT", kNew},
    {"Finish_Plain", SUE_FINISH, "OldT"},
    {"Finish_Checked", SUE_FINISH_CHECKED, "OldT"},
    {"Finish_CheckedDrop", SUE_FINISH_CHECKED_DROP, "OldT"},
    {.name = "Finish_OwnTexts", .style = SUE_FINISH_CHECKED, .oldTable = "OldT", .texts = &kOwnFinishTexts},
};
const SueFamily testFamily = {"test", kSteps, std::size(kSteps)};

SUE_DEFINE_STEP(kSteps, Step_Modify)
SUE_DEFINE_STEP(kSteps, Step_CheckedModify)
SUE_DEFINE_STEP(kSteps, Step_MaxRows)
SUE_DEFINE_STEP(kSteps, Step_IntOnly)
SUE_DEFINE_STEP(kSteps, Step_Longhand)
SUE_DEFINE_STEP(kSteps, Step_LonghandSkip)
SUE_DEFINE_STEP(kSteps, Step_LonghandChecked)
SUE_DEFINE_STEP(kSteps, Step_LonghandBadCopy)
SUE_DEFINE_STEP(kSteps, Step_LonghandNoLayout)
SUE_DEFINE_STEP(kSteps, Step_LonghandNoNewLayout)
SUE_DEFINE_STEP(kSteps, Step_Generic)
SUE_DEFINE_STEP(kSteps, Finish_Plain)
SUE_DEFINE_STEP(kSteps, Finish_Checked)
SUE_DEFINE_STEP(kSteps, Finish_CheckedDrop)
SUE_DEFINE_STEP(kSteps, Finish_OwnTexts)

/* A style of A, and a longhand step with texts of its own. */
constexpr SueStepTexts kOwnLonghandTexts = {
    .sourceAbsent = "no old %s", .createNewFailed = "Failed to create new OM NodeB data table",
    .readFailed = "Failed to read/check presence of old tables %s", .copyFailed = "copy %s -> %s failed",
    .writeFailed = "Failed to write new table %s"};
constexpr SueStepRow kMoreSteps[] = {
    {"Step_IntBig", SUE_MODIFY_INT_BIG, "OldT", kOld, "NewT", kNew},
    {.name = "Step_LonghandOwnTexts", .style = SUE_LONGHAND, .oldTable = "OldT", .oldColumns = kOld, .newTable = "NewT",
     .newColumns = kNew, .texts = &kOwnLonghandTexts},
    {.name = "Step_LonghandOwnTextsBadCopy", .style = SUE_LONGHAND, .oldTable = "OldT", .oldColumns = kOld,
     .newTable = "NewT", .newColumns = kBadDefault, .texts = &kOwnLonghandTexts},
    {.name = "Step_LonghandOwnTextsNoLayout", .style = SUE_LONGHAND, .oldTable = "OldT", .oldColumns = kOld,
     .newTable = "NewT", .texts = &kOwnLonghandTexts},
};
SUE_DEFINE_STEP(kMoreSteps, Step_IntBig)
SUE_DEFINE_STEP(kMoreSteps, Step_LonghandOwnTexts)
SUE_DEFINE_STEP(kMoreSteps, Step_LonghandOwnTextsBadCopy)
SUE_DEFINE_STEP(kMoreSteps, Step_LonghandOwnTextsNoLayout)

struct StepEngineTest : ConversionTest {
  void seed_old(int rows = 3) {
    std::vector<SeedRow> seeded;
    for (int id = 1; id <= rows; id++) seeded.push_back({id, id, "n'" + std::to_string(id)});
    seed("OldT", kOld, seeded);
  }
  /* Rows of NewT as the plain copy makes them: b takes its default 7. */
  std::vector<Row> copied(int rows = 3, int b = 7) {
    std::vector<Row> result;
    for (int id = 1; id <= rows; id++)
      result.push_back({std::to_string(id), "n'" + std::to_string(id), std::to_string(b == 7 ? 7 : id * 10)});
    return result;
  }
  size_t traces(uint32_t group, const std::string &text) { return traced(group, text).size(); }
};

TEST_F(StepEngineTest, EveryStyleFindsAnAbsentOldTableNothingToConvert) {
  for (SueStep step : {Step_Modify, Step_CheckedModify, Step_MaxRows, Step_IntOnly, Step_Longhand,
                       Step_LonghandSkip, Step_LonghandChecked, Step_Generic, Finish_Plain, Finish_Checked,
                       Finish_CheckedDrop})
    EXPECT_TRUE(run(step));
  EXPECT_EQ(table_names(), std::vector<std::string>{});
  EXPECT_STREQ(reason, "");
  EXPECT_GE(traces(TE_INFO, "Source table 'OldT' not present in DB, conversion not needed"), 7u);
}

TEST_F(StepEngineTest, LibraryStylesConvertByColumnName) {
  for (SueStep step : {Step_Modify, Step_CheckedModify, Step_MaxRows}) {
    seed_old();
    ASSERT_TRUE(run(step));
    /* The rule finds no old table: library styles do not hand it over. */
    EXPECT_EQ(table_rows("NewT"), copied());
    exec("drop table OldT; drop table NewT");
  }
  /* The integer-only table reads every column as a number. */
  seed("OldT", kOld, {{1, 1, "41"}, {2, 2, "42"}});
  ASSERT_TRUE(run(Step_IntOnly));
  EXPECT_EQ(table_rows("NewT"), (std::vector<Row>{{"1", "41", "7"}, {"2", "42", "7"}}));
}

TEST_F(StepEngineTest, EachStyleMakesItsOwnLibraryCall) {
  /* The library entries that tell the paths apart: the whole-table call of
  ** style A, the write of styles B and C, the drop of a Finish step. The
  ** first of them that a step traces is the call the step makes itself. */
  const std::vector<std::string> kCalls = {"BlibSueModifyTable",   "BlibSueModifyTableIntOnly", "BlibSueModifyIntBigTable",
                                           "BlibSueWriteTable",    "BlibSueWriteBigTable",      "BlibSueRemoveTable",
                                           "BlibSueRemoveOldTable"};
  auto firstCall = [&]() -> std::string {
    for (const auto &r : node.traces().records())
      if (r.group == TE_ENTRY && std::find(kCalls.begin(), kCalls.end(), r.text) != kCalls.end()) return r.text;
    return "none";
  };
  struct Case {
    SueStep step;
    const char *call;
  };
  const Case cases[] = {
      {Step_Modify, "BlibSueModifyTable"},
      {Step_CheckedModify, "BlibSueModifyTable"},
      /* the same call with the row's capacity: cell tables grow, so the capacity shows nowhere */
      {Step_MaxRows, "BlibSueModifyTable"},
      {Step_IntOnly, "BlibSueModifyTableIntOnly"},
      {Step_IntBig, "BlibSueModifyIntBigTable"},
      {Step_Longhand, "BlibSueWriteTable"},
      {Step_LonghandChecked, "BlibSueWriteBigTable"},
      {Step_Generic, "BlibSueWriteBigTable"},
      {Finish_Plain, "BlibSueRemoveTable"},
      {Finish_Checked, "BlibSueRemoveTable"},
      {Finish_CheckedDrop, "BlibSueRemoveOldTable"},
  };
  for (const Case &c : cases) {
    exec("drop table if exists OldT; drop table if exists NewT");
    seed("OldT", kOld, {{1, 1, "41"}});
    node.traces().clear();
    ASSERT_TRUE(run(c.step)) << c.call;
    EXPECT_EQ(firstCall(), c.call);
  }
}

TEST_F(StepEngineTest, EntryAndReturnAreTracedUnderTheStepsName) {
  seed_old(1);
  ASSERT_TRUE(run(Step_Modify));
  exec("drop table NewT");
  ASSERT_TRUE(run(Step_Longhand));
  bool entry = false, otherEntry = false, returned = false;
  for (auto &r : node.traces().records()) {
    if (r.unit == "Step_Modify" && r.group == TE_ENTRY) entry = entry || r.text == "Step entry text";
    if (r.unit == "Step_Longhand" && r.group == TE_ENTRY) otherEntry = otherEntry || r.text == "Step_Longhand";
    if (r.unit == "Step_Modify" && r.group == TE_RETURN) returned = true;
  }
  EXPECT_TRUE(entry);
  EXPECT_TRUE(otherEntry);
  node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_RETURN));
  exec("drop table NewT");
  ASSERT_TRUE(run(Step_Modify));
  for (auto &r : node.traces().records()) returned = returned || (r.unit == "Step_Modify" && r.group == TE_RETURN);
  EXPECT_TRUE(returned);
}

TEST_F(StepEngineTest, ACheckedStepFailsWhenThePresenceCheckFails) {
  seed_old();
  library().fail_statements("where name='oldt'");
  EXPECT_FALSE(run(Step_CheckedModify));
  EXPECT_FALSE(run(Step_Generic));
  EXPECT_FALSE(run(Step_LonghandChecked));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Failed to check presence of table: OldT"), 3u);
  EXPECT_FALSE(has_table("NewT"));
}

TEST_F(StepEngineTest, LonghandRulesReachTheOldTableAndTheTableGrows) {
  seed_old(5); /* more rows than the step's tables start with */
  ASSERT_TRUE(run(Step_Longhand));
  EXPECT_EQ(table_rows("NewT"), copied(5, 10));
  /* The context is there only while the step runs. */
  EXPECT_EQ(sueRunningStep(), nullptr);
  exec("drop table NewT");
  ASSERT_TRUE(run(Step_Generic));
  EXPECT_EQ(table_rows("NewT"), copied(5, 10));
}

TEST_F(StepEngineTest, ALonghandStepCanLeaveAnExistingNewTable) {
  seed_old();
  seed("NewT", kNew, {{9, "kept", 99}});
  ASSERT_TRUE(run(Step_LonghandSkip));
  EXPECT_EQ(table_rows("NewT"), (std::vector<Row>{{"9", "kept", "99"}}));
  /* Without the option the step tries to create it and fails. */
  EXPECT_FALSE(run(Step_Longhand));
  EXPECT_EQ(traces(TE_ERROR, "Failed to write new table: NewT"), 1u);
  EXPECT_STREQ(reason, "");
}

TEST_F(StepEngineTest, LonghandFailuresTraceTheirTextsAndLeaveReasonEmpty) {
  seed_old();
  EXPECT_FALSE(run(Step_LonghandBadCopy));
  EXPECT_EQ(traces(TE_ERROR, "Failed to copy table: OldT to NewT"), 1u);
  EXPECT_STREQ(reason, "");
  EXPECT_FALSE(has_table("NewT"));

  EXPECT_FALSE(run(Step_LonghandNoLayout));
  EXPECT_EQ(traces(TE_ERROR, "Failed to create old node resource mgr table"), 1u);
  EXPECT_FALSE(run(Step_LonghandNoNewLayout));
  EXPECT_EQ(traces(TE_ERROR, "Failed to create new resource mgr table"), 1u);

  library().fail_statements("select * from OldT");
  EXPECT_FALSE(run(Step_Longhand));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Failed to read/check precense of old tables"), 1u);

  library().fail_statements("insert into NewT");
  EXPECT_FALSE(run(Step_LonghandChecked));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Failed to write new table: NewT"), 1u);
  EXPECT_STREQ(reason, "");
  env.error = 0;
}

TEST_F(StepEngineTest, ALonghandRowTracesItsOwnTexts) {
  EXPECT_TRUE(run(Step_LonghandOwnTexts));
  EXPECT_EQ(traces(TE_INFO, "no old OldT"), 1u);
  seed_old();
  EXPECT_FALSE(run(Step_LonghandOwnTextsNoLayout));
  EXPECT_EQ(traces(TE_ERROR, "Failed to create new OM NodeB data table"), 1u);
  EXPECT_FALSE(run(Step_LonghandOwnTextsBadCopy));
  EXPECT_EQ(traces(TE_ERROR, "copy OldT -> NewT failed"), 1u);
  library().fail_statements("select * from OldT");
  EXPECT_FALSE(run(Step_LonghandOwnTexts));
  library().fail_statements("insert into NewT");
  EXPECT_FALSE(run(Step_LonghandOwnTexts));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Failed to read/check presence of old tables OldT"), 1u);
  EXPECT_EQ(traces(TE_ERROR, "Failed to write new table NewT"), 1u);
  /* The texts the row leaves out are the standard ones: none of them was traced. */
  EXPECT_EQ(traces(TE_ERROR, "Failed to write new table: NewT"), 0u);
  EXPECT_STREQ(reason, "");
  env.error = 0;
}

TEST_F(StepEngineTest, ALibraryStepThatFailsToWriteSaysSoInReason) {
  seed_old();
  library().fail_statements("create table NewT");
  EXPECT_FALSE(run(Step_Modify));
  library().fail_statements("");
  EXPECT_STREQ(reason, "Execution error: Data converison failure for database table OldT to NewT, Error writing "
                       "database.");
}

TEST_F(StepEngineTest, FinishStepsDropTheirTable) {
  node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_DETAIL5));
  for (SueStep step : {Finish_Plain, Finish_Checked, Finish_CheckedDrop, Finish_OwnTexts}) {
    seed_old(1);
    ASSERT_TRUE(run(step));
    EXPECT_FALSE(has_table("OldT"));
    EXPECT_TRUE(run(step)); /* nothing left to drop */
  }
  EXPECT_EQ(traces(TE_INFO, "Deleted table 'OldT'"), 2u);
  EXPECT_EQ(traces(TE_INFO, "dropped OldT"), 1u);
  EXPECT_EQ(traces(TE_DETAIL5, "no OldT"), 1u);
}

TEST_F(StepEngineTest, OlderFinishStepsTraceTheirFailures) {
  seed_old(1);
  library().fail_statements("where name='oldt'");
  EXPECT_FALSE(run(Finish_Checked));
  EXPECT_FALSE(run(Finish_OwnTexts));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Call to BlibSueCheckTable failed for table: OldT"), 1u);
  EXPECT_EQ(traces(TE_ERROR, "check OldT failed"), 1u);

  library().fail_statements("drop table OldT");
  EXPECT_FALSE(run(Finish_Checked));
  EXPECT_FALSE(run(Finish_CheckedDrop));
  EXPECT_FALSE(run(Finish_Plain));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Call to BlibSueRemoveTable failed for table: OldT"), 1u);
  EXPECT_EQ(traces(TE_ERROR, "Call to BlibSueRemoveOldTable failed for table: OldT"), 1u);
  EXPECT_TRUE(has_table("OldT"));
  EXPECT_STREQ(reason, "");
}

/* ---- a failed step leaves no table it created ---- */

/* An own step that makes two tables from OldT, one after the other. */
BOOL makeTwoTables(SueStepContext &step) {
  const SueTemplate from = kOld;
  const SueTemplate to = kNew;
  for (const char *table : {"NewT", "OtherT"})
    if (!BlibSueModifyTable("OldT", from.columns, from.count, table, to.columns, to.count, step.dbEnv, step.reason))
      return FALSE;
  return TRUE;
}
constexpr SueStepRow kTwoTableSteps[] = {{.name = "Step_TwoTables", .style = SUE_OWN, .run = makeTwoTables}};
SUE_DEFINE_STEP(kTwoTableSteps, Step_TwoTables)

const std::vector<Row> kOldRows = {{"1", "1", "n'1"}, {"2", "2", "n'2"}, {"3", "3", "n'3"}};

/* An insert fails: the step fails, every table it created goes again (the
** one it wrote whole too), the old table and a table of nobody's stay as
** they were, the trace names the insert, not the create; run again, the
** step converts every row. */
TEST_F(StepEngineTest, AFailedStepDropsTheTablesItCreatedAndItsRetryConvertsEveryRow) {
  struct Case {
    SueStep step;
    const char *name;
    const char *failing;
    std::vector<std::string> created;
  };
  const Case cases[] = {
      {Step_Modify, "library call", "insert into NewT", {"newt"}},
      {Step_Longhand, "longhand", "insert into NewT", {"newt"}},
      {Step_Generic, "generic", "insert into NewT", {"newt"}},
      {Step_TwoTables, "own step, second table", "insert into OtherT", {"newt", "othert"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    exec("drop table if exists OldT; drop table if exists NewT; drop table if exists OtherT; drop table if exists KeptT");
    seed_old();
    seed("KeptT", kOld, {{9}});
    node.traces().clear();
    library().fail_statements(c.failing);
    EXPECT_FALSE(run(c.step));
    library().fail_statements("");
    EXPECT_EQ(table_names(), (std::vector<std::string>{"keptt", "oldt"}));
    EXPECT_EQ(table_rows("OldT"), kOldRows);
    for (const std::string &table : c.created)
      EXPECT_EQ(traces(TE_INFO, "Dropped table " + table + ", which the failed step created"), 1u) << table;
    EXPECT_EQ(traces(TE_ERROR, "Failed to create"), 0u);
    EXPECT_EQ(env.error, 1u); /* the failure is still the step's */

    ASSERT_TRUE(run(c.step)) << reason;
    EXPECT_EQ(table_rows("NewT").size(), 3u);
  }
}

/* ---- a step's work is marked under way ---- */

/* The tables of the database while the step below works. */
std::vector<std::string> tablesDuringTheWork;

BOOL lookAndMakeTwoTables(SueStepContext &step) {
  EXPECT_TRUE(sueReadTableNames(step.dbEnv, &tablesDuringTheWork));
  return makeTwoTables(step);
}
constexpr SueStepRow kLookingSteps[] = {{.name = "Step_Looking", .style = SUE_OWN, .run = lookAndMakeTwoTables}};
SUE_DEFINE_STEP(kLookingSteps, Step_Looking)

/* While the step works a table marks it under way, and only then: a node
** that stops during the step leaves it beside what the step had written
** (FINISH then drops nothing). A marker that cannot be made stops the step
** before its work; one that cannot be dropped fails the step, which drops
** what it wrote, and stays. Finish steps, which create nothing, have none. */
TEST_F(StepEngineTest, AStepIsMarkedUnderWayWhileItWorks) {
  const std::string marker = "suestepunderway_step_looking";
  seed_old();
  ASSERT_TRUE(run(Step_Looking)) << reason;
  EXPECT_EQ(tablesDuringTheWork, (std::vector<std::string>{"oldt", marker}));
  EXPECT_EQ(table_names(), (std::vector<std::string>{"newt", "oldt", "othert"}));

  exec("drop table NewT; drop table OtherT");
  library().fail_statements("insert into OtherT");
  EXPECT_FALSE(run(Step_Looking));
  EXPECT_EQ(table_names(), std::vector<std::string>{"oldt"});

  library().fail_statements("create table SueStepUnderWay_Step_Looking");
  tablesDuringTheWork.clear();
  EXPECT_FALSE(run(Step_Looking));
  EXPECT_EQ(tablesDuringTheWork, std::vector<std::string>{}) << "the work ran";
  EXPECT_EQ(traces(TE_ERROR, "Failed to create table SueStepUnderWay_Step_Looking, which marks the step under way"),
            1u);
  EXPECT_EQ(table_names(), std::vector<std::string>{"oldt"});

  library().fail_statements("drop table SueStepUnderWay_Step_Looking");
  EXPECT_FALSE(run(Step_Looking));
  library().fail_statements("");
  EXPECT_EQ(traces(TE_ERROR, "Failed to drop table SueStepUnderWay_Step_Looking, which marks the step under way"),
            1u);
  EXPECT_EQ(table_names(), (std::vector<std::string>{"oldt", marker}));
  env.error = 0;

  exec("drop table " + marker);
  ASSERT_TRUE(run(Finish_Plain));
  EXPECT_EQ(table_names(), std::vector<std::string>{});
  for (const auto &log : library().connection_logs())
    for (const std::string &statement : log.statements)
      EXPECT_EQ(statement.find("SueStepUnderWay_Finish_Plain"), std::string::npos) << statement;
}

/* A table that was there before the step is never the step's to drop,
** whatever its failure. */
TEST_F(StepEngineTest, ATableThatWasThereBeforeAFailedStepStays) {
  seed_old();
  seed("NewT", kNew, {{9, "kept", 99}});
  EXPECT_FALSE(run(Step_Longhand)); /* its create meets the table */
  EXPECT_EQ(table_rows("NewT"), (std::vector<Row>{{"9", "kept", "99"}}));

  /* The step made NewT, then met OtherT: only NewT goes. */
  exec("drop table NewT");
  seed("OtherT", kNew, {{9, "kept", 99}});
  EXPECT_FALSE(run(Step_TwoTables));
  EXPECT_EQ(table_names(), (std::vector<std::string>{"oldt", "othert"}));
  EXPECT_EQ(table_rows("OtherT"), (std::vector<Row>{{"9", "kept", "99"}}));
  EXPECT_EQ(table_rows("OldT"), kOldRows);
}

/* Without the list of tables before it, the step could not tell what it
** created: it fails before its work. */
TEST_F(StepEngineTest, AStepWhoseDatabaseCannotListItsTablesFailsBeforeItsWork) {
  seed_old();
  library().fail_nth_statement(1);
  EXPECT_FALSE(run(Step_Modify));
  library().fail_nth_statement(0);
  EXPECT_EQ(traces(TE_ERROR, "Failed to read the tables of the database before the step"), 1u);
  EXPECT_EQ(env.error, 1u);
  EXPECT_FALSE(has_table("NewT"));
  ASSERT_TRUE(run(Step_Modify));
  EXPECT_EQ(table_rows("NewT"), copied());
}

/* The same through CONVERT steps of both families: an insert into the new
** table fails, the new table goes, the old one is whole, and the step run
** again converts every row. */
TEST_F(StepEngineTest, AFailedConvertStepOfEitherFamilyLeavesNoNewTable) {
  struct Case {
    const char *name;
    SueStep step;
    const SueFamily &family;
    const char *oldTable;
    const char *newTable;
  };
  const Case cases[] = {
      {"radio, library call", Convert_ChcRrhHsCellParamData_2_to_ChcRrhHsCellParamData_3, hsCellParameterFamily,
       "ChcRrhHsCellParamData_2", "ChcRrhHsCellParamData_3"},
      {"radio, generic", Convert_ChcHschMgrC_2_to_ChcHschMgrC_3, hsSchedulerManagerFamily, "ChcHschMgrC_2",
       "ChcHschMgrC_3"},
      {"equipment, integer-only with clean-up", EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3, deviceTableFamily,
       "ecdevdevicedata_2", "ecdevdevicedata_3"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    seed(c.oldTable, layout_of(c.family, c.oldTable), {{1}, {2}, {3}});
    const std::vector<Row> oldRows = table_rows(c.oldTable);
    library().fail_statements(std::string("insert into ") + c.newTable);
    EXPECT_FALSE(run(c.step));
    library().fail_statements("");
    EXPECT_FALSE(has_table(c.newTable));
    EXPECT_EQ(table_rows(c.oldTable), oldRows);
    ASSERT_TRUE(run(c.step)) << reason;
    EXPECT_EQ(table_rows(c.newTable).size(), 3u);
  }
}

TEST_F(StepEngineTest, AFamilyGivesTheLayoutOfEachOfItsTables) {
  EXPECT_EQ(column_names(sueLayoutOf(testFamily, "newt")), column_names(kNew));
  EXPECT_EQ(column_names(sueLayoutOf(testFamily, "OldT")), column_names(kOld));
  EXPECT_EQ(sueLayoutOf(testFamily, "Other").count, 0);
}

/* A chain as its family's rows link it, in whatever order the rows stand:
** a Finish step and a step that writes its own table add no version. A
** Finish step creates no table, so not even one whose row names a new
** table (of every Finish style, each standing before the conversion that
** reads the same table) extends the chain. */
TEST(TableChains, AChainRunsFromTheTableAskedForToTheVersionNoStepConverts) {
  static constexpr auto kV1 = sueColumns(sueInt("theclientsuniqueid"));
  static constexpr auto kV2 = sueNextVersionOf(kV1, sueAppend(sueInt("a")));
  static constexpr auto kV3 = sueNextVersionOf(kV2, sueAppend(sueInt("b")));
  static constexpr SueStepRow kChainSteps[] = {
      {"Finish_T_2", SUE_FINISH_CHECKED, "T_2", kV2, "Finished_2", kV3},
      {"Convert_T_2_to_T_3", SUE_MODIFY, "T_2", kV2, "T_3", kV3},
      {"Finish_T_1", SUE_FINISH, "T_1", kV1, "Finished_1", kV3},
      {"Convert_T_1_to_T_2", SUE_MODIFY, "T_1", kV1, "T_2", kV2},
      {"Finish_T_3", SUE_FINISH_CHECKED_DROP, "T_3", kV3, "Finished_3", kV3},
      {"Update_T_3", SUE_MODIFY, "T_3", kV3, "T_3", kV3},
  };
  const SueFamily chainFamily = {"chain", kChainSteps, std::size(kChainSteps)};
  auto chain = [&chainFamily](const char *table) {
    std::vector<std::string> versions;
    for (const SueTableVersion &version : sueChainFrom(chainFamily, table))
      versions.push_back(std::string(version.name) + " " + std::to_string(version.columns.count));
    return versions;
  };
  EXPECT_EQ(chain("t_1"), (std::vector<std::string>{"t_1 1", "T_2 2", "T_3 3"}));
  EXPECT_EQ(chain("T_2"), (std::vector<std::string>{"T_2 2", "T_3 3"}));
  EXPECT_EQ(chain("T_3"), (std::vector<std::string>{"T_3 3"}));
  EXPECT_EQ(chain("Other"), (std::vector<std::string>{}));
}

}  // namespace
