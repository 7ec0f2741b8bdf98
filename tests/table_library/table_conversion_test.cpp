/*
** Whole-table conversion against a real database file: read into memory,
** copy into a new layout by column name with defaults and value rules,
** write with "create table" and "insert into", and every way the
** modification can fail.
*/
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "table_conversion.h"
#include "table_fixture.h"
#include "virta_dbagent.h"

using namespace table_test;

namespace {

// The template Old_1 is read with: four of its five columns, "unread" left out, and names whose
// case differs from the database's "Count" and "label". Cells take these columns' order, so the
// copy finds them by name and not by position.
const BlibSueColumn kOldLayout[] = {
    {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"count", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"LABEL", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
    {"gone", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
};

/* A NULL count becomes 100 x the row's key, read from the column to its left. */
std::vector<std::tuple<int32_t, int32_t, uint32_t>> countRuleCalls;
// Logs each call as row, column and the cell's type before any change, then fills only NULL cells.
// The key is read from the table being built, and it is already there because a row is copied left
// to right. Row 2 has key 2 and a NULL count, so its count becomes 2 x 100 = 200.
void countFromKey(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  countRuleCalls.emplace_back(row, column, cell->type);
  if (cell->type != BLIB_SUE_NULL) return;
  cell->type = BLIB_SUE_INT;
  cell->data.i_value = BlibSueGetCell(table, "theclientsuniqueid", row)->data.i_value * 100;
}

// The new layout reorders label before Count, respells three names and drops "gone". It adds
// newInt (default 5), newText (default "O'Neil", whose quote tests the doubling) and newNull,
// whose NULL default keeps it out of every insert.
const BlibSueColumn kNewLayout[] = {
    {"THECLIENTSUNIQUEID", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"label", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
    {"Count", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {countFromKey}},
    {"newInt", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {5, ""}}, {nullptr}},
    {"newText", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, "O'Neil"}}, {nullptr}},
    {"newNull", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_NULL, {0, ""}}, {nullptr}},
};

// Adds the seeding and the standard Old_1 to New_2 call to the shared fixture.
struct TableConversionTest : TableLibraryTest {
  void seedOldTable() {
    // Seeded straight into the file: row 2 has a NULL count and gone and a label with an escaped
    // quote, row 3 a NULL label, and every row an "unread" value the template never reads.
    exec("create table Old_1 (theclientsuniqueid integer primary key, Count integer, label varchar(90), "
         "gone integer, unread integer);"
         "insert into Old_1 values (1, 10, 'plain', 5, 9);"
         "insert into Old_1 values (2, NULL, 'it''s', NULL, 9);"
         "insert into Old_1 values (3, 30, NULL, 7, 9);");
  }
  // The counts 4 and 6 must match the two arrays. A null why sends the reason to the fixture's own
  // buffer.
  BOOL modify(const char *oldName = "Old_1", const char *newName = "New_2", char *why = nullptr) {
    return BlibSueModifyTable(oldName, kOldLayout, 4, newName, kNewLayout, 6, &env, why ? why : reason);
  }
};

