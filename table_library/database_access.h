/*
** The conversion service's connection to the platform database, table
** checks, the create and drop statements the library waits for one by one,
** and a row-level interface over single rows (unit BlibSueFunc).
**
** Every operation goes through the database client's function table and
** completes in a callback that runs inside dbiDispatch while the operation
** waits; callbacks talk to the waiting operation only through the flags of
** the DbClientEnvironment.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_context.h"

/* ---- connection and table checks ---- */

/* TRUE when connected (a connection that is already open is reused). */
BOOL BlibSueConnectToDb(DbClientEnvironment *dbEnv);
/* TRUE when the disconnect itself succeeded (or there was nothing to close). */
BOOL BlibSueDisConnectFromDb(DbClientEnvironment *dbEnv);
/* TRUE when the catalogue answered; *present 1 when the table exists. */
BOOL BlibSueCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present, char *reason);
/* Runs a catalogue query of at most one row with BlibSueGotRow and
** BlibSueQueryComplete and waits; *present 1 when it gave a row. */
BOOL BlibSueAskCatalogue(DbClientEnvironment *dbEnv, const char *statement, uint32_t *present);
/* Runs one "create table" statement and waits for it. */
BOOL BlibSueCreateNewTable(DbClientEnvironment *dbEnv, const char *statement, char *reason);
/* Runs "drop table <table>" and waits for it. */
BOOL BlibSueRemoveOldTable(DbClientEnvironment *dbEnv, const char *table, char *reason);

/* Callbacks given to the database client (context: dbEnv, or the statement
** context of sue_statements.h for the two statement confirmations). */
void BlibSueConnectCfm(void *dbEnv);
void BlibSueAbnormDisconnectInd(void *dbEnv);
void BlibSueDisconnectInd(void *dbEnv);
void BlibSueGotRow(void *dbEnv);
void BlibSueQueryComplete(void *dbEnv);
void BlibSueCreateTableCfm(void *context);
void BlibSueRemoveTableCfm(void *context);

/* ---- row-level interface ---- */

/* One column of one row, linked in column order. */
struct BlibColumnNode {
  char *textValue;
  char *columnName;
  int32_t intValue;
  double doubleValue;
  uint32_t type;     /* BLIB_NODE_TEXT, BLIB_NODE_INTEGER or BLIB_NODE_DOUBLE */
  uint32_t nullMark; /* BLIB_NODE_NULL when the value is NULL */
  BlibColumnNode *next;
};
constexpr uint32_t BLIB_NODE_TEXT = 0;
constexpr uint32_t BLIB_NODE_INTEGER = 1;
constexpr uint32_t BLIB_NODE_DOUBLE = 2;
constexpr uint32_t BLIB_NODE_NULL = 8;

/* A row layout: column names with their type texts ("varchar(...)",
** "integer" or "double") and, for columns a new layout adds, the value as
** text; ended by an entry whose type is empty or null. */
struct BlibRowColumn {
  const char *name;
  const char *type;
  const char *value;
};

/* {key, row identifier} of a row that BlibRowDelete may be told about. */
struct BlibRowKey {
  int32_t key;
  int32_t rowId;
};

/* The context of a data-change subscription that BlibRowDelete serves. */
struct BlibRowDeleteContext {
  DbClientEnvironment *dbEnv;
  const char *table;
  const BlibRowKey *keys;
  int32_t keyCount;
};

/* Completions of row statements (context: the statement context). */
void BlibSueUpdateRowCfm(void *context);
void BlibSueInsertRowCfm(void *context);
void BlibSueDeleteRowCfm(void *context);
/* Completions of a data-change subscription and of an aborted query. */
void BlibSueEndOfDeltaChanges(void *dbEnv);
void BlibSueAborted(void *dbEnv);
/* Data-change callbacks. */
void BlibRowUpdated(void *context);
void BlibRowDelete(void *context);

/* Reads the current row of the active query: one node per layout column,
** appended to both lists (each list gets its own node). */
BOOL BlibReadDatafromDb(DbClientEnvironment *dbEnv, const BlibRowColumn *layout, BlibColumnNode **list,
                        BlibColumnNode **copy);
/* Appends nodes for the columns of newLayout after the column of the list's
** last node, with the values newLayout holds. */
BOOL BlibReadDatafromNewTable(const BlibRowColumn *newLayout, BlibColumnNode **list);
/* Statement builders; each writes into (or, the value list, appends to) the
** buffer and returns FALSE when the statement does not fit. */
BOOL BlibCellCreateTableString(char *buffer, size_t size, const char *table, const BlibRowColumn *layout);
BOOL BlibInsTableNameInToSqlCm(char *buffer, size_t size, const char *table, const BlibColumnNode *list);
BOOL LrsRcCellInsVarInToSq(char *buffer, size_t size, const BlibColumnNode *list);
/* Node list routines. */
BlibColumnNode *BlibCopyColumString(BlibColumnNode *after, const char *name, const char *value, uint32_t nullMark);
BlibColumnNode *BlibCopyColumInteger(BlibColumnNode *after, const char *name, int32_t value, uint32_t nullMark);
BlibColumnNode *BlibCopyColumDouble(BlibColumnNode *after, const char *name, double value, uint32_t nullMark);
void BlibFreeColumList(BlibColumnNode *list);
/* The layout entry just after the column of the list's last node (the
** layout's start for an empty list, its end when the column is not in it);
** *last receives the last node. */
const BlibRowColumn *BlibFindLast(BlibColumnNode *list, const BlibRowColumn *layout, BlibColumnNode **last);
/* Unlinks and frees the nodes whose columns the layout does not list as an
** "integer" or "varchar(" column; returns the new head of the list. */
BlibColumnNode *BlibFindRemove(BlibColumnNode *list, const BlibRowColumn *layout);
