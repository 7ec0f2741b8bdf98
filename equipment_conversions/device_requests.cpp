/*
** Device creation (see device_requests.h): the three creation routines,
** each a unit of its own with its own statement set and unit state, the
** rows they write, and the alarm-device repair of CONVERT as a step row.
**
** A creation queries the devices of the set; the row callback of the
** sibling (the device with the highest FRO id) takes the new device's
** values from it, and the device is inserted after the query. A set
** without devices gets its first device after the query.
**
** The inserts of a device (its management row, then its device row) are
** awaited one by one: when the device row cannot be written (its FRO id
** held by a device of another set), the management row goes again, since
** it would name that other device with this one's type.
*/
#include "device_requests.h"

#include "device_management_tables.h"
#include "device_queries.h"
#include "device_tables.h"
#include "request_rows.h"
#include "table_checks.h"
#include "sql_text.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

/* The values of a device row, in the column order of the device tables. */
struct DeviceRow {
  int32_t froId;
  int32_t admState;
  int32_t normalState;
  int32_t deviceStatus;
  int32_t parentFroId;
  int32_t maxTotalOutputPower;
  int32_t electricalAntennaTiltValue;
  int32_t sectorAntennaFroId;
  int32_t maxTotalOutputPowerLow; /* EcDevDeviceData_5 and later */
};

/* Where a creation works and what it takes from the sibling. */
struct CreationTarget {
  SueTableVersion deviceTable;
  SueTableVersion managementTable; /* name null: the device row only */
  int32_t notRead;                 /* tilt and sector antenna of a type that does not read them */
};

/* A version of the device table, or of the management table, with its
** layout in its family. */
SueTableVersion deviceVersion(const char *table) { return {table, sueLayoutOf(deviceTableFamily, table)}; }
SueTableVersion managementVersion(const char *table) { return {table, sueLayoutOf(deviceManagementFamily, table)}; }

/* The tables CREATE_DEVICE adds to: EcDevDeviceData_7 and EcDevMgtData_2,
** or the newer versions of them that the families' steps make and the
** database holds; EcDevDeviceData_4 while no version of the first is there. */
struct Create2Tables {
  SueRequestTable devices{deviceTableFamily, "EcDevDeviceData_7"};
  SueRequestTable management{deviceManagementFamily, "EcDevMgtData_2"};
  SueTableVersion fallback = deviceVersion("EcDevDeviceData_4");
};

/* The tables of the alarm-device repair's and the TPA creations. */
struct CreationTargets {
  Create2Tables create2;
  CreationTarget repairCreate = {deviceVersion("EcDevDeviceData_3"), managementVersion("EcDevMgtData_1"), 0};
  CreationTarget tpaCreate = {deviceVersion("EcDevDeviceData_4"), {}, -1};
};

const CreationTargets &targets() {
  static const CreationTargets made;
  return made;
}

constexpr char kQueryDevicesOfSet[] = "select * from %s where parentfroid=%d order by theclientsuniqueid DESC";

/* The tables the repair and TPA creations need, in the order they are
** checked; the first absent one ends the call with TRUE. */
constexpr const char *kRepairCreateTables[] = {"EcDevDeviceData_3", "EcDevMgtData_1"};
constexpr const char *kTpaCreateTables[] = {"EcDevDeviceData_3", "EcDevDeviceData_4"};
constexpr char kSourceAbsent[] = "Source table '%s' not present in DB, conversion not needed";

/* ---- statements ---- */

/* The management row of a device: its FRO id and type. */
void formatManagementInsert(SqlText *sql, const SueTableVersion &table, int32_t froId, int32_t deviceType) {
  const SueRowValue given[] = {{"theclientsuniqueid", froId}, {"restype", deviceType}};
  sueAppendNewRow(sql, table, given);
}