TEST_F(TableConversionTest, ATableIsReadCopiedByNameWithDefaultsAndRulesAndWrittenBack) {
  seedOldTable();
  connect();
  // The log is global and outlives each test, so it is emptied before the run it checks.
  countRuleCalls.clear();
  ASSERT_TRUE(modify());
  EXPECT_STREQ(reason, "");

  // Row 3's NULL label survives the copy as NULL, and newNull is NULL in every row because its
  // cells are never inserted.
  std::vector<Row> expected = {
      {"1", "plain", "10", "5", "O'Neil", "NULL"},
      {"2", "it's", "200", "5", "O'Neil", "NULL"},
      {"3", "NULL", "30", "5", "O'Neil", "NULL"},
  };
  EXPECT_EQ(rows("select theclientsuniqueid, label, count, newInt, newText, newNull from New_2 order by 1"), expected);
  /* The rule saw each filled cell with its row and its column number. */
  std::vector<std::tuple<int32_t, int32_t, uint32_t>> calls = {
      {1, 3, BLIB_SUE_INT}, {2, 3, BLIB_SUE_NULL}, {3, 3, BLIB_SUE_INT}};
  // Column 3 is Count's place in kNewLayout counted from 1. Rows count from 1 as well. Row 2 shows
  // the NULL type it had before the rule filled it.
  EXPECT_EQ(countRuleCalls, calls);

  /* The new layout's spelling is written; NULL cells are left out of their
  ** row's insert; text is quoted with quotes doubled; the column's SQL type
  ** chooses integer or text. */
  auto log = statements();
  // Returns the first logged statement that starts with the prefix, or an empty string when none
  // does.
  auto find = [&](const std::string &prefix) {
    for (auto &s : log)
      if (s.rfind(prefix, 0) == 0) return s;
    return std::string();
  };
  // The read asks for every column even though the template names only four.
  EXPECT_EQ(find("select * from"), "select * from Old_1");
  // The first column gets "primary key", "persistent" leads the list, and each VARCHAR column is
  // declared varchar(90).
  EXPECT_EQ(find("create table"),
            "create table New_2 (persistent, THECLIENTSUNIQUEID integer primary key, label varchar(90), "
            "Count integer, newInt integer, newText varchar(90), newNull integer)");
  // Row 1 has no NULL except newNull, so only newNull is missing from its column list.
  EXPECT_EQ(find("insert into New_2 (THECLIENTSUNIQUEID,label,Count"),
            "insert into New_2 (THECLIENTSUNIQUEID,label,Count,newInt,newText) values (1,'plain',10,5,'O''Neil')");
  // Row 3's NULL label drops label from its list, which is why this prefix matches row 3 alone.
  EXPECT_EQ(find("insert into New_2 (THECLIENTSUNIQUEID,Count"),
            "insert into New_2 (THECLIENTSUNIQUEID,Count,newInt,newText) values (3,30,5,'O''Neil')");
  EXPECT_EQ(traced(TE_INFO, "Created table 'New_2' by using input from table 'Old_1'").size(), 1u);
  /* The old table stays for the FINISH run. */
  EXPECT_TRUE(has_table("Old_1"));
}

TEST_F(TableConversionTest, AReadKeepsNullsAndReadsOnlyTheTemplateColumns) {
  seedOldTable();
  connect();
  // The lower-case name still finds Old_1, and present reports it.
  BlibSueTable *table = BlibSueCreateTable("old_1", nullptr, 0, 4, kOldLayout);
  // It starts at 7 so the check below proves the read stores 1 and does not just set a bit.
  uint32_t present = 7;
  ASSERT_TRUE(BlibSueReadTable(table, &present, &env, reason));
  EXPECT_EQ(present, 1u);
  ASSERT_EQ(table->rowCount, 3);
  // A NULL cell is marked by its type alone; its value stays zero.
  EXPECT_EQ(BlibSueGetCell(table, "count", 2)->type, BLIB_SUE_NULL);
  EXPECT_EQ(BlibSueGetCell(table, "count", 2)->data.i_value, 0);
  EXPECT_EQ(BlibSueGetCell(table, "label", 3)->type, BLIB_SUE_NULL);
  EXPECT_STREQ(BlibSueGetCell(table, "label", 3)->data.s_value, "");
  EXPECT_EQ(BlibSueGetCell(table, "label", 2)->type, BLIB_SUE_STRING);
  EXPECT_STREQ(BlibSueGetCell(table, "label", 2)->data.s_value, "it's");
  EXPECT_EQ(BlibSueGetCell(table, "gone", 3)->data.i_value, 7);
  // "unread" is not in the template, so no cell exists for it.
  EXPECT_EQ(BlibSueGetCell(table, "unread", 1), nullptr);
  BlibSueDestroyTable(table);

  /* An absent table is no error and issues no query. */
  table = BlibSueCreateTable("Absent_1", nullptr, 0, 4, kOldLayout);
  // Taken after the earlier read, so only this read's statements count.
  size_t before = statements().size();
  ASSERT_TRUE(BlibSueReadTable(table, &present, &env, reason));
  EXPECT_EQ(present, 0u);
  EXPECT_EQ(statements().size(), before + 1); /* the catalogue question only */
  BlibSueDestroyTable(table);
}

