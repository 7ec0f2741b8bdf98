/*
** Connection, table checks, create and drop statements, and the row-level
** interface (unit BlibSueFunc; see database_access.h).
**
** Every wait here lasts until the awaited operation's own completion has
** run, and only then looks at the error flag: a callback never runs later
** on a waiter that has already returned (the present pointer of a table
** check would otherwise point into a stack frame that is gone).
*/
#include "database_access.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "cell_blocks.h"
#include "sql_text.h"
#include "sue_statements.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace {

// The unit name that every SueSingleTexts below carries, so each statement's trace and reason name
// this unit.
constexpr char TE_UNIT[] = "BlibSueFunc";

/* The text size the callbacks of this unit give dbiGetError. */
constexpr int32_t kErrorTextSize = 200;

// Texts for the two table statements that the library waits on. Their last field is true, while
// the three row-statement texts below carry false. The whole struct is handed to sueSingleRun and
// to the matching sueSingleCompleted.
constexpr SueSingleTexts kCreateTableCfm = {TE_UNIT, "BlibSueCreateTableCfm",
                                            "Failed to create new table, error = %d, nativeError = %d, %s", true};
constexpr SueSingleTexts kRemoveTableCfm = {TE_UNIT, "BlibSueRemoveTableCfm",
                                            "Failed to remove old table, error = %d, nativeError = %d, %s", true};
// Row-statement texts, used only by the three row confirmations through sueSingleCompleted.
constexpr SueSingleTexts kUpdateRowCfm = {
    TE_UNIT, "BlibSueUpdateRowCfm", "Failed to update row in new table, error = %d, nativeError = %d, %s", false};
constexpr SueSingleTexts kInsertRowCfm = {
    TE_UNIT, "BlibSueInsertRowCfm", "Failed to insert row in new table, error = %d, nativeError = %d, %s", false};
constexpr SueSingleTexts kDeleteRowCfm = {
    TE_UNIT, "BlibSueDeleteRowCfm", "Failed to delete row in new table, error = %d, nativeError = %d, %s", false};

// Callbacks get their context untyped. The cast is only right for callbacks registered with the
// DbClientEnvironment itself as context; BlibRowDelete gets a BlibRowDeleteContext instead.
DbClientEnvironment *envOf(void *context) { return static_cast<DbClientEnvironment *>(context); }

/* The outcome of the operation whose callback is running. */
int32_t connectionError(DbClientEnvironment *dbEnv) {
  // Starts empty, so a call that writes no text still hands sueNoteFailure a terminated string.
  char text[kErrorTextSize] = "";
  int32_t native = 0;
  // Asked on the connection handle, not on a query handle, so every callback of this unit learns
  // its outcome the same way; any nonzero result counts as failure.
  int32_t result = virtaDbApi.dbiGetError(dbEnv->connectionHandle, text, kErrorTextSize, &native);
  if (result != 0) sueNoteFailure(text);
  return result;
}

}  // namespace

/* ---- connection ---- */

BOOL BlibSueConnectToDb(DbClientEnvironment *dbEnv) {
  TE_ENTRY_TRACE("BlibSueConnectToDb");
  // An open connection is reused as it stands, and its error flag is left untouched.
  if (dbEnv->connected != 0) {
    TE_RETURN_TRACE();
    return TRUE;
  }
  // Cleared so that a failure left by earlier work does not end the wait loop below at once.
  dbEnv->error = 0;
  const char *name = nullptr;
  // Retries until the platform gives a database name, with no count or delay between attempts.
  while (!VirtaDb_getName(&name)) {
  }
  // Both the confirmation and the abnormal-disconnect indication get dbEnv as context, so either
  // one can end the wait below.
  dbEnv->connectionHandle = virtaDbApi.dbiConnect(dbEnv->clientHandle, name, BlibSueConnectCfm, dbEnv,
                                                  BlibSueAbnormDisconnectInd, dbEnv, 0, 0);
  if (dbEnv->connectionHandle == 0) {
    /* The client took nothing on, so no confirmation will come. */
    TE_TRACEF(TE_ERROR, "Failed connecting to DB, error = %d", -1);
    dbEnv->error = 1;
    TE_RETURN_TRACE();
    return FALSE;
  }
  // Dispatches callbacks until BlibSueConnectCfm sets connected or any callback sets error.
  // BlibSueAbnormDisconnectInd also sets error, so a dropped attempt ends the wait.
  while (dbEnv->connected == 0) {
    sueDispatchOne(dbEnv);
    if (dbEnv->error != 0) {
      TE_RETURN_TRACE();
      return FALSE;
    }
  }
  TE_RETURN_TRACE();
  return TRUE;
}

