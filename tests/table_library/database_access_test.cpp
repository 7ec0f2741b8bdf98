/*
** The connection, the catalogue check, create and drop, and the row-level
** interface against a real database file through the client table.
*/
#include <gtest/gtest.h>

#include <cstring>

#include "database_access.h"
#include "table_conversion.h"
#include "table_fixture.h"
#include "virta_dbagent.h"

using namespace table_test;

namespace {

using DatabaseAccessTest = TableLibraryTest;

TEST_F(DatabaseAccessTest, AConnectionIsOpenedOnceAndReusedWhileOpen) {
  connect();
  EXPECT_EQ(env.connected, 1u);
  DbiHandle first = env.connectionHandle;
  // The log count taken before the second connect shows that it opened nothing new; the handle
  // staying equal shows that the open connection was handed back.
  size_t connections = library().connection_logs().size();
  ASSERT_TRUE(BlibSueConnectToDb(&env));
  EXPECT_EQ(env.connectionHandle, first);
  EXPECT_EQ(library().connection_logs().size(), connections);
  auto logs = library().connection_logs();
  // The last log names the database the client asks for and the fixture's own file, so the
  // connection reaches the file the test inspects.
  EXPECT_EQ(logs.back().database, "ose/rtrdb");
  EXPECT_EQ(logs.back().file, file);

  // After this disconnect, connected drops to 0, which is the state the next disconnect below
  // finds.
  ASSERT_TRUE(BlibSueDisConnectFromDb(&env));
  EXPECT_EQ(env.connected, 0u);
  /* Nothing open: nothing to close. */
  EXPECT_TRUE(BlibSueDisConnectFromDb(&env));
}

TEST_F(DatabaseAccessTest, ARefusedConnectFailsWithItsError) {
  library().refuse_connects(true);
  EXPECT_FALSE(BlibSueConnectToDb(&env));
  // Connects are allowed again straight after the refusal so that the fresh connect further down
  // can succeed.
  library().refuse_connects(false);
  EXPECT_EQ(env.connected, 0u);
  // The refusal leaves connected at 0, sets error to 1 and traces one error that carries the code
  // the library refused with.
  EXPECT_EQ(env.error, 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed connecting to DB, error = 4").size(), 1u);
  /* The next connect starts afresh. */
  connect();
  // The fresh connect clears the error flag that the refusal left set.
  EXPECT_EQ(env.error, 0u);
}

/* An error flag left by earlier work does not fail a good disconnect, and
** stays set for whoever looks at it next. */
TEST_F(DatabaseAccessTest, ADisconnectReportsItsOwnOutcome) {
  connect();
  // The flag is set by hand to stand for a failure from earlier work, before a disconnect that
  // itself goes well.
  env.error = 1;
  EXPECT_TRUE(BlibSueDisConnectFromDb(&env));
  EXPECT_EQ(env.connected, 0u);
  EXPECT_EQ(env.error, 1u);
  EXPECT_TRUE(traced(TE_ERROR, "Failed disconnecting").empty());
}

TEST_F(DatabaseAccessTest, ALostConnectionFailsTheWaitingOperation) {
  exec("create table Kept_1 (theclientsuniqueid integer primary key)");
  connect();
  // One connection is dropped under the client, which is the fixture's own, so the check below is
  // the operation left waiting.
  ASSERT_EQ(library().drop_connections(), 1);
  // The out value is seeded with 7, so that 0 afterwards proves the failed check wrote it.
  uint32_t present = 7;
  EXPECT_FALSE(BlibSueCheckTable(&env, "Kept_1", &present, reason));
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(env.connected, 0u);
  EXPECT_EQ(traced(TE_ERROR, "Unexpected disconnect from DB").size(), 1u);
  /* The next connect opens a new connection. */
  connect();
  // The error flag is cleared by hand before the check is asked again on the new connection.
  env.error = 0;
  ASSERT_TRUE(BlibSueCheckTable(&env, "Kept_1", &present, reason));
  EXPECT_EQ(present, 1u);
}

TEST_F(DatabaseAccessTest, TheCatalogueIsAskedInLowerCase) {
  exec("create table BcLrsHschMgrC_7 (theclientsuniqueid integer primary key)");
  connect();
  uint32_t present = 7;
  ASSERT_TRUE(BlibSueCheckTable(&env, "BcLrsHschMgrC_7", &present, reason));
  EXPECT_EQ(present, 1u);
  // The mixed-case name reaches the catalogue query lower-cased, inside quotes.
  EXPECT_EQ(statements().back(), "select name from tables where name='bclrshschmgrc_7'");
  ASSERT_TRUE(BlibSueCheckTable(&env, "BcLrsHschMgrC_8", &present, reason));
  EXPECT_EQ(present, 0u);

  /* A name is a literal: quotes in it can not widen the question. */
  ASSERT_TRUE(BlibSueCheckTable(&env, "x' or '1'='1", &present, reason));
  EXPECT_EQ(present, 0u);
  // Each quote in the name is doubled, so the whole name stays one string literal.
  EXPECT_EQ(statements().back(), "select name from tables where name='x'' or ''1''=''1'");

  // Statements containing "from tables" are made to fail until the empty pattern clears this
  // again.
  library().fail_statements("from tables");
  EXPECT_FALSE(BlibSueCheckTable(&env, "BcLrsHschMgrC_7", &present, reason));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed retrieving row from DB, error = 1").size(), 1u);
}

TEST_F(DatabaseAccessTest, RemovingATableDropsItOnlyWhenItExists) {
  exec("create table Old_1 (theclientsuniqueid integer primary key)");
  connect();
  // The statement count taken here lets the next check prove that only the presence query ran.
  size_t before = statements().size();
  ASSERT_TRUE(BlibSueRemoveTable("Gone_1", &env, reason));
  EXPECT_EQ(statements().size(), before + 1); /* the check, no drop */
  EXPECT_EQ(traced(TE_DETAIL5, "Table: Gone_1 does not exist in DB, no operation needed").size(), 1u);

  // The table was created as Old_1; it is found through the lower-cased catalogue query, while the
  // drop uses the name exactly as given.
  ASSERT_TRUE(BlibSueRemoveTable("OLD_1", &env, reason));
  EXPECT_EQ(statements().back(), "drop table OLD_1");
  EXPECT_EQ(traced(TE_INFO, "Removed table: OLD_1 from DB").size(), 1u);
  EXPECT_FALSE(has_table("Old_1"));
  EXPECT_STREQ(reason, "");

  /* The drop alone of an absent table fails. */
  EXPECT_FALSE(BlibSueRemoveOldTable(&env, "Old_1", reason));
  // The trace carries the client's error, the native code and SQLite's own message.
  EXPECT_EQ(traced(TE_ERROR, "Failed to remove old table, error = 1, nativeError = 1, no such table").size(), 1u);

  library().fail_statements("from tables");
  EXPECT_FALSE(BlibSueRemoveTable("Gone_1", &env, reason));
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to check table: Gone_1 presence in DB").size(), 1u);
}

/* A table name that is no plain name never becomes part of a statement. */
TEST_F(DatabaseAccessTest, ANameThatIsNoPlainNameIsNeverPutIntoAStatement) {
  exec("create table Victim_1 (theclientsuniqueid integer primary key)");
  connect();
  // Removing the old table refuses this name; the flag is cleared afterwards so that the next call
  // is judged on its own.
  EXPECT_FALSE(BlibSueRemoveOldTable(&env, "Nothing_1; drop table Victim_1", reason));
  env.error = 0;
  // BlibSueRemoveTable still returns true for this name, and the final loop shows that no
  // statement carried the embedded drop.
  EXPECT_TRUE(BlibSueRemoveTable("Nothing_1; drop table Victim_1", &env, reason));
  const BlibSueColumn layout[] = {{"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}}};
  // The table name carries a column list and a second statement; the write must be refused.
  BlibSueTable *table = BlibSueCreateTable("T_1 (a integer); drop table Victim_1; --", nullptr, 0, 1, layout);
  EXPECT_FALSE(BlibSueWriteTable(table, &env, reason));
  BlibSueDestroyTable(table);
  EXPECT_TRUE(has_table("Victim_1"));
  for (auto &s : statements()) EXPECT_EQ(s.find("drop table Victim_1"), std::string::npos) << s;
}

TEST_F(DatabaseAccessTest, CreateStatementsRunOneByOneAndReportTheirFailure) {
  connect();
  // The create text starts its column list with "persistent", and the table is still created.
  ASSERT_TRUE(BlibSueCreateNewTable(&env, "create table New_1 (persistent, theclientsuniqueid integer primary key)",
                                    reason));
  EXPECT_TRUE(has_table("New_1"));
  // Creating the same name a second time fails, and the trace shows SQLite's words.
  EXPECT_FALSE(BlibSueCreateNewTable(&env, "create table New_1 (theclientsuniqueid integer primary key)", reason));
  EXPECT_EQ(traced(TE_ERROR, "Failed to create new table, error = 1, nativeError = 1, table New_1 already exists")
                .size(),
            1u);
}

/* ---- row-level interface ---- */

const BlibRowColumn kRowLayout[] = {
    {"theclientsuniqueid", "integer", "0"},
    {"name", "varchar(20)", ""},
    {"count", "integer", "0"},
    {"", "", nullptr},
};
// Extends kRowLayout with two columns that have defaults; like every layout here, it ends with an
// empty-named entry whose default is nullptr.
const BlibRowColumn kWiderLayout[] = {
    {"theclientsuniqueid", "integer", "0"}, {"name", "varchar(20)", ""}, {"count", "integer", "0"},
    {"ratio", "double", "0.5"},             {"note", "varchar(20)", "n/a"}, {"", "", nullptr},
};

// Holds what the row callback fills: a column list, a separate copy of it, and the read's result.
struct RowRead {
  DbClientEnvironment *env;
  BlibColumnNode *list = nullptr;
  BlibColumnNode *copy = nullptr;
  BOOL result = TRUE;
};

// Runs for each result row, reading it into column nodes in kRowLayout order.
void readRow(void *context) {
  auto *read = static_cast<RowRead *>(context);
  read->result = BlibReadDatafromDb(read->env, kRowLayout, &read->list, &read->copy);
}

// Sets the environment's done flag, which is what sueWaitDone waits on.
void queryDone(void *context) { static_cast<RowRead *>(context)->env->done = 1; }

TEST_F(DatabaseAccessTest, ARowIsReadIntoColumnNodesAndWrittenWithBuiltStatements) {
  // The row holds a quoted name and a NULL count to exercise escaping and null marks.
  exec("create table Rows_1 (theclientsuniqueid integer primary key, name varchar(20), count integer);"
       "insert into Rows_1 values (4, 'O''Hara', NULL);");
  connect();
  RowRead read{&env};
  // Done is cleared before the query so the wait sees this query's completion and not an older
  // one.
  env.done = 0;
  env.activeQueryHandle = virtaDbApi.dbiQuery(env.connectionHandle, "select * from Rows_1", readRow, queryDone, &read, -1);
  ASSERT_TRUE(sueWaitDone(&env));
  ASSERT_TRUE(read.result);
  ASSERT_NE(read.list, nullptr);
  EXPECT_STREQ(read.list->next->textValue, "O'Hara");
  EXPECT_EQ(read.list->next->next->nullMark, BLIB_NODE_NULL);
  // The copy is a list of its own; its first node holds the id 4.
  EXPECT_NE(read.copy, read.list);
  EXPECT_EQ(read.copy->intValue, 4);

  // The list gains the wider layout's extra columns with their defaults, which is where 0.5 and
  // 'n/a' in the insert come from.
  ASSERT_TRUE(BlibReadDatafromNewTable(kWiderLayout, &read.list));
  char create[512];
  ASSERT_TRUE(BlibCellCreateTableString(create, sizeof create, "Rows_2", kWiderLayout));
  // Each varchar column gets "not null", and "persistent" heads the column list.
  EXPECT_STREQ(create,
               "create table  Rows_2 (persistent,theclientsuniqueid integer primary key,name varchar(20) not null "
               ",count integer,ratio double,note varchar(20) not null )");
  char insert[512];
  // The insert is built in two steps: the table and column names first, then the values appended
  // from the list, with NULL for null nodes and quotes doubled.
  ASSERT_TRUE(BlibInsTableNameInToSqlCm(insert, sizeof insert, "Rows_2", read.list));
  ASSERT_TRUE(LrsRcCellInsVarInToSq(insert, sizeof insert, read.list));
  EXPECT_STREQ(insert,
               "insert into Rows_2 ( theclientsuniqueid,name,count,ratio,note) values( 4,'O''Hara',NULL,0.5,'n/a')");
  ASSERT_TRUE(BlibSueCreateNewTable(&env, create, reason));
  env.done = 0;
  sueSingleStart(&env, insert, BlibSueInsertRowCfm);
  /* The row completions leave the done flag alone: wait on the queue. */
  SIGNAL *signal = t.receive_w_tmo(1000, {DBI_SIGNO});
  ASSERT_NE(signal, nullptr);
  // Dispatching the received signal runs the insert's completion, which would set the error flag
  // on a failure.
  virtaDbApi.dbiDispatch(env.clientHandle, &signal);
  EXPECT_EQ(env.error, 0u);
  EXPECT_EQ(rows("select * from Rows_2"), (std::vector<Row>{{"4", "O'Hara", "NULL", "0.5", "n/a"}}));

  /* Only layout columns stay in the list; a statement that does not fit is
  ** refused. */
  read.list = BlibFindRemove(read.list, kRowLayout);
  int count = 0;
  for (BlibColumnNode *n = read.list; n != nullptr; n = n->next) count++;
  // Three nodes remain (id, name and count), so ratio and note were removed.
  EXPECT_EQ(count, 3);
  char tiny[20];
  // The 20-byte buffer cannot hold the statement, so building it fails rather than cutting it
  // short.
  EXPECT_FALSE(BlibInsTableNameInToSqlCm(tiny, sizeof tiny, "Rows_2", read.list));
  BlibFreeColumList(read.list);
  BlibFreeColumList(read.copy);
}

}  // namespace
