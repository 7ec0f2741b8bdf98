/*
** Device tables (see device_tables.h): the layouts of the versions, the
** value rules that take their values from the request's elements (and the
** tilt from the radio resource table), the routines of the steps that do
** more than one library call, and the steps as rows.
*/
#include "device_tables.h"

#include "device_queries.h"
#include "device_requests.h"
#include "row_cells.h"
#include "sql_text.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

/* ---- request elements ---- */

/* SET_OUTPUTPOWER: {froId, maxTotalOutputPower}. */
constexpr int32_t kPowerWords = 2;
/* SET_DEVICE_DATA, in the list's order: {retDeviceFroId, sectorAntennaFroId, sectorFroId}. */
constexpr int32_t kRetWords = 3;
constexpr int32_t kRetSectorAntenna = 1;
constexpr int32_t kRetSector = 2;
/* ADD_WUSK_TPA_DEV, in the list's order: {froId, parentFroId, deviceType}. */
constexpr int32_t kTpaWords = 3;

/* ---- EqcNehDeviceData_2 -> EcDevDeviceData_1 ---- */

constexpr char kPowerUnit[] = "EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1";

/* The first element naming the device gives its maxtotaloutputpower; the
** others keep the default -1. */
void setMaxTotalOutputPower(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_UNIT_TRACEF(kPowerUnit, TE_DETAIL5, "Debug - numberOfElements = %d", static_cast<int>(sueElementCount()));
  int32_t froId = 0;
  if (!sueReadRowInt(kPowerUnit, table, "theclientsuniqueid", row, "Failed to copy froid value", &froId)) return;
  BlibSueCell *cell =
      sueRowCell(kPowerUnit, table, "maxtotaloutputpower", row, "Failed to copy maxtotaloutputpower value");
  if (cell == nullptr) return;
  const int32_t *element = sueFindElement(kPowerWords, 0, froId);
  if (element == nullptr) return;
  sueSetInt(cell, element[1]);
  TE_UNIT_TRACEF(kPowerUnit, TE_DETAIL5, "TPA device with froid %d got new maxTotalOutputPower %d",
                 static_cast<int>(froId), static_cast<int>(element[1]));
}

/* The rows of the old table, read before it, so that the in-memory tables
** start with room for all of them: the step's scratch record. */
SueStatementSet rowCountQuery{kPowerUnit, &SueTexts_eqcSue, 0, 0};
struct RowCount : SueStepScratch { int32_t n = 0; };

void getNumberOfRows(void *record) {
  sueReadIntColumn(kPowerUnit, static_cast<SueCallbackRecord *>(record), "noOfRows", &sueRunningScratch<RowCount>().n);
}

/* TRUE with the row count of the old table (0 when it is absent). */
BOOL countOldRows(DbClientEnvironment *dbEnv, const char *table) {
  uint32_t present = 0;
  if (!sueCheckTable(dbEnv, table, &present)) return FALSE;
  /* Counting a table that is not there would fail the step, while an
  ** absent old table is nothing to convert: the conversion then says so. */
  if (present == 0) return TRUE;
  char buffer[200];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "select count(*) as noOfRows from %s", table);
  devClearForBatch(dbEnv);
  sueStartQuery<rowCountQuery>(dbEnv, buffer, getNumberOfRows);
  return SueStatements<rowCountQuery>::synchronize(dbEnv);
}

/* EcSueModifyTable: BlibSueModifyTable with the old table's row count as
** the capacity of the in-memory tables. */
BOOL convertWithRowCount(SueStepContext &step) {
  const SueStepRow *row = step.row;
  if (!countOldRows(step.dbEnv, row->oldTable)) return FALSE;
  const int32_t oldRowCount = sueScratchOf<RowCount>(step).n;
  return BlibSueModifyTableMaxRows(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                                   row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason,
                                   static_cast<uint32_t>(oldRowCount < 0 ? 0 : oldRowCount));
}

/* ---- EcDevDeviceData_1 -> EcDevDeviceData_2 ---- */

constexpr char kRetUnit[] = "EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2";
constexpr char kResourceTable[] = "SccRcResMgrC_1";

SueStatementSet tiltQuery{kRetUnit, &SueTexts_eqcSue, 0, 0};
/* The tilt of the last row the lookup read: the step's scratch record. */
struct FoundTilt : SueStepScratch { int32_t tilt = 0; };

void getElectricalAntennaTiltValue(void *record) {
  sueReadIntColumn(kRetUnit, static_cast<SueCallbackRecord *>(record), "electricalAntennaTiltValue",
                   &sueRunningScratch<FoundTilt>().tilt);
}

