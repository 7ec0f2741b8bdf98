/*
** What the device units share when they write their own SQL, besides the
** counted queries of sue_queries.h, the table checks of table_checks.h and
** the request elements of request_elements.h: the batch reset before a
** unit's statements, and the user value a creation's row callback finds in
** its record.
**
**   SueStatementSet lookup{"ecGetDevices", &SueTexts_eqcSue, 0, 0};
**   devClearForBatch(dbEnv);
**   sueStartQuery<lookup>(dbEnv, "select * from ...", rowCallback);
**   if (!SueStatements<lookup>::synchronize(dbEnv)) ...
*/
#pragma once

#include <cstdint>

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
