/*
** Queries of a unit's counted statement set (see sue_queries.h).
*/
#include "sue_queries.h"

#include "kernel.h"
#include "te_handlers.h"

// Fails the batch with the set's own query-failure text, or SUE_FAILED_QUERY_ON_OLD_TABLE when the
// set gives none.
void sueQueryNotStarted(SueStatementSet *set, DbClientEnvironment *dbEnv, SueCallbackRecord *record) {
  const char *failure = set->texts->queryFailure != nullptr ? set->texts->queryFailure : SUE_FAILED_QUERY_ON_OLD_TABLE;
  TE_UNIT_TRACEF(set->unit, TE_ERROR, failure, -1, 0, "query not started");
  dbEnv->error = 1;
  // Takes back the count that prepare added, so that synchronize does not wait for a completion
  // that never comes.
  set->pending--;
  SIGNAL *buffer = reinterpret_cast<SIGNAL *>(record);
  FREE_BUF_FL(&buffer);
}

bool sueTryIntColumn(const SueCallbackRecord *record, const char *column, int32_t *value, int32_t *error) {
  // A column that cannot be read leaves *value to the client and reports the client's last error
  // on this query handle instead.
  if (virtaDbApi.dbiGetColumn(record->queryHandle, column, value, sizeof *value)) return true;
  *error = virtaDbApi.dbiGetLastError(record->queryHandle, nullptr, 0, nullptr);
  return false;
}

void sueColumnFault(const char *unit, DbClientEnvironment *dbEnv, const char *column, int32_t error) {
  TE_UNIT_TRACEF(unit, TE_ERROR, "Error when copying %s column, error = %d", column, static_cast<int>(error));
  dbEnv->error = 1;
}

BOOL sueReadIntColumn(const char *unit, const SueCallbackRecord *record, const char *column, int32_t *value) {
  int32_t error = DBI_OK;
  // Only a failed read traces and sets the error flag; a read that succeeds has no side effect.
  if (sueTryIntColumn(record, column, value, &error)) return TRUE;
  sueColumnFault(unit, record->dbEnv, column, error);
  return FALSE;
}
