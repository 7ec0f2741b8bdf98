/*
** The rows that requests add after CONVERT (a baseband pool, an auxiliary
** plug-in unit, a group, a device, a cable): which version of its table a
** request writes into, the FRO id of the new row, and what the row holds.
**
** A request writes into the newest version of the table's chain that the
** database holds, from the version its definition names on, as the
** family's steps link the versions (sueChainFrom, sue_step.h): a version
** that a new step adds to the family is then the one the request writes
** into once CONVERT has made it, instead of the one FINISH drops. The new
** row holds the values the request gives it and, in every other column,
** the column's default in that version's layout, as the rows the step
** converted hold it:
**
**   const SueRequestTable &groups() {
**     static const SueRequestTable table(groupFamily, "EcGrpResMgrData_6");
**     return table;
**   }
**   const SueTableVersion *table = nullptr;
**   if (groups().held(dbEnv, &table) == SueTables::Failed) return FALSE;
**   ... the request's own check of table->name, as its definition says ...
**   const SueRowValue given[] = {{"theclientsuniqueid", froId}, {"restype", type}, {"positionInfo", ""}};
**   sueNewRowStatement(TE_UNIT, dbEnv, sql, sizeof sql, *table, given);
**   // insert into EcGrpResMgrData_6 (theclientsuniqueid, parentfroid, ...) values(135397380, 0, ...)
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sql_text.h"
#include "sue_step.h"
#include "table_checks.h"
#include "table_conversion.h"

/* The table a request writes its new rows into. */
class SueRequestTable {
 public:
  /* The table's chain among the family's steps from the table on (the
  ** version the request's definition names); the table alone, in the
  ** layout given, when no step of the family reads or writes it. */
  SueRequestTable(const SueFamily &family, const char *table, SueTemplate layout = {});

  /* The versions, oldest first: the first is the one the request's
  ** definition names. */
  const std::vector<SueTableVersion> &versions() const { return versions_; }

  /* The version the request works on: the newest one the database holds.
  ** Only the versions after the first are checked (newest first,
  ** untraced); when none of them is there it is the first (Absent), which
  ** the request then checks itself, as its definition says. Failed when a
  ** check failed (the error flag set). */
  SueTables held(DbClientEnvironment *dbEnv, const SueTableVersion **version) const;

 private:
  std::vector<SueTableVersion> versions_;
};

/* The FRO id of a new row: the one after the highest its table holds.
** False when the highest is the largest a FRO id can be: no id is left
** above it (the next one would wrap to a negative id, and the request after
** would compose it again), and the request is refused. The caller traces
** the refusal in its own words. */
constexpr bool sueFroIdAbove(int32_t highest, int32_t *froId) {
  if (highest == INT32_MAX) return false;
  *froId = highest + 1;
  return true;
}

/* The same above the highest FRO id (theclientsuniqueid) among the rows
** of an in-memory table, counting from 0: an empty table gives 1. */
bool sueFroIdAboveRows(BlibSueTable *table, int32_t *froId);

/* A value that a request gives a column of its new row: a number, or a
** text (for a varchar column). */
struct SueRowValue {
  const char *column;
  int32_t number = 0;
  const char *text = nullptr; /* a text value when not null */

  constexpr SueRowValue(const char *name, int32_t value) : column(name), number(value) {}
  constexpr SueRowValue(const char *name, const char *value) : column(name), text(value) {}
};

/* The value a request's new row holds in the column: the one the request
** gives it (names compared without regard to case), else the column's
** default in its layout. */
BlibSueCell sueNewRowValue(const BlibSueColumn &column, std::span<const SueRowValue> given);

/* True when the layout has a column of that name (without regard to case). */
bool sueHasColumn(SueTemplate layout, const char *column);

/* True when the request gives the column a value. */
bool sueGivesValue(const BlibSueColumn &column, std::span<const SueRowValue> given);

/* Appends a value as SQL: a number in decimal, a text quoted (quotes
** doubled), NULL. */
bool sueAppendSqlValue(SqlText *sql, const BlibSueCell &value);

/* Appends "insert into TABLE (c1, c2, ...) values(v1, v2, ...)" with every
** column of the version's layout in its order and its sueNewRowValue. A
** value given for a column the version lacks is not written: a request
** that meets an older version of its table gives the values of the newest.
** False when the statement does not fit (it is then overflowed). */
bool sueAppendNewRow(SqlText *sql, const SueTableVersion &version, std::span<const SueRowValue> given);

/* The same statement in the buffer, for a request that runs it: false,
** traced under the unit ("Insert into table %s can not be built") with the
** error flag set so that the request fails, when it does not fit. */
bool sueNewRowStatement(const char *unit, DbClientEnvironment *dbEnv, char *buffer, size_t size,
                        const SueTableVersion &version, std::span<const SueRowValue> given);
