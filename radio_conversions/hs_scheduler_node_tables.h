/*
** HS-scheduler node-level tables: the node's enhanced-uplink and HSDPA
** scheduler settings (uplink rates, scheduling weights, feature states,
** timers), one row per node, and the steps that move the table along its
** versions.
**
** Chain: BcLrsHschZbtMgrC_3 -> ChcHschZbtMgrC_1 -> ChcHschZbtMgrC_2 -> ...
** -> ChcHschZbtMgrC_17. The first three links run on the trigger
** "ZBTINITIATE", the others in the CONVERT list. Two links take a value from
** the system-constants table (eulmaxallowedschrate from constant 139,
** eulLowUsageTime from constant 189); without the constant the column keeps
** its default. The link before the chain, BcLrsHschZbtMgrC_2 ->
** BcLrsHschZbtMgrC_3, and its Finish step exist but no list calls them.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily hsSchedulerNodeFamily;

/* The system constants the chain reads. */
constexpr int32_t SYSCONST_EUL_MAX_ALLOWED_SCH_RATE = 139; /* in units of 32 */
constexpr int32_t SYSCONST_EUL_LOW_USAGE_TIME = 189;

BOOL Convert_BcLrsHschZbtMgrC_2_to_BcLrsHschZbtMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_4_to_ChcHschZbtMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_5_to_ChcHschZbtMgrC_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_6_to_ChcHschZbtMgrC_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_8_to_ChcHschZbtMgrC_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_10_to_ChcHschZbtMgrC_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_13_to_ChcHschZbtMgrC_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_14_to_ChcHschZbtMgrC_15(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_15_to_ChcHschZbtMgrC_16(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_BcLrsHschZbtMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_BcLrsHschZbtMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_15(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcHschZbtMgrC_16(DbClientEnvironment *dbEnv, char *reason);
