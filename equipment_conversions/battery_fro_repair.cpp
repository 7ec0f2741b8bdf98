/*
** Battery FRO id repair (see battery_fro_repair.h): both tables are read
** into memory; a colliding battery row is given its new FRO id with one
** update statement, so that the row is never lost: it holds either its old
** id or its new one, and a failed update is reported as a failure.
*/
#include "battery_fro_repair.h"

#include <cassert>
#include <cstdio>

#include "request_rows.h"
#include "sue_statements.h"
#include "sue_templates.h"
#include "table_conversion.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "eqcUpdateBatteryFroId";
constexpr char kBatteryTable[] = "eqcnprbatterydata_1";
constexpr char kPiuTable[] = "eqcnehpiumgtdata_1";
constexpr int32_t kNoFroId = -1;

constexpr auto kBatteryColumns = sueColumns(sueInt("theclientsuniqueid"));
constexpr auto kPiuColumns = sueColumns(sueInt("theclientsuniqueid"), sueInt("restype"));

constexpr SueSingleTexts kUpdateTexts = {TE_UNIT, nullptr, SUE_FAILED_TRANSACTION_ON_TABLE, true};

/* The in-memory tables of one call, destroyed when it ends. */
struct Tables {
  BlibSueTable *battery = nullptr;
  BlibSueTable *piu = nullptr;
  ~Tables() {
    if (battery != nullptr) BlibSueDestroyTable(battery);
    if (piu != nullptr) BlibSueDestroyTable(piu);
  }
};

enum class Read { Rows, Absent, Failed };

/* Creates the in-memory table and reads the database table into it, with
** this routine's failure texts. */
template <size_t N>
Read readTable(const char *name, const SueColumns<N> &columns, BlibSueTable **table, DbClientEnvironment *dbEnv,
               char *reason) {
  *table = BlibSueCreateTable(name, nullptr, 0, static_cast<int32_t>(N), columns.data());
  if (*table == nullptr) {
    TE_TRACEF(TE_ERROR, "DB Action failed (%s", name);
    return Read::Failed;
  }
  uint32_t present = 0;
  if (!BlibSueReadTable(*table, &present, dbEnv, reason)) {
    TE_TRACEF(TE_ERROR, "Failed to read %s", name);
    return Read::Failed;
  }
  if (present == 0) {
    TE_TRACEF(TE_INFO, "Could not find %s", name);
    return Read::Absent;
  }
  return Read::Rows;
}

/* Every row of both layouts has its FRO id cell. */
BlibSueCell *froIdCell(BlibSueTable *table, int32_t row) {
  BlibSueCell *cell = BlibSueGetCell(table, "theclientsuniqueid", row);
  assert(cell != nullptr);
  return cell;
}

int32_t froIdOf(BlibSueTable *table, int32_t row) { return froIdCell(table, row)->data.i_value; }

bool collides(BlibSueTable *piu, int32_t batteryFroId) {
  for (int32_t row = 1; row <= piu->rowCount; row++)
    if (froIdOf(piu, row) == batteryFroId) return true;
  return false;
}

/* The FRO id after the highest plug-in unit's (at least 0); false (traced)
** when there is none left. */
bool idAfterHighestPiu(BlibSueTable *piu, int32_t *froId) {
  if (sueFroIdAboveRows(piu, froId)) return true;
  TE_TRACEF(TE_ERROR, "No FRO id left above %d in table %s", static_cast<int>(INT32_MAX), kPiuTable);
  return false;
}

/* Gives the battery row its new FRO id; the id of the in-memory row follows. */
bool moveBattery(DbClientEnvironment *dbEnv, BlibSueTable *battery, int32_t oldFroId, int32_t newFroId) {
  TE_TRACEF(TE_INFO, "Old battery froid: %d", static_cast<int>(oldFroId));
  char sql[160];
  snprintf(sql, sizeof sql, "update %s set theclientsuniqueid=%d where theclientsuniqueid=%d", kBatteryTable,
           static_cast<int>(newFroId), static_cast<int>(oldFroId));
  if (!sueSingleRun<kUpdateTexts>(dbEnv, sql)) {
    TE_TRACEF(TE_ERROR, "Battery froid %d not changed in %s", static_cast<int>(oldFroId), kBatteryTable);
    return false;
  }
  froIdCell(battery, 1)->data.i_value = newFroId;
  TE_TRACEF(TE_INFO, "New battery froid: %d", static_cast<int>(newFroId));
  TE_TRACEF(TE_INFO, "Created table '%s' with froId = %d", kBatteryTable, static_cast<int>(newFroId));
  return true;
}

/* The battery's FRO id, repaired when a plug-in unit has it; -1 on failure. */
int32_t batteryFroId(DbClientEnvironment *dbEnv, char *reason, Tables &tables) {
  if (readTable(kBatteryTable, kBatteryColumns, &tables.battery, dbEnv, reason) != Read::Rows) return kNoFroId;
  if (tables.battery->rowCount != 1) {
    TE_TRACEF(TE_INFO, "%s seems to be empty", kBatteryTable);
    return kNoFroId;
  }
  const int32_t froId = froIdOf(tables.battery, 1);
  if (readTable(kPiuTable, kPiuColumns, &tables.piu, dbEnv, reason) != Read::Rows) return kNoFroId;
  if (tables.piu->rowCount == 0) {
    TE_TRACEF(TE_INFO, "%s seems to be empty", kPiuTable);
    return froId;
  }
  if (!collides(tables.piu, froId)) {
    TE_TRACE(TE_INFO, "No uppgrade needed, no collision detected against piu.");
    return froId;
  }
  TE_TRACEF(TE_INFO, "%s has collision id with piu, do update.", kBatteryTable);
  int32_t newFroId = 0;
  if (!idAfterHighestPiu(tables.piu, &newFroId) || !moveBattery(dbEnv, tables.battery, froId, newFroId))
    return kNoFroId;
  return newFroId;
}

}  // namespace

int32_t eqcUpdateBatteryFroId(DbClientEnvironment *dbEnv, int32_t expectedFroId, char *reason) {
  TE_ENTRY_TRACE("eqcUpdateBatteryFroId");
  int32_t result = kNoFroId;
  {
    Tables tables;
    result = batteryFroId(dbEnv, reason, tables);
  }
  if (result >= 0) {
    TE_TRACEF(TE_INFO, "Battery froid: %d returned", static_cast<int>(result));
    if (result != expectedFroId)
      TE_TRACEF(TE_INFO, "Battery froid between truk and eqc does not match. From truk: %d, result: %d",
                static_cast<int>(expectedFroId), static_cast<int>(result));
  }
  TE_LEAVE(result);
}
