/*
** Equipment antenna branch tables: one row per antenna branch of a sector.
** The first link needs each branch's parent FRO id, which only the traffic
** application knows: SET_PARENTID_AB sends it and runs the whole chain; the
** CONVERT run carries an existing EcNprAntennaBranchData_3 further.
**
** Chain: EqcNprAntennaBranchData_2 -> EcNprAntennaBranchData_3 ->
** EcNprAntennaBranchData_4 -> EcNprAntennaBranchData_5.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily equipmentAntennaBranchFamily;

/* SET_PARENTID_AB: elements {parentFroId, antennaBranchFroId}. */
BOOL EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3(DbClientEnvironment *dbEnv, char *reason,
                                                                     MpSwAueElementList *list);
BOOL EcConvert_EcNprAntennaBranchData_3_to_EcNprAntennaBranchData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprAntennaBranchData_4_to_EcNprAntennaBranchData_5(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcNprAntennaBranchData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprAntennaBranchData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprAntennaBranchData_4(DbClientEnvironment *dbEnv, char *reason);