void BlibSueConnectCfm(void *context) {
  TE_ENTRY_TRACE("BlibSueConnectCfm");
  DbClientEnvironment *dbEnv = envOf(context);
  // A result of 0 means the connect succeeded; only then does connected become 1.
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Failed connecting to DB, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
  } else {
    dbEnv->connected = 1;
  }
  TE_RETURN_TRACE();
}

void BlibSueAbnormDisconnectInd(void *context) {
  TE_ENTRY_TRACE("BlibSueAbnormDisconnectInd");
  DbClientEnvironment *dbEnv = envOf(context);
  TE_TRACE(TE_ERROR, "Unexpected disconnect from DB");
  // Setting error makes any waiting loop return FALSE. Clearing connected makes the next
  // BlibSueConnectToDb connect again rather than reuse the handle.
  dbEnv->error = 1;
  dbEnv->connected = 0;
  TE_RETURN_TRACE();
}

/* The result is the disconnect's own: an error flag that earlier work left
** set does not turn a good disconnect into a failure, and it is still set
** afterwards. A context that is not connected has nothing to close. */
BOOL BlibSueDisConnectFromDb(DbClientEnvironment *dbEnv) {
  TE_ENTRY_TRACE("BlibSueDisConnectFromDb");
  // Runs before the connected check, so the cells go back even when there is no connection to
  // close.
  cellBlocksRelease(); /* the run is over: the cells kept for its tables go back */
  if (dbEnv->connected == 0) {
    TE_RETURN_TRACE();
    return TRUE;
  }
  // For example, an earlier error of 1 and a good disconnect give TRUE as the result, with error
  // still 1 after the OR below.
  uint32_t earlierError = dbEnv->error;
  dbEnv->error = 0;
  dbEnv->done = 0;
  BOOL result = FALSE;
  // A negative return means the client took nothing on, so no indication will come and there is
  // nothing to wait for.
  if (virtaDbApi.dbiDisconnect(dbEnv->connectionHandle, BlibSueDisconnectInd, dbEnv) < 0) {
    TE_TRACEF(TE_ERROR, "Failed disconnecting from DB, error = %d", -1);
    dbEnv->error = 1;
  } else {
    result = sueWaitDone(dbEnv);
  }
  dbEnv->error |= earlierError;
  TE_RETURN_TRACE();
  return result;
}

void BlibSueDisconnectInd(void *context) {
  TE_ENTRY_TRACE("BlibSueDisconnectInd");
  DbClientEnvironment *dbEnv = envOf(context);
  // Connected is cleared only on success; a failed disconnect leaves the context still marked as
  // connected.
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Failed disconnecting from DB, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
  } else {
    dbEnv->connected = 0;
  }
  // Set on both paths, so the waiter wakes whether or not the disconnect failed.
  dbEnv->done = 1;
  TE_RETURN_TRACE();
}

/* ---- table checks ---- */

