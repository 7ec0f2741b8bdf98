/*
** In-memory tables, read, copy, write, modify and remove (unit
** BlibSueConvert; see table_conversion.h).
**
** The cell table and the integer-only table share their shape (header,
** deep-copied columns, one block of cells pointed into per column), so the
** shape is handled once for both cell types; what differs is how a row is
** read, copied and written.
*/
#include "table_conversion.h"

#include <strings.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "cell_blocks.h"
#include "database_access.h"
#include "sql_text.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

namespace {

constexpr char TE_UNIT[] = "BlibSueConvert";

constexpr size_t kStatementSize = 2048;
constexpr size_t kBigStatementSize = 4096;
constexpr int32_t kIntInsertBatch = 50; /* integer-only writes wait after every 50th insert */

constexpr SueOpTexts kOpFinished = {TE_UNIT, "BlibSueOpFinished", SUE_FAILED_QUERY_ON_OLD_TABLE};
constexpr SueOpTexts kOpFinishedIntOnly = {TE_UNIT, "BlibSueOpFinishedIntOnly", SUE_FAILED_QUERY_ON_OLD_TABLE};

/* ---- shape shared by both table kinds ---- */

/* BlibSueCell for a cell table, int32_t for an integer-only table. */
template <class Table>
using CellOf = std::remove_pointer_t<std::remove_pointer_t<decltype(Table::cells)>>;

BlibSueColumn *cloneColumns(const BlibSueColumn *columns, int32_t count) {
  auto *copy = static_cast<BlibSueColumn *>(malloc(sizeof(BlibSueColumn) * static_cast<size_t>(count)));
  if (copy == nullptr) return nullptr;
  for (int32_t i = 0; i < count; i++) {
    copy[i] = columns[i];
    copy[i].name = strdup(columns[i].name ? columns[i].name : "");
    if (copy[i].name == nullptr) {
      for (int32_t j = 0; j < i; j++) free(const_cast<char *>(copy[j].name));
      free(copy);
      return nullptr;
    }
  }
  return copy;
}

void destroyColumns(BlibSueColumn *columns, int32_t count) {
  if (columns == nullptr) return;
  for (int32_t i = 0; i < count; i++) free(const_cast<char *>(columns[i].name));
  free(columns);
}

/* Points each column into a block of columnCount x capacity cells. */
template <class Cell>
void pointColumns(Cell **cells, Cell *block, int32_t columnCount, int32_t capacity) {
  assert(columnCount >= 1 && capacity >= 1 && "a table has a column and room for a row");
  for (int32_t k = 0; k < columnCount; k++) cells[k] = block + static_cast<size_t>(k) * static_cast<size_t>(capacity);
}

/* Bytes of columnCount x capacity cells; 0 when the size overflows. */
template <class Cell>
size_t blockBytes(int32_t columnCount, uint64_t capacity) {
  uint64_t count = static_cast<uint64_t>(columnCount) * capacity;
  if (columnCount < 1 || capacity == 0 || capacity > INT32_MAX || count > SIZE_MAX / sizeof(Cell)) return 0;
  return static_cast<size_t>(count) * sizeof(Cell);
}

/* A new table's block, zeroed; null when it cannot be had. */
template <class Cell>
Cell *newBlock(int32_t columnCount, uint64_t capacity) {
  size_t bytes = blockBytes<Cell>(columnCount, capacity);
  return bytes == 0 ? nullptr : static_cast<Cell *>(cellBlockTakeZeroed(bytes));
}

/* Rows a block of 'bytes' holds for the table's columns. */
template <class Table>
int32_t capacityOf(const Table *table, size_t bytes) {
  uint64_t capacity = bytes / (sizeof(CellOf<Table>) * static_cast<size_t>(table->columnCount));
  return capacity > INT32_MAX ? INT32_MAX : static_cast<int32_t>(capacity);
}

/* ---- the cell tables that exist ---- */

/* Every cell table with the process (thread) that made it. When a table
** needs a block that no kept block serves (a step's third table, say),
** the other tables of its process first give back what their blocks hold
** after their rows: a kept block was written all over by the tables that
** had it before. Giving that back at every step would have the kernel
** clear the same pages again at the next wide step. A table may be
** destroyed by another process, hence the lock. */
struct LiveTable {
  BlibSueTable *table;
  std::thread::id owner;
};
std::mutex liveMutex;
std::vector<LiveTable> liveTables;

void enterLive(BlibSueTable *table) {
  std::lock_guard<std::mutex> lock(liveMutex);
  liveTables.push_back({table, std::this_thread::get_id()});
}
void enterLive(BlibSueIntTable *) {} /* at most 1000 rows of 4-byte cells */

void leaveLive(BlibSueTable *table) {
  std::lock_guard<std::mutex> lock(liveMutex);
  for (auto it = liveTables.begin(); it != liveTables.end(); ++it)
    if (it->table == table) {
      liveTables.erase(it);
      return;
    }
}
void leaveLive(BlibSueIntTable *) {}

/* Gives back what a table's block holds after its rows: nothing of the
** table is lost, the cells after its rows are written before they are
** read (see makeRoom). */
template <class Table>
void discardAfterRows(Table *table) {
  using Cell = CellOf<Table>;
  const size_t used = static_cast<size_t>(table->rowCount), capacity = static_cast<size_t>(table->capacity);
  if (capacity <= used) return;
  for (int32_t k = 0; k < table->columnCount; k++)
    cellBlockDiscard(table->cells[k] + used, sizeof(Cell) * (capacity - used));
}

/* The other tables of the calling process give back what lies after their rows. */
void discardAfterRowsOfOthers(const BlibSueTable *table) {
  std::lock_guard<std::mutex> lock(liveMutex);
  for (const LiveTable &live : liveTables)
    if (live.table != table && live.owner == std::this_thread::get_id()) discardAfterRows(live.table);
}
void discardAfterRowsOfOthers(const BlibSueIntTable *) {}

template <class Table, class RowCallback>
Table *createTable(const char *name, RowCallback rowCallback, uint32_t capacity, int32_t columnCount,
                   const BlibSueColumn *columns, uint32_t defaultCapacity) {
  using Cell = CellOf<Table>;
  auto *table = static_cast<Table *>(calloc(1, sizeof(Table)));
  if (table == nullptr) return nullptr;
  if (columnCount < 1) {
    free(table);
    return nullptr;
  }
  if (capacity == 0) capacity = defaultCapacity;
  table->name = strdup(name ? name : "");
  table->rowCount = 0;
  table->rowCallback = rowCallback;
  table->columnCount = columnCount;
  table->columns = cloneColumns(columns, columnCount);
  table->cells = static_cast<Cell **>(calloc(static_cast<size_t>(columnCount), sizeof(Cell *)));
  Cell *block = newBlock<Cell>(columnCount, capacity);
  if (table->name == nullptr || table->columns == nullptr || table->cells == nullptr || block == nullptr) {
    cellBlockGive(block, blockBytes<Cell>(columnCount, capacity));
    free(table->cells);
    destroyColumns(table->columns, columnCount);
    free(table->name);
    free(table);
    return nullptr;
  }
  table->capacity = static_cast<int32_t>(capacity);
  pointColumns(table->cells, block, columnCount, table->capacity);
  enterLive(table);
  return table;
}

template <class Table>
void destroyTable(Table *table) {
  if (table == nullptr) return;
  leaveLive(table);
  free(table->name);
  destroyColumns(table->columns, table->columnCount);
  if (table->cells != nullptr)
    cellBlockGive(table->cells[0], blockBytes<CellOf<Table>>(table->columnCount, table->capacity));
  free(table->cells);
  free(table);
}

/* Grows a mapped block where it lies to 'bytes' and spreads the columns to
** the new capacity, the last first, so that none is overwritten before it
** moved; the room after each column's rows is given back. False (the
** table unchanged) when the block is no mapped one or cannot grow. */
template <class Table>
bool growInPlace(Table *table, size_t bytes) {
  using Cell = CellOf<Table>;
  auto *block = static_cast<Cell *>(cellBlockGrow(table->cells[0], &bytes));
  if (block == nullptr) return false;
  const size_t before = static_cast<size_t>(table->capacity), after = static_cast<size_t>(capacityOf(table, bytes));
  const size_t rows = static_cast<size_t>(table->rowCount);
  assert(after >= before && "a block grows");
  for (int32_t k = table->columnCount - 1; k > 0; k--)
    memmove(block + static_cast<size_t>(k) * after, block + static_cast<size_t>(k) * before, sizeof(Cell) * rows);
  table->capacity = static_cast<int32_t>(after);
  pointColumns(table->cells, block, table->columnCount, table->capacity);
  discardAfterRows(table);
  return true;
}

/* Moves the table's rows into another block of 'bytes'. */
template <class Table>
void moveTo(Table *table, CellOf<Table> *block, size_t bytes) {
  using Cell = CellOf<Table>;
  const int32_t capacity = capacityOf(table, bytes);
  for (int32_t k = 0; k < table->columnCount; k++)
    memcpy(block + static_cast<size_t>(k) * static_cast<size_t>(capacity), table->cells[k],
           sizeof(Cell) * static_cast<size_t>(table->rowCount));
  cellBlockGive(table->cells[0], blockBytes<Cell>(table->columnCount, table->capacity));
  table->capacity = capacity;
  pointColumns(table->cells, block, table->columnCount, table->capacity);
}

constexpr size_t kLargeBlock = size_t{64} << 20; /* grows by an eighth, not by doubling */

/* Makes room for row 'row' (from 1): a block of at least twice the rows,
** or an eighth more once the block is large (a kept block may hold more),
** the rows held moved along. The rows after them are not initialised: the
** read and the copy write every cell of a row they add (the copy clearing
** first what a value rule could see before it is filled). 'growing' says
** that more rows may follow (a read row by row), so the largest kept block
** serves best; otherwise the table needs just these rows. False when
** memory ran out; the table is unchanged. */
template <class Table>
bool makeRoom(Table *table, int32_t row, bool growing) {
  using Cell = CellOf<Table>;
  if (row <= table->capacity) return true;
  /* A large table that outgrows its block is most often a little wider
  ** than the one that had the block before: doubling would leave the
  ** block, which the run keeps, nearly twice what it needs. */
  const bool large = blockBytes<Cell>(table->columnCount, table->capacity) >= kLargeBlock;
  uint64_t wanted = static_cast<uint64_t>(table->capacity) * (large ? 9 : 16) / 8;
  if (wanted < static_cast<uint64_t>(row)) wanted = static_cast<uint64_t>(row);
  size_t bytes = blockBytes<Cell>(table->columnCount, wanted);
  if (bytes == 0) return false;
  /* A kept block large enough costs no fresh pages. Otherwise the larger
  ** of the largest kept block and the table's own grows where it lies (a
  ** block is never held twice), so that the run holds no more blocks than
  ** it keeps and uses; otherwise, the other tables of the process having
  ** given back what lies after their rows, the table's own block grows or
  ** a new block is made. */
  auto *kept = static_cast<Cell *>(cellBlockTakeKept(&bytes, growing));
  if (kept == nullptr) kept = static_cast<Cell *>(cellBlockGrowKept(&bytes, table->cells[0]));
  if (kept != nullptr) {
    moveTo(table, kept, bytes);
    return true;
  }
  discardAfterRowsOfOthers(table);
  if (growInPlace(table, bytes)) return true;
  auto *block = static_cast<Cell *>(cellBlockTake(&bytes, growing));
  if (block == nullptr) return false;
  moveTo(table, block, bytes);
  return true;
}

bool hasRule(const BlibSueTable *table, int32_t column) { return table->columns[column].valueRule.cell != nullptr; }
bool hasRule(const BlibSueIntTable *table, int32_t column) {
  return table->columns[column].valueRule.intOnly != nullptr;
}

/* The first column whose cells a value rule may look at before the copy
** fills them: the one after the first column with a rule (none when no
** column has one; the row callback sees the row complete). */
template <class Table>
int32_t firstSeenBeforeFilled(const Table *table) {
  for (int32_t j = 0; j < table->columnCount; j++)
    if (hasRule(table, j)) return j + 1;
  return table->columnCount;
}

/* A cell's value is its type, its number and its text up to the text's
** terminator; the bytes after the terminator are no part of it. A cell is
** 264 bytes and a step moves hundreds of thousands of them, nearly all
** numbers: reading, clearing and copying only the value keeps that to the
** first bytes of each cell. */
void clearCell(BlibSueCell &cell) {
  cell.type = BLIB_SUE_NULL;
  cell.data.i_value = 0;
  cell.data.s_value[0] = '\0';
}
void clearCell(int32_t &cell) { cell = 0; }

void copyCell(BlibSueCell &to, const BlibSueCell &from) {
  to.type = from.type;
  to.data.i_value = from.data.i_value;
  size_t length = strnlen(from.data.s_value, sizeof from.data.s_value);
  memcpy(to.data.s_value, from.data.s_value, length < sizeof from.data.s_value ? length + 1 : length);
}

/* Clears the cells of a row from a column on, before the copy fills them: a
** value rule that looks ahead in its row finds zeros (and empty texts), as
** in a new table. */
template <class Table>
void clearRow(Table *table, int32_t row, int32_t from) {
  for (int32_t j = from; j < table->columnCount; j++) clearCell(table->cells[j][row - 1]);
}

/* Index of the first column named 'name' without regard to case, or -1. */
int32_t columnIndex(const BlibSueColumn *columns, int32_t count, const char *name) {
  for (int32_t i = 0; i < count; i++)
    if (name != nullptr && strcasecmp(columns[i].name, name) == 0) return i;
  return -1;
}

template <class Table>
CellOf<Table> *getCell(Table *table, const char *column, int32_t row) {
  if (row < 1 || row > table->rowCount) {
    TE_TRACEF(TE_ERROR, "Requested table row out of range: %d, number of rows = %d", static_cast<int>(row),
              static_cast<int>(table->rowCount));
    return nullptr;
  }
  int32_t index = columnIndex(table->columns, table->columnCount, column);
  if (index < 0) {
    TE_TRACEF(TE_ERROR, "Column name: %s is not present in table", column ? column : "");
    return nullptr;
  }
  return &table->cells[index][row - 1];
}

void writeReason(char *reason, const char *format, const char *oldName, const char *newName) {
  if (reason != nullptr) snprintf(reason, SUE_REASON_SIZE, format, oldName, newName);
}

}  // namespace

