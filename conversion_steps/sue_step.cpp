/*
** The step engine (see sue_step.h): runs a step from its row (entry trace,
** context, guard and presence checks, before routine, the style's work or
** the run routine, after routine, cabinet clean-up, return trace, and the
** drop of the tables a failed step created), the longhand chain that style
** B and SueConvertTable share, and the layouts and chains of a family's
** tables.
*/
#include "sue_step.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "database_access.h"
#include "sue_common.h"
#include "sue_statements.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

const SueStepTexts kSueStandardTexts = {
    .sourceAbsent = "Source table '%s' not present in DB, conversion not needed",
    .targetPresent = "Target table '%s' present in DB, conversion not needed",
    .createOldFailed = "Failed to create old resource mgr table",
    .createNewFailed = "Failed to create new resource mgr table",
    .readFailed = "Failed to read/check precense of old tables",
    .copyFailed = "Failed to copy table: %s to %s",
    .writeFailed = "Failed to write new table: %s",
    .checkFailed = "Call to BlibSueCheckTable failed for table: %s",
    .absent = nullptr,
    .removeFailed = "Call to BlibSueRemoveTable failed for table: %s",
    .removed = "Deleted table '%s'",
};

const SueStepTexts kSueNodeResourceMgrTexts = {
    .createOldFailed = "Failed to create old node resource mgr table",
    .createNewFailed = "Failed to create new node resource mgr table",
};

namespace {

/* The older Finish form that drops with BlibSueRemoveOldTable. */
constexpr SueStepTexts kDropFinishTexts = {.removeFailed = "Call to BlibSueRemoveOldTable failed for table: %s"};

/* The cabinet clean-up switch. */
constexpr char kCabinetMarkerAbsent[] =
    "Source table 'EcNehCabinetPidParams_1' not present in DB, new table will be equal to old";

/* The statements of the clean-up and of sueExecuteAndWait; the unit is that
** of the step that runs them. */
SueStatementSet cleanUpStatements{"", &SueTexts_ecSue, 0, 0};
using CleanUpStatements = SueStatements<cleanUpStatements>;

/* The steps running now, innermost last. */
SueStepContext *runningStep = nullptr;
/* Runs of steps started so far (the last one's number). */
uint32_t stepRuns = 0;

/* A row's text for the field: its own, else the standard one. */
const char *textOf(const SueStepTexts *own, const char *SueStepTexts::*field,
                   const SueStepTexts &standard = kSueStandardTexts) {
  if (own != nullptr && own->*field != nullptr) return own->*field;
  return standard.*field;
}

/* The step's own presence check of a table: TRUE when it ran. A failed
** check fails the step with the error flag set. */
bool checkTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present) {
  if (BlibSueCheckTable(dbEnv, table, present, nullptr)) return true;
  dbEnv->error = 1;
  return false;
}

/* ---- what comes before the work ---- */

enum class Checked { Convert, Done, Failed };

Checked guardNewTable(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  uint32_t present = 0;
  if (!BlibSueCheckTable(dbEnv, row->newTable, &present, reason)) {
    dbEnv->error = 1;
    return Checked::Failed;
  }
  if (present == 0) return Checked::Convert;
  TE_UNIT_TRACEF(row->name, TE_INFO, textOf(row->texts, &SueStepTexts::targetPresent), row->newTable);
  return Checked::Done;
}

Checked checkOldTable(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  uint32_t present = 0;
  if (row->flags & SUE_CHECK_OLD_TABLE) {
    if (!checkTable(dbEnv, row->oldTable, &present)) return Checked::Failed;
    if (present == 0) TE_UNIT_TRACEF(row->name, TE_INFO, textOf(row->texts, &SueStepTexts::sourceAbsent), row->oldTable);
  } else if (!SueCheckSourceTable(dbEnv, row->oldTable, &present, reason)) {
    return Checked::Failed;
  }
  return present != 0 ? Checked::Convert : Checked::Done;
}

bool checksSourceTable(const SueStepRow *row) {
  return (row->flags & (SUE_CHECK_SOURCE | SUE_CHECK_OLD_TABLE)) || row->style == SUE_CHECKED_MODIFY ||
         row->style == SUE_GENERIC;
}

