/*
** Reference model and support system tables, two small node equipment
** families.
**
** Reference model data: one row per reference model with its integer
** parameters. Chain: EqcNehRefModelData_4 -> EcNehRefModelData_1 (csin
** dropped) -> EcNehRefModelData_2 (ws and wsIfho added) ->
** EcNehRefModelData_3 (ws and wsIfho given their working defaults).
**
** Support system data: a one-row table (key 0) that says whether the node
** has a support system. EcNehSupportSysData_1 is made, not converted: the
** CONVERT run makes it from the cabinet tables the node has, and the
** request CREATE_SUPPORT_SYSTEM_AVAILABLE makes it with "no support system"
** where it is still missing. EcNehSupportSysData_1 -> EcNehSupportSysData_2
** adds alarmSuppressed.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily referenceModelFamily;

BOOL EcConvert_EqcNehRefModelData_4_to_EcNehRefModelData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNehRefModelData_1_to_EcNehRefModelData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3(DbClientEnvironment *dbEnv, char *reason);

/* Makes EcNehSupportSysData_1 with supportSystemAvailable 1 when the cabinet
** marker EcNehCabinetPidParams_1 exists, 0 when only the climate cabinet
** table EqcClimCabinetParams_4 exists; makes nothing when neither does. */
BOOL EcConvert_EcNehSupportSysData_1_Create(DbClientEnvironment *dbEnv, char *reason);
/* The table service of CREATE_SUPPORT_SYSTEM_AVAILABLE: makes
** EcNehSupportSysData_1 with supportSystemAvailable 0 when it is missing;
** an existing table is left as it is. */
BOOL EcConvert_EcNehSupportSysData_1_Create_Force_False(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcNehRefModelData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNehRefModelData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNehRefModelData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNehSupportSysData_1(DbClientEnvironment *dbEnv, char *reason);
