/*
** Queries of a unit's counted statement set (sue_statements.h): the
** statement sets start statements themselves, a query the unit starts with
** this helper, so that a query the database client does not take on is
** never left counted (Synchronize would wait for it for ever).
**
**   SueStatementSet lookup{TE_UNIT, &SueTexts_ecSue, 4, 0};
**   sueStartQuery<lookup>(dbEnv, "select ...", rowCallback);
**   if (!SueStatements<lookup>::synchronize(dbEnv)) ...
**
** The row callback gets the record, whose queryHandle reads the row's
** columns (sueReadIntColumn); the set's query completion ends the query.
** A value rule that looks rows up in a table its step's database may lack
** runs its query with sueQueryIfPresent.
*/
#pragma once

#include <cassert>
#include <cstdint>

#include "table_checks.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "virta_dbagent.h"

/* Releases the record of a query the client did not take on, uncounted,
** and fails the batch with the set's query failure text. */
void sueQueryNotStarted(SueStatementSet *set, DbClientEnvironment *dbEnv, SueCallbackRecord *record);

/* Starts the query with a counted record of the set (carrying the user
** value, if given, for the row callback); TRUE when the client took it on. */
template <SueStatementSet &Set>
BOOL sueStartQuery(DbClientEnvironment *dbEnv, const char *sql, DbiCallback row, const void *userValue = nullptr) {
  SueCallbackRecord *record = nullptr;
  SueStatements<Set>::prepare(&record, dbEnv, userValue);
  record->queryHandle =
      virtaDbApi.dbiQuery(dbEnv->connectionHandle, sql, row, &SueStatements<Set>::queryFinished, record, -1);
  if (record->queryHandle != 0) return TRUE;
  sueQueryNotStarted(&Set, dbEnv, record);
  return FALSE;
}

/* Reads an integer column of the row a row callback was given. A column
** that can not be read is traced under the unit ("Error when copying %s
** column, error = %d") and sets the error flag, so the query's batch fails. */
BOOL sueReadIntColumn(const char *unit, const SueCallbackRecord *record, const char *column, int32_t *value);

/* The same read without its consequences, for a caller that decides later
** whether a column it could not read matters: true with *value set, or
** false with *error the client's last error (NULL gives DBI_ERR_NULL_VALUE). */
bool sueTryIntColumn(const SueCallbackRecord *record, const char *column, int32_t *value, int32_t *error);

/* What a column that could not be read costs once it matters: the trace
** under the unit ("Error when copying %s column, error = %d") and the error
** flag, which fails the batch or the step's write. */
void sueColumnFault(const char *unit, DbClientEnvironment *dbEnv, const char *column, int32_t error);

/* A value rule's query on a table that its step's database may lack (a
** lookup's read, sue_lookup.h): when the table is present on the running
** step's connection, clears the done flag and the statement-batch word,
** starts the query and waits for it and its row callbacks. Present when
** the query ran (error flag clear); Absent when the table is absent (traced
** in group 4 under the unit, "Source table %s not present in DB"); Failed
** when the database failed (error flag set, which fails the step's write). */
template <SueStatementSet &Set>
SueTables sueQueryIfPresent(const char *unit, const char *table, const char *sql, DbiCallback row) {
  SueStepContext *step = sueRunningStep();
  assert(step != nullptr); /* a value rule runs inside its step */
  DbClientEnvironment *dbEnv = step->dbEnv;
  const SueTables presence = sueCheckNeededTable(unit, dbEnv, table, "Source table %s not present in DB");
  if (presence != SueTables::Present) return presence;
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  sueStartQuery<Set>(dbEnv, sql, row);
  return SueStatements<Set>::synchronize(dbEnv) ? SueTables::Present : SueTables::Failed;
}
