/*
** The CEM table conversion routine (see cem_conversion.h): the applicability
** check, the create statement built from the new records, the select whose
** row callback reads, merges and writes each row, the completions that count
** the pending work down, and the Finish texts of the CEM units.
*/
#include "cem_conversion.h"

#include <cassert>
#include <cstring>

#include "cem_statements.h"
#include "database_access.h"
#include "sql_text.h"
#include "sue_statements.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

const SueStepTexts kCemFinishTexts = {.removed = "Deleted table %s"};

namespace {

constexpr char TE_UNIT[] = "CemTableConversion";

/* Room for every statement of the CEM layouts: a text value of 399
** characters with each quote doubled, or an update of every integer column. */
constexpr size_t kStatementSize = 4096;

enum class Kind { Integer, Character, Text, Unknown };

Kind kindOf(CemGeneration generation, int32_t type) {
  if (type == CEM_INTEGER) return Kind::Integer;
  if (generation == CEM_GENERATION_1) {
    if (type == CEM_G1_CHARACTER) return Kind::Character;
    if (type == CEM_G1_TEXT_400 || type == CEM_G1_TEXT_100) return Kind::Text;
  } else if (type == CEM_G2_TEXT_400 || type == CEM_G2_TEXT_100) {
    return Kind::Text;
  }
  return Kind::Unknown;
}

/* The type code of a text column of that read size. */
int32_t textType(CemGeneration generation, int32_t readSize) {
  assert(readSize == 400 || readSize == 100);
  if (generation == CEM_GENERATION_1) return readSize == 400 ? CEM_G1_TEXT_400 : CEM_G1_TEXT_100;
  return readSize == 400 ? CEM_G2_TEXT_400 : CEM_G2_TEXT_100;
}

CemColumnRecord namedRecord(const char *name, int32_t type) {
  assert(strlen(name) < CEM_NAME_SIZE);
  CemColumnRecord record{};
  strncpy(record.name, name, CEM_NAME_SIZE - 1);
  record.type = type;
  return record;
}

/* Module state by design: the conversion whose select is running, the only
** context that a row callback of any select accepts. */
CemTable *converting = nullptr;

/* ---- is there anything to convert ---- */

enum class Applicable { Convert, Done, Failed };

bool checkTable(CemTable &t, const char *table, uint32_t *present) {
  if (BlibSueCheckTable(t.dbEnv, table, present, nullptr)) return true;
  t.dbEnv->error = 1;
  TE_UNIT_TRACE(t.unit, TE_ERROR, "Call to BlibSueCheckTable failed");
  return false;
}

Applicable upgradeApplicable(CemTable &t) {
  uint32_t present = 0;
  TE_UNIT_TRACE(t.unit, TE_DETAIL5, "Checking for dest tables");
  if (!checkTable(t, t.destination, &present)) return Applicable::Failed;
  if (present != 0) {
    TE_UNIT_TRACEF(t.unit, TE_INFO, "Target table %s present in DB, conversion not needed", t.destination);
    return Applicable::Done;
  }
  TE_UNIT_TRACE(t.unit, TE_DETAIL5, "Checking for source tables");
  if (!checkTable(t, t.source, &present)) return Applicable::Failed;
  if (present != 0) {
    TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "Source table: %s found", t.source);
    return Applicable::Convert;
  }
  TE_UNIT_TRACEF(t.unit, TE_INFO, "Target table %s and source table %s not present in DB, conversion not needed",
                 t.destination, t.source);
  return Applicable::Done;
}

/* ---- the new table ---- */

/* "create table T (persistent, <key> integer primary key, <name> <type>, ...)". */
bool buildCreate(const CemTable &t, SqlText *sql) {
  sqlAppend(sql, "create table %s (persistent, %s integer primary key", t.destination, t.newColumns[0].name);
  for (size_t j = 1; j < t.newColumns.size(); j++) {
    const CemColumnRecord &record = t.newColumns[j];
    switch (kindOf(t.generation, record.type)) {
      case Kind::Integer:
        sqlAppend(sql, ", %s integer", record.name);
        break;
      case Kind::Character:
        sqlAppend(sql, ", %s char", record.name);
        break;
      case Kind::Text:
        sqlAppend(sql, ", %s varchar(%d)", record.name, static_cast<int>(DbTypeSize(t.generation, record.type)));
        break;
      case Kind::Unknown:
        TE_UNIT_TRACEF(t.unit, TE_ERROR, "Unknown type, %d", static_cast<int>(record.type));
        return false;
    }
  }
  sqlAppend(sql, ")");
  return true;
}