/* The device row, in the columns of the target's version: the values of
** the newer versions' columns (maxtotaloutputpowerlow and after) are not
** written to an older one, and a column the device is given no value for
** holds its layout's default. */
void formatDeviceInsert(SqlText *sql, const CreationTarget &target, const DeviceRow &v) {
  const SueRowValue given[] = {{"theclientsuniqueid", v.froId},
                               {"admstate", v.admState},
                               {"normalstate", v.normalState},
                               {"devicestatus", v.deviceStatus},
                               {"parentfroid", v.parentFroId},
                               {"maxtotaloutputpower", v.maxTotalOutputPower},
                               {"electricalAntennaTiltValue", v.electricalAntennaTiltValue},
                               {"sectorAntennaFroId", v.sectorAntennaFroId},
                               {"maxtotaloutputpowerlow", v.maxTotalOutputPowerLow},
                               {"extraPowerHsdpaMixedModePowerSharing", -1},
                               {"verticalBeamWidthMode", 0}};
  sueAppendNewRow(sql, target.deviceTable, given);
}

/* ---- a creation unit ---- */

/* The unit state and routines of one creation routine, on its own
** statement set. */
template <SueStatementSet &Set>
struct Creation {
  using Statements = SueStatements<Set>;

  static inline CreationTarget target = {};
  static inline int32_t newFroId = 0;
  static inline int32_t highestFroId = 0;
  static inline bool firstRowHandled = false;
  static inline bool rowFound = false;
  /* The device the sibling's row callback made ready; inserted after the query. */
  static inline DeviceRow sibling = {};
  static inline int32_t siblingType = 0;
  static inline bool siblingReady = false;

  static const char *unit() { return Set.unit; }

  /* ecSueClearGlobalData */
  static void clear(const CreationTarget &where) {
    TE_UNIT_TRACE(unit(), TE_ENTRY, "ecSueClearGlobalData");
    target = where;
    newFroId = 0;
    highestFroId = 0;
    firstRowHandled = false;
    rowFound = false;
    siblingReady = false;
    TE_UNIT_RETURN_TRACE(unit());
  }

  /* A checked table that is absent ends the call with TRUE (traced with
  ** the text, whose %s takes the table); a failed check with FALSE. */
  static SueTables check(DbClientEnvironment *dbEnv, const char *table, const char *absentFormat) {
    return sueCheckNeededTable(unit(), dbEnv, table, absentFormat);
  }

  static void execute(DbClientEnvironment *dbEnv, const SqlText &sql) {
    if (sql.overflow) {
      TE_UNIT_TRACE(unit(), TE_ERROR, "Insert for the new device can not be built");
      dbEnv->error = 1;
      return;
    }
    Statements::execute(dbEnv, sql.buffer);
  }

  /* Executes one statement as a batch of its own and waits for it. */
  static BOOL run(DbClientEnvironment *dbEnv, const SqlText &sql) {
    devClearForBatch(dbEnv);
    execute(dbEnv, sql);
    return Statements::synchronize(dbEnv);
  }

  /* The management row that the device row could not follow goes again;
  ** the failure stays the creation's. */
  static void removeManagementRow(DbClientEnvironment *dbEnv, int32_t froId) {
    TE_UNIT_TRACEF(unit(), TE_ERROR, "Device with froid %d not added to %s, its row in %s is removed again",
                   static_cast<int>(froId), target.deviceTable.name, target.managementTable.name);
    char buffer[128];
    SqlText sql;
    sqlTextInit(&sql, buffer, sizeof buffer);
    sqlAppend(&sql, "delete from %s where theclientsuniqueid=%d", target.managementTable.name,
              static_cast<int>(froId));
    const uint32_t failure = dbEnv->error;
    dbEnv->error = 0; /* else the delete's wait would report the insert's failure */
    run(dbEnv, sql);
    dbEnv->error |= failure;
  }

  /* The management row, then the device row, each awaited. */
  static BOOL insertDevice(DbClientEnvironment *dbEnv, const DeviceRow &values, int32_t deviceType) {
    char buffer[512];
    SqlText sql;
    if (target.managementTable.name != nullptr) {
      sqlTextInit(&sql, buffer, sizeof buffer);
      formatManagementInsert(&sql, target.managementTable, values.froId, deviceType);
      if (!run(dbEnv, sql)) return FALSE;
    }
    sqlTextInit(&sql, buffer, sizeof buffer);
    formatDeviceInsert(&sql, target, values);
    if (run(dbEnv, sql)) return TRUE;
    if (target.managementTable.name != nullptr) removeManagementRow(dbEnv, values.froId);
    return FALSE;
  }

