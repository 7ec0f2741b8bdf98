/*
** The table checks of the step engine (conversion_steps/) for the units
** that work on tables with SQL of their own: a check whose failure fails the unit (it sets the error flag),
** and the check of the tables a unit needs, in order, where the first one
** that is absent ends the work with the unit's own text. A request worker
** or step whose tables are absent has nothing to do (it answers TRUE); a
** check that fails fails it.
**
**   constexpr const char *kTables[] = {"EcXpuAuxPiuData_8", "EcXpuPiuMgtData_1"};
**   const SueTables tables = sueCheckNeededTables(TE_UNIT, dbEnv, kTables, "Source table '%s' not present in DB");
**   if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
*/
#pragma once

#include <cstdint>
#include <span>

#include "conversion_context.h"

/* BlibSueCheckTable whose failure sets the error flag, so that the step or
** request fails: TRUE, with *present 1 when the table exists, when the
** check ran. */
BOOL sueCheckTable(DbClientEnvironment *dbEnv, const char *table, uint32_t *present, char *reason = nullptr);

enum class SueTables { Present, Absent, Failed };

/* The same check as one of the three outcomes, untraced. */
SueTables suePresenceOf(DbClientEnvironment *dbEnv, const char *table, char *reason = nullptr);

/* The result of a call that its check ends: TRUE when a table is absent
** (nothing to do), FALSE when the check failed. */
inline BOOL sueResultWhenNotPresent(SueTables tables) { return tables == SueTables::Absent ? TRUE : FALSE; }

/* Checks the tables in order up to the first that is absent or whose check
** fails (the error flag then set). The absent table is traced in group 4
** under the unit with absentFormat, whose %s takes the table's name. */
SueTables sueCheckNeededTables(const char *unit, DbClientEnvironment *dbEnv, std::span<const char *const> tables,
                               const char *absentFormat, char *reason = nullptr);

/* The same for one table. */
inline SueTables sueCheckNeededTable(const char *unit, DbClientEnvironment *dbEnv, const char *table,
                                     const char *absentFormat, char *reason = nullptr) {
  const char *const tables[] = {table};
  return sueCheckNeededTables(unit, dbEnv, tables, absentFormat, reason);
}
