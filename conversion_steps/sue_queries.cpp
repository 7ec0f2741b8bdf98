/*
** Queries of a unit's counted statement set (see sue_queries.h).
*/
#include "sue_queries.h"

#include "kernel.h"
#include "te_handlers.h"

void sueQueryNotStarted(SueStatementSet *set, DbClientEnvironment *dbEnv, SueCallbackRecord *record) {
  const char *failure = set->texts->queryFailure != nullptr ? set->texts->queryFailure : SUE_FAILED_QUERY_ON_OLD_TABLE;
  TE_UNIT_TRACEF(set->unit, TE_ERROR, failure, -1, 0, "query not started");
  dbEnv->error = 1;
  set->pending--;
  SIGNAL *buffer = reinterpret_cast<SIGNAL *>(record);
  FREE_BUF_FL(&buffer);
}

BOOL sueReadIntColumn(const char *unit, const SueCallbackRecord *record, const char *column, int32_t *value) {
  if (virtaDbApi.dbiGetColumn(record->queryHandle, column, value, sizeof *value)) return TRUE;
  int32_t error = virtaDbApi.dbiGetLastError(record->queryHandle, nullptr, 0, nullptr);
  TE_UNIT_TRACEF(unit, TE_ERROR, "Error when copying %s column, error = %d", column, static_cast<int>(error));
  record->dbEnv->error = 1;
  return FALSE;
}