  /* The device after the sibling, when the query found one. */
  static BOOL insertAfterSibling(DbClientEnvironment *dbEnv) {
    if (!siblingReady) return TRUE;
    return insertDevice(dbEnv, sibling, siblingType);
  }

  /* Starts the query of the devices of a set, or of one device. */
  static void query(DbClientEnvironment *dbEnv, const char *format, int32_t key, DbiCallback row, int32_t deviceType) {
    char buffer[256];
    SqlText sql;
    sqlTextInit(&sql, buffer, sizeof buffer);
    sqlAppend(&sql, format, target.deviceTable.name, static_cast<int>(key));
    sueStartQuery<Set>(dbEnv, buffer, row, &deviceType);
  }

  /* eqcSueGetMaxFroId: the highest FRO id of the set (0 when none is above 0). */
  static void getMaxFroId(void *context) {
    TE_UNIT_TRACE(unit(), TE_ENTRY, "eqcSueGetMaxFroId");
    int32_t froId = 0;
    if (sueReadIntColumn(unit(), static_cast<SueCallbackRecord *>(context), "theclientsuniqueid", &froId) &&
        froId > highestFroId)
      highestFroId = froId;
    TE_UNIT_RETURN_TRACE(unit());
  }

  /* Reads the sibling's values the new device copies; false when one could
  ** not be read (traced, error flag set). */
  static bool readSibling(const SueCallbackRecord *record, int32_t deviceType, DeviceRow *v) {
    *v = {0, 0, 0, 0, 0, -1, target.notRead, target.notRead, -1};
    const char *u = unit();
    bool read = sueReadIntColumn(u, record, "theclientsuniqueid", &v->froId) &&
                sueReadIntColumn(u, record, "admstate", &v->admState) &&
                sueReadIntColumn(u, record, "normalstate", &v->normalState) &&
                sueReadIntColumn(u, record, "devicestatus", &v->deviceStatus) &&
                sueReadIntColumn(u, record, "parentfroid", &v->parentFroId);
    if (read && deviceType == DEVICE_TYPE_TPA) {
      read = sueReadIntColumn(u, record, "maxtotaloutputpower", &v->maxTotalOutputPower) &&
             (!sueHasColumn(target.deviceTable.columns, "maxtotaloutputpowerlow") ||
              sueReadIntColumn(u, record, "maxtotaloutputpowerlow", &v->maxTotalOutputPowerLow));
    } else if (read && deviceType == DEVICE_TYPE_RET) {
      read = sueReadIntColumn(u, record, "electricalAntennaTiltValue", &v->electricalAntennaTiltValue) &&
             sueReadIntColumn(u, record, "sectorAntennaFroId", &v->sectorAntennaFroId);
    }
    return read;
  }

  /* eqcSueAddRow: the first row delivered is the sibling; the new device
  ** takes the next FRO id and the sibling's values. */
  static void addRow(void *context) {
    TE_UNIT_TRACE(unit(), TE_ENTRY, "eqcSueAddRow");
    auto *record = static_cast<SueCallbackRecord *>(context);
    rowFound = true;
    if (!firstRowHandled) {
      firstRowHandled = true;
      const int32_t deviceType = devUserValue(record);
      DeviceRow values;
      if (!readSibling(record, deviceType, &values)) {
        /* traced; the batch fails */
      } else if (!sueFroIdAbove(values.froId, &newFroId)) {
        TE_UNIT_TRACEF(unit(), TE_ERROR, "No FRO id left after device %d", static_cast<int>(values.froId));
        record->dbEnv->error = 1;
      } else {
        values.froId = newFroId;
        TE_UNIT_TRACEF(unit(), TE_INFO, "Adding row for the new device (froid=%d)", static_cast<int>(newFroId));
        sibling = values;
        siblingType = deviceType;
        siblingReady = true;
      }
    }
    TE_UNIT_RETURN_TRACE(unit());
  }

