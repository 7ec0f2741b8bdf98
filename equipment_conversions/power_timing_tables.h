/*
** Power and timing tables: the battery resource manager (capacity,
** voltages, charging and battery-test settings of the battery backup), the
** power supply resource manager (alarm and disconnect levels, battery-test
** schedule) and the timing manager (the node's timing unit).
**
** Chains: LrsPcBatteryResourceMgrC_5 -> EcPcBatteryResourceMgrC_1 ->
** EcPcBatteryResourceMgrC_2, LrsPcPossResourceMgrC_6 ->
** EcPcPossResourceMgrC_1 -> EcPcPossResourceMgrC_2, and
** LrsTsTimingManagerC_2 -> EcTsTimingManagerC_1. The second links of the
** battery and power supply chains empty their new table again while the
** cabinet marker table EcNehCabinetPidParams_1 exists (the cabinet
** clean-up of the step engine).
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily powerTimingFamily;

BOOL Convert_LrsPcBatteryResourceMgrC_5_to_EcPcBatteryResourceMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_LrsPcPossResourceMgrC_6_to_EcPcPossResourceMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_LrsTsTimingManagerC_2_to_EcTsTimingManagerC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_LrsPcBatteryResourceMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_LrsPcPossResourceMgrC_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcPcBatteryResourceMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcPcPossResourceMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_LrsTsTimingManagerC_2(DbClientEnvironment *dbEnv, char *reason);
