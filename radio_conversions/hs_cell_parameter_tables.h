/*
** HS cell parameter tables: the HSDPA and enhanced-uplink parameters of
** each cell of the radio resource handler (code and user limits, one
** feature state per optional cell feature), one row per cell, and the steps
** that move the table along its versions.
**
** Chain: EqcRrhHsdpaCellParamData_1 -> ChcRrhHsCellParamData_1 ->
** ChcRrhHsCellParamData_2 (through ChcRrhHsCellParamData_2_tmp, which stays
** until FINISH) -> ... -> ChcRrhHsCellParamData_14 ->
** ChcRrhHsCellParamData_16; a database that holds ChcRrhHsCellParamData_15
** instead gets ChcRrhHsCellParamData_16 from it. The rows were first keyed
** by the cell carrier's object identifier; the links to versions 11, 12 and
** 16 re-key them to the cell's identifier, as the CEM cell table maps them
** (scccemdbid_3_tmp, and scccemdbid_3 for the last link). A row whose
** carrier the cell table does not map keeps its key.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily hsCellParameterFamily;

BOOL Convert_EqcRrhHsdpaCellParamData_1_to_ChcRrhHsCellParamData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_2_to_ChcRrhHsCellParamData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_3_to_ChcRrhHsCellParamData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_4_to_ChcRrhHsCellParamData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_5_to_ChcRrhHsCellParamData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_6_to_ChcRrhHsCellParamData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_7_to_ChcRrhHsCellParamData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_8_to_ChcRrhHsCellParamData_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_9_to_ChcRrhHsCellParamData_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_10_to_ChcRrhHsCellParamData_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_11_to_ChcRrhHsCellParamData_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_12_to_ChcRrhHsCellParamData_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_13_to_ChcRrhHsCellParamData_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_14_to_ChcRrhHsCellParamData_16(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhHsCellParamData_15_to_ChcRrhHsCellParamData_16(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcRrhHsdpaCellParamData_1(DbClientEnvironment *dbEnv, char *reason);
/* Drops ChcRrhHsCellParamData_1 and then ChcRrhHsCellParamData_2_tmp. */
BOOL Finish_ChcRrhHsCellParamData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_12(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_13(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_14(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhHsCellParamData_15(DbClientEnvironment *dbEnv, char *reason);