BlibSueTable *BlibSueCreateTable(const char *name, BlibSueRowCallback rowCallback, uint32_t capacity,
                                 int32_t columnCount, const BlibSueColumn *columns) {
  TE_ENTRY_TRACE("BlibSueCreateTable");
  TE_LEAVE(createTable<BlibSueTable>(name, rowCallback, capacity, columnCount, columns, BLIB_SUE_DEFAULT_ROWS));
}

BlibSueIntTable *BlibSueCreateIntTable(const char *name, BlibSueIntRowCallback rowCallback, uint32_t capacity,
                                       int32_t columnCount, const BlibSueColumn *columns) {
  TE_ENTRY_TRACE("BlibSueCreateIntTable");
  TE_LEAVE(
      createTable<BlibSueIntTable>(name, rowCallback, capacity, columnCount, columns, BLIB_SUE_INT_DEFAULT_ROWS));
}

void BlibSueDestroyTable(BlibSueTable *table) {
  TE_ENTRY_TRACE("BlibSueDestroyTable");
  destroyTable(table);
  TE_RETURN_TRACE();
}

void BlibSueDestroyIntTable(BlibSueIntTable *table) {
  TE_ENTRY_TRACE("BlibSueDestroyIntTable");
  destroyTable(table);
  TE_RETURN_TRACE();
}

