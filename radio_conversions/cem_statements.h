/*
** The small SQL routines of the CEM table conversions (unit
** SccCemSueSmallSqlApi): statements executed asynchronously and waited for
** together, and a presence check by name pattern.
**
** Calling order: any number of SccCemSuePrepareAction, then one
** SccCemSueSynchronize, which returns FALSE when any of them failed.
**
** The CEM conversions repair NULLs in their old tables with a second set
** (sccSue), which has its own pending counter and clears the done flag and
** the statement-batch word before each statement.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

/* Executes the statement; returns its transaction handle. */
DbiHandle SccCemSuePrepareAction(DbClientEnvironment *dbEnv, const char *statement);
/* Waits for every statement of this unit; TRUE when the error flag is clear. */
BOOL SccCemSueSynchronize(DbClientEnvironment *dbEnv);
/* The completion of each statement (context: its SueCallbackRecord). */
void SccCemSueTransactionFinished(void *record);
/* TRUE when the catalogue answered; *present 1 when a table name matches
** the SQL LIKE pattern. */
BOOL SccCemSueTableExists(DbClientEnvironment *dbEnv, const char *pattern, uint32_t *present, char *reason);

/* The sccSue set: executes the statement (traced under the running step's
** name); returns its transaction handle. */
DbiHandle sccSuePrepareAction(DbClientEnvironment *dbEnv, const char *statement);
/* Waits for every statement of the sccSue set; TRUE when the error flag is
** clear. */
BOOL sccSueSynchronize(DbClientEnvironment *dbEnv);