bool createDestTable(CemTable &t) {
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  bool created = false;
  if (buildCreate(t, &sql)) {
    TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "Creating %s as: %s", t.destination, buffer);
    created = !sql.overflow && BlibSueCreateNewTable(t.dbEnv, buffer, nullptr);
    if (created)
      TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "Created new table: %s", t.destination);
    else
      TE_UNIT_TRACEF(t.unit, TE_ERROR, "Failed to execute command: %s", buffer);
  }
  if (!created) {
    TE_UNIT_TRACEF(t.unit, TE_ERROR, "Failed to create table: %s", t.destination);
    /* Without the new table no row can be written: the conversion has
    ** failed even when the old table has no rows. */
    t.dbEnv->error = 1;
  }
  return created;
}

/* The old table's NULLs in the unit's repair column become 0 before they
** are read, since a NULL cell stops its row. */
bool repairNulls(CemTable &t) {
  const char *column = t.work != nullptr ? t.work->nullRepairColumn : nullptr;
  if (column == nullptr) return true;
  char buffer[512];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  if (sqlAppend(&sql, "update %s set %s=%d where %s is NULL", t.source, column, 0, column)) {
    sccSuePrepareAction(t.dbEnv, buffer);
    if (sccSueSynchronize(t.dbEnv)) return true;
  }
  TE_UNIT_TRACEF(t.unit, TE_ERROR, "Failed to update NULL %s to 0", column);
  return false;
}

/* ---- completions ---- */

void checkDbError(CemTable &t) {
  char text[80] = {};
  int32_t native = 0;
  int32_t result = virtaDbApi.dbiGetError(t.dbEnv->connectionHandle, text, 79, &native);
  if (result == 0) return;
  TE_UNIT_TRACEF(t.unit, TE_ERROR, "DB Error detected, error = %d, natvie error %d, %s", static_cast<int>(result),
                 static_cast<int>(native), text);
  t.dbEnv->error = 1;
}

void QueryFinished(void *context) {
  auto *t = static_cast<CemTable *>(context);
  checkDbError(*t);
  t->pending--;
}

void TransactionFinished(void *context) {
  auto *t = static_cast<CemTable *>(context);
  checkDbError(*t);
  t->pending--;
}

/* ---- one row ---- */

void traceValue(const CemTable &t, const char *format, const CemColumnRecord &record) {
  if (!TE_ON(TE_DETAIL5)) return;
  switch (kindOf(t.generation, record.type)) {
    case Kind::Integer:
      TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "%s %s : %d", format, record.name, static_cast<int>(record.value.integer));
      break;
    case Kind::Character:
      TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "%s %s : %c", format, record.name, record.value.character);
      break;
    case Kind::Text:
      TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "%s %s : %s", format, record.name, record.value.text);
      break;
    case Kind::Unknown:
      break;
  }
}

/* Reads the current row into the old records. FALSE: the row must not be
** written (a column that could not be read, in the second generation, or
** a record of unknown type). */
bool readRow(CemTable &t) {
  for (CemColumnRecord &record : t.oldColumns) {
    const Kind kind = kindOf(t.generation, record.type);
    if (kind == Kind::Unknown) {
      TE_UNIT_TRACEF(t.unit, TE_ERROR, "Called with unknown type, %d", static_cast<int>(record.type));
      t.dbEnv->error = 1; /* a row left out is a failed conversion */
      return false;
    }
    /* A character is read as a text of one character: a read size of 1
    ** leaves room for the terminator only. */
    const int32_t size = kind == Kind::Character ? 2 : DbTypeSize(t.generation, record.type);
    memset(&record.value, 0, sizeof record.value);
    if (virtaDbApi.dbiGetColumn(t.dbEnv->activeQueryHandle, record.name, &record.value, size) == 0) {
      TE_UNIT_TRACEF(t.unit, TE_ERROR, "Failed to copy column: %s", record.name);
      t.dbEnv->error = 1;
      /* The first generation writes the row all the same, the column that
      ** failed as 0 or an empty text, never a value of an earlier row. */
      if (t.generation != CEM_GENERATION_1) return false;
      memset(&record.value, 0, sizeof record.value);
      continue;
    }
    traceValue(t, "Read value for column:", record);
  }
  return true;
}

