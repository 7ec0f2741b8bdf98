/*
** Battery tables: the FRO ids of the node's batteries. On a cabinet node
** (EcNehCabinetPidParams_1 present) the newest version is left empty.
**
** Chain: EqcNprBatteryData_1 -> EcNprBatteryData_1 -> EcNprBatteryData_2,
** both links run by CONVERT.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily batteryFamily;

BOOL EcConvert_EqcNprBatteryData_1_to_EcNprBatteryData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprBatteryData_1_to_EcNprBatteryData_2(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcNprBatteryData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprBatteryData_1(DbClientEnvironment *dbEnv, char *reason);
