/*
** The in-memory table model: creation, capacity and growth, cell lookup by
** row and column name, and the table's own copy of its column template.
*/
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "table_conversion.h"
#include "table_fixture.h"

using namespace table_test;

namespace {

const BlibSueColumn kLayout[] = {
    {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"userLabel", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, "none"}}, {nullptr}},
    {"administrativeState", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {1, ""}}, {nullptr}},
};

using TableModelTest = TableLibraryTest;

TEST_F(TableModelTest, CapacityZeroGivesTheDefaultAndATableNeedsAColumn) {
  BlibSueTable *cells = BlibSueCreateTable("t", nullptr, 0, 3, kLayout);
  ASSERT_NE(cells, nullptr);
  EXPECT_EQ(cells->capacity, 100);
  EXPECT_EQ(cells->rowCount, 0);
  EXPECT_EQ(cells->columnCount, 3);
  EXPECT_STREQ(cells->name, "t");
  /* Column-major storage: column k starts k x capacity cells into the block. */
  EXPECT_EQ(cells->cells[2], cells->cells[0] + 2 * 100);
  BlibSueDestroyTable(cells);

  BlibSueIntTable *ints = BlibSueCreateIntTable("t", nullptr, 0, 3, kLayout);
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints->capacity, 1000);
  EXPECT_EQ(ints->cells[1], ints->cells[0] + 1000);
  BlibSueDestroyIntTable(ints);

  EXPECT_EQ(BlibSueCreateTable("t", nullptr, 10, 0, kLayout), nullptr);
  EXPECT_EQ(BlibSueCreateIntTable("t", nullptr, 10, -1, kLayout), nullptr);
}

TEST_F(TableModelTest, CellsAreFoundByRowAndByNameWithoutRegardToCase) {
  BlibSueTable *table = BlibSueCreateTable("t", nullptr, 5, 3, kLayout);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(BlibSueGetCell(table, "theclientsuniqueid", 1), nullptr);
  EXPECT_EQ(traced(TE_ERROR, "Requested table row out of range: 1, number of rows = 0").size(), 1u);

  table->rowCount = 3;
  EXPECT_EQ(BlibSueGetCell(table, "THECLIENTSUNIQUEID", 1), &table->cells[0][0]);
  EXPECT_EQ(BlibSueGetCell(table, "UserLabel", 3), &table->cells[1][2]);
  EXPECT_EQ(BlibSueGetCell(table, "userlabel", 0), nullptr);
  EXPECT_EQ(BlibSueGetCell(table, "userlabel", 4), nullptr);
  EXPECT_EQ(traced(TE_ERROR, "Requested table row out of range: 4, number of rows = 3").size(), 1u);
  EXPECT_EQ(BlibSueGetCell(table, "operationalState", 2), nullptr);
  EXPECT_EQ(traced(TE_ERROR, "Column name: operationalState is not present in table").size(), 1u);

  /* The cell is the table's own: a change through the pointer stays. */
  BlibSueGetCell(table, "administrativeState", 2)->data.i_value = 7;
  EXPECT_EQ(table->cells[2][1].data.i_value, 7);
  BlibSueDestroyTable(table);

  BlibSueIntTable *ints = BlibSueCreateIntTable("t", nullptr, 5, 3, kLayout);
  ints->rowCount = 2;
  EXPECT_EQ(BlibSueGetCellIntOnly(ints, "ADMINISTRATIVESTATE", 2), &ints->cells[2][1]);
  EXPECT_EQ(BlibSueGetCellIntOnly(ints, "administrativeState", 3), nullptr);
  BlibSueDestroyIntTable(ints);
}

TEST_F(TableModelTest, TheTableKeepsItsOwnCopyOfTheTemplate) {
  BlibSueTable *table = BlibSueCreateTable("t", nullptr, 1, 3, kLayout);
  ASSERT_NE(table, nullptr);
  EXPECT_NE(table->columns[1].name, kLayout[1].name);
  EXPECT_STREQ(table->columns[1].name, "userLabel");
  EXPECT_STREQ(table->columns[1].defaultValue.data.s_value, "none");
  const_cast<char *>(table->columns[1].name)[0] = 'U';
  EXPECT_STREQ(kLayout[1].name, "userLabel");
  BlibSueDestroyTable(table);

  BlibSueColumn *copy = BlibSueCloneCols(kLayout, 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[2].defaultValue.data.i_value, 1);
  BlibSueDestroyCols(copy, 3);
}

