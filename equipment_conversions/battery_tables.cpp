/*
** Battery tables (see battery_tables.h): the one-column layout every
** version shares, the cabinet clean-up that empties the newest version,
** and the steps as rows.
*/
#include "battery_tables.h"

#include "sue_step.h"

namespace {

/* Every version: one column, used as old and new layout. */
constexpr auto kBatteryData = sueColumns(sueInt("theclientsuniqueid"));

/* A cabinet node keeps no battery rows. */
constexpr const char *kCleanUpBattery2[] = {"delete from EcNprBatteryData_2"};

constexpr SueStepTexts kBattery1Absent = {
    .sourceAbsent = "Source table 'EcNprBatteryData_1' not present in DB, conversion not needed"};

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EqcNprBatteryData_1_to_EcNprBatteryData_1", .style = SUE_MODIFY,
     .oldTable = "eqcnprbatterydata_1", .oldColumns = kBatteryData, .newTable = "ecnprbatterydata_1",
     .newColumns = kBatteryData, .entry = "Convert_eqcnprbatterydata_1_to_ecnprbatterydata_1"},
    {.name = "EcConvert_EcNprBatteryData_1_to_EcNprBatteryData_2", .style = SUE_MODIFY,
     .oldTable = "ecnprbatterydata_1", .oldColumns = kBatteryData, .newTable = "ecnprbatterydata_2",
     .newColumns = kBatteryData, .flags = SUE_CHECK_OLD_TABLE, .texts = &kBattery1Absent,
     .cleanUp = kCleanUpBattery2},
    {"Finish_EqcNprBatteryData_1", SUE_FINISH, "eqcnprbatterydata_1"},
    {"Finish_EcNprBatteryData_1", SUE_FINISH, "ecnprbatterydata_1"},
};

}  // namespace

const SueFamily batteryFamily = {"battery", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EqcNprBatteryData_1_to_EcNprBatteryData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprBatteryData_1_to_EcNprBatteryData_2)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprBatteryData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcNprBatteryData_1)