Checked runChecks(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  Checked checked = Checked::Convert;
  if (row->flags & SUE_GUARD_NEW_TABLE) checked = guardNewTable(row, dbEnv, reason);
  if (checked == Checked::Convert && checksSourceTable(row)) checked = checkOldTable(row, dbEnv, reason);
  return checked;
}

/* ---- the work of each style ---- */

BOOL modify(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  const SueTemplate &from = row->oldColumns;
  const SueTemplate &to = row->newColumns;
  switch (row->style) {
    case SUE_MODIFY_INT_ONLY:
      return BlibSueModifyTableIntOnly(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                       dbEnv, reason);
    case SUE_MODIFY_MAX_ROWS:
      return BlibSueModifyTableMaxRows(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                       dbEnv, reason, row->capacity);
    case SUE_MODIFY_INT_BIG:
      return BlibSueModifyIntBigTable(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                      dbEnv, reason);
    default:
      return BlibSueModifyTable(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count, dbEnv,
                                reason);
  }
}

BOOL longhand(const SueStepRow *row, DbClientEnvironment *dbEnv, uint32_t capacity, uint32_t flags) {
  const SueLonghand options = {row->name, capacity, flags, row->texts};
  return sueLonghandConvert(&options, row->oldTable, row->oldColumns, row->newTable, row->newColumns, dbEnv);
}

BOOL checkedFinish(const SueStepRow *row, const char *table, DbClientEnvironment *dbEnv, char *reason) {
  const char *unit = row->name;
  const SueStepTexts &standard = row->style == SUE_FINISH_CHECKED_DROP ? kDropFinishTexts : kSueStandardTexts;
  uint32_t present = 0;
  if (!BlibSueCheckTable(dbEnv, table, &present, reason)) {
    TE_UNIT_TRACEF(unit, TE_ERROR, textOf(row->texts, &SueStepTexts::checkFailed), table);
    return FALSE;
  }
  if (present == 0) {
    if (const char *absent = textOf(row->texts, &SueStepTexts::absent)) TE_UNIT_TRACEF(unit, TE_DETAIL5, absent, table);
    return TRUE;
  }
  BOOL removed = row->style == SUE_FINISH_CHECKED_DROP ? BlibSueRemoveOldTable(dbEnv, table, reason)
                                                       : BlibSueRemoveTable(table, dbEnv, reason);
  if (!removed) {
    TE_UNIT_TRACEF(unit, TE_ERROR, textOf(row->texts, &SueStepTexts::removeFailed, standard), table);
    return FALSE;
  }
  TE_UNIT_TRACEF(unit, TE_INFO, textOf(row->texts, &SueStepTexts::removed), table);
  return TRUE;
}

/* Drops the tables the Finish row names, in their order; the first that
** fails stops the step, and the tables after it stay. */
BOOL finish(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason) {
  for (const char *table : sueTablesDroppedBy(*row)) {
    const BOOL dropped = row->style == SUE_FINISH ? BlibSueRemoveTable(table, dbEnv, reason)
                                                  : checkedFinish(row, table, dbEnv, reason);
    if (!dropped) return FALSE;
  }
  return TRUE;
}

BOOL work(SueStepContext &step) {
  const SueStepRow *row = step.row;
  switch (row->style) {
    case SUE_MODIFY:
    case SUE_MODIFY_INT_ONLY:
    case SUE_MODIFY_MAX_ROWS:
    case SUE_MODIFY_INT_BIG:
    case SUE_CHECKED_MODIFY:
      return modify(row, step.dbEnv, step.reason);
    case SUE_LONGHAND:
      return longhand(row, step.dbEnv, row->capacity, row->flags);
    case SUE_GENERIC:
      return longhand(row, step.dbEnv, 24, SUE_WRITE_BIG);
    case SUE_FINISH:
    case SUE_FINISH_CHECKED:
    case SUE_FINISH_CHECKED_DROP:
      return finish(row, step.dbEnv, step.reason);
    case SUE_OWN:
      return row->run(step);
  }
  TE_UNIT_TRACEF(row->name, TE_ERROR, "Unknown step style %u", static_cast<unsigned>(row->style));
  return FALSE;
}

