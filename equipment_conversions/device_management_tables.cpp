/*
** Device management tables (see device_management_tables.h): the layout
** all versions share, the routines of the two steps, and the steps as rows.
*/
#include "device_management_tables.h"

#include "device_queries.h"
#include "device_requests.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr auto kDevMgtData = sueColumns(sueInt("theclientsuniqueid"), sueInt("resType"));
static_assert(kDevMgtData.size() == 2);

/* ---- EqcNehDevMgtData_1 -> EcDevMgtData_1 ---- */

constexpr char kConvertUnit[] = "EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1";

/* Once the cabinet table exists: the rows of restype 9 and 10 go, and those
** of every device whose set hangs below a group of type 49580 or 49581. */
constexpr const char *kMgt1CleanUp[] = {
    "delete FROM EcDevMgtData_1 WHERE resType in (9, 10);",
    "delete from EcDevMgtData_1 where theclientsuniqueid in (select theclientsuniqueid from EcDevDeviceData_2 where "
    "parentfroid in (select theclientsuniqueid from EqcNehDevSetData_2 where parentfroid in (select "
    "theclientsuniqueid from EqcGrpResMgrData_5 where restype in (49580, 49581))));",
};
constexpr char kNoConversion[] = "Source table '%s' not present in DB, no conversion will be done";
constexpr SueReference kMgt1CleanUpNeeds[] = {{"EqcGrpResMgrData_5", kNoConversion},
                                              {"EqcNehDevSetData_2", kNoConversion}};

/* The clean-up of the step: it runs only after the step converted, which
** the step knows only after its own check of the device table, so the step
** runs it itself (sueCabinetCleanUp) instead of leaving it to the engine. */
constexpr SueStepRow kMgt1CleanUpRow = {.name = kConvertUnit, .style = SUE_OWN,
                                        .cleanUp = kMgt1CleanUp, .cleanUpNeeds = kMgt1CleanUpNeeds};

/* The management rows are converted only along with the device table,
** whose clean-up reads them. */
BOOL convertManagementRows(SueStepContext &step) {
  const SueTables tables = sueCheckNeededTable(kConvertUnit, step.dbEnv, "EcDevDeviceData_2",
                                               "Source table '%s' not present in DB, no conversion will be done");
  if (tables != SueTables::Present) return sueResultWhenNotPresent(tables);
  const SueStepRow *row = step.row;
  if (!BlibSueModifyTableIntOnly(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                                 row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason))
    return FALSE;
  SueStepContext cleanUp = {&kMgt1CleanUpRow, step.dbEnv, step.reason, step.list,
                            step.oldTable, step.newTable, step.run};
  return sueCabinetCleanUp(cleanUp);
}

/* ---- EcDevMgtData_1 -> EcDevMgtData_2 ---- */

constexpr char kAddUnit[] = "EcConvert_EcDevMgtData_1_to_EcDevMgtData_2";
/* ADD_WUSK_TPA_DEV, in the list's order: {froId, parentFroId, deviceType}. */
constexpr int32_t kTpaWords = 3;

void traceTpaElement(const char *format, const int32_t *element) {
  TE_UNIT_TRACEF(kAddUnit, TE_DETAIL5, format, static_cast<int>(element[2]), static_cast<int>(element[1]),
                 static_cast<int>(element[0]));
}

/* Copies the table, then gives each device the request added its row. */
BOOL addTpaManagementRows(SueStepContext &step) {
  const SueStepRow *row = step.row;
  if (!BlibSueModifyTableIntOnly(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                                 row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason))
    return FALSE;
  TE_UNIT_TRACEF(kAddUnit, TE_DETAIL5, "Debug - numberOfElements = %d", static_cast<int>(sueElementCount()));
  for (int32_t i = 0; i < sueElementCount(); i++) {
    const int32_t *element = sueElement(i, kTpaWords);
    traceTpaElement("1 Debug - deviceType = %d, parentFroId = %d, froId = %d", element);
    if (element[0] == 0) {
      /* FRO id 0 is no device: the device step added none for this element. */
      TE_UNIT_TRACEF(kAddUnit, TE_INFO, "No device added for parentFroId = %d, no management row",
                     static_cast<int>(element[1]));
    } else {
      ecCreateWuskTpaDeviceMgt(step.dbEnv, element[2], element[1], element[0]);
    }
    traceTpaElement("2 Debug - deviceType = %d, parentFroId = %d, froId = %d", element);
  }
  return TRUE;
}

/* ---- steps ---- */

constexpr SueStepTexts kNehMgt1Texts = {.sourceAbsent = "Source table 'EqcNehDevMgtData_1' not present in DB"};
constexpr SueStepTexts kMgt1Texts = {
    .sourceAbsent = "Source table 'EcDevMgtData_1' not present in DB, new table will be equal to old"};

constexpr SueStepRow kSteps[] = {
    {.name = kConvertUnit, .style = SUE_OWN, .oldTable = "eqcnehdevmgtdata_1", .oldColumns = kDevMgtData,
     .newTable = "ecdevmgtdata_1", .newColumns = kDevMgtData, .flags = SUE_CHECK_OLD_TABLE, .texts = &kNehMgt1Texts,
     .run = convertManagementRows},
    {.name = kAddUnit, .style = SUE_OWN, .oldTable = "ecdevmgtdata_1", .oldColumns = kDevMgtData,
     .newTable = "ecdevmgtdata_2", .newColumns = kDevMgtData, .entry = "EcConvert_ecdevmgtdata_1_to_ecdevmgtdata_2",
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kMgt1Texts, .run = addTpaManagementRows},
    {"Finish_EqcNehDevMgtData_1", SUE_FINISH, "EqcNehDevMgtData_1"},
    {"Finish_EcDevMgtData_1", SUE_FINISH, "EcDevMgtData_1"},
};

}  // namespace

const SueFamily deviceManagementFamily = {"device management", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcDevMgtData_1_to_EcDevMgtData_2)
SUE_DEFINE_STEP(kSteps, Finish_EqcNehDevMgtData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcDevMgtData_1)