  /* ecSueAddFirstRow: the first device of the set, with fixed values. */
  static BOOL addFirstRow(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId) {
    newFroId = devFirstDeviceFroId(deviceSetFroId); /* ecSueComposeDeviceFroId */
    TE_UNIT_TRACEF(unit(), TE_INFO, "Adding first row for the new device (froid=%d)", static_cast<int>(newFroId));
    const DeviceRow values = {newFroId, 0, 1, 0, deviceSetFroId, -1, 0, 0, -1};
    return insertDevice(dbEnv, values, deviceType);
  }
};

SueStatementSet create2Statements{"ecCreateDevice_2", &SueTexts_eqcSue, 4, 0};
SueStatementSet createStatements{"ecCreateDevice", &SueTexts_eqcSue, 4, 0};
SueStatementSet tpaStatements{"ecCreateWuskTpaDevice", &SueTexts_eqcSue, 4, 0};
SueStatementSet tpaMgtStatements{"ecCreateWuskTpaDeviceMgt", &SueTexts_eqcSue, 4, 0};
using Create2 = Creation<create2Statements>;
using Create = Creation<createStatements>;
using CreateTpa = Creation<tpaStatements>;
using CreateTpaMgt = Creation<tpaMgtStatements>;

/* ecCreateDevice_2 after its checks. */
BOOL createAfterHighest(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId) {
  devClearForBatch(dbEnv);
  Create2::query(dbEnv, kQueryDevicesOfSet, deviceSetFroId, Create2::getMaxFroId, deviceType);
  if (!Create2::Statements::synchronize(dbEnv)) return FALSE;
  /* A set whose devices have no FRO id above 0 has none to follow: its new
  ** device is its first (a device 0 of any other set must not be taken). */
  if (Create2::highestFroId != 0) {
    Create2::query(dbEnv, "select * from %s where theclientsuniqueid=%d", Create2::highestFroId, Create2::addRow,
                   deviceType);
    if (!Create2::Statements::synchronize(dbEnv) || !Create2::insertAfterSibling(dbEnv)) return FALSE;
  }
  if (!Create2::rowFound && !Create2::addFirstRow(dbEnv, deviceType, deviceSetFroId)) return FALSE;
  *deviceFroId = Create2::newFroId;
  return TRUE;
}

BOOL createDevice2(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId) {
  const Create2Tables &tables = targets().create2;
  const SueTableVersion *devices = nullptr;
  const SueTableVersion *management = nullptr;
  if (tables.devices.held(dbEnv, &devices) == SueTables::Failed ||
      tables.management.held(dbEnv, &management) == SueTables::Failed)
    return FALSE;
  Create2::clear({*devices, *management, 0});
  switch (Create2::check(dbEnv, devices->name, "Source table '%s' not present in DB, check table 'EcDevDeviceData_4'")) {
    case SueTables::Failed:
      return FALSE;
    case SueTables::Present:
      break;
    case SueTables::Absent:
      switch (Create2::check(dbEnv, tables.fallback.name, kSourceAbsent)) {
        case SueTables::Failed:
          return FALSE;
        case SueTables::Absent:
          return TRUE;
        case SueTables::Present:
          Create2::target.deviceTable = tables.fallback;
          break;
      }
      break;
  }
  const SueTables managed = Create2::check(dbEnv, Create2::target.managementTable.name, kSourceAbsent);
  if (managed != SueTables::Present) return sueResultWhenNotPresent(managed);
  return createAfterHighest(dbEnv, deviceType, deviceSetFroId, deviceFroId);
}

BOOL createDevice(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId) {
  Create::clear(targets().repairCreate);
  const SueTables tables = sueCheckNeededTables(Create::unit(), dbEnv, kRepairCreateTables, kSourceAbsent);
  if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
  devClearForBatch(dbEnv);
  Create::query(dbEnv, kQueryDevicesOfSet, deviceSetFroId, Create::addRow, deviceType);
  if (!Create::Statements::synchronize(dbEnv) || !Create::insertAfterSibling(dbEnv)) return FALSE;
  if (!Create::rowFound && !Create::addFirstRow(dbEnv, deviceType, deviceSetFroId)) return FALSE;
  *deviceFroId = Create::newFroId;
  return TRUE;
}