/* The catalogue lists every name in lower case. */
BOOL BlibSueCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present, char *) {
  TE_ENTRY_TRACE("BlibSueCheckTable");
  *present = 0;
  // Holds up to 255 characters plus the terminator. A strnlen result of 256 means no terminator
  // was found within the buffer, and the name is refused.
  char lowerName[256];
  size_t length = strnlen(table, sizeof lowerName);
  char buffer[TE_MAX_TEXT];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  if (length < sizeof lowerName) {
    // The loop bound is <= length, so the terminator is copied too.
    for (size_t i = 0; i <= length; i++) lowerName[i] = static_cast<char>(tolower(static_cast<unsigned char>(table[i])));
    sqlAppend(&sql, "select name from tables where name=");
    // Quoted as a literal, with any quote in the name doubled.
    sqlAppendLiteral(&sql, lowerName);
  }
  // Covers both a name too long for lowerName and a statement that overflowed the TE_MAX_TEXT
  // buffer.
  if (length >= sizeof lowerName || sql.overflow) {
    TE_TRACEF(TE_ERROR, "Table name too long to check: %.100s", table);
    TE_RETURN_TRACE();
    return FALSE;
  }
  BOOL result = BlibSueAskCatalogue(dbEnv, buffer, present);
  TE_RETURN_TRACE();
  return result;
}

BOOL BlibSueAskCatalogue(DbClientEnvironment *dbEnv, const char *statement, uint32_t *present) {
  *present = 0;
  // Published in the context for BlibSueGotRow. It is reset after the wait, so a later row
  // callback cannot write through it.
  dbEnv->present = present;
  dbEnv->done = 0;
  BOOL result = FALSE;
  // A zero handle means the query was not taken on. The final 1 limits the answer to one row.
  if (virtaDbApi.dbiQuery(dbEnv->connectionHandle, statement, BlibSueGotRow, BlibSueQueryComplete, dbEnv, 1) == 0) {
    TE_TRACEF(TE_ERROR, "Failed retrieving row from DB, error = %d", -1);
    dbEnv->error = 1;
  } else {
    result = sueWaitDone(dbEnv);
  }
  dbEnv->present = nullptr;
  return result;
}

void BlibSueGotRow(void *context) {
  TE_ENTRY_TRACE("BlibSueGotRow");
  DbClientEnvironment *dbEnv = envOf(context);
  // Any row that arrives without an error marks the table present. With no check under way
  // (present null), nothing is written.
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Failed retrieving row from DB, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
  } else if (dbEnv->present != nullptr) {
    *dbEnv->present = 1;
  }
  TE_RETURN_TRACE();
}

void BlibSueQueryComplete(void *context) {
  TE_ENTRY_TRACE("BlibSueQueryComplete");
  DbClientEnvironment *dbEnv = envOf(context);
  // Done is set before the error check, so the waiter wakes and then sees any error flagged here.
  dbEnv->done = 1;
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Failed retrieving row from DB, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
  }
  TE_RETURN_TRACE();
}

/* ---- create and drop ---- */

BOOL BlibSueCreateNewTable(DbClientEnvironment *dbEnv, const char *statement, char *) {
  TE_ENTRY_TRACE("BlibSueCreateNewTable");
  // The statement is run exactly as given; BlibCellCreateTableString is the builder for such text.
  BOOL result = sueSingleRun(&kCreateTableCfm, dbEnv, statement, BlibSueCreateTableCfm);
  TE_RETURN_TRACE();
  return result;
}

void BlibSueCreateTableCfm(void *context) { sueSingleCompleted(&kCreateTableCfm, context); }

BOOL BlibSueRemoveOldTable(DbClientEnvironment *dbEnv, const char *table, char *) {
  TE_ENTRY_TRACE("BlibSueRemoveOldTable");
  char buffer[TE_MAX_TEXT];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  BOOL result = FALSE;
  // The name goes into the statement unquoted, so only a plain name is accepted. sqlAppend fails
  // when the text does not fit the buffer.
  if (!sqlIsPlainName(table) || !sqlAppend(&sql, "drop table %s", table)) {
    TE_TRACEF(TE_ERROR, "Failed to remove old table, error = %d, nativeError = %d, %s", -1, 0,
              "not a table name");
    dbEnv->error = 1;
  } else {
    result = sueSingleRun(&kRemoveTableCfm, dbEnv, buffer, BlibSueRemoveTableCfm);
  }
  TE_RETURN_TRACE();
  return result;
}

