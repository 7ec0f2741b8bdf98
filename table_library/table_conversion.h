/*
** In-memory tables and the whole-table conversion operations (unit
** BlibSueConvert).
**
** A conversion step holds a database table in memory while it converts it:
** the rows of the old table are read into one table (BlibSueReadTable),
** copied into a second table that has the new column list, by column name
** with defaults for new columns and per-cell value rules (BlibSueCopyTable),
** and the second table is written with one "create table" and one "insert
** into" per row (BlibSueWriteTable). BlibSueModifyTable chains the three;
** BlibSueRemoveTable drops a table when it exists.
**
** Cell storage is column-major: cells[j] points to the first cell of column
** j, and the cell of row r (from 1) is cells[j][r - 1]. A cell table grows
** when it receives more rows than it was created for, so no row is ever
** dropped or stored out of bounds. The integer-only table holds bare
** 32-bit cells (NULL is held as 0) and refuses more than 1000 rows.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_context.h"
#include "sue_statements.h"

/* Cell types. */
constexpr uint32_t BLIB_SUE_NULL = 0;
constexpr uint32_t BLIB_SUE_INT = 1;
constexpr uint32_t BLIB_SUE_STRING = 2;

/* Column SQL types: "integer" and "varchar(90)". */
constexpr uint32_t BLIB_SUE_SQL_INTEGER = 1;
constexpr uint32_t BLIB_SUE_SQL_VARCHAR = 2;

constexpr uint32_t BLIB_SUE_DEFAULT_ROWS = 100;      /* capacity 0 of a cell table */
constexpr uint32_t BLIB_SUE_INT_DEFAULT_ROWS = 1000; /* capacity 0 of an integer-only table */
constexpr int32_t BLIB_SUE_INT_MAX_ROWS = 1000;      /* the most rows an integer-only table takes */

/* One value: both members side by side; only the one that type names is
** meaningful. */
struct BlibSueCell {
  uint32_t type;
  struct {
    int32_t i_value;
    char s_value[256];
  } data;
};
static_assert(sizeof(BlibSueCell) == 264);

struct BlibSueTable;
struct BlibSueIntTable;

/* A value rule: called after the copy filled the cell of this column in a
** row (cell, destination table, row from 1, column from 1); may change the
** cell in place. */
typedef void (*BlibSueCellRule)(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column);
typedef void (*BlibSueIntRule)(int32_t *cell, BlibSueIntTable *table, int32_t row, int32_t column);

/* Cell tables call .cell, integer-only tables .intOnly; a template sets the
** one its table kind uses (a bare function or nullptr initialises .cell). */
union BlibSueValueRule {
  BlibSueCellRule cell;
  BlibSueIntRule intOnly;
};

/* One column of a table layout (a column template is a constant array of
** these; the first column is the primary key theclientsuniqueid). */
struct BlibSueColumn {
  const char *name;         /* written to SQL in this spelling; matched without regard to case */
  uint32_t sqlType;         /* BLIB_SUE_SQL_INTEGER or BLIB_SUE_SQL_VARCHAR */
  BlibSueCell defaultValue; /* what a copy puts here when the source lacks the column */
  BlibSueValueRule valueRule;
};
/* A column is 276 bytes on the 32-bit target. */
static_assert(sizeof(void *) != 4 || sizeof(BlibSueColumn) == 276);

typedef void (*BlibSueRowCallback)(BlibSueTable *table, int32_t row);
typedef void (*BlibSueIntRowCallback)(BlibSueIntTable *table, int32_t row);

struct BlibSueTable {
  char *name; /* the table's own copy */
  BlibSueRowCallback rowCallback;
  int32_t rowCount;
  int32_t columnCount;
  BlibSueColumn *columns; /* the table's own deep copy of the template */
  BlibSueCell **cells;    /* columnCount pointers into one block of cells */
  int32_t capacity;       /* rows the block holds now */
};

struct BlibSueIntTable {
  char *name;
  BlibSueIntRowCallback rowCallback;
  int32_t rowCount;
  int32_t columnCount;
  BlibSueColumn *columns;
  int32_t **cells;
  int32_t capacity;
};

