/*
** The CEM table conversion routine on its own: column record lists written
** by hand against seeded tables, the statements it sends for each row, NULL
** cells, quoted texts, empty and absent tables, failures in the middle of a
** conversion and what they leave behind, and both generations of type codes.
*/
#include <gtest/gtest.h>

#include "cem_conversion.h"
#include "conversion_kit.h"

using namespace conversion_test;

namespace {

using Names = std::vector<std::string>;

/* A source table of three rows: key, two integers, one text. */
const char kSource[] =
    "create table cem_src (theclientsuniqueid integer primary key, a integer, gone integer, note varchar(400));"
    "insert into cem_src values (1, 10, 100, 'plain');"
    "insert into cem_src values (2, 20, 200, 'it''s ''quoted''');"
    "insert into cem_src values (3, 30, 300, '');";

struct CemConversionTest : ConversionTest {
  /* The old layout of cem_src; the new one drops gone, adds an integer
  ** with initial value -1 and a short text with an initial text. */
  std::vector<CemColumnRecord> oldColumns = {cemIntegerColumn("theclientsuniqueid"), cemIntegerColumn("a"),
                                             cemIntegerColumn("gone"), cemTextColumn("note", CEM_G2_TEXT_400)};
  std::vector<CemColumnRecord> newColumns = {cemIntegerColumn("theclientsuniqueid"), cemIntegerColumn("a"),
                                             cemIntegerColumn("added", -1), cemTextColumn("note", CEM_G2_TEXT_400),
                                             cemTextColumn("extra", CEM_G2_TEXT_100, "x'y")};
  CemTable table{"cem_test", CEM_GENERATION_2, "cem_src", "cem_dst", oldColumns, newColumns};

  BOOL convert() {
    env.activeQueryHandle = 0;
    env.error = 0;
    return cemConvertTable(table, &env);
  }
  /* The statements the conversion sent, without the catalogue queries. */
  std::vector<std::string> sent() {
    std::vector<std::string> result;
    for (const std::string &s : statements())
      if (s.rfind("select name from tables", 0) != 0) result.push_back(s);
    return result;
  }
};

TEST_F(CemConversionTest, EachRowIsWrittenByAnInsertAnIntegerUpdateAndOneUpdatePerText) {
  exec(kSource);
  ASSERT_TRUE(convert());
  EXPECT_EQ(table.pending, 0);
  EXPECT_EQ(env.error, 0u);
  EXPECT_EQ(table_columns("cem_dst"), (Names{"theclientsuniqueid", "a", "added", "note", "extra"}));
  /* gone is not carried over; added and extra keep their initial values in
  ** every row; quotes are written as they were read. */
  EXPECT_EQ(table_rows("cem_dst"), (std::vector<Row>{{"1", "10", "-1", "plain", "x'y"},
                                                     {"2", "20", "-1", "it's 'quoted'", "x'y"},
                                                     {"3", "30", "-1", "", "x'y"}}));
  const std::vector<std::string> expected = {
      "create table cem_dst (persistent, theclientsuniqueid integer primary key, a integer, added integer, "
      "note varchar(400), extra varchar(100))",
      "select * from cem_src",
      "insert into cem_dst (theclientsuniqueid) values (1)",
      "update cem_dst set a = 10, added = -1 where theclientsuniqueid = 1",
      "update cem_dst set note = 'plain' where theclientsuniqueid = 1",
      "update cem_dst set extra = 'x''y' where theclientsuniqueid = 1",
      "insert into cem_dst (theclientsuniqueid) values (2)",
      "update cem_dst set a = 20, added = -1 where theclientsuniqueid = 2",
      "update cem_dst set note = 'it''s ''quoted''' where theclientsuniqueid = 2",
      "update cem_dst set extra = 'x''y' where theclientsuniqueid = 2",
      "insert into cem_dst (theclientsuniqueid) values (3)",
      "update cem_dst set a = 30, added = -1 where theclientsuniqueid = 3",
      "update cem_dst set note = '' where theclientsuniqueid = 3",
      "update cem_dst set extra = 'x''y' where theclientsuniqueid = 3",
  };
  EXPECT_EQ(sent(), expected);
  EXPECT_EQ(traced(TE_INFO, "Created table cem_dst using input from table cem_src").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "SQL command to update STRING_1 value update cem_dst set note = 'plain'").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "SQL command to update STRING_2 value update cem_dst set extra").size(), 3u);
  EXPECT_EQ(traced(TE_DETAIL5, "Column=added value=-1 theclientsuniqueid=2").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "Read value for old column: note : it's 'quoted'").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "Read value for new column: a : 30").size(), 1u);
}