void BlibSueRemoveTableCfm(void *context) { sueSingleCompleted(&kRemoveTableCfm, context); }

/* ---- row-level interface ---- */

void BlibSueUpdateRowCfm(void *context) { sueSingleCompleted(&kUpdateRowCfm, context); }
void BlibSueInsertRowCfm(void *context) { sueSingleCompleted(&kInsertRowCfm, context); }
void BlibSueDeleteRowCfm(void *context) { sueSingleCompleted(&kDeleteRowCfm, context); }

// Ends a data-change subscription wait, in the same way as BlibSueQueryComplete: done first, then
// the outcome.
void BlibSueEndOfDeltaChanges(void *context) {
  TE_ENTRY_TRACE("BlibSueEndOfDeltaChanges");
  DbClientEnvironment *dbEnv = envOf(context);
  dbEnv->done = 1;
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Error in subscription for data changes, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
  }
  TE_RETURN_TRACE();
}

void BlibSueAborted(void *context) {
  TE_ENTRY_TRACE("BlibSueAborted");
  DbClientEnvironment *dbEnv = envOf(context);
  dbEnv->done = 1;
  // The context no longer names the aborted query, so later column reads do not use its handle.
  dbEnv->activeQueryHandle = 0;
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Failed to abort active query, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
  }
  TE_RETURN_TRACE();
}

// Traces its entry and return only.
void BlibRowUpdated(void *) {
  TE_ENTRY_TRACE("BlibRowUpdated THIS FUNCTION IS NOT IN USE");
  TE_RETURN_TRACE();
}

void BlibRowDelete(void *context) {
  TE_ENTRY_TRACE("BlibRowDelete");
  // Registered with a BlibRowDeleteContext, not a DbClientEnvironment; the environment is taken
  // from it.
  auto *subscription = static_cast<BlibRowDeleteContext *>(context);
  DbClientEnvironment *dbEnv = subscription->dbEnv;
  int32_t result = connectionError(dbEnv);
  if (result != 0) {
    TE_TRACEF(TE_ERROR, "Error in subscription at row delete, error = %d", static_cast<int>(result));
    dbEnv->error = 1;
    TE_RETURN_TRACE();
    return;
  }
  // The identifier of the row the active query is on, matched by a linear search through the
  // subscription's keys.
  int32_t rowId = virtaDbApi.dbiGetRowId(dbEnv->activeQueryHandle);
  for (int32_t i = 0; i < subscription->keyCount; i++) {
    if (subscription->keys[i].rowId != rowId) continue;
    char buffer[TE_MAX_TEXT];
    SqlText sql;
    sqlTextInit(&sql, buffer, sizeof buffer);
    // The delete is started without waiting, and completes in BlibSueDeleteRowCfm. If the table
    // name is not plain or the text overflows, nothing is sent and no error is flagged.
    if (sqlIsPlainName(subscription->table) &&
        sqlAppend(&sql, "delete from %s where id = %d ", subscription->table,
                  static_cast<int>(subscription->keys[i].key)))
      sueSingleStart(dbEnv, buffer, BlibSueDeleteRowCfm);
    // Only the first key with this row identifier is acted on.
    break;
  }
  TE_RETURN_TRACE();
}

