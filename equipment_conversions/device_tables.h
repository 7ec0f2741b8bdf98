/*
** Device tables: one row per device of a device set (its state words, the
** set it belongs to and a few radio values), and the steps that move the
** table along its versions.
**
** Chain: EqcNehDeviceData_2 -> EcDevDeviceData_1 -> ... -> EcDevDeviceData_7.
** Most links are run by the traffic application's requests, which bring the
** data the new columns need: SET_OUTPUTPOWER (EqcNehDeviceData_2 -> _1),
** SET_DEVICE_DATA (_1 -> _2, then the management table, then _2 -> _3),
** ADD_WUSK_TPA_DEV (_3 -> _4, adding a power amplifier per element) and
** CREATE_DEVICE with device set -1 (_4 -> _5 -> _6 -> _7). CONVERT runs
** _2 -> _3 and _6 -> _7 itself. Devices are added by device_requests.h.
*/
#pragma once

#include "conversion_steps.h"
#include "sue_step.h"

extern const SueFamily deviceTableFamily;

/* SET_OUTPUTPOWER: elements {froId, maxTotalOutputPower}; the first element
** naming a device gives its maxtotaloutputpower (others keep -1). */
BOOL EcConvert_EqcNehDeviceData_2_to_EcDevDeviceData_1(DbClientEnvironment *dbEnv, char *reason,
                                                       MpSwAueElementList *list);
/* SET_DEVICE_DATA: elements {retDeviceFroId, sectorAntennaFroId, sectorFroId};
** a RET device gets its sector antenna and the tilt of its sector's row in
** SccRcResMgrC_1. */
BOOL EcConvert_EcDevDeviceData_1_to_EcDevDeviceData_2(DbClientEnvironment *dbEnv, char *reason,
                                                      MpSwAueElementList *list);
/* CONVERT and SET_DEVICE_DATA; with the cabinet table present, drops the
** devices the cabinet no longer has. */
BOOL EcConvert_EcDevDeviceData_2_to_EcDevDeviceData_3(DbClientEnvironment *dbEnv, char *reason);
/* ADD_WUSK_TPA_DEV: elements {froId, parentFroId, deviceType}; adds one
** device per element and writes its FRO id into froId (0: none was added). */
BOOL EcConvert_EcDevDeviceData_3_to_EcDevDeviceData_4(DbClientEnvironment *dbEnv, char *reason,
                                                      MpSwAueElementList *list);
/* CREATE_DEVICE with device set -1; each does nothing when its new table exists. */
BOOL EcConvert_EcDevDeviceData_4_to_EcDevDeviceData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcDevDeviceData_5_to_EcDevDeviceData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcDevDeviceData_6_to_EcDevDeviceData_7(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcNehDeviceData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevDeviceData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevDeviceData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevDeviceData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevDeviceData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevDeviceData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcDevDeviceData_6(DbClientEnvironment *dbEnv, char *reason);
