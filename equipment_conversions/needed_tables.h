/*
** The presence check that equipment units run before they work on tables
** of their own SQL: the tables a unit needs are checked in order, and the
** first one that is absent ends the work with the unit's own text. A request
** worker whose tables are absent has nothing to do (it answers TRUE); a
** check that fails fails it.
**
**   constexpr const char *kTables[] = {"EcXpuAuxPiuData_8", "EcXpuPiuMgtData_1"};
**   const SueTables tables = sueCheckNeededTables(TE_UNIT, dbEnv, kTables, "Source table '%s' not present in DB");
**   if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
*/
#pragma once

#include <span>

#include "conversion_context.h"

enum class SueTables { Present, Absent, Failed };

/* The result of a call that its check ends: TRUE when a table is absent
** (nothing to do), FALSE when the check failed. */
inline BOOL sueResultWhenNotPresent(SueTables tables) { return tables == SueTables::Absent ? TRUE : FALSE; }

/* Checks the tables in order (BlibSueCheckTable, with the reason) up to the
** first that is absent or whose check fails. A failed check sets the error
** flag; the absent table is traced in group 4 under the unit with
** absentFormat, whose %s takes the table's name. */
SueTables sueCheckNeededTables(const char *unit, DbClientEnvironment *dbEnv, std::span<const char *const> tables,
                               const char *absentFormat, char *reason = nullptr);

/* The same for one table. */
inline SueTables sueCheckNeededTable(const char *unit, DbClientEnvironment *dbEnv, const char *table,
                                     const char *absentFormat, char *reason = nullptr) {
  const char *const tables[] = {table};
  return sueCheckNeededTables(unit, dbEnv, tables, absentFormat, reason);
}
