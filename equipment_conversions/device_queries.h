/*
** What the device units share when they write their own SQL, besides the
** counted queries of sue_queries.h, the table checks of table_checks.h and
** the request elements of request_elements.h: the batch reset before a
** unit's statements, the user value a creation's row callback finds in
** its record, and the state of one call that its row callbacks reach
** through their records.
**
**   SueStatementSet lookup{"ecGetDevices", &SueTexts_eqcSue, 0, 0};
**   devClearForBatch(dbEnv);
**   sueStartQuery<lookup>(dbEnv, "select * from ...", rowCallback);
**   if (!SueStatements<lookup>::synchronize(dbEnv)) ...
*/
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

#include "conversion_steps.h"
#include "request_elements.h"
#include "sue_queries.h"
#include "sue_statements.h"
#include "table_checks.h"
#include "virta_dbagent.h"

/* Clears the done flag and the statement-batch word before a batch. */
inline void devClearForBatch(DbClientEnvironment *dbEnv) {
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
}

/* The device type a creation's row callback finds in its record. */
int32_t devUserValue(const SueCallbackRecord *record);

/* A request's state lives in the call that serves it, never at file scope,
** so that nothing one call finds stands in for what the next should look
** up: the call starts its query with the state's address as the records'
** user value (a set of DEV_STATE_BYTES user bytes), and the row callback
** finds the state there (devStateOf).
**   SueStatementSet lookup{"ecGetDevices", &SueTexts_eqcSue, DEV_STATE_BYTES, 0};
**   Found found;
**   devStartQuery<lookup>(dbEnv, "select ...", rowCallback, found);
**   rule in rowCallback: devStateOf<Found>(record) */
constexpr uint32_t DEV_STATE_BYTES = sizeof(void *);
static_assert(DEV_STATE_BYTES <= sizeof(SueCallbackRecord::userValue));

template <SueStatementSet &Set, typename State>
BOOL devStartQuery(DbClientEnvironment *dbEnv, const char *sql, DbiCallback row, State &state) {
  assert(Set.userBytes == DEV_STATE_BYTES); /* the records carry the state's address */
  State *address = &state;
  return sueStartQuery<Set>(dbEnv, sql, row, &address);
}

template <typename State>
State &devStateOf(const SueCallbackRecord *record) {
  State *state = nullptr;
  memcpy(&state, record->userValue, sizeof state);
  assert(state != nullptr); /* started by devStartQuery */
  return *state;
}
