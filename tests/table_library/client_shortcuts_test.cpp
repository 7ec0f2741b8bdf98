/*
** The database client takes two shortcuts on the paths a table conversion
** keeps busy, and these tests hold each to what it replaces:
**  - the inserts a table write issues, one per row, run as prepared
**    statements kept by their shape (the text with its literal values as
**    parameters) with the values bound: every text is compared with what
**    SQLite makes of the same text on its own (the same rows with the same
**    storage types, the same outcome and failure words), across tables
**    dropped and created again and more shapes than are kept;
**  - a row callback's column look-up tries the column after the one it
**    found last first: the first column of a name is still the one read.
*/
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "sue_statements.h"
#include "table_conversion.h"
#include "table_fixture.h"
#include "virta_dbagent.h"

using namespace table_test;

namespace {

struct Outcome {
  int32_t result = 0; /* 0 or not: the client's codes are its own */
  int32_t native = 0;
  std::string text;
  bool operator==(const Outcome &o) const {
    return (result == 0) == (o.result == 0) && native == o.native && text == o.text;
  }
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
  return out << "{" << o.result << ", " << o.native << ", \"" << o.text << "\"}";
}

struct Statement {
  DbiHandle handle = 0;
  bool done = false;
  Outcome outcome;
};

void statementDone(void *context) {
  auto *s = static_cast<Statement *>(context);
  char text[200] = "";
  s->outcome.result = virtaDbApi.dbiGetTransactionError(s->handle, text, sizeof text, &s->outcome.native);
  if (s->outcome.result != 0) s->outcome.text = text;
  s->done = true;
}

const char kSchema[] = "create table T (theclientsuniqueid integer primary key, n integer, s varchar(90))";

struct ClientShortcutsTest : TableLibraryTest {
  std::string reference = dir.file("reference.db");

  /* Runs the text through the library's connection and waits for it. */
  Outcome throughClient(const std::string &sql) {
    Statement s;
    s.handle = virtaDbApi.dbiExecute(env.connectionHandle, sql.c_str(), statementDone, &s, 0);
    EXPECT_NE(s.handle, 0u) << sql;
    while (s.handle != 0 && !s.done) sueDispatchOne(&env);
    return s.outcome;
  }

