/*
** The asynchronous statement routines: batches waited for together, one
** pending counter per unit, the failure texts of the variants, the stack
** context and single statement forms, and the pattern presence check.
*/
#include <gtest/gtest.h>

#include "cem_statements.h"
#include "sue_statements.h"
#include "table_fixture.h"
#include "virta_dbagent.h"

using namespace table_test;

namespace {

// Unit name shared by all four statement sets and both text tables below.
constexpr char TE_UNIT[] = "statement_test";

/* Two units' instances of the routines, each with its own counter. */
SueStatementSet ecSue{TE_UNIT, &SueTexts_ecSue, 4, 0};
SueStatementSet eqcSue{TE_UNIT, &SueTexts_eqcSue, 8, 0};
SueStatementSet ecNprSue{TE_UNIT, &SueTexts_EcNprSue, 0, 0};
SueStatementSet sccSue{TE_UNIT, &SueTexts_sccSue, 4, 0};
using EcSue = SueStatements<ecSue>;
using EqcSue = SueStatements<eqcSue>;
using EcNprSue = SueStatements<ecNprSue>;
using SccSue = SueStatements<sccSue>;

// Texts for the stack-context callback sueOpFinished, used with a SueOpContext rather than a
// statement set.
constexpr SueOpTexts kBcNmOp = {TE_UNIT, "BcNmSueOpFinished", SUE_FAILED_QUERY_ON_OLD_TABLE_NATIVE};
constexpr SueSingleTexts kInsertData = {TE_UNIT, "sueStatementFinished", SUE_FAILED_INSERT_DATA, true};

struct StatementRoutinesTest : TableLibraryTest {
  void SetUp() override {
    TableLibraryTest::SetUp();
    // The entry and detail5 traces must be enabled, or entries() and the executed-SQL checks would
    // find nothing.
    node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_ENTRY) | (1u << TE_DETAIL5));
    exec("create table sccCemZbtDbId_2 (theclientsuniqueid integer primary key, value integer)");
    connect();
  }
  size_t entries(const std::string &name) { return traced(TE_ENTRY, name).size(); }
};

// Only the second statement matches the injected failure. All three completions still run, rows 1
// and 3 are committed, and Synchronize reports false.
TEST_F(StatementRoutinesTest, ABatchWithOneFailureCompletesEveryStatementAndFails) {
  library().fail_statements("values (2,");
  for (int i = 1; i <= 3; i++) {
    std::string sql = "insert into sccCemZbtDbId_2 values (" + std::to_string(i) + ",0);";
    EXPECT_NE(SccCemSuePrepareAction(&env, sql.c_str()), 0u);
  }
  EXPECT_FALSE(SccCemSueSynchronize(&env));
  library().fail_statements("");
  EXPECT_EQ(entries("SccCemSueTransactionFinished"), 3u);
  auto failures = traced(TE_ERROR, "Failed to complete a transaction on the table, error = 1, natvie error 1,");
  EXPECT_EQ(failures.size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "Executed SQL: insert into sccCemZbtDbId_2 values (3,0);").size(), 1u);
  EXPECT_EQ(rows("select theclientsuniqueid from sccCemZbtDbId_2 order by 1"), (std::vector<Row>{{"1"}, {"3"}}));
  /* Every record was released (the kernel would report a leak otherwise)
  ** and the counter is back at 0: the next wait returns at once. */
  env.error = 0;
  EXPECT_TRUE(SccCemSueSynchronize(&env));
}

// With nothing pending, Synchronize returns at once without the tick count moving, and its result
// reflects env.error only.
TEST_F(StatementRoutinesTest, SynchronizeWithNothingPendingReturnsAtOnce) {
  OSTICK before = get_ticks();
  EXPECT_TRUE(SccCemSueSynchronize(&env));
  env.error = 1; /* left by an earlier operation of the same step */
  EXPECT_FALSE(SccCemSueSynchronize(&env));
  EXPECT_FALSE(EcSue::synchronize(&env));
  EXPECT_EQ(get_ticks(), before);
}

TEST_F(StatementRoutinesTest, TheTableCheckTakesALikePattern) {
  exec("create table sccCemZbtDbId_3 (theclientsuniqueid integer primary key)");
  // Starts at 7 so that a later 1 or 0 shows the routine wrote the count.
  uint32_t present = 7;
  ASSERT_TRUE(SccCemSueTableExists(&env, "scccemzbtdbid_%", &present, reason));
  EXPECT_EQ(present, 1u);
  EXPECT_EQ(statements().back(), "select name from tables where name like 'scccemzbtdbid_%'");
  ASSERT_TRUE(SccCemSueTableExists(&env, "scccemdbid_%", &present, reason));
  EXPECT_EQ(present, 0u);
  library().fail_statements(" like ");
  // A failed LIKE query returns false and leaves reason empty.
  EXPECT_FALSE(SccCemSueTableExists(&env, "scccemzbtdbid_%", &present, reason));
  library().fail_statements("");
  EXPECT_STREQ(reason, "");
}

/* Records carry the caller's value to its row callback; each unit's
** Synchronize waits for its own counter, whichever wait runs a completion. */
struct Seen {
  uint32_t userValue[2];
  int rows;
} seen;
// The callback receives only the record, so the two user words are copied into a global for the
// test to read.
void rowWithUserValue(void *context) {
  auto *record = static_cast<SueCallbackRecord *>(context);
  memcpy(seen.userValue, record->userValue, sizeof seen.userValue);
  seen.rows++;
}