/* A value rule on the first column sees row 1 and column 1 first; cells of
** a row are copied left to right. */
struct RuleCall {
  int32_t row, column, value;
  BlibSueTable *table;
};
std::vector<RuleCall> ruleCalls;
void recordRule(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  ruleCalls.push_back({row, column, cell->data.i_value, table});
  cell->data.i_value += 1000;
}

TEST_F(TableModelTest, ACellTableGrowsPastItsInitialCapacityAndKeepsEveryRow) {
  const BlibSueColumn withRule[] = {
      {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {recordRule}},
      {"userLabel", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, "none"}}, {nullptr}},
  };
  BlibSueTable *source = BlibSueCreateTable("src", nullptr, 2, 3, kLayout);
  ASSERT_NE(source, nullptr);
  for (int32_t r = 0; r < 2; r++) {
    source->cells[0][r] = {BLIB_SUE_INT, {r + 1, ""}};
    source->cells[1][r] = {BLIB_SUE_STRING, {0, "label"}};
    source->cells[2][r] = {BLIB_SUE_NULL, {0, ""}};
  }
  source->rowCount = 2;
  BlibSueTable *destination = BlibSueCreateTable("dst", nullptr, 1, 2, withRule);
  ruleCalls.clear();
  ASSERT_TRUE(BlibSueCopyTable(source, destination, reason));
  EXPECT_EQ(destination->rowCount, 2);
  EXPECT_GE(destination->capacity, 2);
  ASSERT_EQ(ruleCalls.size(), 2u);
  EXPECT_EQ(ruleCalls[0].row, 1);
  EXPECT_EQ(ruleCalls[0].column, 1);
  EXPECT_EQ(ruleCalls[0].value, 1);
  EXPECT_EQ(ruleCalls[0].table, destination);
  EXPECT_EQ(BlibSueGetCell(destination, "theclientsuniqueid", 2)->data.i_value, 1002);
  EXPECT_STREQ(BlibSueGetCell(destination, "userlabel", 1)->data.s_value, "label");
  EXPECT_STREQ(reason, "");

  /* A copy into a table that holds rows changes nothing. */
  EXPECT_FALSE(BlibSueCopyTable(source, destination, reason));
  EXPECT_EQ(traced(TE_ERROR, "Destination table: dst is not empty").size(), 1u);
  EXPECT_EQ(destination->rowCount, 2);
  BlibSueDestroyTable(source);
  BlibSueDestroyTable(destination);
}

/* A table "name" of integer columns theclientsuniqueid, c1, c2, ... in
** the database, row i holding i and then i * 1000 + j in column cj, and
** its layout. */
struct WideTable {
  std::vector<std::string> names;
  std::vector<BlibSueColumn> layout;
};

WideTable makeWideTable(TableLibraryTest &test, const std::string &name, int columns, int rows) {
  WideTable wide;
  wide.names = {"theclientsuniqueid"};
  for (int j = 1; j < columns; j++) wide.names.push_back("c" + std::to_string(j));
  for (const std::string &column : wide.names)
    wide.layout.push_back({column.c_str(), BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}});
  std::string create = "create table " + name + " (theclientsuniqueid integer primary key";
  std::string values = "select i";
  for (int j = 1; j < columns; j++) {
    create += ", c" + std::to_string(j) + " integer";
    values += ", i * 1000 + " + std::to_string(j);
  }
  test.exec(create + "); insert into " + name + " with recursive n(i) as (select 1 union all select i + 1 from n " +
            "where i < " + std::to_string(rows) + ") " + values + " from n;");
  return wide;
}