BlibSueCell *BlibSueGetCell(BlibSueTable *table, const char *column, int32_t row) {
  TE_ENTRY_TRACE("BlibSueGetCell");
  TE_LEAVE(getCell(table, column, row));
}

int32_t *BlibSueGetCellIntOnly(BlibSueIntTable *table, const char *column, int32_t row) {
  TE_ENTRY_TRACE("BlibSueGetCellIntOnly");
  TE_LEAVE(getCell(table, column, row));
}

BlibSueColumn *BlibSueCloneCols(const BlibSueColumn *columns, int32_t count) {
  TE_ENTRY_TRACE("BlibSueCloneCols");
  TE_LEAVE(cloneColumns(columns, count));
}

BlibSueColumn *BlibSueCloneColsIntOnly(const BlibSueColumn *columns, int32_t count) {
  TE_ENTRY_TRACE("BlibSueCloneColsIntOnly");
  TE_LEAVE(cloneColumns(columns, count));
}

void BlibSueDestroyCols(BlibSueColumn *columns, int32_t count) {
  TE_ENTRY_TRACE("BlibSueDestroyCols");
  destroyColumns(columns, count);
  TE_RETURN_TRACE();
}

void BlibSueDestroyColsIntOnly(BlibSueColumn *columns, int32_t count) {
  TE_ENTRY_TRACE("BlibSueDestroyColsIntOnly");
  destroyColumns(columns, count);
  TE_RETURN_TRACE();
}