/* The tilt of the sector's row in SccRcResMgrC_1 (the last row wins; none
** leaves 0). FALSE when the table is absent or the lookup failed. */
BOOL findValueInSccTable(int32_t sectorFroId) {
  char buffer[200];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "select * from %s where sectorFroId=%d", kResourceTable, static_cast<int>(sectorFroId));
  return sueQueryIfPresent<tiltQuery>(kRetUnit, kResourceTable, buffer, getElectricalAntennaTiltValue) ==
                 SueTables::Present
             ? TRUE
             : FALSE;
}

/* A cell of the row in the integer-only table, or null (traced). */
int32_t *retCell(BlibSueIntTable *table, const char *column, int32_t row, const char *failure) {
  int32_t *cell = BlibSueGetCellIntOnly(table, column, row);
  if (cell == nullptr) TE_UNIT_TRACE(kRetUnit, TE_ERROR, failure);
  return cell;
}

/* The element of the RET device of the row, or null. */
const int32_t *retElementOf(BlibSueIntTable *table, int32_t row, int32_t **cell, const char *column,
                            const char *failure) {
  TE_UNIT_TRACEF(kRetUnit, TE_DETAIL5, "Debug - numberOfElements = %d", static_cast<int>(sueElementCount()));
  const int32_t *froId = retCell(table, "theclientsuniqueid", row, "Failed to copy froid value");
  if (froId == nullptr) return nullptr;
  *cell = retCell(table, column, row, failure);
  if (*cell == nullptr) return nullptr;
  return sueFindElement(kRetWords, 0, *froId);
}

/* A RET device takes the tilt of its sector's radio resource row. */
void setElectricalAntennaTiltValue(int32_t *, BlibSueIntTable *table, int32_t row, int32_t) {
  int32_t *cell = nullptr;
  const int32_t *element = retElementOf(table, row, &cell, "electricalAntennaTiltValue",
                                        "Failed to copy electricalAntennaTiltValue value");
  if (element == nullptr) return;
  const int32_t sectorFroId = element[kRetSector];
  TE_UNIT_TRACEF(kRetUnit, TE_DETAIL5, "RET device with froid %d found sectorFroId Value %d",
                 static_cast<int>(element[0]), static_cast<int>(sectorFroId));
  if (sectorFroId == -1) return;
  int32_t &foundTilt = sueRunningScratch<FoundTilt>().tilt = 0;
  if (!findValueInSccTable(sectorFroId)) return;
  *cell = foundTilt;
  TE_UNIT_TRACEF(kRetUnit, TE_DETAIL5, "RET device with froid %d found electricalAntennaTiltValue Value %d",
                 static_cast<int>(element[0]), static_cast<int>(foundTilt));
}

/* A RET device takes the sector antenna its element names. */
void setSectorAntennaFroId(int32_t *, BlibSueIntTable *table, int32_t row, int32_t) {
  int32_t *cell = nullptr;
  const int32_t *element =
      retElementOf(table, row, &cell, "sectorAntennaFroId", "Failed to copy sectorAntennaFroId value");
  if (element == nullptr) return;
  *cell = element[kRetSectorAntenna];
  TE_UNIT_TRACEF(kRetUnit, TE_DETAIL5, "RET device with froid %d got new sectorAntennaFroId Value %d",
                 static_cast<int>(element[0]), static_cast<int>(*cell));
}

/* ---- EcDevDeviceData_3 -> EcDevDeviceData_4 ---- */

constexpr char kTpaUnit[] = "EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4";

/* Traces an element of ADD_WUSK_TPA_DEV as the step sees it. */
void traceTpaElement(const char *format, const int32_t *element) {
  TE_UNIT_TRACEF(kTpaUnit, TE_DETAIL5, format, static_cast<int>(element[2]), static_cast<int>(element[1]),
                 static_cast<int>(element[0]));
}

constexpr char kDev3Absent[] = "Source table 'EcDevDeviceData_3' not present in DB, new table will be equal to old";

