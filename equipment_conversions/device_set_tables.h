/*
** Device set tables: a device set groups devices under a parent object.
** Two tables describe a set, both keyed by its FRO id:
**  - the device-set table (parent and plug-in unit instance):
**    EqcNehDevSetData_2 -> EcSetDevSetData_1 -> EcSetDevSetData_2;
**  - the device-set management table (resource type, attenuation and delay
**    settings, later file and per-band settings):
**    EqcNehDevSetMgtData_2 -> EcSetDevSetMgtData_1 -> ... -> EcSetDevSetMgtData_4.
**
** While the cabinet marker table exists, the links to EcSetDevSetMgtData_2
** and EcSetDevSetData_1 remove the sets that a cabinet node does not keep
** (see the clean-up statements in device_set_tables.cpp).
**
** The request CREATE_DEVICE_SET adds sets (device_set_requests.h).
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily deviceSetFamily;

BOOL EcConvert_EcSetDevSetMgtData_1_to_EcSetDevSetMgtData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EqcNehDevSetData_2_to_EcSetDevSetData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcSetDevSetMgtData_2_to_EcSetDevSetMgtData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcSetDevSetData_1_to_EcSetDevSetData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcSetDevSetMgtData_3_to_EcSetDevSetMgtData_4(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EcSetDevSetMgtData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcNehDevSetData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcSetDevSetMgtData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcSetDevSetData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcSetDevSetMgtData_3(DbClientEnvironment *dbEnv, char *reason);

/* In the module, but no list or request calls them. */
BOOL ecConvert_EqcNehDevSetMgtData_2_to_EcSetDevSetMgtData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL ecFinish_EqcNehDevSetMgtData_2(DbClientEnvironment *dbEnv, char *reason);