/* Each old record into the first new record of exactly its name. */
void merge(CemTable &t) {
  TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "Merging %s -> %s", t.source, t.destination);
  for (CemColumnRecord &old : t.oldColumns) {
    for (CemColumnRecord &record : t.newColumns) {
      if (strcmp(old.name, record.name) != 0) continue;
      if (t.work != nullptr && t.work->normalise != nullptr) t.work->normalise(t, old);
      TE_UNIT_TRACE(t.unit, TE_DETAIL5, "Same column name");
      traceValue(t, "Read value for old column:", old);
      record.type = old.type;
      record.value = old.value;
      traceValue(t, "Read value for new column:", record);
      break;
    }
  }
}

/* Sends a statement that was built whole; one that did not fit fails the
** conversion instead of going out cut. */
void sendBuilt(CemTable &t, const SqlText &sql, int32_t id) {
  if (sql.overflow) {
    TE_UNIT_TRACEF(t.unit, TE_ERROR, "Statement on table %s too long, row %d not written", t.destination,
                   static_cast<int>(id));
    t.dbEnv->error = 1;
    return;
  }
  cemSend(t, sql.buffer);
}

void sendInsert(CemTable &t, int32_t id) {
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "insert into %s (%s) values (%d)", t.destination, t.newColumns[0].name, static_cast<int>(id));
  TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "SQL command to insert new values: %s", buffer);
  sendBuilt(t, sql, id);
}

/* One update of every integer column after the key; none when the key is
** the only one. */
void sendIntegerUpdate(CemTable &t, int32_t id) {
  const bool traced = t.generation != CEM_GENERATION_1;
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  bool any = false;
  for (size_t j = 1; j < t.newColumns.size(); j++) {
    const CemColumnRecord &record = t.newColumns[j];
    if (kindOf(t.generation, record.type) != Kind::Integer) continue;
    const int value = static_cast<int>(record.value.integer);
    if (!any)
      sqlAppend(&sql, "update %s set %s = %d", t.destination, record.name, value);
    else
      sqlAppend(&sql, ", %s = %d", record.name, value);
    any = true;
    if (traced)
      TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "Column=%s value=%d theclientsuniqueid=%d", record.name, value,
                     static_cast<int>(id));
  }
  if (!any) return;
  sqlAppend(&sql, " where %s = %d", t.newColumns[0].name, static_cast<int>(id));
  if (traced) TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "SQL command to update INT values %s", buffer);
  sendBuilt(t, sql, id);
}

const char *textUpdateTrace(const CemTable &t, int32_t type) {
  if (t.generation == CEM_GENERATION_1) return "SQL command to update values %s";
  if (type == CEM_G2_TEXT_400) return "SQL command to update STRING_1 value %s";
  return "SQL command to update STRING_2 value %s";
}

/* One update per text (or character) column, the value as an SQL string
** literal with its quotes doubled. */
void sendTextUpdates(CemTable &t, int32_t id) {
  for (size_t j = 1; j < t.newColumns.size(); j++) {
    const CemColumnRecord &record = t.newColumns[j];
    const Kind kind = kindOf(t.generation, record.type);
    if (kind != Kind::Text && kind != Kind::Character) continue;
    char buffer[kStatementSize];
    SqlText sql;
    sqlTextInit(&sql, buffer, sizeof buffer);
    sqlAppend(&sql, "update %s set %s = ", t.destination, record.name);
    if (kind == Kind::Character)
      sqlAppendLiteral(&sql, record.value.text, 1);
    else
      sqlAppendLiteral(&sql, record.value.text, CEM_VALUE_SIZE - 1);
    sqlAppend(&sql, " where %s = %d", t.newColumns[0].name, static_cast<int>(id));
    TE_UNIT_TRACEF(t.unit, TE_DETAIL5, textUpdateTrace(t, record.type), buffer);
    sendBuilt(t, sql, id);
  }
}

