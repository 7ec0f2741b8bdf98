/*
** CEM zbt database-id tables: the node-level table created with its one row
** where no version exists, converted to scccemzbtdbid_4 with its NULL
** feature state repaired, the creation's failures, and the family through
** Vesmar's CONVERT and FINISH.
*/
#include <gtest/gtest.h>

#include <algorithm>

#include "cem_zbt_database_id_tables.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

// The family's checks are declared with no column rules and with both creation steps, version 1's
// and version 2's, listed as steps that create tables.
CONVERSION_FAMILY_CHECKS(CemZbtDatabaseIdFamily, cemZbtDatabaseIdFamily,
                         {.rules = {}, .createsTables = {"Create_SccCemZbtDbId_1", "Create_SccCemZbtDbId_2"}});

// Seeds tables of this family with the layout the family gives each table name, so a seeded row
// lines up with the columns the steps read.
struct CemZbtDatabaseIdTest : ConversionTest {
  SueTemplate layout(const std::string &table) { return layout_of(cemZbtDatabaseIdFamily, table); }
  void seed_table(const std::string &table, const std::vector<SeedRow> &rows) { seed(table, layout(table), rows); }
};

// The steps are listed in the order the tests run them: creation first, then each conversion up to
// version 4, so a table that is created or seeded is taken as far as the steps allow.
const SueStep kConvertSteps[] = {Create_SccCemZbtDbId_2, Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3,
                                 Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4};

// With an empty database the creation makes sccCemZbtDbId_2 holding its single row (0,0); each
// conversion then appends a column set to 0, so two columns grow to four.
TEST_F(CemZbtDatabaseIdTest, WithoutATableOfTheFamilyTheRowIsCreatedAndConverted) {
  ASSERT_TRUE(run(Create_SccCemZbtDbId_2));
  EXPECT_EQ(table_rows("sccCemZbtDbId_2"), (std::vector<Row>{{"0", "0"}}));
  // sqlite_master keeps the name's case as created, unlike table_names(), which the other tests
  // compare in lower case.
  EXPECT_EQ(rows("select name from sqlite_master where type = 'table'"), std::vector<Row>{{"sccCemZbtDbId_2"}});
  // The existence check matches the pattern scccemzbtdbid_%, so a table of any version counts as
  // the family being present.
  EXPECT_EQ(traced(TE_DETAIL5, "Table scccemzbtdbid_% does not exist").size(), 1u);
  EXPECT_EQ(traced(TE_INFO, "Created table 'sccCemZbtDbId_2'").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "Executed SQL: insert into sccCemZbtDbId_2 values (0,0);").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "Table sccCemZbtDbId_2 created").size(), 1u);

  ASSERT_TRUE(run(Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3));
  EXPECT_EQ(table_rows("scccemzbtdbid_3"), (std::vector<Row>{{"0", "0", "0"}}));
  ASSERT_TRUE(run(Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4));
  EXPECT_EQ(table_rows("scccemzbtdbid_4"), (std::vector<Row>{{"0", "0", "0", "0"}}));
  EXPECT_EQ(table_columns("scccemzbtdbid_4"),
            (Names{"theclientsuniqueid", "featureStateImprovedDAgc", "nonEqPwrCommonPrecoderState",
                   "advCellSupAction"}));

  /* A second run finds the family and creates nothing. */
  ASSERT_TRUE(run(Create_SccCemZbtDbId_2));
  // Only one row remains after the second run, so a repeated creation inserts no duplicate.
  EXPECT_EQ(traced(TE_DETAIL5, "Detected presence of table: scccemzbtdbid_%").size(), 1u);
  EXPECT_EQ(table_rows("sccCemZbtDbId_2"), (std::vector<Row>{{"0", "0"}}));
}

// Version 1 starts with its second column at 1, where version 2 starts at 0.
TEST_F(CemZbtDatabaseIdTest, TheOlderCreationMakesVersion1WithTheFeatureOn) {
  ASSERT_TRUE(run(Create_SccCemZbtDbId_1));
  EXPECT_EQ(table_rows("sccCemZbtDbId_1"), (std::vector<Row>{{"0", "1"}}));
  /* Nothing converts version 1: the steps of the lists find neither table,
  ** and FINISH drops it. */
  for (SueStep step : kConvertSteps) ASSERT_TRUE(run(step));
  // The creation step's pattern check also matches version 1, so running the list adds no version
  // 2 and version 1 stays the only table.
  EXPECT_EQ(table_names(), Names{"scccemzbtdbid_1"});
  ASSERT_TRUE(run(Finish_SccCemZbtDbId_1));
  EXPECT_EQ(table_names(), Names{});
}

