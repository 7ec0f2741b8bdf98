/*
** What the device units share when they write their own SQL: the table
** check whose failure fails the step, queries and statements counted on a
** unit's own statement set (sue_statements.h), the column read of their
** row callbacks, and the elements of the request that drives the running
** step.
**
** Each unit keeps its own SueStatementSet (its trace unit and pending
** counter) and starts its operations through these helpers, then waits
** with SueStatements<Set>::synchronize:
**
**   SueStatementSet lookup{"ecGetDevices", &SueTexts_eqcSue, 0, 0};
**   devClearForBatch(dbEnv);
**   devQuery<lookup>(dbEnv, "select * from ...", rowCallback);
**   if (!SueStatements<lookup>::synchronize(dbEnv)) ...
*/
#pragma once

#include <cstdint>

#include "conversion_steps.h"
#include "sue_statements.h"
#include "virta_dbagent.h"

/* ---- tables and batches ---- */

/* BlibSueCheckTable without a reason text; a check that fails sets the
** error flag (the step then fails). TRUE when the check ran. */
BOOL devCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present);

/* Clears the done flag and the statement-batch word before a batch. */
inline void devClearForBatch(DbClientEnvironment *dbEnv) {
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
}

/* ---- counted queries ---- */

/* A query the client did not take on: its record is released uncounted
** (no completion will come for it) and the batch fails. */
void devQueryNotStarted(SueStatementSet *set, DbClientEnvironment *dbEnv, SueCallbackRecord *record);

/* Starts the query with a record of the set (with the user value, if
** given, for the row callback); TRUE when the client took it on. */
template <SueStatementSet &Set>
BOOL devQuery(DbClientEnvironment *dbEnv, const char *sql, DbiCallback row, const void *userValue = nullptr) {
  SueCallbackRecord *record = nullptr;
  SueStatements<Set>::prepare(&record, dbEnv, userValue);
  record->queryHandle =
      virtaDbApi.dbiQuery(dbEnv->connectionHandle, sql, row, &SueStatements<Set>::queryFinished, record, -1);
  if (record->queryHandle != 0) return TRUE;
  devQueryNotStarted(&Set, dbEnv, record);
  return FALSE;
}

/* Reads an integer column of the row a row callback was given. A column
** that cannot be read is traced under the unit ("Error when copying %s
** column, error = %d" with the query's last error) and sets the error flag,
** so the batch fails; the callback then leaves the row alone. */
BOOL devReadInt(const char *unit, const SueCallbackRecord *record, const char *column, int32_t *value);

/* The device type a creation's row callback finds in its record. */
int32_t devUserValue(const SueCallbackRecord *record);

/* ---- the running request step's elements ---- */

/* The elements of the request that drives the running step: count 0 when
** a trigger run or a test runs it without a request. */
int32_t devElementCount();
/* Element i (words in the list's order), or null beyond the count. */
int32_t *devElement(int32_t i, int32_t wordsPerElement);
/* The first element whose word keyWord equals key, or null. */
const int32_t *devFindElement(int32_t wordsPerElement, int32_t keyWord, int32_t key);
