/*
** The presence check of the tables a unit needs (see needed_tables.h).
*/
#include "needed_tables.h"

#include <cstdint>

#include "database_access.h"
#include "te_handlers.h"

// Each table is checked in list order, and the loop returns at the first failed or absent one
// without looking at the tables after it.
SueTables sueCheckNeededTables(const char *unit, DbClientEnvironment *dbEnv, std::span<const char *const> tables,
                               const char *absentFormat, char *reason) {
  for (const char *table : tables) {
    uint32_t present = 0;
    if (!BlibSueCheckTable(dbEnv, table, &present, reason)) {
      dbEnv->error = 1;
      return SueTables::Failed;
    }
    // present is read only after a successful check; zero means absent, any other value present.
    if (present == 0) {
      TE_UNIT_TRACEF(unit, TE_INFO, absentFormat, table);
      return SueTables::Absent;
    }
  }
  // An empty table list never enters the loop, so it counts as Present.
  return SueTables::Present;
}