namespace {

bool isTextType(const char *type) { return type != nullptr && strncmp(type, "varchar(", 8) == 0; }
bool isIntegerType(const char *type) { return type != nullptr && strcmp(type, "integer") == 0; }
bool isDoubleType(const char *type) { return type != nullptr && strcmp(type, "double") == 0; }
// A layout ends at the first entry whose type is null or empty.
bool isLayoutEnd(const BlibRowColumn *column) { return column->type == nullptr || column->type[0] == '\0'; }

/* A new node, zeroed, with its own copy of the column name. */
BlibColumnNode *newNode(BlibColumnNode *after, const char *name, uint32_t type, uint32_t nullMark) {
  // calloc leaves textValue and next null, so BlibFreeColumList can free textValue for non-text
  // nodes too.
  auto *node = static_cast<BlibColumnNode *>(calloc(1, sizeof(BlibColumnNode)));
  if (node == nullptr) return nullptr;
  node->columnName = strdup(name ? name : "");
  if (node->columnName == nullptr) {
    free(node);
    return nullptr;
  }
  node->type = type;
  node->nullMark = nullMark;
  // Linked directly after the given node, which keeps the rest of the list behind the new one.
  if (after != nullptr) {
    node->next = after->next;
    after->next = node;
  }
  return node;
}

/* Appends a node at the end of a list. */
void appendNode(BlibColumnNode **list, BlibColumnNode *node) {
  // Walks the whole list on each call, so appending n columns one by one costs about n*n/2 steps.
  BlibColumnNode **end = list;
  while (*end != nullptr) end = &(*end)->next;
  *end = node;
}

/* Reads one column of the current row; NULL gives the null mark. */
bool readColumn(DbClientEnvironment *dbEnv, const BlibRowColumn *column, BlibColumnNode **node) {
  DbiHandle query = dbEnv->activeQueryHandle;
  bool text = isTextType(column->type);
  // Text columns are read into 20 bytes; integer columns are read as 4 bytes into intValue.
  char textValue[20] = "";
  int32_t intValue = 0;
  uint32_t nullMark = 0;
  if (!virtaDbApi.dbiGetColumn(query, column->name, text ? static_cast<void *>(textValue) : &intValue,
                               text ? static_cast<int32_t>(sizeof textValue) : 4)) {
    int32_t error = virtaDbApi.dbiGetLastError(query, nullptr, 0, nullptr);
    // Only a NULL value is turned into a node. Any other read error flags the context and yields
    // no node.
    if (error != DBI_ERR_NULL_VALUE) {
      TE_TRACEF(TE_ERROR, "Error when copying %s column at row insert, error = %d", column->name,
                static_cast<int>(error));
      dbEnv->error = 1;
      return false;
    }
    // A NULL column becomes a node with the null mark and a zero or empty value, which
    // LrsRcCellInsVarInToSq writes as NULL.
    nullMark = BLIB_NODE_NULL;
    intValue = 0;
    textValue[0] = '\0';
  }
  *node = text ? BlibCopyColumString(nullptr, column->name, textValue, nullMark)
               : BlibCopyColumInteger(nullptr, column->name, intValue, nullMark);
  return *node != nullptr;
}

}  // namespace

BOOL BlibReadDatafromDb(DbClientEnvironment *dbEnv, const BlibRowColumn *layout, BlibColumnNode **list,
                        BlibColumnNode **copy) {
  TE_ENTRY_TRACE("BlibReadDatafromDb");
  BOOL result = TRUE;
  for (const BlibRowColumn *column = layout; !isLayoutEnd(column) && result; column++) {
    // Columns that are neither "varchar(" nor "integer", such as "double", are skipped and never
    // read.
    if (!isTextType(column->type) && !isIntegerType(column->type)) continue;
    BlibColumnNode *node = nullptr;
    if (!readColumn(dbEnv, column, &node)) {
      result = FALSE;
      break;
    }
    // The twin is built from the node's own stored values, so the two lists hold equal nodes that
    // are freed separately.
    BlibColumnNode *twin = node->type == BLIB_NODE_TEXT
                               ? BlibCopyColumString(nullptr, node->columnName, node->textValue, node->nullMark)
                               : BlibCopyColumInteger(nullptr, node->columnName, node->intValue, node->nullMark);
    // Appended before the twin check, so a failed twin still leaves this node owned by list. Nodes
    // added before a failure stay in both lists for the caller to free.
    appendNode(list, node);
    if (twin == nullptr) {
      result = FALSE;
      break;
    }
    appendNode(copy, twin);
  }
  TE_RETURN_TRACE();
  return result;
}