BOOL createTpaDevice(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t parentFroId, int32_t *froId) {
  CreateTpa::clear(targets().tpaCreate);
  const SueTables tables = sueCheckNeededTables(CreateTpa::unit(), dbEnv, kTpaCreateTables, kSourceAbsent);
  if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
  devClearForBatch(dbEnv);
  CreateTpa::query(dbEnv, kQueryDevicesOfSet, parentFroId, CreateTpa::addRow, deviceType);
  if (!CreateTpa::Statements::synchronize(dbEnv) || !CreateTpa::insertAfterSibling(dbEnv)) {
    TE_UNIT_TRACE(CreateTpa::unit(), TE_INFO, "eqcSueSynchronize dbFailureOccured == True");
    TE_UNIT_TRACE(CreateTpa::unit(), TE_INFO, "result == False");
    return FALSE;
  }
  *froId = CreateTpa::newFroId; /* 0: the parent has no device to follow */
  return TRUE;
}

BOOL createTpaDeviceMgt(DbClientEnvironment *dbEnv, int32_t restype, int32_t froId) {
  CreateTpaMgt::clear(targets().tpaCreate);
  devClearForBatch(dbEnv);
  TE_UNIT_TRACEF(CreateTpaMgt::unit(), TE_INFO, "Adding row for the new device (froid=%d)", static_cast<int>(froId));
  char buffer[128];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  formatManagementInsert(&sql, managementVersion("EcDevMgtData_2"), froId, restype);
  CreateTpaMgt::execute(dbEnv, sql);
  if (!CreateTpaMgt::Statements::synchronize(dbEnv)) {
    TE_UNIT_TRACE(CreateTpaMgt::unit(), TE_INFO, "result == False");
    return FALSE;
  }
  return TRUE;
}

/* Entry and return traced under the routine's own unit. */
template <class Body>
BOOL traced(const char *unit, Body body) {
  TE_UNIT_TRACE(unit, TE_ENTRY, unit);
  BOOL result = body();
  TE_UNIT_RETURN_TRACE(unit);
  return result;
}

}  // namespace

BOOL ecCreateDevice_2(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId) {
  return traced(create2Statements.unit, [&] { return createDevice2(dbEnv, deviceType, deviceSetFroId, deviceFroId); });
}

BOOL ecCreateDevice(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId) {
  return traced(createStatements.unit, [&] { return createDevice(dbEnv, deviceType, deviceSetFroId, deviceFroId); });
}

BOOL ecCreateWuskTpaDevice(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t parentFroId, int32_t *froId) {
  return traced(tpaStatements.unit, [&] { return createTpaDevice(dbEnv, deviceType, parentFroId, froId); });
}

BOOL ecCreateWuskTpaDeviceMgt(DbClientEnvironment *dbEnv, int32_t restype, int32_t, int32_t froId) {
  return traced(tpaMgtStatements.unit, [&] { return createTpaDeviceMgt(dbEnv, restype, froId); });
}

/* ---- the alarm-device repair ---- */