  /* Runs the text on the reference file with SQLite alone (not waiting for
  ** the disk: nothing here depends on it). */
  Outcome bySqlite(const std::string &sql) {
    if (referenceDb == nullptr) {
      EXPECT_EQ(sqlite3_open(reference.c_str(), &referenceDb), SQLITE_OK);
      sqlite3_extended_result_codes(referenceDb, 1);
      sqlite3_exec(referenceDb, "pragma synchronous = off", nullptr, nullptr, nullptr);
    }
    Outcome o;
    if (sqlite3_exec(referenceDb, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      o.result = 1;
      o.native = sqlite3_extended_errcode(referenceDb);
      o.text = sqlite3_errmsg(referenceDb);
    }
    return o;
  }
  sqlite3 *referenceDb = nullptr;
  ~ClientShortcutsTest() override { sqlite3_close(referenceDb); }

  /* Every text both ways, in order; then the tables compared. */
  void expectSameAsSqlite(const std::vector<std::string> &texts, const std::vector<std::string> &tables) {
    connect();
    for (const std::string &sql : texts) EXPECT_EQ(throughClient(sql), bySqlite(sql)) << sql;
    for (const std::string &table : tables) {
      std::string dump = "select *, typeof(n), typeof(s) from " + table + " order by 1";
      EXPECT_EQ(rows(dump), query_sql(reference, dump)) << table;
    }
  }
};

TEST_F(ClientShortcutsTest, ValuesAreStoredAsSqliteReadsThemFromTheText) {
  expectSameAsSqlite(
      {
          kSchema,
          "insert into T (theclientsuniqueid, n, s) values (1, -5, 'it''s')",
          "insert into T (theclientsuniqueid,n,s) values (2,-2147483648,'')",
          "insert into T (theclientsuniqueid, n, s) values (3, 2147483647, '007')",
          "insert into T (theclientsuniqueid, s, n) values (4, 42, '17')",
          "insert into T (theclientsuniqueid, n, s) values (5, 123456789012345678, '''quoted''')",
          "insert into T (theclientsuniqueid, n, s) values (6, 1234567890123456789, 'x')",
          "insert into T (theclientsuniqueid, n, s) values (7, 99999999999999999999, 'x')",
          "insert into T (theclientsuniqueid, n, s) values (8, 1.5, 'x')",
          "insert into T (theclientsuniqueid, n, s) values (9, 0x10, X'41')",
          "insert into T (theclientsuniqueid, n, s) values (10, 2+3, 'a' || 'b')",
          "insert into T (theclientsuniqueid, n, s) values (NULL, NULL, 'a key of its own')",
          "INSERT INTO T (theclientsuniqueid, n, s) VALUES ( 12 , -0 , 'spaced' ) ; ",
          "insert into T values (13, 007, 'no column list')",
          "insert into T (theclientsuniqueid, n, s) values (14, 1, 'two'); "
          "insert into T (theclientsuniqueid, n, s) values (15, 2, 'texts')",
          "insert into T (theclientsuniqueid, n, s) values (16, 1, 'a') /* a comment */",
          "insert into T (theclientsuniqueid, n, s) values (17, - 5, 'a sign apart')",
          "insert into T (theclientsuniqueid, n, s) values (18, +5, 'a plus')",
          "insert into T (theclientsuniqueid, n, s) values (19, 1, 'multi'), (20, 2, 'rows')",
          "insert into T (theclientsuniqueid, n, s) values (21, 1, 'x') returning n",
          "insert or replace into T (theclientsuniqueid, n, s) values (1, 9, 'replaced')",
          "insert into T (theclientsuniqueid, n, s) values (22, 1, 'a value with fail in it')",
          "insert into T (theclientsuniqueid, n, s) values (23, 1, 'text ; with ) and , inside')",
      },
      {"T"});
}

TEST_F(ClientShortcutsTest, FailuresAreToldInSqlitesWordsAndChangeNothing) {
  expectSameAsSqlite(
      {
          kSchema,
          "create table U (theclientsuniqueid integer primary key, n integer not null, s varchar(90))",
          "insert into T (theclientsuniqueid, n, s) values (1, 1, 'first')",
          "insert into T (theclientsuniqueid, n, s) values (1, 2, 'the same key')",
          "insert into U (theclientsuniqueid, n, s) values (1, NULL, 'not null')",
          "insert into T (theclientsuniqueid, n) values (2, 1, 'one value too many')",
          "insert into T (theclientsuniqueid, nothing) values (3, 1)",
          "insert into Missing (theclientsuniqueid) values (4)",
          "insert into T (theclientsuniqueid, n, s) values (5, 1, 'unterminated)",
          "insert into T (theclientsuniqueid, n, s) values (6, 1, 'x'",
          "insert or fail into T (theclientsuniqueid, n, s) values (1, 3, 'or fail')",
          "insert into T (theclientsuniqueid, n, s) values (7, 1, 'after the failures')",
      },
      {"T", "U"});
}

/* Texts that begin as the insert before them but differ after: each runs
** as itself. */
TEST_F(ClientShortcutsTest, TextsSharingTheHeadOfTheLastInsertRunEachAsThemselves) {
  expectSameAsSqlite(
      {
          kSchema,
          "insert into T values (1, 1, 'three values')",
          "insert into T values (2, 1)",
          "insert into T values (3, 1, 'three again')",
          "insert into T values (4, 1, 'x'); insert into T values (5, 1, 'y')",
          "insert into T values (6, 1, 'x'); drop table T",
          "insert into T values (7, 1, 'x')",
          kSchema,
          "insert into T values (8, 2, 'after')",
          "insert into T valuesx (9, 2, 'no')",
          "insert into T values (10, 2, 'x') returning s",
          "insert into T values (11, 2, 'x'), (12, 3, 'y')",
          "insert into T values (13, 2 + 1, 'x')",
          "insert into T values (14, 4, 'last')",
      },
      {"T"});
}

/* A kept statement follows its table: dropped and created with another
** layout, the same text lands in the new table; dropped for good, the text
** fails as it would have from the start. */
TEST_F(ClientShortcutsTest, AKeptStatementFollowsItsTableThroughDropAndCreate) {
  const std::string insert = "insert into T (theclientsuniqueid, n) values (";
  expectSameAsSqlite(
      {
          kSchema,
          insert + "1, 10)",
          "drop table T",
          "create table T (theclientsuniqueid integer primary key, s varchar(90), n varchar(90))",
          insert + "2, 20)",
          "drop table T",
          insert + "3, 30)",
          "create table T (theclientsuniqueid integer primary key, n integer not null, s integer)",
          insert + "4, 40)",
          insert + "4, 41)",
      },
      {"T"});
}

/* More shapes than the client keeps: the first ones are prepared afresh. */
TEST_F(ClientShortcutsTest, MoreShapesThanAreKeptStillRunAsTheirTexts) {
  std::vector<std::string> texts;
  std::vector<std::string> tables;
  for (int i = 0; i < 80; i++) {
    std::string table = "T" + std::to_string(i);
    tables.push_back(table);
    texts.push_back("create table " + table + " (theclientsuniqueid integer primary key, n integer, s varchar(90))");
  }
  for (int round = 0; round < 2; round++)
    for (const std::string &table : tables)
      texts.push_back("insert into " + table + " (theclientsuniqueid, n, s) values (" + std::to_string(round + 1) +
                      ", " + std::to_string(round * 7) + ", '" + table + "')");
  expectSameAsSqlite(texts, tables);
}

/* What a table write sends is kept apart from what the next one sends: rows
** of two tables of different layouts written one after the other. */
TEST_F(ClientShortcutsTest, TableWritesOfDifferentLayoutsEachGetTheirOwnRows) {
  const BlibSueColumn first[] = {
      {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
      {"n", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
      {"s", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
  };
  const BlibSueColumn second[] = {
      {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
      {"s", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
      {"n", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
  };
  connect();
  for (const char *name : {"A_1", "B_1"}) {
    BlibSueTable *table = BlibSueCreateTable(name, nullptr, 0, 3, name[0] == 'A' ? first : second);
    table->rowCount = 3;
    for (int32_t r = 0; r < 3; r++) {
      table->cells[0][r] = {BLIB_SUE_INT, {r + 1, ""}};
      table->cells[1][r] = name[0] == 'A' ? BlibSueCell{BLIB_SUE_INT, {-r, ""}} : BlibSueCell{BLIB_SUE_STRING, {0, "b"}};
      table->cells[2][r] = r == 1 ? BlibSueCell{BLIB_SUE_NULL, {0, ""}} : BlibSueCell{BLIB_SUE_STRING, {0, "it's"}};
    }
    ASSERT_TRUE(BlibSueWriteTable(table, &env, reason)) << name;
    BlibSueDestroyTable(table);
  }
  EXPECT_EQ(rows("select theclientsuniqueid, n, typeof(n), s from A_1"),
            (std::vector<Row>{{"1", "0", "integer", "it's"}, {"2", "-1", "integer", "NULL"}, {"3", "-2", "integer", "it's"}}));
  EXPECT_EQ(rows("select theclientsuniqueid, s, n, typeof(n) from B_1"),
            (std::vector<Row>{{"1", "b", "it's", "text"}, {"2", "b", "NULL", "null"}, {"3", "b", "it's", "text"}}));
  EXPECT_EQ(statements()[1], "insert into A_1 (theclientsuniqueid,n,s) values (1,0,'it''s')");
}

/* Columns read in the order of the result, one row after another. */
struct ColumnReads {
  DbiHandle query = 0;
  bool done = false;
  std::vector<std::string> names;
  std::vector<int32_t> values;
};

void readNamedColumns(void *context) {
  auto *r = static_cast<ColumnReads *>(context);
  for (const std::string &name : r->names) {
    int32_t value = -1;
    virtaDbApi.dbiGetColumn(r->query, name.c_str(), &value, 4);
    r->values.push_back(value);
  }
}

void readsDone(void *context) { static_cast<ColumnReads *>(context)->done = true; }

/* A name that two columns share reads the first of them, whichever column
** was read just before it. */
TEST_F(ClientShortcutsTest, AColumnLookUpFindsTheFirstColumnOfItsName) {
  connect();
  ColumnReads reads;
  reads.names = {"a", "b", "A", "c", "a", "C"};
  reads.query = virtaDbApi.dbiQuery(env.connectionHandle, "select 1 as a, 2 as b, 3 as A, 4 as c union all "
                                                          "select 5, 6, 7, 8",
                                    readNamedColumns, readsDone, &reads, -1);
  ASSERT_NE(reads.query, 0u);
  while (!reads.done) sueDispatchOne(&env);
  EXPECT_EQ(reads.values, (std::vector<int32_t>{1, 2, 1, 4, 1, 4, 5, 6, 5, 8, 5, 8}));
}

}  // namespace