/* The reason of a step whose rules could not read a lookup table: the
** library's text would blame the write, which the failed read stopped. */
void nameUnreadLookup(const SueStepContext &step) {
  if (step.reason == nullptr) return;
  const SueStepRow *row = step.row;
  if (row->oldTable != nullptr && row->newTable != nullptr)
    sueSetReason(step.reason, std::string("Execution error: Data conversion failure for database table ") +
                                  row->oldTable + " to " + row->newTable + ", Error reading lookup table " +
                                  step.unreadLookup + ".");
  else
    sueSetReason(step.reason, std::string("Execution error: Error reading lookup table ") + step.unreadLookup + ".");
}

/* Checks, before, work, after, clean-up. */
BOOL runChecksAndWork(SueStepContext &step) {
  const SueStepRow *row = step.row;
  switch (runChecks(row, step.dbEnv, step.reason)) {
    case Checked::Done:
      return TRUE;
    case Checked::Failed:
      return FALSE;
    case Checked::Convert:
      break;
  }
  BOOL result = row->before != nullptr ? row->before(step) : TRUE;
  if (result) result = work(step);
  if (row->after != nullptr) row->after(step);
  if (!result && step.unreadLookup != nullptr) nameUnreadLookup(step);
  if (result && !row->cleanUp.empty()) result = sueCabinetCleanUp(step);
  return result;
}

/* ---- what a failed step created ---- */

/* A statement of the engine's own (not the step's work), run and waited
** for: the statement sets' traces and counters stay those of the step. */
struct OwnStatement {
  DbClientEnvironment *dbEnv;
  bool done;
  bool failed;
};

void ownStatementDone(void *context) {
  auto *statement = static_cast<OwnStatement *>(context);
  char text[200] = "";
  int32_t native = 0;
  if (virtaDbApi.dbiGetError(statement->dbEnv->connectionHandle, text, sizeof text, &native) != 0) {
    statement->failed = true;
    sueNoteFailure(text);
  }
  statement->done = true;
}

/* True when the statement ended without an error. */
bool awaitOwn(OwnStatement &statement) {
  while (!statement.done) sueDispatchOne(statement.dbEnv);
  return !statement.failed;
}

/* One text column of a query's rows (the names of the database's tables,
** as the catalogue lists them in lower case), read with a query of the
** engine's own, which ends and fails as such a statement does. */
struct Catalogue {
  OwnStatement statement;
  DbiHandle query;
  const char *column;
  std::vector<std::string> *names;
};

void catalogueRow(void *context) {
  auto *catalogue = static_cast<Catalogue *>(context);
  char name[256];
  if (virtaDbApi.dbiGetColumn(catalogue->query, catalogue->column, name, sizeof name))
    catalogue->names->push_back(name);
  else
    catalogue->statement.failed = true;
}

void catalogueRead(void *context) { ownStatementDone(&static_cast<Catalogue *>(context)->statement); }

/* The column's values in the query's rows; false when the query failed. */
bool readColumn(DbClientEnvironment *dbEnv, const char *sql, const char *column, std::vector<std::string> *values) {
  values->clear();
  Catalogue catalogue = {{dbEnv, false, false}, 0, column, values};
  catalogue.query = virtaDbApi.dbiQuery(dbEnv->connectionHandle, sql, catalogueRow, catalogueRead, &catalogue, -1);
  if (catalogue.query == 0) return false;
  return awaitOwn(catalogue.statement);
}

/* True when the statement succeeded. */
bool executeOwn(DbClientEnvironment *dbEnv, const std::string &sql) {
  OwnStatement statement = {dbEnv, false, false};
  if (virtaDbApi.dbiExecute(dbEnv->connectionHandle, sql.c_str(), ownStatementDone, &statement, 0) == 0) return false;
  return awaitOwn(statement);
}

/* The tables of the database, sorted; false when the catalogue could not be read. */
bool readTableNames(DbClientEnvironment *dbEnv, std::vector<std::string> *names) {
  const bool read = readColumn(dbEnv, "select name from tables", "name", names);
  std::sort(names->begin(), names->end());
  return read;
}