BOOL BlibReadDatafromNewTable(const BlibRowColumn *newLayout, BlibColumnNode **list) {
  TE_ENTRY_TRACE("BlibReadDatafromNewTable");
  BlibColumnNode *last = nullptr;
  // For example, with a list ending at column b of a layout a,b,c,d, nodes are added for c and d.
  // For an empty list, every layout column gets a node.
  const BlibRowColumn *column = BlibFindLast(*list, newLayout, &last);
  BOOL result = TRUE;
  for (; !isLayoutEnd(column); column++) {
    // A missing value counts as empty text, which strtol and strtod turn into 0.
    const char *value = column->value ? column->value : "";
    BlibColumnNode *node = nullptr;
    if (isIntegerType(column->type))
      node = BlibCopyColumInteger(last, column->name, static_cast<int32_t>(strtol(value, nullptr, 10)), 0);
    else if (isDoubleType(column->type))
      node = BlibCopyColumDouble(last, column->name, strtod(value, nullptr), 0);
    else
      node = BlibCopyColumString(last, column->name, value, 0);
    if (node == nullptr) {
      result = FALSE;
      break;
    }
    // When the list was empty, the first new node becomes its head; each later node is linked
    // after the previous one.
    if (last == nullptr) *list = node;
    last = node;
  }
  TE_RETURN_TRACE();
  return result;
}

BOOL BlibCellCreateTableString(char *buffer, size_t size, const char *table, const BlibRowColumn *layout) {
  TE_ENTRY_TRACE("BlibCellCreateTableString");
  SqlText sql;
  sqlTextInit(&sql, buffer, size);
  // The statement is written even when a name is not plain, but the result is then FALSE.
  bool names = sqlIsPlainName(table);
  sqlAppend(&sql, "create table  %s (persistent,", table);
  for (const BlibRowColumn *column = layout; !isLayoutEnd(column); column++) {
    names = names && sqlIsPlainName(column->name);
    // For example, table t with columns id integer and name varchar(20) gives "create table  t
    // (persistent,id integer primary key,name varchar(20) not null )". The first column always
    // becomes the integer primary key, whatever its type.
    if (column == layout)
      sqlAppend(&sql, "%s %s", column->name, "integer primary key");
    else if (isTextType(column->type))
      sqlAppend(&sql, ",%s %s %s ", column->name, column->type, "not null");
    else
      sqlAppend(&sql, ",%s %s", column->name, column->type);
  }
  sqlAppend(&sql, ")");
  TE_RETURN_TRACE();
  return names && !sql.overflow ? TRUE : FALSE;
}

BOOL BlibInsTableNameInToSqlCm(char *buffer, size_t size, const char *table, const BlibColumnNode *list) {
  TE_ENTRY_TRACE(" BlibInsTableNameInToSqlCm");
  SqlText sql;
  sqlTextInit(&sql, buffer, size);
  bool names = sqlIsPlainName(table);
  // For example, t with columns a and b gives "insert into t ( a,b) values( ". That text is left
  // open for LrsRcCellInsVarInToSq to complete.
  sqlAppend(&sql, "insert into %s%s ", table, " (");
  for (const BlibColumnNode *node = list; node != nullptr; node = node->next) {
    names = names && sqlIsPlainName(node->columnName);
    sqlAppend(&sql, "%s%s", node->columnName, node->next != nullptr ? "," : "");
  }
  sqlAppend(&sql, ")");
  sqlAppend(&sql, " values( ");
  TE_RETURN_TRACE();
  return names && !sql.overflow ? TRUE : FALSE;
}

BOOL LrsRcCellInsVarInToSq(char *buffer, size_t size, const BlibColumnNode *list) {
  TE_ENTRY_TRACE(" LrsRcCellInsVarInToSq");
  // Appends after the text already in the buffer. The SqlText covers only the space that remains,
  // so overflow means the values alone did not fit.
  size_t used = strnlen(buffer, size);
  SqlText sql;
  sqlTextInit(&sql, buffer + used, size - used);
  for (const BlibColumnNode *node = list; node != nullptr; node = node->next) {
    // For example, nodes 5, O'Neil and a NULL give "5,'O''Neil',NULL)". An empty list appends
    // nothing, which leaves the values list open.
    if (node->nullMark == BLIB_NODE_NULL)
      sqlAppend(&sql, "NULL");
    else if (node->type == BLIB_NODE_TEXT)
      sqlAppendLiteral(&sql, node->textValue);
    else if (node->type == BLIB_NODE_DOUBLE)
      sqlAppend(&sql, "%.17g", node->doubleValue);
    else
      sqlAppend(&sql, "%d", static_cast<int>(node->intValue));
    sqlAppend(&sql, "%s", node->next != nullptr ? "," : ")");
  }
  TE_RETURN_TRACE();
  return sql.overflow ? FALSE : TRUE;
}

