/*
** The table checks of the units with SQL of their own (see table_checks.h).
*/
#include "table_checks.h"

#include "database_access.h"
#include "te_handlers.h"

// Wraps BlibSueCheckTable so that a failed check also sets dbEnv->error to 1; *present is
// meaningful only when this returns TRUE.
BOOL sueCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present, char *reason) {
  if (BlibSueCheckTable(dbEnv, table, present, reason)) return TRUE;
  dbEnv->error = 1;
  return FALSE;
}

SueTables suePresenceOf(DbClientEnvironment *dbEnv, const char *table, char *reason) {
  uint32_t present = 0;
  if (!sueCheckTable(dbEnv, table, &present, reason)) return SueTables::Failed;
  // Any nonzero value counts as present, not just 1.
  return present != 0 ? SueTables::Present : SueTables::Absent;
}

SueTables sueCheckNeededTables(const char *unit, DbClientEnvironment *dbEnv, std::span<const char *const> tables,
                               const char *absentFormat, char *reason) {
  // An empty span never enters the loop and gives Present.
  for (const char *table : tables) {
    const SueTables presence = suePresenceOf(dbEnv, table, reason);
    // Only Absent is traced here; a Failed check returns through the next line with no trace from
    // this function.
    if (presence == SueTables::Absent) TE_UNIT_TRACEF(unit, TE_INFO, absentFormat, table);
    // Stops at the first table that is not Present, so tables later in the list are never checked.
    if (presence != SueTables::Present) return presence;
  }
  return SueTables::Present;
}