/* Finish steps drop tables; every other step may create some. */
bool mayCreateTables(const SueStepRow *row) { return !sueDropsTable(*row); }

/* Drops the tables that are there now and were not when the step began:
** those the failed step created, whole or half written. Left there, a
** retry would fail on them (or take them for converted), and FINISH would
** drop the old table whose rows they lack. A table that was there before
** the step stays, whatever the step did to it. The error flag of the
** failure stays set; the drops run with it clear, so that their own waits
** report their own outcome. */
void dropTablesCreatedSince(const SueStepContext &step, const std::vector<std::string> &before,
                            const std::string &marker) {
  DbClientEnvironment *dbEnv = step.dbEnv;
  const uint32_t failure = dbEnv->error;
  dbEnv->error = 0;
  std::vector<std::string> now;
  if (!readTableNames(dbEnv, &now)) {
    TE_UNIT_TRACE(step.row->name, TE_ERROR, "Failed to read the tables of the database after the step failed");
    now.clear();
  }
  for (const std::string &table : now) {
    if (std::binary_search(before.begin(), before.end(), table) || sueSameName(table.c_str(), marker.c_str()))
      continue;
    dbEnv->error = 0;
    if (BlibSueRemoveOldTable(dbEnv, table.c_str(), nullptr))
      TE_UNIT_TRACEF(step.row->name, TE_INFO, "Dropped table %s, which the failed step created", table.c_str());
    else
      TE_UNIT_TRACEF(step.row->name, TE_ERROR, "Failed to drop table %s, which the failed step created",
                     table.c_str());
  }
  dbEnv->error = failure;
}

}  // namespace

/* The work is under way: its marker table is made before the work
** (committed on its own) and dropped only after the work ended. A node
** that stops in between (killed, powered off) leaves the marker beside
** whatever the work had written by then: a new table created but empty,
** or half filled, which would otherwise look like a converted one. */
bool sueMarkUnderWay(DbClientEnvironment *dbEnv, const char *unit, const std::string &marker) {
  if (executeOwn(dbEnv, "create table " + marker + " (persistent, step integer primary key)")) return true;
  TE_UNIT_TRACEF(unit, TE_ERROR, "Failed to create table %s, which marks the step under way", marker.c_str());
  dbEnv->error = 1;
  return false;
}

bool sueEndUnderWay(DbClientEnvironment *dbEnv, const char *unit, const std::string &marker) {
  const uint32_t error = dbEnv->error;
  dbEnv->error = 0;
  const bool dropped = executeOwn(dbEnv, "drop table " + marker);
  dbEnv->error = error;
  if (dropped) return true;
  TE_UNIT_TRACEF(unit, TE_ERROR, "Failed to drop table %s, which marks the step under way", marker.c_str());
  dbEnv->error = 1;
  return false;
}

namespace {

/* The step's work, marked under way; when it fails, the tables it created
** go again. A marker that stays (its drop failed) fails the step too: the
** tables it wrote go, and FINISH refuses while the marker is there. */
BOOL runRow(SueStepContext &step) {
  if (!mayCreateTables(step.row) || step.dbEnv == nullptr) return runChecksAndWork(step);
  std::vector<std::string> before;
  if (!readTableNames(step.dbEnv, &before)) {
    TE_UNIT_TRACE(step.row->name, TE_ERROR, "Failed to read the tables of the database before the step");
    step.dbEnv->error = 1;
    return FALSE;
  }
  const std::string marker = sueUnderWayMarker(step.row->name);
  if (!sueMarkUnderWay(step.dbEnv, step.row->name, marker)) return FALSE;
  BOOL result = runChecksAndWork(step);
  if (!result) dropTablesCreatedSince(step, before, marker);
  if (!sueEndUnderWay(step.dbEnv, step.row->name, marker) && result) {
    result = FALSE;
    dropTablesCreatedSince(step, before, marker);
  }
  return result;
}

/* The tables a clean-up reads: true when every one is there. An absent
** one is traced with its text; a failed check has set the error flag. */
bool neededTablesPresent(const SueStepContext &step) {
  for (const SueReference &needed : step.row->cleanUpNeeds) {
    uint32_t present = 0;
    if (!checkTable(step.dbEnv, needed.table, &present)) return false;
    if (present == 0) {
      TE_UNIT_TRACEF(step.row->name, TE_INFO, needed.absent, needed.table);
      return false;
    }
  }
  return true;
}

/* ---- the chains ---- */

/* The family's first conversion that reads the table, or null. */
const SueStepRow *conversionOf(const SueFamily &family, const char *table) {
  for (size_t i = 0; i < family.rowCount; i++) {
    const SueStepRow &row = family.rows[i];
    if (mayCreateTables(&row) && row.newTable != nullptr && sueSameName(row.oldTable, table)) return &row;
  }
  return nullptr;
}

bool inChain(const std::vector<SueTableVersion> &chain, const char *table) {
  return std::any_of(chain.begin(), chain.end(),
                     [table](const SueTableVersion &version) { return sueSameName(version.name, table); });
}

}  // namespace