/* ---- read ---- */

namespace {

/* Checks presence, then queries every row with the kind's row callback. */
template <class Table>
BOOL readTable(Table *table, uint32_t *present, DbClientEnvironment *dbEnv, char *reason, DbiCallback readRow,
               DbiCallback finished) {
  *present = 0;
  if (!BlibSueCheckTable(dbEnv, table->name, present, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to check presence of table: %s", table->name);
    return FALSE;
  }
  if (*present == 0) return TRUE;
  *present = 1;
  table->rowCount = 0;
  dbEnv->error = 0;
  dbEnv->done = 0;
  BlibSueReadContext context = {dbEnv, table, 0};
  char buffer[1024];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  if (!sqlIsPlainName(table->name) || !sqlAppend(&sql, "select * from %s", table->name)) {
    TE_TRACEF(TE_ERROR, "Failed to complete a query on the old table, error = %d, natvie error %d, %s", -1, 0,
              "not a table name");
    dbEnv->error = 1;
    return FALSE;
  }
  context.pending = 1;
  TE_TRACEF(TE_DETAIL6, "Sql string to read table: %s", buffer);
  dbEnv->activeQueryHandle = virtaDbApi.dbiQuery(dbEnv->connectionHandle, buffer, readRow, finished, &context, -1);
  if (dbEnv->activeQueryHandle == 0) {
    TE_TRACEF(TE_ERROR, "Failed to complete a query on the old table, error = %d, natvie error %d, %s", -1, 0,
              "query not started");
    dbEnv->error = 1;
    context.pending = 0;
  }
  sueOpWait(&context);
  return dbEnv->error == 0 ? TRUE : FALSE;
}

/* Reads one column through the active query. 1: value; 0: NULL; -1: error
** (traced, error flag set). */
int readColumn(DbClientEnvironment *dbEnv, const char *name, void *destination, int32_t size) {
  if (virtaDbApi.dbiGetColumn(dbEnv->activeQueryHandle, name, destination, size)) return 1;
  int32_t error = virtaDbApi.dbiGetLastError(dbEnv->activeQueryHandle, nullptr, 0, nullptr);
  if (error == DBI_ERR_NULL_VALUE) return 0;
  TE_TRACEF(TE_ERROR, "Failed to read column: %s, error: %d", name, static_cast<int>(error));
  dbEnv->error = 1;
  return -1;
}

/* A row that could not be stored fails the read: it must not be lost
** without the read saying so. */
void refuseRow(DbClientEnvironment *dbEnv, const char *table, int32_t row) {
  TE_TRACEF(TE_ERROR, "Failed to store row %d of table %s", static_cast<int>(row), table);
  dbEnv->error = 1;
}

}  // namespace

BOOL BlibSueReadTable(BlibSueTable *table, uint32_t *present, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueReadTable");
  TE_LEAVE(readTable(table, present, dbEnv, reason, BlibSueReadRow, BlibSueOpFinished));
}

BOOL BlibSueReadIntTable(BlibSueIntTable *table, uint32_t *present, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueReadIntTable");
  TE_LEAVE(readTable(table, present, dbEnv, reason, BlibSueReadRowIntOnly, BlibSueOpFinishedIntOnly));
}

void BlibSueReadRow(void *context) {
  TE_ENTRY_TRACE("BlibSueReadRow");
  auto *read = static_cast<BlibSueReadContext *>(context);
  auto *table = static_cast<BlibSueTable *>(read->item);
  DbClientEnvironment *dbEnv = read->dbEnv;
  int32_t row = table->rowCount + 1;
  if (!makeRoom(table, row, true)) {
    refuseRow(dbEnv, table->name, row);
    TE_RETURN_TRACE();
    return;
  }
  assert(row <= table->capacity && "makeRoom gave the row its cells");
  for (int32_t j = 0; j < table->columnCount; j++) {
    const BlibSueColumn &column = table->columns[j];
    BlibSueCell &cell = table->cells[j][row - 1];
    clearCell(cell);
    int got;
    if (column.sqlType == BLIB_SUE_SQL_INTEGER) {
      cell.type = BLIB_SUE_INT;
      got = readColumn(dbEnv, column.name, &cell.data.i_value, 4);
      if (got > 0) TE_TRACEF(TE_DETAIL6, "Column: %s, value: %d (INT)", column.name, static_cast<int>(cell.data.i_value));
    } else if (column.sqlType == BLIB_SUE_SQL_VARCHAR) {
      cell.type = BLIB_SUE_STRING;
      got = readColumn(dbEnv, column.name, cell.data.s_value, 255);
      if (got > 0) TE_TRACEF(TE_DETAIL6, "Column: %s, value: %s (STRING)", column.name, cell.data.s_value);
    } else {
      TE_TRACEF(TE_ERROR, "Unknown type (%d) for column: %s", static_cast<int>(column.sqlType), column.name);
      dbEnv->error = 1;
      TE_RETURN_TRACE();
      return;
    }
    if (got < 0) {
      TE_RETURN_TRACE();
      return;
    }
    if (got == 0) clearCell(cell); /* NULL: type 0, number 0, empty text */
  }
  table->rowCount = row;
  TE_RETURN_TRACE();
}

void BlibSueReadRowIntOnly(void *context) {
  TE_ENTRY_TRACE("BlibSueReadRowIntOnly");
  auto *read = static_cast<BlibSueReadContext *>(context);
  auto *table = static_cast<BlibSueIntTable *>(read->item);
  DbClientEnvironment *dbEnv = read->dbEnv;
  int32_t row = table->rowCount + 1;
  if (table->rowCount >= BLIB_SUE_INT_MAX_ROWS) {
    TE_TRACEF(TE_ERROR, "Number of rows in table exceed %d", static_cast<int>(BLIB_SUE_INT_MAX_ROWS));
    dbEnv->error = 1;
    TE_RETURN_TRACE();
    return;
  }
  if (!makeRoom(table, row, true)) {
    refuseRow(dbEnv, table->name, row);
    TE_RETURN_TRACE();
    return;
  }
  for (int32_t j = 0; j < table->columnCount; j++) {
    const char *name = table->columns[j].name;
    int32_t &cell = table->cells[j][row - 1];
    cell = 0;
    if (readColumn(dbEnv, name, &cell, 4) < 0) {
      TE_RETURN_TRACE();
      return;
    }
    if (cell == 0)
      TE_TRACEF(TE_DETAIL6, "Column: %s, value: NULL (INT)", name);
    else
      TE_TRACEF(TE_DETAIL6, "Column: %s, value: %d (INT)", name, static_cast<int>(cell));
  }
  table->rowCount = row;
  TE_RETURN_TRACE();
}

void BlibSueOpFinished(void *context) { sueOpCompleted(&kOpFinished, context); }

void BlibSueOpFinishedIntOnly(void *context) { sueOpCompleted(&kOpFinishedIntOnly, context); }

/* ---- copy ---- */

namespace {

/* For each destination column, the index of the same-named source column
** (-1 when the source lacks it). The caller frees the array. */
int32_t *matchColumns(const BlibSueColumn *source, int32_t sourceCount, const BlibSueColumn *destination,
                      int32_t destinationCount) {
  auto *match = static_cast<int32_t *>(malloc(sizeof(int32_t) * static_cast<size_t>(destinationCount)));
  if (match == nullptr) return nullptr;
  for (int32_t j = 0; j < destinationCount; j++) match[j] = columnIndex(source, sourceCount, destination[j].name);
  return match;
}

/* Traces the value a cell takes; false for a type no cell may have. */
bool traceCellValue(const BlibSueColumn &column, const BlibSueCell &cell, bool fromSource) {
  switch (cell.type) {
    case BLIB_SUE_NULL:
      if (fromSource)
        TE_TRACEF(TE_DETAIL6, "Column: %s, copying value: NULL", column.name);
      else
        TE_TRACEF(TE_DETAIL6, "Column: %s, using default value: NULL", column.name);
      return true;
    case BLIB_SUE_INT:
      if (fromSource)
        TE_TRACEF(TE_DETAIL6, "Column: %s, copying value: %d (INT)", column.name, static_cast<int>(cell.data.i_value));
      else
        TE_TRACEF(TE_DETAIL6, "Column: %s, using default value: %d (INT)", column.name,
                  static_cast<int>(cell.data.i_value));
      return true;
    case BLIB_SUE_STRING:
      if (fromSource)
        TE_TRACEF(TE_DETAIL6, "Column: %s, copying value: %.256s (STRING)", column.name, cell.data.s_value);
      else
        TE_TRACEF(TE_DETAIL6, "Column: %s, using default value: %.256s (STRING)", column.name, cell.data.s_value);
      return true;
    default:
      if (fromSource)
        TE_TRACEF(TE_ERROR, "Unknown type: %d", static_cast<int>(cell.type));
      else
        TE_TRACEF(TE_ERROR, "Unknown default type: %d", static_cast<int>(cell.type));
      return false;
  }
}

/* Rows of both kinds are copied the same way; only the cell differs. */
BOOL copyCellRow(BlibSueTable *source, BlibSueTable *destination, int32_t row, const int32_t *match) {
  for (int32_t j = 0; j < destination->columnCount; j++) {
    const BlibSueColumn &column = destination->columns[j];
    bool found = match[j] >= 0;
    const BlibSueCell &from = found ? source->cells[match[j]][row - 1] : column.defaultValue;
    if (!traceCellValue(column, from, found)) return FALSE;
    BlibSueCell &cell = destination->cells[j][row - 1];
    copyCell(cell, from);
    if (column.valueRule.cell != nullptr) column.valueRule.cell(&cell, destination, row, j + 1);
  }
  if (destination->rowCallback != nullptr) destination->rowCallback(destination, row);
  return TRUE;
}

BOOL copyIntRow(BlibSueIntTable *source, BlibSueIntTable *destination, int32_t row, const int32_t *match) {
  for (int32_t j = 0; j < destination->columnCount; j++) {
    const BlibSueColumn &column = destination->columns[j];
    int32_t &cell = destination->cells[j][row - 1];
    if (match[j] >= 0) {
      cell = source->cells[match[j]][row - 1];
      TE_TRACEF(TE_DETAIL6, "Column: %s, copying value: %d (INT)", column.name, static_cast<int>(cell));
    } else {
      cell = column.defaultValue.data.i_value;
      TE_TRACEF(TE_DETAIL6, "Column: %s, using default value: %d (INT)", column.name, static_cast<int>(cell));
    }
    if (column.valueRule.intOnly != nullptr) column.valueRule.intOnly(&cell, destination, row, j + 1);
  }
  if (destination->rowCallback != nullptr) destination->rowCallback(destination, row);
  return TRUE;
}

/* The common frame of both copies: an empty destination, one new row per
** source row in order. 'limit' refuses rows beyond it (0: no limit). */
template <class Table, class CopyRow>
BOOL copyTable(Table *source, Table *destination, int32_t limit, CopyRow copyRow) {
  if (destination->rowCount != 0) {
    TE_TRACEF(TE_ERROR, "Destination table: %s is not empty", destination->name);
    return FALSE;
  }
  TE_TRACEF(TE_DETAIL6, "Copying table %s -> %s", source->name, destination->name);
  int32_t *match = matchColumns(source->columns, source->columnCount, destination->columns, destination->columnCount);
  if (match == nullptr) {
    TE_TRACEF(TE_ERROR, "Out of memory copying table %s", destination->name);
    return FALSE;
  }
  /* Room for every row at once: one block instead of one per doubling. A
  ** failure here shows at the first row that finds no room. */
  makeRoom(destination, limit > 0 && source->rowCount > limit ? limit : source->rowCount, false);
  int32_t seenEarly = firstSeenBeforeFilled(destination);
  BOOL result = TRUE;
  for (int32_t row = 1; row <= source->rowCount && result; row++) {
    if (limit > 0 && destination->rowCount >= limit) {
      TE_TRACEF(TE_ERROR, "Number of rows in table exceed %d", static_cast<int>(limit));
      result = FALSE;
    } else if (!makeRoom(destination, row, true)) {
      TE_TRACEF(TE_ERROR, "Failed to store row %d of table %s", static_cast<int>(row), destination->name);
      result = FALSE;
    } else {
      assert(row <= destination->capacity && "makeRoom gave the row its cells");
      destination->rowCount = row;
      clearRow(destination, row, seenEarly);
      result = copyRow(source, destination, row, match);
    }
  }
  free(match);
  return result;
}

}  // namespace

BOOL BlibSueCopyTable(BlibSueTable *source, BlibSueTable *destination, char *) {
  TE_ENTRY_TRACE("BlibSueCopyTable");
  TE_LEAVE(copyTable(source, destination, 0, copyCellRow));
}

BOOL BlibSueCopyIntTable(BlibSueIntTable *source, BlibSueIntTable *destination, char *) {
  TE_ENTRY_TRACE("BlibSueCopyIntTable");
  TE_LEAVE(copyTable(source, destination, BLIB_SUE_INT_MAX_ROWS, copyIntRow));
}

/* ---- write ---- */

namespace {

/* Refuses a statement that did not fit its buffer, or names that are not
** plain identifiers: either would change what the statement does. */
bool statementUsable(const SqlText &sql, const char *table, size_t size) {
  if (!sql.overflow) return true;
  TE_TRACEF(TE_ERROR, "Sql statement for table %s does not fit %d bytes", table, static_cast<int>(size));
  return false;
}

template <class Table>
bool namesUsable(const Table *table) {
  bool usable = sqlIsPlainName(table->name);
  for (int32_t j = 0; j < table->columnCount && usable; j++) usable = sqlIsPlainName(table->columns[j].name);
  if (!usable) TE_TRACEF(TE_ERROR, "Table %s has a name that can not be used in a statement", table->name);
  return usable;
}

/* "create table T (persistent, <first> integer primary key, ...)"; the
** integer-only table makes every column an integer. */
template <class Table>
bool buildCreate(SqlText *sql, const Table *table, bool integersOnly) {
  sqlAppend(sql, "create table %s (persistent, %s integer primary key", table->name, table->columns[0].name);
  for (int32_t j = 1; j < table->columnCount; j++) {
    const BlibSueColumn &column = table->columns[j];
    if (integersOnly || column.sqlType == BLIB_SUE_SQL_INTEGER) {
      sqlAppend(sql, ", %s integer", column.name);
    } else if (column.sqlType == BLIB_SUE_SQL_VARCHAR) {
      sqlAppend(sql, ", %s varchar(90)", column.name);
    } else {
      TE_TRACEF(TE_ERROR, "Unknown datatype: %d for column: %s", static_cast<int>(column.sqlType), column.name);
      return false;
    }
  }
  sqlAppend(sql, ")");
  return true;
}

/* Whether a cell goes into its row's insert: NULL cells are left out. */
bool hasValue(const BlibSueTable *table, int32_t column, int32_t row) {
  return table->cells[column][row - 1].type != BLIB_SUE_NULL;
}
bool hasValue(const BlibSueIntTable *, int32_t, int32_t) { return true; }

/* The head of a row's insert, "insert into T (<columns>) values (": the
** columns whose cells in the row are not NULL (every column of an
** integer-only table). False when no column has a value (there would be no
** statement to run). */
template <class Table>
bool buildHead(SqlText *sql, const Table *table, int32_t row) {
  sqlAppendText(sql, "insert into ");
  sqlAppendText(sql, table->name);
  sqlAppendText(sql, " (");
  int32_t written = 0;
  for (int32_t j = 0; j < table->columnCount; j++) {
    if (!hasValue(table, j, row)) continue;
    sqlAppendText(sql, table->columns[j].name);
    sqlAppendChar(sql, ',');
    written++;
  }
  if (written == 0) return false;
  sqlReplaceLast(sql, ')');
  sqlAppendText(sql, " values (");
  return true;
}

/* The values of a cell-table row, in the head's columns; the column's SQL
** type chooses how the value is written. */
void buildValues(SqlText *sql, const BlibSueTable *table, int32_t row) {
  for (int32_t j = 0; j < table->columnCount; j++) {
    const BlibSueCell &cell = table->cells[j][row - 1];
    const BlibSueColumn &column = table->columns[j];
    if (cell.type == BLIB_SUE_NULL) continue;
    if (column.sqlType == BLIB_SUE_SQL_INTEGER) {
      sqlAppendInt(sql, cell.data.i_value);
      TE_TRACEF(TE_DETAIL6, "Adding INT value: %d for column: %s", static_cast<int>(cell.data.i_value), column.name);
    } else {
      sqlAppendLiteral(sql, cell.data.s_value, sizeof cell.data.s_value);
      TE_TRACEF(TE_DETAIL6, "Adding STR value: %.256s for column: %s", cell.data.s_value, column.name);
    }
    sqlAppendChar(sql, ',');
  }
  sqlReplaceLast(sql, ')');
}

void buildValues(SqlText *sql, const BlibSueIntTable *table, int32_t row) {
  for (int32_t j = 0; j < table->columnCount; j++) {
    int32_t value = table->cells[j][row - 1];
    sqlAppendInt(sql, value);
    sqlAppendChar(sql, ',');
    TE_TRACEF(TE_DETAIL6, "Adding INT value: %d for column: %s", static_cast<int>(value), table->columns[j].name);
  }
  sqlReplaceLast(sql, ')');
}

/* The head that the statement buffer holds, of the insert of the row
** written last (row 0: none that can be used). */
struct InsertHead {
  int32_t row = 0;
  size_t length = 0;
};

/* Whether two rows have values in the same columns, so their inserts share
** their head. */
template <class Table>
bool sameColumns(const Table *table, int32_t row, int32_t other) {
  for (int32_t j = 0; j < table->columnCount; j++)
    if (hasValue(table, j, row) != hasValue(table, j, other)) return false;
  return true;
}

/* The insert of one row into the buffer; the head of the row before is
** kept when it is the same, so most rows write only their values. */
template <class Table>
bool buildInsert(SqlText *sql, const Table *table, int32_t row, InsertHead *head) {
  if (head->row > 0 && sameColumns(table, row, head->row)) {
    sqlTruncate(sql, head->length);
  } else {
    sqlTextInit(sql, sql->buffer, sql->size);
    head->row = 0;
    if (!buildHead(sql, table, row)) return false;
    if (!sql->overflow) *head = {row, sql->length};
  }
  buildValues(sql, table, row);
  return true;
}

/* Creates the table, then issues one insert per row without waiting for the
** others; a row whose insert can not be built or started fails the write but
** not the other rows. 'batch' > 0 waits for every outstanding insert after
** issuing the inserts of rows 1, batch + 1, 2 x batch + 1, ... */
template <class Table>
BOOL writeTable(Table *table, DbClientEnvironment *dbEnv, char *reason, size_t size, bool integersOnly,
                int32_t batch, DbiCallback finished) {
  char buffer[kBigStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, size);
  BlibSueReadContext context = {dbEnv, nullptr, 0};
  if (!namesUsable(table) || !buildCreate(&sql, table, integersOnly) || !statementUsable(sql, table->name, size))
    return FALSE;
  TE_TRACEF(TE_DETAIL5, "Create table string: %s", buffer);
  if (dbEnv->error != 0) {
    /* Something before the write failed (a value rule's lookup, say) and
    ** has said so: the write would fail whatever the create did, so the
    ** table is not made, and the create is not blamed for it. */
    TE_TRACEF(TE_ERROR, "Table %s not written: an operation before the write failed", table->name);
    return FALSE;
  }
  if (!BlibSueCreateNewTable(dbEnv, buffer, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to create table: %s", table->name);
    return FALSE;
  }
  InsertHead head;
  for (int32_t row = 1; row <= table->rowCount; row++) {
    if (!buildInsert(&sql, table, row, &head)) {
      TE_TRACEF(TE_ERROR, "Row %d of table %s has no value to insert", static_cast<int>(row), table->name);
      dbEnv->error = 1;
      continue;
    }
    if (!statementUsable(sql, table->name, size)) {
      dbEnv->error = 1;
      continue;
    }
    TE_TRACEF(TE_DETAIL5, "Sql to insert row: %s", buffer);
    context.pending++;
    if (virtaDbApi.dbiExecute(dbEnv->connectionHandle, buffer, finished, &context, 0) == 0) {
      TE_TRACEF(TE_ERROR, "Failed to complete a query on the old table, error = %d, natvie error %d, %s", -1, 0,
                "insert not started");
      dbEnv->error = 1;
      context.pending--;
    }
    if (batch > 0 && (row - 1) % batch == 0) sueOpWait(&context);
  }
  sueOpWait(&context);
  return dbEnv->error == 0 ? TRUE : FALSE;
}

}  // namespace

BOOL BlibSueWriteTable(BlibSueTable *table, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueWriteTable");
  TE_LEAVE(writeTable(table, dbEnv, reason, kStatementSize, false, 0, BlibSueOpFinished));
}

BOOL BlibSueWriteBigTable(BlibSueTable *table, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueWriteBigTable");
  TE_LEAVE(writeTable(table, dbEnv, reason, kBigStatementSize, false, 0, BlibSueOpFinished));
}

BOOL BlibSueWriteIntTable(BlibSueIntTable *table, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueWriteIntTable");
  TE_LEAVE(writeTable(table, dbEnv, reason, kStatementSize, true, kIntInsertBatch, BlibSueOpFinishedIntOnly));
}

BOOL BlibSueWriteIntBigTable(BlibSueIntTable *table, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueWriteIntBigTable");
  TE_LEAVE(
      writeTable(table, dbEnv, reason, kBigStatementSize, true, kIntInsertBatch, BlibSueOpFinishedIntOnly));
}

/* ---- modify and remove ---- */

namespace {

/* The operations one variant of the modification chains. */
template <class Table>
struct ModifyOps {
  Table *(*create)(const char *, decltype(Table::rowCallback), uint32_t, int32_t, const BlibSueColumn *);
  void (*destroy)(Table *);
  BOOL (*read)(Table *, uint32_t *, DbClientEnvironment *, char *);
  BOOL (*copy)(Table *, Table *, char *);
  BOOL (*write)(Table *, DbClientEnvironment *, char *);
};

constexpr ModifyOps<BlibSueTable> kCellOps = {BlibSueCreateTable, BlibSueDestroyTable, BlibSueReadTable,
                                              BlibSueCopyTable, BlibSueWriteTable};
constexpr ModifyOps<BlibSueIntTable> kIntOps = {BlibSueCreateIntTable, BlibSueDestroyIntTable, BlibSueReadIntTable,
                                                BlibSueCopyIntTable, BlibSueWriteIntTable};
constexpr ModifyOps<BlibSueIntTable> kIntBigOps = {BlibSueCreateIntTable, BlibSueDestroyIntTable,
                                                   BlibSueReadIntTable, BlibSueCopyIntTable,
                                                   BlibSueWriteIntBigTable};

/* Read the old table, copy it into the new layout, write the new table;
** both in-memory tables are destroyed on every path. */
template <class Table>
BOOL modifyTable(const ModifyOps<Table> &ops, uint32_t capacity, const char *oldName,
                 const BlibSueColumn *oldColumns, int32_t oldCount, const char *newName,
                 const BlibSueColumn *newColumns, int32_t newCount, DbClientEnvironment *dbEnv, char *reason) {
  Table *oldTable = ops.create(oldName, nullptr, capacity, oldCount, oldColumns);
  if (oldTable == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to create data structure for old table %s", oldName);
    return FALSE;
  }
  Table *newTable = ops.create(newName, nullptr, capacity, newCount, newColumns);
  if (newTable == nullptr) {
    ops.destroy(oldTable);
    TE_TRACEF(TE_ERROR, "Failed to create data structure for new table %s", newName);
    return FALSE;
  }
  BOOL result = FALSE;
  uint32_t present = 0;
  if (!ops.read(oldTable, &present, dbEnv, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to read/check presence of old tables %s", oldName);
    writeReason(reason,
                "Execution error: Data converison failure for database table %s to %s, Error reading database.",
                oldName, newName);
  } else if (present == 0) {
    TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", oldName);
    result = TRUE;
  } else if (!ops.copy(oldTable, newTable, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to copy table: %s to %s", oldName, newName);
  } else if (!ops.write(newTable, dbEnv, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to write new table %s", newName);
    writeReason(reason,
                "Execution error: Data converison failure for database table %s to %s, Error writing database.",
                oldName, newName);
  } else {
    TE_TRACEF(TE_INFO, "Created table '%s' by using input from table '%s'", newName, oldName);
    result = TRUE;
  }
  ops.destroy(oldTable);
  ops.destroy(newTable);
  return result;
}

}  // namespace

BOOL BlibSueModifyTable(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount, const char *newName,
                        const BlibSueColumn *newColumns, int32_t newCount, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueModifyTable");
  TE_LEAVE(modifyTable(kCellOps, BLIB_SUE_DEFAULT_ROWS, oldName, oldColumns, oldCount, newName, newColumns,
                           newCount, dbEnv, reason));
}

BOOL BlibSueModifyTableMaxRows(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount,
                               const char *newName, const BlibSueColumn *newColumns, int32_t newCount,
                               DbClientEnvironment *dbEnv, char *reason, uint32_t capacity) {
  TE_ENTRY_TRACE("BlibSueModifyTable");
  TE_LEAVE(modifyTable(kCellOps, capacity, oldName, oldColumns, oldCount, newName, newColumns, newCount, dbEnv,
                           reason));
}

BOOL BlibSueModifyTableIntOnly(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount,
                               const char *newName, const BlibSueColumn *newColumns, int32_t newCount,
                               DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueModifyTableIntOnly");
  TE_LEAVE(modifyTable(kIntOps, BLIB_SUE_INT_DEFAULT_ROWS, oldName, oldColumns, oldCount, newName, newColumns,
                           newCount, dbEnv, reason));
}

BOOL BlibSueModifyIntBigTable(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount,
                              const char *newName, const BlibSueColumn *newColumns, int32_t newCount,
                              DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueModifyIntBigTable");
  TE_LEAVE(modifyTable(kIntBigOps, BLIB_SUE_INT_DEFAULT_ROWS, oldName, oldColumns, oldCount, newName,
                           newColumns, newCount, dbEnv, reason));
}

BOOL BlibSueRemoveTable(const char *name, DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("BlibSueRemoveTable");
  uint32_t present = 0;
  if (!BlibSueCheckTable(dbEnv, name, &present, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to check table: %s presence in DB", name);
    TE_LEAVE(FALSE);
  }
  if (present == 0) {
    TE_TRACEF(TE_DETAIL5, "Table: %s does not exist in DB, no operation needed", name);
    TE_LEAVE(TRUE);
  }
  if (!BlibSueRemoveOldTable(dbEnv, name, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to remove table: %s from DB", name);
    TE_LEAVE(FALSE);
  }
  TE_TRACEF(TE_INFO, "Removed table: %s from DB", name);
  TE_LEAVE(TRUE);
}
