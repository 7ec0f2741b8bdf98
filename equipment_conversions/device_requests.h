/*
** Device creation: the routines that add a device to a device set, with
** its row in the device table (device_tables.h) and its row in the device
** management table (device_management_tables.h), and the CONVERT step that
** gives every alarm device set its two devices.
**
** A new device gets the FRO id of the highest device of its set + 1 and
** copies that sibling's state words (and, for its type, its radio values);
** the first device of a set gets (set FRO id AND 0xEFFF0000) OR 0x18000001
** with fixed values. The device type is the management row's restype.
*/
#pragma once

#include <cstdint>

#include "conversion_steps.h"

/* Device types (restype of the device management table). */
constexpr int32_t DEVICE_TYPE_TPA = 8;    /* power amplifier: maxtotaloutputpower(low) */
constexpr int32_t DEVICE_TYPE_ALARM = 15; /* alarm device */
constexpr int32_t DEVICE_TYPE_RET = 17;   /* remote electrical tilt unit: tilt, sector antenna */

/* The FRO id of the first device of a device set. */
constexpr int32_t devFirstDeviceFroId(int32_t deviceSetFroId) {
  return static_cast<int32_t>((static_cast<uint32_t>(deviceSetFroId) & 0xEFFF0000u) | 0x18000001u);
}

/* CREATE_DEVICE with a device set: adds the device to EcDevDeviceData_7
** (EcDevDeviceData_4 while _7 does not exist) and EcDevMgtData_2, or to the
** newer versions the families' steps carry those two to, and writes
** its FRO id to *deviceFroId. TRUE without writing it when the tables do
** not exist; FALSE when a check, query or insert failed. */
BOOL ecCreateDevice_2(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId);
/* The same on EcDevDeviceData_3 and EcDevMgtData_1 (the alarm-device repair). */
BOOL ecCreateDevice(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t deviceSetFroId, int32_t *deviceFroId);
/* One element of ADD_WUSK_TPA_DEV: adds a device to EcDevDeviceData_4 after
** the highest device of the parent, and writes its FRO id to *froId; a
** parent without devices gets none, and *froId 0. */
BOOL ecCreateWuskTpaDevice(DbClientEnvironment *dbEnv, int32_t deviceType, int32_t parentFroId, int32_t *froId);
/* Its management row (froId, restype) in EcDevMgtData_2; parentFroId is not used. */
BOOL ecCreateWuskTpaDeviceMgt(DbClientEnvironment *dbEnv, int32_t restype, int32_t parentFroId, int32_t froId);

/* CONVERT: every alarm device set of ecsetdevsetmgtdata_2 (at most 24) gets
** the devices it lacks of its two, in ecdevdevicedata_3 and ecdevmgtdata_1. */
BOOL ecRepairDevice(DbClientEnvironment *dbEnv, char *reason);