TEST_F(CemConversionTest, ATableWhoseOnlyIntegerIsTheKeyGetsNoIntegerUpdate) {
  exec("create table cem_src (theclientsuniqueid integer primary key, note varchar(100));"
       "insert into cem_src values (7, 'seven')");
  oldColumns = {cemIntegerColumn("theclientsuniqueid"), cemTextColumn("note", CEM_G2_TEXT_100)};
  newColumns = oldColumns;
  table.oldColumns = oldColumns;
  table.newColumns = newColumns;
  ASSERT_TRUE(convert());
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "create table cem_dst (persistent, theclientsuniqueid integer primary key, note varchar(100))",
                        "select * from cem_src", "insert into cem_dst (theclientsuniqueid) values (7)",
                        "update cem_dst set note = 'seven' where theclientsuniqueid = 7"}));
  EXPECT_TRUE(traced(TE_DETAIL5, "SQL command to update INT values").empty());
}

TEST_F(CemConversionTest, AnEmptyTableGivesAnEmptyNewTable) {
  exec("create table cem_src (theclientsuniqueid integer primary key, a integer, gone integer, note varchar(400))");
  ASSERT_TRUE(convert());
  EXPECT_EQ(table.pending, 0);
  EXPECT_TRUE(has_table("cem_dst"));
  EXPECT_EQ(table_rows("cem_dst"), std::vector<Row>{});
}

TEST_F(CemConversionTest, WhetherThereIsAnythingToConvert) {
  /* Neither table. */
  ASSERT_TRUE(convert());
  EXPECT_EQ(traced(TE_INFO, "Target table cem_dst and source table cem_src not present in DB, conversion not "
                            "needed").size(), 1u);
  EXPECT_EQ(table_names(), Names{});

  /* The new table is there already: the old one is left alone. */
  exec(kSource);
  exec("create table cem_dst (theclientsuniqueid integer primary key)");
  ASSERT_TRUE(convert());
  EXPECT_EQ(traced(TE_INFO, "Target table cem_dst present in DB, conversion not needed").size(), 1u);
  EXPECT_EQ(table_rows("cem_dst"), std::vector<Row>{});
  EXPECT_EQ(sent(), std::vector<std::string>{});

  /* A presence check that fails fails the conversion. */
  library().fail_statements("select name from tables");
  EXPECT_FALSE(convert());
  library().fail_statements("");
  EXPECT_EQ(env.error, 1u);
  EXPECT_EQ(traced(TE_ERROR, "Call to BlibSueCheckTable failed").size(), 1u);

  /* And no database environment at all. */
  EXPECT_FALSE(cemConvertTable(table, nullptr));
  EXPECT_EQ(traced(TE_ERROR, "No database environment provided by caller").size(), 1u);
}

TEST_F(CemConversionTest, ARowWithANullCellIsNotWrittenAndTheConversionFails) {
  exec(kSource);
  exec("update cem_src set gone = NULL where theclientsuniqueid = 2");
  EXPECT_FALSE(convert());
  EXPECT_EQ(table.pending, 0);
  EXPECT_EQ(env.error, 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to copy column: gone").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "DB transaction failure").size(), 1u);
  /* Rows 1 and 3 were written, row 2 not; then the table was taken back,
  ** so that no later run takes it for converted. */
  std::vector<std::string> inserts;
  for (const std::string &s : sent())
    if (s.rfind("insert", 0) == 0) inserts.push_back(s);
  EXPECT_EQ(inserts, (std::vector<std::string>{"insert into cem_dst (theclientsuniqueid) values (1)",
                                               "insert into cem_dst (theclientsuniqueid) values (3)"}));
  EXPECT_EQ(sent().back(), "drop table cem_dst");
  EXPECT_FALSE(has_table("cem_dst"));
  EXPECT_EQ(table_rows("cem_src").size(), 3u);
  EXPECT_STREQ(reason, "");
}

TEST_F(CemConversionTest, AFailingInsertInTheMiddleFailsTheConversionAndTheCounterEndsAtZero) {
  exec(kSource);
  library().fail_statements("values (2)");
  EXPECT_FALSE(convert());
  library().fail_statements("");
  EXPECT_EQ(table.pending, 0);
  EXPECT_EQ(env.error, 1u);
  EXPECT_EQ(traced(TE_ERROR, "DB Error detected, error = 1, natvie error 1, statement failed by the test hook").size(),
            1u);
  EXPECT_EQ(traced(TE_ERROR, "DB transaction failure").size(), 1u);
  /* The statements after the failing one still went out and completed. */
  EXPECT_EQ(sent()[sent().size() - 2], "update cem_dst set extra = 'x''y' where theclientsuniqueid = 3");
  EXPECT_FALSE(has_table("cem_dst"));
  EXPECT_EQ(traced(TE_INFO, "Dropped table cem_dst, which the failed step left incomplete").size(), 1u);

  /* The next run converts every row. */
  ASSERT_TRUE(convert());
  EXPECT_EQ(table_rows("cem_dst").size(), 3u);
}

TEST_F(CemConversionTest, AFailingSelectFailsTheConversion) {
  exec(kSource);
  library().fail_statements("select * from cem_src");
  EXPECT_FALSE(convert());
  library().fail_statements("");
  EXPECT_EQ(table.pending, 0);
  EXPECT_EQ(traced(TE_ERROR, "DB transaction failure").size(), 1u);
  EXPECT_FALSE(has_table("cem_dst"));
}

TEST_F(CemConversionTest, ANewTableThatCannotBeCreatedFailsEvenWithoutRows) {
  exec("create table cem_src (theclientsuniqueid integer primary key, a integer, gone integer, note varchar(400))");
  library().fail_statements("create table cem_dst");
  EXPECT_FALSE(convert());
  library().fail_statements("");
  EXPECT_EQ(traced(TE_ERROR, "Failed to execute command: create table cem_dst (persistent,").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "Failed to create table: cem_dst").size(), 1u);
  EXPECT_EQ(traced(TE_ERROR, "DB transaction failure").size(), 1u);
  EXPECT_EQ(sent().back().rfind("create table", 0), 0u) << "nothing is selected without the new table";

  /* A record of a type its generation does not have: nothing is executed. */
  newColumns[2].type = 7;
  EXPECT_FALSE(convert());
  EXPECT_EQ(traced(TE_ERROR, "Unknown type, 7").size(), 1u);
  EXPECT_FALSE(has_table("cem_dst"));
}

