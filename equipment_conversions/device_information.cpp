/*
** Device information (see device_information.h): one query per set, whose
** row callback collects the set's device FRO ids in the read's own record.
*/
#include "device_information.h"

#include "device_queries.h"
#include "sql_text.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ecGetDevices";
constexpr char kDeviceTable[] = "ecdevdevicedata_4";

SueStatementSet getDevicesStatements{TE_UNIT, &SueTexts_eqcSue, DEV_STATE_BYTES, 0};
using GetDevices = SueStatements<getDevicesStatements>;

/* The devices found for the set being read, the read's own (its row
** callback finds them through the record): at most max are kept. */
struct SetDevices { int32_t max = 0; int32_t count = 0; int32_t froIds[DEV_INFO_MAX_DEVICES] = {}; };

/* eqcSueGetDevices */
void getDevice(void *context) {
  // The record passed to this row callback carries the SetDevices that readSet handed to
  // devStartQuery, so each row adds to the set being read. A row whose theclientsuniqueid cannot
  // be read is skipped.
  SetDevices &found = devStateOf<SetDevices>(static_cast<SueCallbackRecord *>(context));
  int32_t froId = 0;
  if (!sueReadIntColumn(TE_UNIT, static_cast<SueCallbackRecord *>(context), "theclientsuniqueid", &froId)) return;
  TE_TRACEF(TE_DETAIL8, "Fetched device froid=%d, numDevFroId=%d", static_cast<int>(froId),
            static_cast<int>(found.count));
  // At most max ids are kept, and extra rows are only traced. getDevices limits max to
  // DEV_INFO_MAX_DEVICES, so froIds cannot overrun.
  if (found.count < found.max)
    found.froIds[found.count++] = froId;
  else
    TE_TRACEF(TE_ERROR, "Found too many  devices in dev table %s %d", kDeviceTable, static_cast<int>(found.count));
}

/* Reads the devices of one set into its record. */
BOOL readSet(DbClientEnvironment *dbEnv, int32_t setFroId, int32_t maxDevices, int32_t *record) {
  // The callback writes into found, which lives on this frame. It is read only after synchronize
  // returns.
  SetDevices found{.max = maxDevices};
  char buffer[200];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "select * from %s where parentfroid=%d order by theclientsuniqueid DESC", kDeviceTable,
            static_cast<int>(setFroId));
  devClearForBatch(dbEnv);
  devStartQuery<getDevicesStatements>(dbEnv, buffer, getDevice, found);
  if (!GetDevices::synchronize(dbEnv)) {
    TE_TRACEF(TE_ERROR, "Failed query (%s) in %s", buffer, kDeviceTable);
    return FALSE;
  }
  if (found.count == 0) {
    TE_TRACEF(TE_DETAIL8, "No devs connected to setFroId %d ", static_cast<int>(setFroId));
    // The bound j <= maxDevices clears all 1 + maxDevices words, the set id word included, so a
    // set without devices reads as all zeros.
    for (int32_t j = 0; j <= maxDevices; j++) record[j] = 0;
    return TRUE;
  }
  // Because the query orders rows by theclientsuniqueid descending, ids come highest first. For
  // example, with maxDevices 3 and devices 5 and 7, the record is {setFroId, 7, 5, 0}.
  record[0] = setFroId;
  for (int32_t j = 0; j < maxDevices; j++) {
    if (j < found.count) {
      record[j + 1] = found.froIds[j];
      TE_TRACEF(TE_DETAIL8, "Added device setfroid %d devFroId %d", static_cast<int>(setFroId),
                static_cast<int>(found.froIds[j]));
    } else {
      record[j + 1] = 0;
      TE_TRACEF(TE_DETAIL8, "Added device devFroId %d", 0);
    }
  }
  return TRUE;
}

BOOL getDevices(DbClientEnvironment *dbEnv, int32_t n, int32_t maxDevices, const int32_t *setFroIds, int32_t *records) {
  // Null arrays are accepted only when n is 0. The upper bound on maxDevices keeps readSet within
  // SetDevices::froIds.
  if (n < 0 || maxDevices < 0 || maxDevices > DEV_INFO_MAX_DEVICES || (n > 0 && (setFroIds == nullptr || records == nullptr))) {
    TE_TRACEF(TE_ERROR, "Can not list %d sets of %d devices", static_cast<int>(n), static_cast<int>(maxDevices));
    return FALSE;
  }

  const SueTables tables =
      sueCheckNeededTable(TE_UNIT, dbEnv, kDeviceTable, "Table '%s' doesn't exist. No get needed!");
  // When the device table is absent, the records are left untouched.
  if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
  // Set i's record starts at i * width. For example, with maxDevices 2, width is 3 and set 1
  // starts at word 3.
  const size_t width = static_cast<size_t>(maxDevices) + 1;
  // The first failing set stops the loop, and the records filled before it keep their content.
  for (int32_t i = 0; i < n; i++)
    if (!readSet(dbEnv, setFroIds[i], maxDevices, records + i * width)) return FALSE;
  for (int32_t i = 0; i < n; i++)
    for (int32_t j = 1; j <= maxDevices; j++)
      TE_TRACEF(TE_DETAIL8, "devs returned set %d have devices with devId %d in table!",
                static_cast<int>(records[i * width]), static_cast<int>(records[i * width + j]));
  return TRUE;
}

}  // namespace

BOOL ecGetDevices(DbClientEnvironment *dbEnv, char *, int32_t n, int32_t maxDevices, const int32_t *setFroIds,
                  int32_t *records) {
  TE_ENTRY_TRACE("ecGetDevices");
  BOOL result = getDevices(dbEnv, n, maxDevices, setFroIds, records);
  TE_RETURN_TRACE();
  return result;
}