BlibColumnNode *BlibCopyColumString(BlibColumnNode *after, const char *name, const char *value, uint32_t nullMark) {
  TE_ENTRY_TRACE("BlibCopyColumString");
  BlibColumnNode *node = newNode(after, name, BLIB_NODE_TEXT, nullMark);
  if (node != nullptr) {
    node->textValue = strdup(value ? value : "");
    // On failure the new node is unlinked again, restoring after->next, so the list is as it was
    // before the call.
    if (node->textValue == nullptr) {
      if (after != nullptr) after->next = node->next;
      free(node->columnName);
      free(node);
      node = nullptr;
    }
  }
  TE_RETURN_TRACE();
  return node;
}

BlibColumnNode *BlibCopyColumInteger(BlibColumnNode *after, const char *name, int32_t value, uint32_t nullMark) {
  TE_ENTRY_TRACE("BlibCopyColumInteger");
  BlibColumnNode *node = newNode(after, name, BLIB_NODE_INTEGER, nullMark);
  if (node != nullptr) node->intValue = value;
  TE_RETURN_TRACE();
  return node;
}

BlibColumnNode *BlibCopyColumDouble(BlibColumnNode *after, const char *name, double value, uint32_t nullMark) {
  TE_ENTRY_TRACE("BlibCopyColumDouble");
  BlibColumnNode *node = newNode(after, name, BLIB_NODE_DOUBLE, nullMark);
  if (node != nullptr) node->doubleValue = value;
  TE_RETURN_TRACE();
  return node;
}

void BlibFreeColumList(BlibColumnNode *list) {
  TE_ENTRY_TRACE("BlibFreeColumList");
  while (list != nullptr) {
    BlibColumnNode *next = list->next;
    // textValue is null for integer and double nodes, so free is a no-op for them.
    free(list->textValue);
    free(list->columnName);
    free(list);
    list = next;
  }
  TE_RETURN_TRACE();
}

const BlibRowColumn *BlibFindLast(BlibColumnNode *list, const BlibRowColumn *layout, BlibColumnNode **last) {
  TE_ENTRY_TRACE("BlibFindLast");
  *last = list;
  while (*last != nullptr && (*last)->next != nullptr) *last = (*last)->next;
  const BlibRowColumn *column = layout;
  if (*last != nullptr) {
    while (!isLayoutEnd(column) && strcasecmp(column->name, (*last)->columnName) != 0) column++;
    if (!isLayoutEnd(column)) column++;
  }
  TE_RETURN_TRACE();
  return column;
}

BlibColumnNode *BlibFindRemove(BlibColumnNode *list, const BlibRowColumn *layout) {
  TE_ENTRY_TRACE("BlibFindRemove");
  // Working through the link pointer lets a removed head update list itself.
  BlibColumnNode **link = &list;
  while (*link != nullptr) {
    BlibColumnNode *node = *link;
    bool listed = false;
    for (const BlibRowColumn *column = layout; !isLayoutEnd(column) && !listed; column++)
      listed = strcasecmp(column->name, node->columnName) == 0 &&
               (isIntegerType(column->type) || isTextType(column->type));
    if (listed) {
      link = &node->next;
    } else {
      *link = node->next;
      // Cut from the chain so that BlibFreeColumList frees this node alone.
      node->next = nullptr;
      BlibFreeColumList(node);
    }
  }
  TE_RETURN_TRACE();
  return list;
}