/* Copies the table, then adds a power amplifier per element after the
** highest device of its parent; its FRO id goes into the element. An
** element that gets no device (no device table, a parent without devices,
** a failed insert) answers FRO id 0, which names no device and gets no
** management row. */
BOOL addTpaDevices(SueStepContext &step) {
  const SueStepRow *row = step.row;
  switch (sueCheckNeededTable(row->name, step.dbEnv, row->oldTable, kDev3Absent)) {
    case SueTables::Failed:
      return FALSE;
    case SueTables::Absent:
      for (int32_t i = 0; i < sueElementCount(); i++) sueElement(i, kTpaWords)[0] = 0;
      return TRUE;
    case SueTables::Present:
      break;
  }
  if (!BlibSueModifyTableIntOnly(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                                 row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason))
    return FALSE;
  TE_UNIT_TRACEF(kTpaUnit, TE_DETAIL5, "Debug - numberOfElements = %d", static_cast<int>(sueElementCount()));
  for (int32_t i = 0; i < sueElementCount(); i++) {
    int32_t *element = sueElement(i, kTpaWords);
    traceTpaElement("1 Debug - deviceType = %d, parentFroId = %d, froId = %d", element);
    int32_t froId = 0; /* stays 0 unless a device is added */
    if (!ecCreateWuskTpaDevice(step.dbEnv, element[2], element[1], &froId)) {
      /* The answer must not name a device that was not added, nor may the
      ** management step give it a row. */
      TE_UNIT_TRACEF(kTpaUnit, TE_ERROR, "No device added for parentFroId = %d, froId %d becomes 0",
                     static_cast<int>(element[1]), static_cast<int>(element[0]));
      froId = 0;
    }
    element[0] = froId;
    traceTpaElement("2 Debug - deviceType = %d, parentFroId = %d, froId = %d", element);
  }
  return TRUE;
}

/* ---- layouts ---- */

/* An integer column whose rule works on the integer-only tables. */
consteval BlibSueColumn intOnlyRule(const char *name, int32_t defaultValue, BlibSueIntRule rule) {
  BlibSueColumn column = sueInt(name, defaultValue);
  column.valueRule.intOnly = rule;
  return column;
}

constexpr auto kEqcNehDeviceData_2 = sueColumns(sueInt("theclientsuniqueid"), sueInt("admstate"),
                                                sueInt("normalstate"), sueInt("devicestatus"), sueInt("parentfroid"));
constexpr auto kEcDevDeviceData_1 =
    sueNextVersionOf(kEqcNehDeviceData_2, sueAppend(sueInt("maxtotaloutputpower", -1, setMaxTotalOutputPower)));
constexpr auto kEcDevDeviceData_2 = sueNextVersionOf(
    kEcDevDeviceData_1, sueAppend(intOnlyRule("electricalAntennaTiltValue", 0, setElectricalAntennaTiltValue),
                                  intOnlyRule("sectorAntennaFroId", 0, setSectorAntennaFroId)));
constexpr auto kEcDevDeviceData_3 = sueNextVersionOf(kEcDevDeviceData_2);
constexpr auto kEcDevDeviceData_4 = sueNextVersionOf(kEcDevDeviceData_3);
constexpr auto kEcDevDeviceData_5 = sueNextVersionOf(kEcDevDeviceData_4, sueAppend(sueInt("maxtotaloutputpowerlow", -1)));
constexpr auto kEcDevDeviceData_6 =
    sueNextVersionOf(kEcDevDeviceData_5, sueAppend(sueInt("extraPowerHsdpaMixedModePowerSharing", -1)));
constexpr auto kEcDevDeviceData_7 = sueNextVersionOf(kEcDevDeviceData_6, sueAppend(sueInt("verticalBeamWidthMode")));

static_assert(kEqcNehDeviceData_2.size() == 5 && kEcDevDeviceData_1.size() == 6 && kEcDevDeviceData_2.size() == 8);
static_assert(kEcDevDeviceData_3.size() == 8 && kEcDevDeviceData_4.size() == 8 && kEcDevDeviceData_5.size() == 9);
static_assert(kEcDevDeviceData_6.size() == 10 && kEcDevDeviceData_7.size() == 11);

/* ---- steps ---- */

constexpr SueStepTexts kDev2Texts = {
    .sourceAbsent = "Source table 'EcDevDeviceData_2' not present in DB, new table will be equal to old"};
constexpr SueStepTexts kDev5Texts = {.targetPresent = "Target table 'EcDevDeviceData_5' present in DB, conversion not needed"};
constexpr SueStepTexts kDev6Texts = {.targetPresent = "Target table 'EcDevDeviceData_6' present in DB, conversion not needed"};
constexpr SueStepTexts kDev7Texts = {.targetPresent = "Target table 'EcDevDeviceData_7' present in DB, conversion not needed"};

/* Once the cabinet table exists: devices of management type 9 or 10 go, and
** alarm devices (types 15, 16) of device sets below groups of type 49580 or
** 49581. */
constexpr const char *kDev3CleanUp[] = {
    "delete FROM EcDevDeviceData_3 WHERE theclientsuniqueid IN (SELECT theclientsuniqueid FROM EqcNehDevMgtData_1 "
    "WHERE resType IN (9, 10));",
    "delete FROM EcDevDeviceData_3 WHERE parentfroid IN (SELECT theclientsuniqueid FROM EqcNehDevSetData_2 WHERE "
    "parentfroid  IN (SELECT theclientsuniqueid FROM EqcGrpResMgrData_5 WHERE restype IN (49580,49581))) AND "
    "theclientsuniqueid IN (SELECT theclientsuniqueid FROM EqcNehDevMgtData_1 where restype in (15,16));",
};
constexpr char kNoConversion[] = "Source table '%s' not present in DB, no conversion will be done";
constexpr SueReference kDev3CleanUpNeeds[] = {
    {"EqcGrpResMgrData_5", kNoConversion}, {"EqcNehDevMgtData_1", kNoConversion}, {"EqcNehDevSetData_2", kNoConversion}};

