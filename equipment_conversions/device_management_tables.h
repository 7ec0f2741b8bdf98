/*
** Device management tables: the management resource type (restype) of
** every device by its FRO id (8 power amplifier, 15 alarm device, 17
** remote electrical tilt unit, ...), and the steps that move the table
** along its versions.
**
** Chain: EqcNehDevMgtData_1 -> EcDevMgtData_1 -> EcDevMgtData_2, all with
** the same two columns. CONVERT (and SET_DEVICE_DATA) run the first link;
** ADD_WUSK_TPA_DEV runs the second and gives each device it added its row.
*/
#pragma once

#include "conversion_steps.h"
#include "sue_step.h"

extern const SueFamily deviceManagementFamily;

/* Converts only while the device table EcDevDeviceData_2 exists; with the
** cabinet table present, drops the rows of devices the cabinet no longer has. */
BOOL EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1(DbClientEnvironment *dbEnv, char *reason);
/* ADD_WUSK_TPA_DEV: elements {froId, parentFroId, deviceType} as the device
** step left them; a row (froId, deviceType) per device added. */
BOOL EcConvert_EcDevMgtData_1_to_EcDevMgtData_2(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list);

BOOL Finish_EqcNehDevMgtData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevMgtData_1(DbClientEnvironment *dbEnv, char *reason);
