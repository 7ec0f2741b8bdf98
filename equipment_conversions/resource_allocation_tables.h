/*
** Resource allocation tables: one row per FRO id that has a resource
** allocated, given as a resource type and a resource id. The table changes
** its name once, EqcRrhAllocationTable_2 -> EcErhAllocationTable_1, with the
** same columns. On a node with the cabinet marker EcNehCabinetPidParams_1
** the allocations of resource type 1 are not taken over.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily resourceAllocationFamily;

BOOL EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcRrhAllocationTable_2(DbClientEnvironment *dbEnv, char *reason);