TEST_F(TableConversionTest, AnAbsentSourceTableIsNothingToConvert) {
  connect();
  // A missing source returns TRUE, writes no reason and creates no target.
  ASSERT_TRUE(modify("Missing_1", "New_2"));
  EXPECT_STREQ(reason, "");
  EXPECT_FALSE(has_table("New_2"));
  auto info = traced(TE_INFO, "Source table 'Missing_1' not present in DB, conversion not needed");
  EXPECT_EQ(info.size(), 1u);
}

/* Every failure row of the modification: what is traced, what reason says. */
struct FailureCase {
  // Shown by SCOPED_TRACE so a failing case names itself.
  const char *name;
  // Runs after connect and before the modification.
  std::function<void(TableConversionTest &)> arrange;
  const char *trace;  /* group 1 */
  const char *reason; /* "" when none is written */
  // Whether New_2 exists after the failure.
  bool newTableLeft;
};

// The reason a read-side failure writes. The write-side one below differs only in its last words.
const char kReadReason[] =
    "Execution error: Data converison failure for database table Old_1 to New_2, Error reading database.";
const char kWriteReason[] =
    "Execution error: Data converison failure for database table Old_1 to New_2, Error writing database.";

// "from tables" matches only the presence question, and "values (2," only row 2's insert. So the
// last case fails one insert of three, while "target exists" fails the create on the table the
// arrange made.
std::vector<FailureCase> failureCases() {
  return {
      {"target exists",
       [](TableConversionTest &t) { t.exec("create table New_2 (theclientsuniqueid integer primary key)"); },
       "Failed to write new table New_2", kWriteReason, true},
      {"presence check fails", [](TableConversionTest &t) { t.library().fail_statements("from tables"); },
       "Failed to read/check presence of old tables Old_1", kReadReason, false},
      {"read query fails", [](TableConversionTest &t) { t.library().fail_statements("select * from"); },
       "Failed to complete a query on the old table, error = 1, natvie error 1,", kReadReason, false},
      {"an insert fails", [](TableConversionTest &t) { t.library().fail_statements("values (2,"); },
       "Failed to write new table New_2", kWriteReason, true},
  };
}

TEST_F(TableConversionTest, EveryFailureOfTheModificationTracesAndExplains) {
  for (const FailureCase &c : failureCases()) {
    SCOPED_TRACE(c.name);
    // Every case reuses the same file, so both tables are dropped before reseeding.
    exec("drop table if exists Old_1; drop table if exists New_2;");
    seedOldTable();
    connect();
    // Traces, reason and env.error are reset so each case's checks see only what its own run left.
    node.traces().clear();
    reason[0] = '\0';
    env.error = 0;
    c.arrange(*this);
    EXPECT_FALSE(modify());
    // Clears the injected failure so the checks and the next case run without it.
    library().fail_statements("");
    EXPECT_STREQ(reason, c.reason);
    EXPECT_FALSE(traced(TE_ERROR, c.trace).empty());
    EXPECT_EQ(has_table("New_2"), c.newTableLeft);
  }
  /* The failed insert left the other rows in the new table. */
  EXPECT_EQ(rows("select theclientsuniqueid from New_2 order by 1"), (std::vector<Row>{{"1"}, {"3"}}));
}

