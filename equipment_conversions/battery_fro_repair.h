/*
** Battery FRO id repair: the battery of eqcnprbatterydata_1 must not share
** its FRO id with a plug-in unit of eqcnehpiumgtdata_1. When it does, the
** battery gets the FRO id after the highest plug-in unit's. No CONVERT,
** FINISH or request list calls it.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

/* The battery's FRO id (repaired when it collided), or -1 when the tables
** can not be read, do not hold one battery, or the repair failed; a result
** other than the FRO id the traffic application expects is traced.
** reason is not written. */
int32_t eqcUpdateBatteryFroId(DbClientEnvironment *dbEnv, int32_t expectedFroId, char *reason);
