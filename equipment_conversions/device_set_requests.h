/*
** The request worker of the device set tables (see device_set_tables.h):
** ecCreateAlmDeviceSet serves CREATE_DEVICE_SET, which adds one device set
** under a parent object.
**
** A device-set FRO id is 0x10000000 + (index << 16) with index 0 to 449;
** a new set takes the lowest index that no row of the management tables
** EcSetDevSetMgtData_1 and EcSetDevSetMgtData_2 uses, so that a second set
** created in the same upgrade never gets the id of the first.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

/* Adds the set: its row {FRO id, parentFroId, piuInstanceId} to
** EcSetDevSetData_1, then its row {FRO id, restype devSetType, settings -1}
** to EcSetDevSetMgtData_2 (both rows or neither). TRUE with *setFroId the
** new FRO id; TRUE without writing *setFroId when one of the three tables
** is absent; FALSE, *setFroId not written, when the database failed, the
** FRO id is held by another set row, or all 450 indexes are used. */
BOOL ecCreateAlmDeviceSet(DbClientEnvironment *dbEnv, int32_t devSetType, int32_t parentFroId,
                          int32_t piuInstanceId, int32_t *setFroId, char *reason);