/* The context a read or write hands to the database client: {dbEnv, the
** table being filled (null in a write), operations not yet completed}. */
using BlibSueReadContext = SueOpContext;

/* ---- tables ---- */

BlibSueTable *BlibSueCreateTable(const char *name, BlibSueRowCallback rowCallback, uint32_t capacity,
                                 int32_t columnCount, const BlibSueColumn *columns);
BlibSueIntTable *BlibSueCreateIntTable(const char *name, BlibSueIntRowCallback rowCallback, uint32_t capacity,
                                       int32_t columnCount, const BlibSueColumn *columns);
void BlibSueDestroyTable(BlibSueTable *table);
void BlibSueDestroyIntTable(BlibSueIntTable *table);
BlibSueCell *BlibSueGetCell(BlibSueTable *table, const char *column, int32_t row);
int32_t *BlibSueGetCellIntOnly(BlibSueIntTable *table, const char *column, int32_t row);
BlibSueColumn *BlibSueCloneCols(const BlibSueColumn *columns, int32_t count);
BlibSueColumn *BlibSueCloneColsIntOnly(const BlibSueColumn *columns, int32_t count);
void BlibSueDestroyCols(BlibSueColumn *columns, int32_t count);
void BlibSueDestroyColsIntOnly(BlibSueColumn *columns, int32_t count);

/* ---- read, copy, write ---- */

/* TRUE with *present 0 (no such table, nothing read) or 1 (every row read). */
BOOL BlibSueReadTable(BlibSueTable *table, uint32_t *present, DbClientEnvironment *dbEnv, char *reason);
BOOL BlibSueReadIntTable(BlibSueIntTable *table, uint32_t *present, DbClientEnvironment *dbEnv, char *reason);
/* Fills an empty destination from the source, by column name. */
BOOL BlibSueCopyTable(BlibSueTable *source, BlibSueTable *destination, char *reason);
BOOL BlibSueCopyIntTable(BlibSueIntTable *source, BlibSueIntTable *destination, char *reason);
/* Creates the table and inserts every row; statements of at most 2048 bytes
** (4096 for the Big forms), each with its terminating zero. */
BOOL BlibSueWriteTable(BlibSueTable *table, DbClientEnvironment *dbEnv, char *reason);
BOOL BlibSueWriteBigTable(BlibSueTable *table, DbClientEnvironment *dbEnv, char *reason);
BOOL BlibSueWriteIntTable(BlibSueIntTable *table, DbClientEnvironment *dbEnv, char *reason);
BOOL BlibSueWriteIntBigTable(BlibSueIntTable *table, DbClientEnvironment *dbEnv, char *reason);

/* Callbacks given to the database client (context: BlibSueReadContext). */
void BlibSueReadRow(void *context);
void BlibSueReadRowIntOnly(void *context);
void BlibSueOpFinished(void *context);
void BlibSueOpFinishedIntOnly(void *context);

/* ---- whole-table conversion and removal ---- */

/* Reads the old table, copies it into the new layout and writes the new
** table. An absent old table is nothing to convert (TRUE). reason (a buffer
** of SUE_REASON_SIZE, may be null) receives the failure text of a read or
** write. */
BOOL BlibSueModifyTable(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount, const char *newName,
                        const BlibSueColumn *newColumns, int32_t newCount, DbClientEnvironment *dbEnv, char *reason);
BOOL BlibSueModifyTableIntOnly(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount,
                               const char *newName, const BlibSueColumn *newColumns, int32_t newCount,
                               DbClientEnvironment *dbEnv, char *reason);
BOOL BlibSueModifyTableMaxRows(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount,
                               const char *newName, const BlibSueColumn *newColumns, int32_t newCount,
                               DbClientEnvironment *dbEnv, char *reason, uint32_t capacity);
BOOL BlibSueModifyIntBigTable(const char *oldName, const BlibSueColumn *oldColumns, int32_t oldCount,
                              const char *newName, const BlibSueColumn *newColumns, int32_t newCount,
                              DbClientEnvironment *dbEnv, char *reason);
/* Drops the table when it exists; TRUE when dropped or absent. */
BOOL BlibSueRemoveTable(const char *name, DbClientEnvironment *dbEnv, char *reason);