/* The statements of the row now in the new records, in the order insert,
** integer update, text updates, then the unit's own; their completions are
** awaited by the conversion's wait. */
BOOL WriteTable(CemTable &t) {
  const int32_t id = t.newColumns[0].value.integer;
  sendInsert(t, id);
  sendIntegerUpdate(t, id);
  sendTextUpdates(t, id);
  if (t.work != nullptr && t.work->afterRow != nullptr) t.work->afterRow(t, id);
  return TRUE;
}

/* The row callback of the select. */
void CopyTable(void *context) {
  auto *t = static_cast<CemTable *>(context);
  if (t == nullptr || t != converting) {
    TE_TRACE(TE_ERROR, "Called with unknown table name");
    return;
  }
  if (!readRow(*t)) return;
  merge(*t);
  WriteTable(*t);
}

/* Selects every old row and waits until the select and every statement
** its rows sent have completed. */
void copyRows(CemTable &t) {
  char buffer[256];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  if (!sqlAppend(&sql, "select * from %s", t.source)) {
    TE_UNIT_TRACEF(t.unit, TE_ERROR, "Table name too long: %.100s", t.source);
    t.dbEnv->error = 1;
    return;
  }
  converting = &t;
  t.pending++;
  DbClientEnvironment *dbEnv = t.dbEnv;
  dbEnv->activeQueryHandle = virtaDbApi.dbiQuery(dbEnv->connectionHandle, buffer, CopyTable, QueryFinished, &t, -1);
  if (dbEnv->activeQueryHandle == 0) {
    /* Nothing was started, so no completion will count it down. */
    TE_UNIT_TRACEF(t.unit, TE_ERROR, "DB Error detected, error = %d, natvie error %d, %s", -1, 0, "query not started");
    dbEnv->error = 1;
    t.pending--;
  }
  sueWaitWhilePending(dbEnv, &t.pending);
  converting = nullptr;
}

}  // namespace

int32_t DbTypeSize(CemGeneration generation, int32_t type) {
  switch (kindOf(generation, type)) {
    case Kind::Integer:
      return 4;
    case Kind::Character:
      return 1;
    case Kind::Text:
      return type == (generation == CEM_GENERATION_1 ? CEM_G1_TEXT_100 : CEM_G2_TEXT_100) ? 100 : 400;
    case Kind::Unknown:
      break;
  }
  TE_TRACEF(TE_ERROR, "Unknown DB type value: %d", static_cast<int>(type));
  return 0;
}

CemColumnRecord cemIntegerColumn(const char *name, int32_t initial) {
  CemColumnRecord record = namedRecord(name, CEM_INTEGER);
  record.value.integer = initial;
  return record;
}

CemColumnRecord cemTextColumn(const char *name, int32_t type, const char *initial) {
  CemColumnRecord record = namedRecord(name, type);
  strncpy(record.value.text, initial, CEM_VALUE_SIZE - 1);
  return record;
}

CemColumnRecord cemCharacterColumn(const char *name, char initial) {
  CemColumnRecord record = namedRecord(name, CEM_G1_CHARACTER);
  record.value.character = initial;
  return record;
}

std::vector<CemColumnRecord> cemRecordsOf(SueTemplate layout, CemGeneration generation,
                                          std::span<const CemTextColumn> texts) {
  std::vector<CemColumnRecord> records;
  for (int32_t j = 0; j < layout.count; j++) {
    const BlibSueColumn &column = layout.columns[j];
    if (column.sqlType == BLIB_SUE_SQL_INTEGER) {
      const BlibSueCell &initial = column.defaultValue;
      records.push_back(cemIntegerColumn(column.name, initial.type == BLIB_SUE_INT ? initial.data.i_value : 0));
      continue;
    }
    const CemTextColumn *text = nullptr;
    for (const CemTextColumn &candidate : texts)
      if (sueSameName(candidate.name, column.name)) text = &candidate;
    assert(text != nullptr && "every text column of a CEM layout has its read size");
    const int32_t readSize = text != nullptr ? text->readSize : 400;
    records.push_back(cemTextColumn(column.name, textType(generation, readSize), column.defaultValue.data.s_value));
  }
  return records;
}

