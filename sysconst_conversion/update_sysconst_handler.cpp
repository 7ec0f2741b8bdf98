/*
** Conversion of the system-constants table (unit
** Update_BcNmSysConstHandlerC_1; see update_sysconst_handler.h).
**
** The row is read through the table library, the kept text is built by
** looking each kept key up in the whole text, and the update waits for its
** completion on a context on the step's stack.
**
** A kept value is copied whole: the value buffer is as long as the text it
** comes from, so a value of any length is kept as it was stored instead of
** being cut or overrunning a fixed field; the limit of the kept text as a
** whole (400 characters) still holds.
*/
#include "update_sysconst_handler.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "sql_text.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "table_conversion.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

namespace {

constexpr char TE_UNIT[] = "Update_BcNmSysConstHandlerC_1";

constexpr char kConstantsColumn[] = "systemConstants";

const BlibSueColumn kColumns[] = {
    {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {kConstantsColumn, BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
};
constexpr int32_t kColumnCount = static_cast<int32_t>(std::size(kColumns));

/* The constants kept by the conversion, in the order they are written. */
constexpr const char *kKeptKeys[] = {"1000", "1001", "1002", "1003", "1004",
                                     "1005", "1006", "1007", "1008", "1009"};

/* The library reads a text cell through a buffer one byte shorter than the
** cell, so a text of this length may be the cut beginning of a longer one. */
constexpr size_t kMaybeCutLength = sizeof(BlibSueCell::data.s_value) - 2;

/* The update holds the kept text with every quote doubled. */
constexpr size_t kStatementSize = 2 * SYSCONST_KEPT_SIZE + 128;

constexpr SueOpTexts kUpdateFinished = {TE_UNIT, "BcNmSueOpFinished", SUE_FAILED_QUERY_ON_OLD_TABLE_NATIVE};

void traceBadFormat() { TE_TRACE(TE_ERROR, "The system constants string has not correct format"); }

void traceNoSpace() { TE_TRACE(TE_ERROR, "Not enough memory space allocated to build system constants string"); }

/* Searches a private copy of the text, which the tokeniser cuts up. */
int findInCopy(const char *key, char *copy, char *value, size_t valueSize) {
  char *pieces = nullptr;
  for (char *piece = strtok_r(copy, ",", &pieces); piece != nullptr; piece = strtok_r(nullptr, ",", &pieces)) {
    char *parts = nullptr;
    const char *pieceKey = strtok_r(piece, ":", &parts);
    if (pieceKey == nullptr) {
      traceBadFormat();
      return 0;
    }
    if (strcmp(pieceKey, key) != 0) continue;
    TE_TRACEF(TE_DETAIL5, "Found the system constant %s among all system constants", key);
    const char *found = strtok_r(nullptr, ":", &parts);
    if (found == nullptr) {
      traceBadFormat();
      return 0;
    }
    TE_TRACEF(TE_DETAIL5, "The value: %s", found);
    size_t length = strlen(found);
    if (length >= valueSize) {
      TE_TRACEF(TE_ERROR, "The value of the system constant %s is longer than %zu characters", key, valueSize - 1);
      return 0;
    }
    memcpy(value, found, length + 1);
    return 1;
  }
  TE_TRACEF(TE_DETAIL5, "Did not find the system constant in the db ('%s')", key);
  return 1;
}

/* Appends "key:value" (after a "," when out is not empty) when it fits
** within size characters. */
int appendConstant(char *out, size_t size, const char *key, const char *value) {
  size_t length = strlen(out);
  size_t separator = length > 0 ? 1 : 0;
  size_t keyLength = strlen(key);
  size_t valueLength = strlen(value);
  if (length + separator + keyLength + 1 + valueLength > size) {
    traceNoSpace();
    return 0;
  }
  char *end = out + length;
  if (separator) *end++ = ',';
  memcpy(end, key, keyLength);
  end += keyLength;
  *end++ = ':';
  memcpy(end, value, valueLength + 1);
  return 1;
}

int keepConstants(const char *constants, char *out, size_t size, char *value, size_t valueSize) {
  for (const char *key : kKeptKeys) {
    if (FindSystemConstant(key, constants, value, valueSize) != 1) return 0;
    if (value[0] == '\0') continue;
    if (!appendConstant(out, size, key, value)) return 0;
  }
  return 1;
}

/* Writes the kept text back into the row and waits for the statement. */
BOOL writeKeptConstants(DbClientEnvironment *dbEnv, const char *kept) {
  char statement[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, statement, sizeof statement);
  sqlAppend(&sql, "update %s set systemconstants=", SYSCONST_TABLE);
  sqlAppendLiteral(&sql, kept);
  if (sql.overflow) {
    TE_TRACEF(TE_ERROR, "Update of table %s can not be built", SYSCONST_TABLE);
    return FALSE;
  }
  TE_TRACEF(TE_DETAIL5, "Sql command to execute: %s", statement);
  SueOpContext context = {dbEnv, nullptr, 1};
  if (virtaDbApi.dbiExecute(dbEnv->connectionHandle, statement, BcNmSueOpFinished, &context, 0) == 0) {
    /* The client took nothing on, so no completion will count it down. */
    TE_TRACEF(TE_ERROR, SUE_FAILED_QUERY_ON_OLD_TABLE_NATIVE, -1, 0, "statement not started");
    dbEnv->error = 1;
    return FALSE;
  }
  sueOpWait(&context);
  return dbEnv->error == 0 ? TRUE : FALSE;
}

BOOL convertTable(BlibSueTable *table, DbClientEnvironment *dbEnv, char *reason) {
  uint32_t present = 0;
  if (!BlibSueReadTable(table, &present, dbEnv, reason)) {
    TE_TRACE(TE_ERROR, "Failed to read/check presence of table, BcNmSysConstHandlerC_1");
    return FALSE;
  }
  if (present == 0) {
    TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", SYSCONST_TABLE);
    return TRUE;
  }
  if (table->rowCount != 1) {
    TE_TRACEF(TE_ERROR, "Expected one row in table '%s', but found '%d'", SYSCONST_TABLE,
              static_cast<int>(table->rowCount));
    return FALSE;
  }
  const BlibSueCell *cell = BlibSueGetCell(table, kConstantsColumn, 1);
  const char *constants = cell != nullptr ? cell->data.s_value : "";
  if (strlen(constants) >= kMaybeCutLength) {
    /* Writing back what may be only the beginning of the text would cut
    ** or drop constants that are to be kept. */
    TE_TRACEF(TE_ERROR, "The system constants string of table '%s' is too long to be converted", SYSCONST_TABLE);
    return FALSE;
  }
  char kept[SYSCONST_KEPT_SIZE + 1] = {};
  if (GetSystemConstantsToKeep(constants, kept, SYSCONST_KEPT_SIZE) != 1) return FALSE;
  return writeKeptConstants(dbEnv, kept);
}

}  // namespace

int FindSystemConstant(const char *key, const char *constants, char *value, size_t valueSize) {
  TE_ENTRY_TRACE("FindSystemConstant()");
  if (valueSize == 0) TE_LEAVE(0);
  value[0] = '\0';
  if (constants == nullptr) constants = "";
  size_t length = strlen(constants);
  char *copy = static_cast<char *>(malloc(length + 1));
  if (copy == nullptr) {
    traceNoSpace();
    TE_LEAVE(0);
  }
  memcpy(copy, constants, length + 1);
  int result = findInCopy(key, copy, value, valueSize);
  free(copy);
  TE_LEAVE(result);
}

int GetSystemConstantsToKeep(const char *constants, char *out, size_t size) {
  TE_ENTRY_TRACE("GetSystemConstantsToKeep()");
  if (constants == nullptr) constants = "";
  /* No value of the text is longer than the text itself. */
  size_t valueSize = strlen(constants) + 1;
  char *value = static_cast<char *>(malloc(valueSize));
  if (value == nullptr) {
    traceNoSpace();
    TE_LEAVE(0);
  }
  int result = keepConstants(constants, out, size, value, valueSize);
  free(value);
  TE_LEAVE(result);
}

BOOL Update_BcNmSysConstHandlerC_1(DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("Update_BcNmSysConstHandlerC_1");
  BlibSueTable *table = BlibSueCreateTable(SYSCONST_TABLE, nullptr, 0, kColumnCount, kColumns);
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to create old resource mgr table");
    TE_LEAVE(FALSE);
  }
  /* Marked under way, so that a node that stops before the update ended
  ** leaves a database that FINISH and CONVERT know is not converted. */
  BOOL result = sueRunMarked(dbEnv, TE_UNIT, TE_UNIT, [&] { return convertTable(table, dbEnv, reason); });
  BlibSueDestroyTable(table);
  TE_LEAVE(result);
}

void BcNmSueOpFinished(void *context) { sueOpCompleted(&kUpdateFinished, context); }
