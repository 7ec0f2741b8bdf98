/*
** Feature state tables: one row per equipment feature, keyed by
** theclientsuniqueid, with its featurestate. Each link of the chain
** EcXpuFeatureStateData_1 -> _2 -> _3 -> _4 switches certain features off
** (state 0): every row on the way to version 2, the third row read on the
** way to version 3, the fourth and fifth rows read on the way to version 4.
**
** EcCreate_EcXpuFeatureStateData_1 makes a version-1 table of five features
** switched on where no version 1 or 2 exists; no list or request calls it.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily featureStateFamily;

BOOL EcConvert_EcXpuFeatureStateData_1_to_EcXpuFeatureStateData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuFeatureStateData_3_to_EcXpuFeatureStateData_4(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EcXpuFeatureStateData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuFeatureStateData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuFeatureStateData_3(DbClientEnvironment *dbEnv, char *reason);

/* Not called by any list or request. */
BOOL EcCreate_EcXpuFeatureStateData_1(DbClientEnvironment *dbEnv, char *reason);
