/*
** Radio configuration antenna branch tables: one row per antenna branch
** (its identifier, the antenna supervision threshold, and the low and high
** edge of the branch's frequency band), and the steps that move the table
** along its versions.
**
** Chain: LrsRcRfapAntennaBranch_3 -> SccRcAntennaBranch_1 ->
** SccRcAntennaBranch_2. The band edges are doubled once, on the way to
** SccRcAntennaBranch_1; the identifiers are renumbered once, on the way to
** SccRcAntennaBranch_2. The resource manager's band rule reads
** LrsRcRfapAntennaBranch_3 with this family's layout of it.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily antennaBranchFamily;

BOOL Convert_LrsRcRfapAntennaBranch_3_to_SccRcAntennaBranch_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcAntennaBranch_1_to_SccRcAntennaBranch_2(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_LrsRcRfapAntennaBranch_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcAntennaBranch_1(DbClientEnvironment *dbEnv, char *reason);
