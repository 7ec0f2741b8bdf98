/*
** Sector antenna creation (see sector_antenna_creation.h): the empty table
** is written first, then one insert per antenna, each awaited before the
** next goes out, through the unit's own insert routines. A failed insert
** drops the table again, so the request can be sent anew.
*/
#include "sector_antenna_creation.h"

#include <cassert>
#include <cstdio>

#include "sue_common.h"
#include "sue_statements.h"
#include "sue_templates.h"
#include "table_conversion.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EcCreate_EcNprSectorAntennaData_1";
constexpr char kTable[] = "EcNprSectorAntennaData_1";

/* The insert routines of this unit, with their own pending counter. */
SueStatementSet ecNprSue{"EcNprSueSmallSqlApi", &SueTexts_EcNprSue, 0, 0};
using EcNprSue = SueStatements<ecNprSue>;

constexpr auto kSectorAntennaData_1 = sueColumns(sueInt("theclientsuniqueid"));

/* Creates the database table, without rows, from its in-memory layout. */
bool createEmptyTable(DbClientEnvironment *dbEnv, char *reason) {
  BlibSueTable *table = BlibSueCreateTable(kTable, nullptr, 0, static_cast<int32_t>(kSectorAntennaData_1.size()),
                                           kSectorAntennaData_1.data());
  if (table == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to create table '%s'", kTable);
    return false;
  }
  BOOL written = BlibSueWriteTable(table, dbEnv, reason);
  BlibSueDestroyTable(table);
  if (!written) {
    TE_TRACEF(TE_ERROR, "Failed to write table '%s'", kTable);
    return false;
  }
  TE_TRACEF(TE_INFO, "Created table '%s'", kTable);
  return true;
}

/* One row per antenna, each insert awaited; false at the first that fails. */
bool insertAntennas(DbClientEnvironment *dbEnv, int32_t count, uint32_t *froIds) {
  for (int32_t i = 0; i < count; i++) {
    const uint32_t froId = SECTOR_ANTENNA_FRO_ID_BASE + static_cast<uint32_t>(i);
    froIds[i] = froId;
    char value[16];
    snprintf(value, sizeof value, "%u", froId);
    EcNprSue::insert(dbEnv, kTable, "theclientsuniqueid", value);
    if (!EcNprSue::synchronize(dbEnv)) {
      TE_TRACEF(TE_INFO, "Insertion to table %s failed!", kTable);
      return false;
    }
  }
  return true;
}

}  // namespace

BOOL EcCreate_EcNprSectorAntennaData_1(DbClientEnvironment *dbEnv, char *reason, int32_t count, uint32_t *froIds) {
  TE_ENTRY_TRACE("EcCreate_EcNprSectorAntennaData_1");
  /* A negative count is no number of rows: refused like too many. */
  if (count < 0 || count > SECTOR_ANTENNA_MAX) {
    TE_TRACEF(TE_ERROR, "Can not generate %i sector antennas, max allowed is %i", static_cast<int>(count),
              static_cast<int>(SECTOR_ANTENNA_MAX));
    TE_LEAVE(FALSE);
  }
  assert(count == 0 || froIds != nullptr);
  if (!createEmptyTable(dbEnv, reason)) TE_LEAVE(FALSE);
  if (!insertAntennas(dbEnv, count, froIds)) {
    /* Rows made so far would make the table look created to a retry. */
    sueDropHalfWrittenTable(kTable, dbEnv);
    TE_LEAVE(FALSE);
  }
  TE_TRACEF(TE_INFO, "FRO-id's created in table '%s'", kTable);
  TE_LEAVE(TRUE);
}
