/*
** Device set tables (see device_set_tables.h): the layouts of every
** version, the cabinet clean-up statements of the first links, the copy of
** the device-set table with its own failure texts, and the steps as rows.
*/
#include "device_set_tables.h"

#include <cstdio>

#include "sue_step.h"
#include "te_handlers.h"

namespace {


/* ---- layouts ---- */

/* EqcNehDevSetData_2 and EcSetDevSetData_1: one layout serves both sides of
** their link. */
constexpr auto kEcSetDevSetData_1 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("parentFroId"), sueInt("piuInstanceId"));
constexpr auto kEcSetDevSetData_2 = sueNextVersionOf(kEcSetDevSetData_1, sueAppend(sueInt("yubSetFroId", -1)));

constexpr auto kEqcNehDevSetMgtData_2 = sueColumns(sueInt("theclientsuniqueid"), sueInt("restype"));
/* EcSetDevSetMgtData_1 and EcSetDevSetMgtData_2: one layout serves both
** sides of their link. */
constexpr auto kEcSetDevSetMgtData_1 = sueNextVersionOf(
    kEqcNehDevSetMgtData_2,
    sueAppend(sueInt("dlAttenuation", -1), sueInt("dlTrafficDelay", -1), sueInt("ulTrafficDelay", -1)));
constexpr auto kEcSetDevSetMgtData_3 =
    sueNextVersionOf(kEcSetDevSetMgtData_1, sueAppend(sueText("tmfFilePath"), sueText("tmfFileName")));
constexpr auto kEcSetDevSetMgtData_4 = sueNextVersionOf(
    kEcSetDevSetMgtData_3,
    sueAppend(sueInt("bandsOfUbex1"), sueInt("bandsOfUbex2"), sueInt("dlAttenuationPerBand1", 2),
              sueInt("dlAttenuationPerBand2", 2), sueInt("dlTrafficDelayPerBand1", 100),
              sueInt("dlTrafficDelayPerBand2", 100), sueInt("ulTrafficDelayPerBand1", 350),
              sueInt("ulTrafficDelayPerBand2", 350)));

static_assert(kEcSetDevSetData_1.size() == 3 && kEcSetDevSetData_2.size() == 4);
static_assert(kEqcNehDevSetMgtData_2.size() == 2 && kEcSetDevSetMgtData_1.size() == 5);
static_assert(kEcSetDevSetMgtData_3.size() == 7 && kEcSetDevSetMgtData_4.size() == 15);

/* ---- the cabinet clean-up of the first links ---- */

/* Set types (restype of the management table) a cabinet node does not keep. */
#define CABINET_SET_TYPES "(49761, 49762)"
/* Group types (restype of EqcGrpResMgrData_5) whose sets it does not keep. */
#define CABINET_GROUP_TYPES "(49580, 49581)"
/* Set types that the set table loses only under a group of those types. */
#define SETS_UNDER_GROUP_TYPES "(49767, 49768)"

/* The management copy loses the cabinet set types and every set whose
** parent, as the old device-set table records it, is a cabinet group. */
constexpr const char *kManagementCleanUp[] = {
    "delete FROM EcSetDevSetMgtData_2 WHERE restype IN " CABINET_SET_TYPES ";",
    "delete from EcSetDevSetMgtData_2 WHERE theclientsuniqueid IN (SELECT theclientsuniqueid FROM EqcNehDevSetData_2 "
    "WHERE parentfroid IN (SELECT theclientsuniqueid from EqcGrpResMgrData_5 WHERE restype in " CABINET_GROUP_TYPES
    "))"};
/* The device-set copy loses the cabinet set types, and the sets of the two
** group-bound types under a cabinet group; the types come from the
** management table as it was before its own clean-up (version 1). */
constexpr const char *kSetCleanUp[] = {
    "delete FROM EcSetDevSetData_1 WHERE theclientsuniqueid IN (SELECT theclientsuniqueid FROM EcSetDevSetMgtData_1 "
    "WHERE restype in " CABINET_SET_TYPES ");",
    "delete FROM EcSetDevSetData_1 WHERE parentfroid IN (SELECT theclientsuniqueid from EqcGrpResMgrData_5 WHERE "
    "restype IN " CABINET_GROUP_TYPES ") AND theclientsuniqueid IN (SELECT theclientsuniqueid from "
    "EcSetDevSetMgtData_1 where restype in " SETS_UNDER_GROUP_TYPES ");"};

#define NO_CONVERSION "Source table '%s' not present in DB, no conversion will be done"
constexpr SueReference kManagementCleanUpNeeds[] = {{"EqcGrpResMgrData_5", NO_CONVERSION},
                                                    {"EqcNehDevSetData_2", NO_CONVERSION}};