SueStepContext *sueRunningStep() { return runningStep; }

std::string sueUnderWayMarker(const char *step) { return std::string(STEP_UNDER_WAY_PREFIX) + step; }

bool sueIsUnderWayMarker(const std::string &table) { return isStepUnderWayMarker(table.c_str()); }

bool sueFindUnderWayMarker(DbClientEnvironment *dbEnv, std::string *marker) {
  std::vector<std::string> tables;
  if (!readTableNames(dbEnv, &tables)) return false;
  marker->clear();
  for (const std::string &table : tables)
    if (sueIsUnderWayMarker(table)) {
      *marker = table;
      break;
    }
  return true;
}

std::string sueDidNotEnd(const std::string &work) {
  return work + " did not end (the node stopped, or a write failed, while it wrote its tables)";
}

size_t sueUnderWayRefusal(char *reason, const char *trigger, const std::string &marker) {
  return sueSetReason(reason, std::string(trigger) + " refused: " + sueDidNotEnd(stepMarkedUnderWay(marker.c_str())) +
                                  ", so the database is converted in part");
}

size_t sueSetReason(char *reason, const std::string &text) {
  const size_t length = std::min(text.size(), SUE_REASON_SIZE - 1);
  memcpy(reason, text.data(), length);
  reason[length] = '\0';
  return length;
}

bool sueReadTableNames(DbClientEnvironment *dbEnv, std::vector<std::string> *names) {
  return readTableNames(dbEnv, names);
}

bool sueTableHoldsRows(DbClientEnvironment *dbEnv, const char *table, bool *holdsRows) {
  const std::string sql = std::string("select 1 as found from \"") + table + "\" limit 1";
  std::vector<std::string> found;
  if (!readColumn(dbEnv, sql.c_str(), "found", &found)) return false;
  *holdsRows = !found.empty();
  return true;
}

SueTemplate sueLayoutOf(const SueFamily &family, const char *table) {
  for (size_t i = 0; i < family.rowCount; i++)
    if (family.rows[i].newTable != nullptr && sueSameName(family.rows[i].newTable, table)) return family.rows[i].newColumns;
  for (size_t i = 0; i < family.rowCount; i++)
    if (family.rows[i].oldColumns.count > 0 && sueSameName(family.rows[i].oldTable, table))
      return family.rows[i].oldColumns;
  return {};
}

std::vector<SueTableVersion> sueChainFrom(const SueFamily &family, const char *table) {
  std::vector<SueTableVersion> chain;
  const SueTemplate first = sueLayoutOf(family, table);
  if (first.count == 0) return chain;
  chain.push_back({table, first});
  while (const SueStepRow *next = conversionOf(family, chain.back().name)) {
    if (inChain(chain, next->newTable)) break; /* a step that writes its own table, or a loop: nothing newer */
    chain.push_back({next->newTable, next->newColumns});
  }
  return chain;
}