/* Before routines: the records the row count and the tilt lookups fill. */
BOOL startRowCount(SueStepContext &step) {
  sueStartScratch<RowCount>(step);
  return TRUE;
}
BOOL startTiltLookups(SueStepContext &step) {
  sueStartScratch<FoundTilt>(step);
  return TRUE;
}

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1", .style = SUE_OWN,
     .oldTable = "eqcnehdevicedata_2", .oldColumns = kEqcNehDeviceData_2,
     .newTable = "ecdevdevicedata_1", .newColumns = kEcDevDeviceData_1,
     .entry = "Convert_eqcnehdevicedata_2_to_ecdevdevicedata_1", .run = convertWithRowCount,
     .before = startRowCount, .after = sueEndScratch},
    {.name = "EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "ecdevdevicedata_1", .oldColumns = kEcDevDeviceData_1,
     .newTable = "ecdevdevicedata_2", .newColumns = kEcDevDeviceData_2,
     .before = startTiltLookups, .after = sueEndScratch},
    {.name = "EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "ecdevdevicedata_2", .oldColumns = kEcDevDeviceData_3,
     .newTable = "ecdevdevicedata_3", .newColumns = kEcDevDeviceData_3,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kDev2Texts, .cleanUp = kDev3CleanUp, .cleanUpNeeds = kDev3CleanUpNeeds},
    {.name = "EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4", .style = SUE_OWN,
     .oldTable = "ecdevdevicedata_3", .oldColumns = kEcDevDeviceData_4,
     .newTable = "ecdevdevicedata_4", .newColumns = kEcDevDeviceData_4, .run = addTpaDevices},
    {.name = "EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "ecdevdevicedata_4", .oldColumns = kEcDevDeviceData_4,
     .newTable = "ecdevdevicedata_5", .newColumns = kEcDevDeviceData_5,
     .entry = "Convert_ecdevdevicedata_4_to_ecdevdevicedata_5", .flags = SUE_GUARD_NEW_TABLE, .texts = &kDev5Texts},
    {.name = "EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "ecdevdevicedata_5", .oldColumns = kEcDevDeviceData_5,
     .newTable = "ecdevdevicedata_6", .newColumns = kEcDevDeviceData_6,
     .entry = "Convert_ecdevdevicedata_5_to_ecdevdevicedata_6", .flags = SUE_GUARD_NEW_TABLE, .texts = &kDev6Texts},
    {.name = "EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "ecdevdevicedata_6", .oldColumns = kEcDevDeviceData_6,
     .newTable = "ecdevdevicedata_7", .newColumns = kEcDevDeviceData_7,
     .entry = "Convert_ecdevdevicedata_6_to_ecdevdevicedata_7", .flags = SUE_GUARD_NEW_TABLE, .texts = &kDev7Texts},
    {"Finish_EqcNehDeviceData_2", SUE_FINISH, "eqcnehdevicedata_2"},
    {"Finish_EcDevDeviceData_1", SUE_FINISH, "ecdevdevicedata_1"},
    {"Finish_EcDevDeviceData_2", SUE_FINISH, "EcDevDeviceData_2"},
    {"Finish_EcDevDeviceData_3", SUE_FINISH, "EcDevDeviceData_3"},
    {"Finish_EcDevDeviceData_4", SUE_FINISH, "ecdevdevicedata_4"},
    {"Finish_EcDevDeviceData_5", SUE_FINISH, "ecdevdevicedata_5"},
    {"Finish_EcDevDeviceData_6", SUE_FINISH, "ecdevdevicedata_6"},
};

}  // namespace

const SueFamily deviceTableFamily = {"device", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5)
SUE_DEFINE_STEP(kSteps, EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6)
SUE_DEFINE_STEP(kSteps, EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7)
SUE_DEFINE_STEP(kSteps, Finish_EqcNehDeviceData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcDevDeviceData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcDevDeviceData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcDevDeviceData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcDevDeviceData_4)
SUE_DEFINE_STEP(kSteps, Finish_EcDevDeviceData_5)
SUE_DEFINE_STEP(kSteps, Finish_EcDevDeviceData_6)