constexpr SueReference kSetCleanUpNeeds[] = {{"EqcGrpResMgrData_5", NO_CONVERSION},
                                             {"EcSetDevSetMgtData_1", NO_CONVERSION}};

constexpr SueStepTexts kManagement1Absent = {.sourceAbsent = "Source table 'EcSetDevSetMgtData_1' not present in DB"};
constexpr SueStepTexts kNehSetAbsent = {.sourceAbsent = "Source table 'EqcNehDevSetData_2' not present in DB"};
constexpr SueStepTexts kSet1Absent = {.sourceAbsent = "Table EcSetDevSetData_1 not found, no conversion done."};

/* ---- the copy of the device-set table to version 2 ---- */

/* A failure replaces the library's reason with the family's. */
BOOL copySetTable(SueStepContext &step) {
  const SueStepRow *row = step.row;
  if (BlibSueModifyTable(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                         row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason))
    return TRUE;
  TE_UNIT_TRACE(row->name, TE_ERROR, "EcConvert_ EcSetDevSetData_1_to_ EcSetDevSetData_2:: Conversion has failed!");
  if (step.reason != nullptr) sueSetReason(step.reason, "Execution error: Failed to copy tables");
  return FALSE;
}

/* ---- the steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "EcSetDevSetMgtData_1", .oldColumns = kEcSetDevSetMgtData_1, .newTable = "EcSetDevSetMgtData_2",
     .newColumns = kEcSetDevSetMgtData_1, .flags = SUE_CHECK_OLD_TABLE, .texts = &kManagement1Absent,
     .cleanUp = kManagementCleanUp, .cleanUpNeeds = kManagementCleanUpNeeds},
    /* Its entry trace carries the name of the management link. */
    {.name = "EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1", .style = SUE_MODIFY_INT_ONLY,
     .oldTable = "EqcNehDevSetData_2", .oldColumns = kEcSetDevSetData_1, .newTable = "EcSetDevSetData_1",
     .newColumns = kEcSetDevSetData_1, .entry = "EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2",
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kNehSetAbsent, .cleanUp = kSetCleanUp,
     .cleanUpNeeds = kSetCleanUpNeeds},
    {"EcConvert_EcSetDevSetMgtData_2_to_EcSetDevSetMgtData_3", SUE_MODIFY, "EcSetDevSetMgtData_2",
     kEcSetDevSetMgtData_1, "EcSetDevSetMgtData_3", kEcSetDevSetMgtData_3},
    {.name = "EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2", .style = SUE_OWN, .oldTable = "EcSetDevSetData_1",
     .oldColumns = kEcSetDevSetData_1, .newTable = "EcSetDevSetData_2", .newColumns = kEcSetDevSetData_2,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kSet1Absent, .run = copySetTable},
    {"EcConvert_EcSetDevSetMgtData_3_to_EcSetDevSetMgtData_4", SUE_MODIFY, "EcSetDevSetMgtData_3",
     kEcSetDevSetMgtData_3, "EcSetDevSetMgtData_4", kEcSetDevSetMgtData_4},
    /* The first management link: in the module, but no list calls it. */
    {"ecConvert_EqcNehDevSetMgtData_2_to_EcSetDevSetMgtData_1", SUE_MODIFY, "EqcNehDevSetMgtData_2",
     kEqcNehDevSetMgtData_2, "EcSetDevSetMgtData_1", kEcSetDevSetMgtData_1},

    {"Finish_EcSetDevSetMgtData_1", SUE_FINISH, "EcSetDevSetMgtData_1"},
    {"Finish_EqcNehDevSetData_2", SUE_FINISH, "EqcNehDevSetData_2"},
    {"Finish_EcSetDevSetMgtData_2", SUE_FINISH, "ecsetdevsetmgtdata_2"},
    {"Finish_EcSetDevSetData_1", SUE_FINISH, "EcSetDevSetData_1"},
    {"Finish_EcSetDevSetMgtData_3", SUE_FINISH, "ecsetdevsetmgtdata_3"},
    {"ecFinish_EqcNehDevSetMgtData_2", SUE_FINISH_CHECKED_DROP, "EqcNehDevSetMgtData_2"},
};

}  // namespace

const SueFamily deviceSetFamily = {"device set", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcSetDevSetMgtData_2_to_EcSetDevSetMgtData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcSetDevSetMgtData_3_to_EcSetDevSetMgtData_4)
SUE_DEFINE_STEP(kSteps, ecConvert_EqcNehDevSetMgtData_2_to_EcSetDevSetMgtData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcSetDevSetMgtData_1)
SUE_DEFINE_STEP(kSteps, Finish_EqcNehDevSetData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcSetDevSetMgtData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcSetDevSetData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcSetDevSetMgtData_3)
SUE_DEFINE_STEP(kSteps, ecFinish_EqcNehDevSetMgtData_2)
