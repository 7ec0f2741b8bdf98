/*
** Group tables: the node's device groups, one row per group object (its
** parent plug-in unit, slot, subrack, code resources and group type), the
** configuration group of the node's QNIV boards, the steps that move both
** along their versions, and the request worker that adds a device group.
**
** Chain: EqcGrpResMgrData_5 -> EcGrpResMgrData_1 -> ... -> EcGrpResMgrData_6.
** The QNIV table ecGrpResMgrQnivData_1 -> ecGrpResMgrQnivData_2 is converted
** only on request, with the request's list of QNIV board FRO ids.
**
** The family also holds units that no list or request calls: the one-row
** tables of the backplane PID (EcGrpBackplanePId_1, _2) and of the
** observability mode (EcGrpObservabilityMode_1) with their Finish steps, and
** an update of the QNIV table in place.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"
#include "sue_step.h"

/* The configuration group a listed QNIV board gets when it has none. */
constexpr int32_t QNIV_CONFIGURATION_GROUP = 4;
/* The object class bit of a group FRO id. */
constexpr uint32_t GROUP_OBJECT_CLASS = 0x08000000u;

extern const SueFamily groupFamily;

BOOL EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcGrpResMgrData_1_to_EcGrpResMgrData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcGrpResMgrData_3_to_EcGrpResMgrData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcGrpResMgrData_4_to_EcGrpResMgrData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2(DbClientEnvironment *dbEnv, char *reason,
                                                              MpSwAueElementList *list);

BOOL Finish_EqcGrpResMgrData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcGrpResMgrQnivData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcGrpResMgrData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcGrpResMgrData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcGrpResMgrData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcGrpResMgrData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcGrpResMgrData_5(DbClientEnvironment *dbEnv, char *reason);

/* ---- units that no list or request calls ---- */

/* One-row tables {0, the backplane PID} in EcGrpBackplanePId_1 or _2: the
** PID without its blanks, at most 31 characters (a longer one fails with
** the error flag set). A table already there is left as it is; a failed
** insert leaves no table. */
BOOL EcCreate_EcGrpBackplaneData_1(DbClientEnvironment *dbEnv, const char *backplanePid, char *reason);
BOOL EcCreate_EcGrpBackplaneData_2(DbClientEnvironment *dbEnv, const char *backplanePid, char *reason);
/* The one-row table EcGrpObservabilityMode_1 {0, mode 0}, as above. */
BOOL EcCreate_EcGrpObservabilityMode_1(DbClientEnvironment *dbEnv, char *reason);
/* Drop EcGrpBackplanePId_1 or EcGrpObservabilityMode_1 when present. */
BOOL EcFinish_EcGrpBackplaneData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcFinish_EcGrpObservabilityMode_1(DbClientEnvironment *dbEnv, char *reason);
/* ecGrpResMgrQnivData_1 updated in place: each listed QNIV board gets
** configuration group 4 where it has none, and is added with group 4 where
** the table (or, when it is absent, the new table) lacks it. TRUE when the
** table was written anew; FALSE when it could not be read or written (a
** failed write puts the rows back as they were read). */
BOOL EcUpdate_EcGrpResMgrQnivData_1(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list);

/* Adds a device group of type groupType under the auxiliary plug-in unit
** auxPiuFroId to EcGrpResMgrData_6 (the newest version of the group
** table, as the family's steps make it): FRO id one above the highest of its
** type, or, for the first of its type, one above the highest of the table
** with the group object class set. TRUE when the row was inserted or the
** table holds no row at all (*groupFroId -1), and when the table is absent
** (*groupFroId not written); FALSE when a query or the insert failed. */
BOOL ecCreateGroup(DbClientEnvironment *dbEnv, int32_t groupType, int32_t auxPiuFroId, int32_t *groupFroId);