BOOL sueRunStep(const SueStepRow *row, DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list) {
  TE_UNIT_TRACE(row->name, TE_ENTRY, row->entry != nullptr ? row->entry : row->name);
  if (++stepRuns == 0) stepRuns = 1; /* 0 names no run */
  SueStepContext step = {sueWorkableRow(row), dbEnv, reason, list, nullptr, nullptr, stepRuns};
  SueStepContext *outer = runningStep;
  runningStep = &step;
  BOOL result = runRow(step);
  runningStep = outer;
  TE_UNIT_RETURN_TRACE(row->name);
  return result;
}

BOOL sueExecuteAndWait(SueStepContext &step, const char *statement) {
  DbClientEnvironment *dbEnv = step.dbEnv;
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  cleanUpStatements.unit = step.row->name;
  CleanUpStatements::execute(dbEnv, statement);
  return CleanUpStatements::synchronize(dbEnv);
}

BOOL sueCabinetCleanUp(SueStepContext &step) {
  const SueStepRow *row = step.row;
  uint32_t present = 0;
  if (!checkTable(step.dbEnv, SUE_CABINET_MARKER_TABLE, &present)) return FALSE;
  if (present == 0) {
    TE_UNIT_TRACE(row->name, TE_INFO, kCabinetMarkerAbsent);
    return TRUE;
  }
  if (!neededTablesPresent(step)) return FALSE;
  for (const char *statement : row->cleanUp)
    if (!sueExecuteAndWait(step, statement)) return FALSE;
  return TRUE;
}

BOOL sueLonghandConvert(const SueLonghand *options, const char *oldName, SueTemplate oldColumns,
                        const char *newName, SueTemplate newColumns, DbClientEnvironment *dbEnv) {
  const char *unit = options->unit;
  const SueStepTexts *texts = options->texts;
  BlibSueTable *oldTable = BlibSueCreateTable(oldName, nullptr, options->capacity, oldColumns.count,
                                              oldColumns.columns);
  if (oldTable == nullptr) {
    TE_UNIT_TRACE(unit, TE_ERROR, textOf(texts, &SueStepTexts::createOldFailed));
    return FALSE;
  }
  BlibSueTable *newTable = BlibSueCreateTable(newName, nullptr, options->capacity, newColumns.count,
                                              newColumns.columns);
  if (newTable == nullptr) {
    TE_UNIT_TRACE(unit, TE_ERROR, textOf(texts, &SueStepTexts::createNewFailed));
    BlibSueDestroyTable(oldTable);
    return FALSE;
  }
  SueStepContext *step = runningStep;
  if (step != nullptr) {
    step->oldTable = oldTable;
    step->newTable = newTable;
  }

  BOOL result = FALSE;
  uint32_t present = 0;
  uint32_t newPresent = 0;
  const char *readFailed = textOf(texts, &SueStepTexts::readFailed);
  if (!BlibSueReadTable(oldTable, &present, dbEnv, nullptr)) {
    TE_UNIT_TRACEF(unit, TE_ERROR, readFailed, oldName);
  } else if (present == 0) {
    TE_UNIT_TRACEF(unit, TE_INFO, textOf(texts, &SueStepTexts::sourceAbsent), oldName);
    result = TRUE;
  } else if ((options->flags & SUE_SKIP_WHEN_NEW_PRESENT) &&
             !BlibSueReadTable(newTable, &newPresent, dbEnv, nullptr)) {
    TE_UNIT_TRACEF(unit, TE_ERROR, readFailed, newName);
  } else if (newPresent != 0) {
    result = TRUE; /* converted before: nothing to do */
  } else if (!BlibSueCopyTable(oldTable, newTable, nullptr)) {
    TE_UNIT_TRACEF(unit, TE_ERROR, textOf(texts, &SueStepTexts::copyFailed), oldName, newName);
  } else if (!((options->flags & SUE_WRITE_BIG) ? BlibSueWriteBigTable(newTable, dbEnv, nullptr)
                                                : BlibSueWriteTable(newTable, dbEnv, nullptr))) {
    TE_UNIT_TRACEF(unit, TE_ERROR, textOf(texts, &SueStepTexts::writeFailed), newName);
  } else {
    result = TRUE;
  }

  if (step != nullptr) {
    step->oldTable = nullptr;
    step->newTable = nullptr;
  }
  BlibSueDestroyTable(newTable);
  BlibSueDestroyTable(oldTable);
  return result;
}