/* The cells of the first 'rows' rows that do not hold makeWideTable's values. */
int wrongCells(const BlibSueTable *table, int rows) {
  int wrong = 0;
  for (int r = 1; r <= rows; r++)
    for (int j = 0; j < table->columnCount; j++) {
      const BlibSueCell &cell = table->cells[j][r - 1];
      if (cell.type != BLIB_SUE_INT || cell.data.i_value != (j == 0 ? r : r * 1000 + j)) wrong++;
    }
  return wrong;
}

/* Tables of many rows and columns: blocks of megabytes, made zero, grown
** by the read and by the copy, every cell where it belongs. */
TEST_F(TableModelTest, AWideTableOfManyRowsIsReadAndCopiedWhole) {
  constexpr int kColumns = 120;
  constexpr int kRows = 700;
  WideTable wide = makeWideTable(*this, "wide", kColumns, kRows);
  connect();

  BlibSueTable *source = BlibSueCreateTable("wide", nullptr, 400, kColumns, wide.layout.data());
  ASSERT_NE(source, nullptr);
  bool zero = true;
  for (int j = 0; j < kColumns; j++)
    for (int r = 0; r < 400; r++) zero = zero && source->cells[j][r].type == 0 && !source->cells[j][r].data.i_value;
  EXPECT_TRUE(zero);
  EXPECT_EQ(source->cells[kColumns - 1], source->cells[0] + (kColumns - 1) * 400);
  uint32_t present = 0;
  ASSERT_TRUE(BlibSueReadTable(source, &present, &env, reason));
  ASSERT_EQ(source->rowCount, kRows);

  BlibSueTable *destination = BlibSueCreateTable("wide_2", nullptr, 1, kColumns, wide.layout.data());
  ASSERT_NE(destination, nullptr);
  ASSERT_TRUE(BlibSueCopyTable(source, destination, reason));
  ASSERT_EQ(destination->rowCount, kRows);
  EXPECT_EQ(wrongCells(destination, kRows), 0);
  BlibSueDestroyTable(source);
  BlibSueDestroyTable(destination);
}

/* Steps of a run one after the other, as a conversion runs them: each
** reads a table and copies it, then gives both blocks up, and the next
** takes the blocks the process keeps. A wider or longer table outgrows
** them (a kept block grows, a large one by an eighth), a narrower one
** takes a block written all over before. Each step also reads a third
** table while its two live, which no kept block serves: the two give back
** what their blocks hold after their rows first. Every cell of every
** table is where it belongs. */
TEST_F(TableModelTest, StepsOfChangingShapesReuseTheKeptBlocksAndKeepEveryCell) {
  struct Shape {
    int columns, rows;
  };
  const Shape kShapes[] = {{120, 700}, {30, 3000}, {124, 2200}, {8, 5000}, {124, 4000}, {60, 400}};
  constexpr int kLookupColumns = 20, kLookupRows = 3000;
  WideTable lookupLayout = makeWideTable(*this, "lookup", kLookupColumns, kLookupRows);
  connect();
  for (const Shape &shape : kShapes) {
    SCOPED_TRACE(std::to_string(shape.columns) + " columns, " + std::to_string(shape.rows) + " rows");
    std::string name = "t" + std::to_string(shape.columns) + "_" + std::to_string(shape.rows);
    WideTable wide = makeWideTable(*this, name, shape.columns, shape.rows);
    BlibSueTable *source = BlibSueCreateTable(name.c_str(), nullptr, 0, shape.columns, wide.layout.data());
    BlibSueTable *destination = BlibSueCreateTable("copy", nullptr, 0, shape.columns, wide.layout.data());
    ASSERT_NE(source, nullptr);
    ASSERT_NE(destination, nullptr);
    uint32_t present = 0;
    ASSERT_TRUE(BlibSueReadTable(source, &present, &env, reason));
    ASSERT_EQ(source->rowCount, shape.rows);
    EXPECT_EQ(wrongCells(source, shape.rows), 0);
    ASSERT_TRUE(BlibSueCopyTable(source, destination, reason));
    ASSERT_EQ(destination->rowCount, shape.rows);
    EXPECT_EQ(wrongCells(destination, shape.rows), 0);

    BlibSueTable *lookup = BlibSueCreateTable("lookup", nullptr, 0, kLookupColumns, lookupLayout.layout.data());
    ASSERT_NE(lookup, nullptr);
    ASSERT_TRUE(BlibSueReadTable(lookup, &present, &env, reason));
    EXPECT_EQ(wrongCells(lookup, kLookupRows), 0);
    EXPECT_EQ(wrongCells(source, shape.rows), 0);
    EXPECT_EQ(wrongCells(destination, shape.rows), 0);
    BlibSueDestroyTable(lookup);
    BlibSueDestroyTable(destination);
    BlibSueDestroyTable(source);
  }
}

