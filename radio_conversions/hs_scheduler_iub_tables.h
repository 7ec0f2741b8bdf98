/*
** HS-scheduler Iub manager tables: the HSDPA flow-control settings of the
** Iub interface (maximum HS rate, data-frame delay threshold, flow-control
** and queue-management switches, sixteen rate weights), and the steps that
** move the table along its versions.
**
** Chain: ChcHschIubMgrC_1 -> ChcHschIubMgrC_2 -> ChcHschIubMgrC_3. The
** first version is made from the HSDPA Iub data table
** (transport_resource_tables.h), earlier in the same CONVERT run.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily hsSchedulerIubFamily;

BOOL Convert_ChcHschIubMgrC_1_to_ChcHschIubMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschIubMgrC_2_to_ChcHschIubMgrC_3(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_ChcHschIubMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschIubMgrC_2(DbClientEnvironment *dbEnv, char *reason);