BOOL cemConvertTable(CemTable &t, DbClientEnvironment *dbEnv) {
  if (dbEnv == nullptr) {
    TE_UNIT_TRACE(t.unit, TE_ERROR, "No database environment provided by caller");
    return FALSE;
  }
  assert(!t.oldColumns.empty() && !t.newColumns.empty());
  t.dbEnv = dbEnv;
  t.pending = 0;
  switch (upgradeApplicable(t)) {
    case Applicable::Done:
      return TRUE;
    case Applicable::Failed:
      return FALSE;
    case Applicable::Convert:
      break;
  }
  if (t.work != nullptr && t.work->prepare != nullptr) {
    switch (t.work->prepare(t)) {
      case CemPrepared::Done:
        return TRUE;
      case CemPrepared::Failed:
        return FALSE;
      case CemPrepared::Convert:
        break;
    }
  }
  if (!createDestTable(t)) {
    TE_UNIT_TRACE(t.unit, TE_ERROR, "DB transaction failure");
    return FALSE;
  }
  if (!repairNulls(t)) {
    cemDropIncompleteTable(t.unit, dbEnv, t.destination);
    return FALSE;
  }
  copyRows(t);
  if (dbEnv->error != 1) {
    TE_UNIT_TRACEF(t.unit, TE_INFO, "Created table %s using input from table %s", t.destination, t.source);
    return TRUE;
  }
  TE_UNIT_TRACE(t.unit, TE_ERROR, "DB transaction failure");
  cemDropIncompleteTable(t.unit, dbEnv, t.destination);
  return FALSE;
}

void cemSend(CemTable &t, const char *statement) {
  t.pending++;
  if (virtaDbApi.dbiExecute(t.dbEnv->connectionHandle, statement, TransactionFinished, &t, 0) != 0) return;
  /* Nothing was started, so no completion will count it down. */
  TE_UNIT_TRACEF(t.unit, TE_ERROR, "DB Error detected, error = %d, natvie error %d, %s", -1, 0,
                 "statement not started");
  t.dbEnv->error = 1;
  t.pending--;
}

const CemColumnRecord *cemNewColumn(const CemTable &t, const char *name) {
  for (const CemColumnRecord &record : t.newColumns)
    if (sueSameName(record.name, name)) return &record;
  return nullptr;
}

BOOL cemConvertStep(SueStepContext &step, CemGeneration generation, std::span<const CemTextColumn> texts,
                    const CemUnitWork *work) {
  const SueStepRow *row = step.row;
  std::vector<CemColumnRecord> oldColumns = cemRecordsOf(row->oldColumns, generation, texts);
  std::vector<CemColumnRecord> newColumns = cemRecordsOf(row->newColumns, generation, texts);
  CemTable table{row->name, generation, row->oldTable, row->newTable, oldColumns, newColumns, work};
  return cemConvertTable(table, step.dbEnv);
}

void cemDropIncompleteTable(const char *unit, DbClientEnvironment *dbEnv, const char *table) {
  dbEnv->error = 0; /* else the drop's own wait would report the earlier failure */
  if (BlibSueRemoveOldTable(dbEnv, table, nullptr))
    TE_UNIT_TRACEF(unit, TE_INFO, "Dropped table %s, which the failed step left incomplete", table);
  else
    TE_UNIT_TRACEF(unit, TE_ERROR, "Failed to drop table %s, which the failed step left incomplete", table);
  dbEnv->error = 1;
}

BOOL cemTraceTableToDelete(SueStepContext &step) {
  TE_UNIT_TRACEF(step.row->name, TE_DETAIL5, "old_tables_to_be_deleted[%d] = %s", 0, step.row->oldTable);
  return TRUE;
}