TEST_F(TableModelTest, ACopyWithAnUnknownCellOrDefaultTypeFails) {
  BlibSueTable *source = BlibSueCreateTable("src", nullptr, 1, 1, kLayout);
  source->cells[0][0] = {7, {0, ""}};
  source->rowCount = 1;
  BlibSueTable *destination = BlibSueCreateTable("dst", nullptr, 1, 1, kLayout);
  EXPECT_FALSE(BlibSueCopyTable(source, destination, reason));
  EXPECT_EQ(traced(TE_ERROR, "Unknown type: 7").size(), 1u);

  const BlibSueColumn badDefault[] = {{"other", BLIB_SUE_SQL_INTEGER, {9, {0, ""}}, {nullptr}}};
  BlibSueTable *other = BlibSueCreateTable("dst2", nullptr, 1, 1, badDefault);
  source->cells[0][0] = {BLIB_SUE_INT, {1, ""}};
  EXPECT_FALSE(BlibSueCopyTable(source, other, reason));
  EXPECT_EQ(traced(TE_ERROR, "Unknown default type: 9").size(), 1u);
  BlibSueDestroyTable(source);
  BlibSueDestroyTable(destination);
  BlibSueDestroyTable(other);
}

/* The integer-only copy takes the default's integer whatever its type and
** refuses more than 1000 rows. */
TEST_F(TableModelTest, AnIntegerOnlyCopyUsesIntegerDefaultsAndStopsAt1000Rows) {
  const BlibSueColumn oldLayout[] = {{"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}}};
  BlibSueIntTable *source = BlibSueCreateIntTable("src", nullptr, 1001, 1, oldLayout);
  for (int32_t r = 0; r < 1001; r++) source->cells[0][r] = r + 1;
  source->rowCount = 1000;
  BlibSueIntTable *destination = BlibSueCreateIntTable("dst", nullptr, 0, 3, kLayout);
  ASSERT_TRUE(BlibSueCopyIntTable(source, destination, reason));
  EXPECT_EQ(destination->rowCount, 1000);
  EXPECT_EQ(*BlibSueGetCellIntOnly(destination, "theclientsuniqueid", 1000), 1000);
  EXPECT_EQ(*BlibSueGetCellIntOnly(destination, "userLabel", 1), 0);
  EXPECT_EQ(*BlibSueGetCellIntOnly(destination, "administrativeState", 1), 1);
  BlibSueDestroyIntTable(destination);

  source->rowCount = 1001;
  destination = BlibSueCreateIntTable("dst", nullptr, 0, 3, kLayout);
  EXPECT_FALSE(BlibSueCopyIntTable(source, destination, reason));
  EXPECT_EQ(destination->rowCount, 1000);
  EXPECT_EQ(traced(TE_ERROR, "Number of rows in table exceed 1000").size(), 1u);
  BlibSueDestroyIntTable(source);
  BlibSueDestroyIntTable(destination);
}

TEST_F(TableModelTest, EveryOperationTracesItsEntryAndReturn) {
  node.traces().set_mask("tester", (1u << TE_ENTRY) | (1u << TE_RETURN));
  BlibSueTable *table = BlibSueCreateTable("t", nullptr, 0, 3, kLayout);
  BlibSueDestroyTable(table);
  std::vector<std::pair<uint32_t, std::string>> seen;
  for (auto &r : node.traces().records()) seen.emplace_back(r.group, r.text);
  std::vector<std::pair<uint32_t, std::string>> expected = {
      {TE_ENTRY, "BlibSueCreateTable"}, {TE_RETURN, ""}, {TE_ENTRY, "BlibSueDestroyTable"}, {TE_RETURN, ""}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
