/*
** Node B O&M data tables: the node-wide operation and maintenance settings
** of the radio resource handler (the shares of the baseband pools'
** capacity for downlink and uplink, and one feature state per optional
** radio feature), one row per node, and the steps that move the table
** along its versions.
**
** Chain: EqcRrhOmNodeBData_1 -> ChcRrhOmNodeBData_1 -> ... ->
** ChcRrhOmNodeBData_20. Three links fill a new column from another one:
** version 11 takes featureStatePerHarqProcessGrant from the HS-scheduler
** node table ChcHschZbtMgrC_10 (before that table's next link drops the
** column), version 15 renames featureStateDynHsCodeAlloc to
** featureStateIncreasedHsCodeCap, and version 20, which holds the shares
** of pools 1 to 4 instead of pool 2 only, gives pool 1 what pool 2 leaves
** of 100 percent.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily nodeOmDataFamily;

BOOL Convert_EqcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_2_to_ChcRrhOmNodeBData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_3_to_ChcRrhOmNodeBData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_4_to_ChcRrhOmNodeBData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_5_to_ChcRrhOmNodeBData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_6_to_ChcRrhOmNodeBData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_7_to_ChcRrhOmNodeBData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_8_to_ChcRrhOmNodeBData_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_9_to_ChcRrhOmNodeBData_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11(DbClientEnvironment *dbEnv,
                                                                                char *reason);
BOOL Convert_ChcRrhOmNodeBData_11_to_ChcRrhOmNodeBData_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_12_to_ChcRrhOmNodeBData_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_13_to_ChcRrhOmNodeBData_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_15_to_ChcRrhOmNodeBData_16(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_16_to_ChcRrhOmNodeBData_17(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_17_to_ChcRrhOmNodeBData_18(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_18_to_ChcRrhOmNodeBData_19(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcRrhOmNodeBData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_15(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_16(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_17(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_18(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhOmNodeBData_19(DbClientEnvironment *dbEnv, char *reason);