TEST_F(TableConversionTest, ACopyFailureOrNoMemoryForATableWritesNoReason) {
  seedOldTable();
  connect();
  // brandNew's default carries a type number the copy does not know, and it is used for every row
  // because Old_1 has no such column.
  const BlibSueColumn badDefault[] = {
      {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
      {"brandNew", BLIB_SUE_SQL_INTEGER, {5, {0, ""}}, {nullptr}},
  };
  EXPECT_FALSE(BlibSueModifyTable("Old_1", kOldLayout, 4, "New_2", badDefault, 2, &env, reason));
  EXPECT_EQ(traced(TE_ERROR, "Failed to copy table: Old_1 to New_2").size(), 1u);
  // The copy comes before the write, so no target is created.
  EXPECT_FALSE(has_table("New_2"));

  // A column count of 0 makes table creation return null, which is traced as a failure for the old
  // table. The next call does the same for the new one.
  EXPECT_FALSE(BlibSueModifyTable("Old_1", kOldLayout, 0, "New_2", kNewLayout, 6, &env, reason));
  EXPECT_EQ(traced(TE_ERROR, "Failed to create data structure for old table Old_1").size(), 1u);
  EXPECT_FALSE(BlibSueModifyTable("Old_1", kOldLayout, 4, "New_2", kNewLayout, 0, &env, reason));
  EXPECT_EQ(traced(TE_ERROR, "Failed to create data structure for new table New_2").size(), 1u);
  // None of the three failures above wrote a reason.
  EXPECT_STREQ(reason, "");

  /* Without a reason buffer a failure writes no text anywhere. */
  exec("create table New_2 (theclientsuniqueid integer primary key)");
  // New_2 now exists, so the write fails. With a null reason buffer it only returns FALSE.
  EXPECT_FALSE(BlibSueModifyTable("Old_1", kOldLayout, 4, "New_2", kNewLayout, 6, &env, nullptr));
}

TEST_F(TableConversionTest, AnEmptySourceGivesAnEmptyNewTable) {
  // This source has no rows and no "unread" column.
  exec("create table Old_1 (theclientsuniqueid integer primary key, count integer, label varchar(90), gone integer)");
  connect();
  ASSERT_TRUE(modify());
  EXPECT_TRUE(has_table("New_2"));
  EXPECT_TRUE(rows("select * from New_2").empty());
}

/* More rows than the default capacity of 100 convert completely. */
TEST_F(TableConversionTest, ATableOf250RowsConvertsCompletely) {
  // Each row i holds count i x 3 and label "row i". The sum is 3 x (250 x 251 / 2) = 94125, and
  // "row 1" is the smallest label in text order.
  std::string seed = "create table Old_1 (theclientsuniqueid integer primary key, count integer, label varchar(90), "
                     "gone integer);";
  for (int i = 1; i <= 250; i++)
    seed += "insert into Old_1 values (" + std::to_string(i) + "," + std::to_string(i * 3) + ",'row " +
            std::to_string(i) + "',0);";
  // One transaction for all 250 inserts.
  exec("begin;" + seed + "commit;");
  connect();
  ASSERT_TRUE(modify());
  EXPECT_EQ(rows("select count(*), sum(count), min(label), max(theclientsuniqueid) from New_2"),
            (std::vector<Row>{{"250", std::to_string(3 * 250 * 251 / 2), "row 1", "250"}}));

  /* The same with a capacity given by the caller. */
  ASSERT_TRUE(BlibSueModifyTableMaxRows("Old_1", kOldLayout, 4, "New_3", kNewLayout, 6, &env, reason, 120));
  // A capacity of 120 given by the caller is also outgrown: all 250 rows arrive.
  EXPECT_EQ(rows("select count(*) from New_3"), (std::vector<Row>{{"250"}}));
}

/* What a value rule sees of the cells after its own in the row being built. */
std::vector<std::string> peeks;
// Runs on the count column and reads label and gone of the same row, which sit to its right and
// are not yet copied. Each look is logged as "type/text/type/value".
void peekAhead(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  const BlibSueCell *label = BlibSueGetCell(table, "label", row);
  const BlibSueCell *gone = BlibSueGetCell(table, "gone", row);
  peeks.push_back(std::to_string(label->type) + "/" + label->data.s_value + "/" + std::to_string(gone->type) + "/" +
                  std::to_string(gone->data.i_value));
}

/* Tables of one run one after another reuse the memory of the ones before:
** nothing of an earlier table shows in a later one, and a rule looking
** ahead in its row finds the cells not yet copied empty, as in a new
** table. */
TEST_F(TableConversionTest, ConversionsOneAfterAnotherSeeNothingOfEarlierTables) {
  // Old_1 fills every row with a non-empty label and gone 77. Other_1 holds NULL in those columns.
  std::string seed = "begin; create table Old_1 (theclientsuniqueid integer primary key, count integer, "
                     "label varchar(90), gone integer); create table Other_1 (theclientsuniqueid integer primary key, count integer, "
                     "label varchar(90), gone integer);";
  // 300 rows, three times the default capacity of 100.
  for (int i = 1; i <= 300; i++) {
    std::string n = std::to_string(i);
    seed += "insert into Old_1 values (" + n + ", 1, 'stale label " + n + "', 77);";
    seed += "insert into Other_1 values (" + n + ", NULL, NULL, NULL);";
  }
  exec(seed + "commit;");
  // Used as both old and new template, so peekAhead runs on the count column.
  const BlibSueColumn peeking[] = {
      {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
      {"count", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {peekAhead}},
      {"label", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
      {"gone", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
  };
  connect();
  // Each pass converts Old_1 twice, the second time into the six-column layout. Wide_2 is then
  // removed so the second pass can create it again and not fail on an existing target.
  for (const char *newName : {"New_2", "New_3"}) {
    ASSERT_TRUE(BlibSueModifyTable("Old_1", peeking, 4, newName, peeking, 4, &env, reason));
    ASSERT_TRUE(BlibSueModifyTable("Old_1", kOldLayout, 4, "Wide_2", kNewLayout, 6, &env, reason));
    ASSERT_TRUE(BlibSueRemoveTable("Wide_2", &env, reason));
  }
  // Only the Other_1 conversion's looks are checked.
  peeks.clear();
  ASSERT_TRUE(BlibSueModifyTable("Other_1", peeking, 4, "Other_2", peeking, 4, &env, reason));
  // All 300 looks find type 0, empty text and value 0, although Old_1's labels and 77s passed
  // through the same run before.
  EXPECT_EQ(peeks, std::vector<std::string>(300, "0//0/0"));
  // peekAhead leaves Other_1's NULL counts alone, so they stay NULL in Other_2 like the other two
  // columns.
  EXPECT_EQ(rows("select count(*), count(count), count(label), count(gone) from Other_2"),
            (std::vector<Row>{{"300", "0", "0", "0"}}));
  // 300 rows of gone 77 give 23100.
  EXPECT_EQ(rows("select count(*), min(label), sum(gone) from New_3"), (std::vector<Row>{{"300", "stale label 1", "23100"}}));
}

/* A row whose insert would not fit its statement buffer fails the write
** without a cut statement reaching the database; the big write takes it. */
TEST_F(TableConversionTest, AStatementThatDoesNotFitItsBufferIsNeverSent) {
  // The key plus 30 varchar columns.
  std::vector<BlibSueColumn> wide = {{"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}}};
  // Every name is pushed before any c_str() is taken, so no growth of names moves a string the
  // layout points at.
  std::vector<std::string> names;
  for (int i = 0; i < 30; i++) names.push_back("textColumn" + std::to_string(i));
  for (auto &n : names) wide.push_back({n.c_str(), BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}});
  connect();
  for (const char *name : {"Wide_1", "Wide_2"}) {
    BlibSueTable *table = BlibSueCreateTable(name, nullptr, 0, 31, wide.data());
    // rowCount is set by hand: the cells are filled directly, not read.
    table->rowCount = 2;
    for (int32_t r = 0; r < 2; r++) {
      table->cells[0][r] = {BLIB_SUE_INT, {r + 1, ""}};
      for (int j = 1; j < 31; j++) {
        table->cells[j][r] = {BLIB_SUE_STRING, {0, ""}};
        // Row 1 gets 80 characters per column, row 2 gets 10. Row 1's insert, with 30 x 82 quoted
        // characters plus the column names, comes to about 2,900 bytes, over 2048. Row 2's insert
        // stays far under.
        snprintf(table->cells[j][r].data.s_value, 256, "%s", std::string(r == 0 ? 80 : 10, 'x').c_str());
      }
    }
    env.error = 0;
    if (std::string(name) == "Wide_1") {
      EXPECT_FALSE(BlibSueWriteTable(table, &env, reason));
      // Row 1's insert is refused before sending, and row 2 is still written.
      EXPECT_EQ(traced(TE_ERROR, "Sql statement for table Wide_1 does not fit 2048 bytes").size(), 1u);
      EXPECT_EQ(rows("select theclientsuniqueid from Wide_1"), (std::vector<Row>{{"2"}}));
    } else {
      // The big write sends row 1's statement of about 2,900 bytes as well.
      EXPECT_TRUE(BlibSueWriteBigTable(table, &env, reason));
      EXPECT_EQ(rows("select count(*) from Wide_2"), (std::vector<Row>{{"2"}}));
    }
    BlibSueDestroyTable(table);
  }
  // No statement of either write reached 4096 bytes.
  for (auto &s : statements()) EXPECT_LT(s.size(), 4096u);
}

/* ---- integer-only tables ---- */

/* Counts the inserts the client has started and not yet completed. */
struct OutstandingCounter {
  // outstanding is the live count of inserts not yet completed; most is its peak.
  static inline int outstanding = 0, most = 0;
  // The client's own execute, to which every call is passed on.
  static inline dbiExecute_t realExecute = nullptr;
  // Keeps the caller's callback and context so completion can be handed back to them.
  struct Pending {
    DbiCallback done;
    void *context;
  };
  // Lowers the count before the caller's callback runs, then frees the record made in execute.
  static void completed(void *context) {
    auto *p = static_cast<Pending *>(context);
    outstanding--;
    p->done(p->context);
    delete p;
  }
  // Only statements that start with "insert" are counted and wrapped; the others go straight
  // through.
  static DbiHandle execute(DbiHandle connection, const char *sql, DbiCallback done, void *context, int32_t flags) {
    if (std::string(sql).rfind("insert", 0) != 0) return realExecute(connection, sql, done, context, flags);
    most = std::max(most, ++outstanding);
    return realExecute(connection, sql, completed, new Pending{done, context}, flags);
  }
};

// fromText is a varchar in the database, but its cells are integers, so the integer-only read
// turns '42' into 42.
const BlibSueColumn kIntLayout[] = {
    {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"fromText", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"maybe", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
};

TEST_F(TableConversionTest, AnIntegerOnlyTableReadsEveryColumnAsFourBytesAndNullAsZero) {
  exec("create table Ints_1 (theclientsuniqueid integer primary key, fromText varchar(90), maybe integer);"
       "insert into Ints_1 values (1, '42', NULL); insert into Ints_1 values (2, '-7', 3);");
  connect();
  // Capacity 0 gives the integer table's default of 1000 rows.
  BlibSueIntTable *table = BlibSueCreateIntTable("Ints_1", nullptr, 0, 3, kIntLayout);
  uint32_t present = 0;
  ASSERT_TRUE(BlibSueReadIntTable(table, &present, &env, reason));
  EXPECT_EQ(present, 1u);
  ASSERT_EQ(table->rowCount, 2);
  EXPECT_EQ(*BlibSueGetCellIntOnly(table, "fromtext", 1), 42);
  EXPECT_EQ(*BlibSueGetCellIntOnly(table, "fromtext", 2), -7);
  // Row 1's NULL maybe is read as 0.
  EXPECT_EQ(*BlibSueGetCellIntOnly(table, "maybe", 1), 0);
  EXPECT_EQ(*BlibSueGetCellIntOnly(table, "maybe", 2), 3);
  BlibSueDestroyIntTable(table);
}

TEST_F(TableConversionTest, AnIntegerOnlyWriteKeepsAtMost50InsertsOutstanding) {
  std::string seed = "create table Ints_1 (theclientsuniqueid integer primary key, fromText integer, maybe integer);";
  // fromText is NULL in all 120 rows.
  for (int i = 1; i <= 120; i++) seed += "insert into Ints_1 values (" + std::to_string(i) + ", NULL, 1);";
  exec(seed);
  connect();
  // dbiExecute is swapped in the global table the library calls through. It is restored before the
  // ASSERT, since a failing ASSERT returns at once and would leave the counter installed for later
  // tests.
  OutstandingCounter::realExecute = virtaDbApi.dbiExecute;
  OutstandingCounter::outstanding = OutstandingCounter::most = 0;
  virtaDbApi.dbiExecute = OutstandingCounter::execute;
  BOOL converted = BlibSueModifyTableIntOnly("Ints_1", kIntLayout, 3, "Ints_2", kIntLayout, 3, &env, reason);
  virtaDbApi.dbiExecute = OutstandingCounter::realExecute;
  ASSERT_TRUE(converted);
  // 120 inserts reach exactly 50 outstanding at their peak, and all of them complete.
  EXPECT_EQ(OutstandingCounter::most, 50);
  EXPECT_EQ(OutstandingCounter::outstanding, 0);
  // count(fromText) is 120: every NULL was read as 0 and written as 0.
  EXPECT_EQ(rows("select count(*), sum(maybe), count(fromText) from Ints_2"), (std::vector<Row>{{"120", "120", "120"}}));
  /* Every column is written, NULL as 0, every column declared integer. */
  bool sawRow1 = false;
  for (auto &s : statements()) {
    if (s == "insert into Ints_2 (theclientsuniqueid,fromText,maybe) values (1,0,1)") sawRow1 = true;
    if (s.rfind("create table Ints_2", 0) == 0) {
      EXPECT_EQ(s, "create table Ints_2 (persistent, theclientsuniqueid integer primary key, fromText integer, "
                   "maybe integer)");
    }
  }
  EXPECT_TRUE(sawRow1);
}

TEST_F(TableConversionTest, AnIntegerOnlyTableRefusesMoreThan1000Rows) {
  for (int count : {1000, 1001}) {
    SCOPED_TRACE(count);
    // Both tables are dropped because the second pass reuses the names.
    std::string seed = "begin; drop table if exists Ints_1; drop table if exists Ints_2;"
                       "create table Ints_1 (theclientsuniqueid integer primary key, fromText integer, maybe integer);";
    for (int i = 1; i <= count; i++) seed += "insert into Ints_1 values (" + std::to_string(i) + ", 2, 3);";
    exec(seed + "commit;"); /* one commit: a sync per row would cost seconds */
    connect();
    node.traces().clear();
    reason[0] = '\0';
    BOOL converted = BlibSueModifyIntBigTable("Ints_1", kIntLayout, 3, "Ints_2", kIntLayout, 3, &env, reason);
    if (count == 1000) {
      EXPECT_TRUE(converted);
      EXPECT_EQ(rows("select count(*) from Ints_2"), (std::vector<Row>{{"1000"}}));
    } else {
      EXPECT_FALSE(converted);
      EXPECT_FALSE(traced(TE_ERROR, "Number of rows in table exceed 1000").empty());
      EXPECT_STREQ(reason,
                   "Execution error: Data converison failure for database table Ints_1 to Ints_2, Error reading "
                   "database.");
      // With 1001 rows the read fails, so no Ints_2 is created.
      EXPECT_FALSE(has_table("Ints_2"));
    }
  }
}

/* Numbers are written in signed decimal, the extremes included. */
TEST_F(TableConversionTest, NumbersAreWrittenInSignedDecimal) {
  BlibSueIntTable *table = BlibSueCreateIntTable("Ints_1", nullptr, 0, 3, kIntLayout);
  // Includes INT32_MIN and INT32_MAX.
  const int32_t values[][3] = {{1, INT32_MIN, INT32_MAX}, {2, -1, 0}, {3, -1000000, 7}};
  table->rowCount = 3;
  for (int32_t r = 0; r < 3; r++)
    for (int j = 0; j < 3; j++) table->cells[j][r] = values[r][j];
  connect();
  ASSERT_TRUE(BlibSueWriteIntTable(table, &env, reason));
  BlibSueDestroyIntTable(table);
  auto log = statements();
  // The create and three inserts: the write issues no presence question of its own.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1], "insert into Ints_1 (theclientsuniqueid,fromText,maybe) values (1,-2147483648,2147483647)");
  EXPECT_EQ(log[2], "insert into Ints_1 (theclientsuniqueid,fromText,maybe) values (2,-1,0)");
  EXPECT_EQ(log[3], "insert into Ints_1 (theclientsuniqueid,fromText,maybe) values (3,-1000000,7)");
  EXPECT_EQ(rows("select * from Ints_1"),
            (std::vector<Row>{{"1", "-2147483648", "2147483647"}, {"2", "-1", "0"}, {"3", "-1000000", "7"}}));
}

}  // namespace
