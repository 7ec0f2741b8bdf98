/*
** Radio access resource manager tables: one row per radio access point of
** a sector (its sector and access point, procedural status, tower-mounted
** amplifier, output power configuration, uplink gain setting and frequency
** band), and the steps that move the table along its versions.
**
** Chain: LrsRcRfAccessResMgrC_8 -> LrsRcRfAccessResMgrC_9 -> SccRcResMgrC_1
** -> SccRcResMgrC_2 -> SccRcResMgrC_3. The trigger runs convert from
** LrsRcRfAccessResMgrC_9 on; the first link, which derives each row's band
** from its antenna branches, and its Finish step exist but no list calls
** them.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily resourceManagerFamily;

BOOL Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcResMgrC_1_to_SccRcResMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcResMgrC_2_to_SccRcResMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_LrsRcRfAccessResMgrC_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcResMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcResMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_LrsRcRfAccessResMgrC_8(DbClientEnvironment *dbEnv, char *reason);