// A seeded version 3 is left alone by the creation and by the step into version 3, which traces
// that its target is present; only the last step runs, appending 0 to the row (0,1,1).
TEST_F(CemZbtDatabaseIdTest, ALaterVersionAlreadyThereIsConvertedFromThereOn) {
  seed_table("scccemzbtdbid_3", {{0, 1, 1}});
  for (SueStep step : kConvertSteps) ASSERT_TRUE(run(step));
  EXPECT_EQ(table_names(), (Names{"scccemzbtdbid_3", "scccemzbtdbid_4"}));
  EXPECT_EQ(traced(TE_INFO, "Target table scccemzbtdbid_3 present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(table_rows("scccemzbtdbid_4"), (std::vector<Row>{{"0", "1", "1", "0"}}));
}

// A NULL feature state in version 2 must be repaired before the row is read.
TEST_F(CemZbtDatabaseIdTest, ANullFeatureStateIsWrittenAs0) {
  seed_table("scccemzbtdbid_2", {{0, nullptr}});
  ASSERT_TRUE(run(Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3));
  EXPECT_EQ(table_rows("scccemzbtdbid_3"), (std::vector<Row>{{"0", "0", "0"}}));
  // The source table itself is updated, so version 2 holds 0 afterwards as well.
  EXPECT_EQ(table_rows("scccemzbtdbid_2"), (std::vector<Row>{{"0", "0"}})) << "repaired in place";
  /* The repair goes out before the select. */
  const std::vector<std::string> sent = statements();
  auto repair = std::find(
      sent.begin(), sent.end(),
      "update scccemzbtdbid_2 set featureStateImprovedDAgc=0 where featureStateImprovedDAgc is NULL");
  // Comparing the iterators checks the order of statements: the repair update must come before the
  // select.
  EXPECT_LT(repair, std::find(sent.begin(), sent.end(), "select * from scccemzbtdbid_2"));

  // Version 3 gets a NULL again so that the next step has to send its own repair, which the hook
  // then fails.
  exec("update scccemzbtdbid_3 set featureStateImprovedDAgc = NULL");
  library().fail_statements("where featureStateImprovedDAgc is NULL");
  // A failed repair fails the step before version 4 exists; once the hook is cleared, a rerun
  // repairs the NULL and converts.
  EXPECT_FALSE(run(Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to update NULL featureStateImprovedDAgc to 0").size(), 1u);
  EXPECT_FALSE(has_table("scccemzbtdbid_4"));
  ASSERT_TRUE(run(Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4));
  EXPECT_EQ(table_rows("scccemzbtdbid_4"), (std::vector<Row>{{"0", "0", "0", "0"}}));
}

// When the insert of the row fails, the new table is not kept, so the database ends with no table
// and the next run can create it.
TEST_F(CemZbtDatabaseIdTest, ACreationThatCannotInsertItsRowLeavesNoEmptyTable) {
  library().fail_statements("insert into sccCemZbtDbId_2");
  EXPECT_FALSE(run(Create_SccCemZbtDbId_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_INFO, "Insertion to table sccCemZbtDbId_2 failed!").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a transaction on the table, error = 1,").size(), 1u);
  EXPECT_EQ(table_names(), Names{});
  // This failure traces its cause but leaves the reason text empty.
  EXPECT_STREQ(reason, "");
  /* So the next run creates the table with its row. */
  ASSERT_TRUE(run(Create_SccCemZbtDbId_2));
  EXPECT_EQ(table_rows("sccCemZbtDbId_2"), (std::vector<Row>{{"0", "0"}}));
}

TEST_F(CemZbtDatabaseIdTest, ACreationThatCannotCheckOrCreateFails) {
  library().fail_statements(" like ");
  EXPECT_FALSE(run(Create_SccCemZbtDbId_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Call to SccCemSueTableExists failed").size(), 1u);
  EXPECT_EQ(env.error, 1u);

  // A failing create statement is traced as a write failure and leaves no table.
  library().fail_statements("create table sccCemZbtDbId_2");
  EXPECT_FALSE(run(Create_SccCemZbtDbId_2));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to write table 'sccCemZbtDbId_2'").size(), 1u);
  EXPECT_EQ(table_names(), Names{});
}

/* ---- through Vesmar's own trigger runs ---- */

struct CemZbtDatabaseIdRunTest : ConversionRunTest {};

// A CONVERT run creates version 2 and converts it to 4, keeping every version; after a service
// restart, FINISH drops all but version 4.
TEST_F(CemZbtDatabaseIdRunTest, ConvertMakesTheNodeTableAndFinishKeepsOnlyItsNewestVersion) {
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), (Names{"scccemzbtdbid_2", "scccemzbtdbid_3", "scccemzbtdbid_4"}));
  EXPECT_EQ(table_rows("scccemzbtdbid_4"), (std::vector<Row>{{"0", "0", "0", "0"}}));

  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), Names{"scccemzbtdbid_4"});
}

// Because version 1 matches the family pattern, CONVERT creates nothing, and FINISH then drops
// version 1 without any newer version remaining.
TEST_F(CemZbtDatabaseIdRunTest, FinishDropsTheUnconvertedVersion1) {
  exec("create table sccCemZbtDbId_1 (theclientsuniqueid integer primary key, featureStateImprovedDAgc integer);"
       "insert into sccCemZbtDbId_1 values (0, 1)");
  auto cfm = trigger("CONVERT");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), Names{"scccemzbtdbid_1"}) << "a version of the family exists: nothing is created";
  stop_service();
  start_service();
  cfm = trigger("FINISH");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 0);
  EXPECT_EQ(table_names(), Names{});
}

// The failed creation gives CONVERT result 1, with a reason naming the step and the hook's cause,
// and a node trace of the step failing.
TEST_F(CemZbtDatabaseIdRunTest, AFailingCreationStopsConvert) {
  library().fail_statements("insert into sccCemZbtDbId_2");
  auto cfm = trigger("CONVERT");
  library().fail_statements("");
  ASSERT_TRUE(cfm);
  EXPECT_EQ(cfm->result, 1);
  EXPECT_EQ(cfm->reason, "Create_SccCemZbtDbId_2 failed (statement failed by the test hook): the step did not end");
  EXPECT_EQ(node.traces_with("Create_SccCemZbtDbId_2 failed during conversion.").size(), 1u);
  EXPECT_EQ(table_names(), Names{});
}

}  // namespace