// Records from two units are outstanding at once. EcSue's wait brings only its own counter to 0
// and leaves EqcSue's at 1, while all rows still reach the callback with the given user words.
TEST_F(StatementRoutinesTest, EachUnitWaitsForItsOwnCounter) {
  exec("insert into sccCemZbtDbId_2 values (10, 1); insert into sccCemZbtDbId_2 values (11, 2);");
  SueCallbackRecord *record = nullptr;
  EcSue::prepare(&record, &env);
  record->transactionHandle =
      virtaDbApi.dbiExecute(env.connectionHandle, "update sccCemZbtDbId_2 set value=5", EcSue::transactionFinished,
                            record, 0);
  const uint32_t user[2] = {0x10000000, 0x18000001};
  EqcSue::prepare(&record, &env, user);
  record->queryHandle = virtaDbApi.dbiQuery(env.connectionHandle, "select * from sccCemZbtDbId_2", rowWithUserValue,
                                            EqcSue::queryFinished, record, -1);
  EXPECT_EQ(EcSue::pending(), 1);
  EXPECT_EQ(EqcSue::pending(), 1);
  seen = {};
  ASSERT_TRUE(EcSue::synchronize(&env));
  EXPECT_EQ(EcSue::pending(), 0);
  EXPECT_EQ(EqcSue::pending(), 1);
  ASSERT_TRUE(EqcSue::synchronize(&env));
  EXPECT_EQ(EqcSue::pending(), 0);
  EXPECT_EQ(seen.rows, 2);
  EXPECT_EQ(seen.userValue[0], 0x10000000u);
  EXPECT_EQ(seen.userValue[1], 0x18000001u);
  EXPECT_EQ(entries("eqcSueQueryFinished"), 1u);
  EXPECT_EQ(entries("ecSueTransactionFinished"), 1u);

  /* A failed query traces the query text of its set. */
  library().fail_statements("select * from");
  EqcSue::prepare(&record, &env, user);
  record->queryHandle = virtaDbApi.dbiQuery(env.connectionHandle, "select * from sccCemZbtDbId_2", rowWithUserValue,
                                            EqcSue::queryFinished, record, -1);
  EXPECT_FALSE(EqcSue::synchronize(&env));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table, error = 1, natvie error 1,").size(), 1u);
}

TEST_F(StatementRoutinesTest, TheInsertFormFormatsItsStatementAndRefusesBadNames) {
  exec("create table EcNprSectorAntennaData_1 (theclientsuniqueid integer primary key)");
  // insert builds "insert into T (columns) values (values)" and returns nonzero once the statement
  // is queued.
  EXPECT_NE(EcNprSue::insert(&env, "EcNprSectorAntennaData_1", "theclientsuniqueid", "1476395008"), 0u);
  EXPECT_TRUE(EcNprSue::synchronize(&env));
  EXPECT_EQ(rows("select * from EcNprSectorAntennaData_1"), (std::vector<Row>{{"1476395008"}}));
  EXPECT_EQ(statements().back(), "insert into EcNprSectorAntennaData_1 (theclientsuniqueid) values (1476395008)");
  EXPECT_EQ(traced(TE_DETAIL5,
                   "Inserted value(s) 1476395008 into column(s) theclientsuniqueid, in table EcNprSectorAntennaData_1")
                .size(),
            1u);
  // A table name with a semicolon and a second statement returns 0. Synchronize then reports
  // false, and the named table is still there.
  EXPECT_EQ(EcNprSue::insert(&env, "x; drop table sccCemZbtDbId_2", "a", "1"), 0u);
  EXPECT_FALSE(EcNprSue::synchronize(&env));
  EXPECT_TRUE(has_table("sccCemZbtDbId_2"));
}

// execute zeroes both done and statementBatch before queuing its statement, whatever they held.
TEST_F(StatementRoutinesTest, TheBatchFormClearsTheDoneFlagAndTheBatchWord) {
  env.done = 1;
  env.statementBatch = 9;
  SccSue::execute(&env, "update sccCemZbtDbId_2 set value=1 where value is NULL");
  EXPECT_EQ(env.done, 0u);
  EXPECT_EQ(env.statementBatch, 0u);
  EXPECT_TRUE(SccSue::synchronize(&env));
  EXPECT_EQ(entries("sccSueTransactionFinished"), 1u);
}

TEST_F(StatementRoutinesTest, StackContextsCountThemselvesAndSingleStatementsSetDone) {
  library().fail_statements("set value=7");
  // The third field is the pending count, starting at 1 for the single statement. sueOpWait
  // returns once the callback has brought it to 0, and the failure sets env.error to 1.
  SueOpContext context = {&env, nullptr, 1};
  virtaDbApi.dbiExecute(env.connectionHandle, "update sccCemZbtDbId_2 set value=7", sueOpFinished<kBcNmOp>, &context,
                        0);
  sueOpWait(&context);
  EXPECT_EQ(context.pending, 0);
  EXPECT_EQ(env.error, 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to complete a query on the old table, error = 1, native error 1,").size(), 1u);

  env.error = 0;
  EXPECT_TRUE(sueSingleRun<kInsertData>(&env, "insert into sccCemZbtDbId_2 values (1, 1)"));
  EXPECT_EQ(env.done, 1u);
  // The same key inserted again fails on the primary key, so sueSingleRun returns false and traces
  // the native error.
  EXPECT_FALSE(sueSingleRun<kInsertData>(&env, "insert into sccCemZbtDbId_2 values (1, 1)"));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to insert data into table, error = 1, nativeError = 1555, UNIQUE constraint failed").size(), 1u);
}

}  // namespace