namespace {

constexpr char kRepairUnit[] = "ecRepairDevice";
constexpr char kSetTable[] = "ecsetdevsetmgtdata_2";
constexpr char kDeviceTable[] = "ecdevdevicedata_3";
constexpr int32_t kAlarmSetType = 49767;
constexpr int32_t kMaxAlarmSets = 24;
constexpr int32_t kAlarmDevicesPerSet = 2;

SueStatementSet repairStatements{kRepairUnit, &SueTexts_eqcSue, 0, 0};
using Repair = SueStatements<repairStatements>;

/* Module state by design: the alarm sets found and the devices of the set being checked (cleared per run). */
int32_t almSetFroIds[kMaxAlarmSets];
int32_t numAlmSetFroId = 0;
int32_t numAlmSetsFound = 0;
int32_t numAlmDevFroId = 0;

/* eqcSueGetAlmSet */
void getAlarmSet(void *context) {
  int32_t froId = 0;
  if (!sueReadIntColumn(kRepairUnit, static_cast<SueCallbackRecord *>(context), "theclientsuniqueid", &froId)) return;
  TE_UNIT_TRACEF(kRepairUnit, TE_DETAIL6, "Fetched ALMS froid=%d, numAlmSetFroId=%d", static_cast<int>(froId),
                 static_cast<int>(numAlmSetFroId));
  numAlmSetsFound++;
  if (numAlmSetFroId < kMaxAlarmSets) {
    almSetFroIds[numAlmSetFroId++] = froId;
  } else {
    TE_UNIT_TRACEF(kRepairUnit, TE_ERROR, "Found too many (%d) ALMS in set table %s",
                   static_cast<int>(numAlmSetsFound), kSetTable);
  }
}

/* eqcSueCheckAlmDevice */
void countAlarmDevice(void *context) {
  int32_t froId = 0;
  if (!sueReadIntColumn(kRepairUnit, static_cast<SueCallbackRecord *>(context), "theclientsuniqueid", &froId)) return;
  const int traced = froId; /* a copy: GCC 12 at -O3 otherwise reports a dangling pointer to froId */
  TE_UNIT_TRACEF(kRepairUnit, TE_DETAIL6, "Fetched ALM froid=%d, numAlmDevFroId=%d", traced,
                 static_cast<int>(numAlmDevFroId));
  numAlmDevFroId++;
}

/* Runs the query and waits; FALSE (traced with the query) when it failed. */
BOOL queryAndWait(DbClientEnvironment *dbEnv, const char *table, const char *format, int32_t key, DbiCallback row) {
  char buffer[256];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, format, table, static_cast<int>(key));
  devClearForBatch(dbEnv);
  sueStartQuery<repairStatements>(dbEnv, buffer, row);
  if (Repair::synchronize(dbEnv)) return TRUE;
  TE_UNIT_TRACEF(kRepairUnit, TE_ERROR, "Failed query (%s) in %s", buffer, table);
  return FALSE;
}

/* Adds the alarm devices the set lacks of its two. */
BOOL repairAlarmSet(DbClientEnvironment *dbEnv, int32_t setFroId) {
  numAlmDevFroId = 0;
  if (!queryAndWait(dbEnv, kDeviceTable, kQueryDevicesOfSet, setFroId, countAlarmDevice)) return FALSE;
  static const char *const kAdding[kAlarmDevicesPerSet] = {"Corrupt dev table for almset:%d. Adding alm dev 1",
                                                           "Corrupt dev table for almset:%d. Adding alm dev 2"};
  for (int32_t have = numAlmDevFroId; have < kAlarmDevicesPerSet; have++) {
    TE_UNIT_TRACEF(kRepairUnit, TE_INFO, kAdding[have], static_cast<int>(setFroId));
    int32_t ignored = 0;
    ecCreateDevice(dbEnv, DEVICE_TYPE_ALARM, setFroId, &ignored); /* its outcome is its own trace */
    numAlmDevFroId = have + 1;
  }
  TE_UNIT_TRACEF(kRepairUnit, TE_DETAIL6, "ALMS %d have %d devices in dev tables!", static_cast<int>(setFroId),
                 static_cast<int>(numAlmDevFroId));
  return TRUE;
}

BOOL repairAlarmDevices(SueStepContext &step) {
  DbClientEnvironment *dbEnv = step.dbEnv;
  SueTables tables =
      sueCheckNeededTable(kRepairUnit, dbEnv, kSetTable, "Table '%s' doesn't exist. No repair possible!");
  if (tables == SueTables::Present)
    tables = sueCheckNeededTable(kRepairUnit, dbEnv, kDeviceTable, "Table '%s' doesn't exist. No repair needed!");
  if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
  /* Every run starts with an empty list, so no set of an earlier run is
  ** repaired again or crowds out the sets of this one. */
  numAlmSetFroId = 0;
  numAlmSetsFound = 0;
  if (!queryAndWait(dbEnv, kSetTable, "select * from %s where restype=%d order by theclientsuniqueid DESC",
                    kAlarmSetType, getAlarmSet))
    return FALSE;
  for (int32_t i = 0; i < numAlmSetFroId; i++)
    if (!repairAlarmSet(dbEnv, almSetFroIds[i])) return FALSE;
  return TRUE;
}

constexpr SueStepRow kRepairSteps[] = {{.name = kRepairUnit, .style = SUE_OWN, .run = repairAlarmDevices}};

}  // namespace

SUE_DEFINE_STEP(kRepairSteps, ecRepairDevice)