TEST_F(CemConversionTest, TheFirstGenerationWritesCharactersAndItsOwnTextCodes) {
  exec("create table cem_src (theclientsuniqueid integer primary key, flag char, longText varchar(400), "
       "shortText varchar(100), n integer);"
       "insert into cem_src values (4, 'q', 'l''x', 's', 9);"
       "insert into cem_src values (5, '''', '', '', 8)");
  oldColumns = {cemIntegerColumn("theclientsuniqueid"), cemCharacterColumn("flag", 'a'),
                cemTextColumn("longText", CEM_G1_TEXT_400), cemTextColumn("shortText", CEM_G1_TEXT_100),
                cemIntegerColumn("n")};
  newColumns = oldColumns;
  table.oldColumns = oldColumns;
  table.newColumns = newColumns;
  table.generation = CEM_GENERATION_1;
  ASSERT_TRUE(convert());
  EXPECT_EQ(table_columns("cem_dst"), (Names{"theclientsuniqueid", "flag", "longText", "shortText", "n"}));
  EXPECT_EQ(rows("select type from pragma_table_info('cem_dst') order by cid"),
            (std::vector<Row>{{"INTEGER"}, {"char"}, {"varchar(400)"}, {"varchar(100)"}, {"INTEGER"}}));
  EXPECT_EQ(table_rows("cem_dst"), (std::vector<Row>{{"4", "q", "l'x", "s", "9"}, {"5", "'", "", "", "8"}}));
  /* A character goes in as a quoted literal; the first generation traces
  ** its text updates alike and its integer update not at all. */
  EXPECT_EQ(traced(TE_DETAIL5, "SQL command to update values update cem_dst set flag = '''' where").size(), 1u);
  EXPECT_EQ(traced(TE_DETAIL5, "SQL command to update values").size(), 6u);
  EXPECT_TRUE(traced(TE_DETAIL5, "SQL command to update INT values").empty());
  EXPECT_TRUE(traced(TE_DETAIL5, "Column=n").empty());
  EXPECT_EQ(traced(TE_DETAIL5, "Read value for column: flag : q").size(), 1u);
}

TEST_F(CemConversionTest, EachTypeCodeHasTheReadSizeOfItsGeneration) {
  struct Case {
    CemGeneration generation;
    int32_t type;
    int32_t size;
  };
  const Case cases[] = {
      {CEM_GENERATION_1, 0, 4}, {CEM_GENERATION_1, 1, 1},   {CEM_GENERATION_1, 2, 400}, {CEM_GENERATION_1, 3, 100},
      {CEM_GENERATION_1, 4, 0}, {CEM_GENERATION_2, 0, 4},   {CEM_GENERATION_2, 1, 400}, {CEM_GENERATION_2, 2, 100},
      {CEM_GENERATION_2, 3, 0}, {CEM_GENERATION_2, -1, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(DbTypeSize(c.generation, c.type), c.size) << c.generation << "/" << c.type;
  EXPECT_EQ(traced(TE_ERROR, "Unknown DB type value: ").size(), 3u);
}

}  // namespace
