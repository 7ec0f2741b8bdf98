/*
** Sector tables: one row per sector of the node's physical resources. The
** traffic application sends the sector ids: SET_SECTOR_ID runs 2 -> 3,
** 3 -> 4 and 4 -> 5, SET_SECTOR_ID_2 runs 5 -> 6 and 6 -> 7; the CONVERT
** run carries whatever version exists further.
**
** Chain: EcNprSectorData_1 -> EcNprSectorData_2 -> ... -> EcNprSectorData_10.
** The older link EqcNprSectorData_2 -> EcNprSectorData_1 is in the module,
** but no list and no request calls it.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily sectorFamily;

BOOL EcConvert_EcNprSectorData_1_to_EcNprSectorData_2(DbClientEnvironment *dbEnv, char *reason);
/* SET_SECTOR_ID: elements {sectorFroId, sectorId}. */
BOOL EcConvert_EcNprSectorData_2_to_EcNprSectorData_3(DbClientEnvironment *dbEnv, char *reason,
                                                      MpSwAueElementList *list);
BOOL EcConvert_EcNprSectorData_3_to_EcNprSectorData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprSectorData_4_to_EcNprSectorData_5(DbClientEnvironment *dbEnv, char *reason);
/* SET_SECTOR_ID_2: elements {sectorFroId, sectorId}. */
BOOL EcConvert_EcNprSectorData_5_to_EcNprSectorData_6(DbClientEnvironment *dbEnv, char *reason,
                                                      MpSwAueElementList *list);
BOOL EcConvert_EcNprSectorData_6_to_EcNprSectorData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprSectorData_7_to_EcNprSectorData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprSectorData_8_to_EcNprSectorData_9(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprSectorData_9_to_EcNprSectorData_10(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EqcNprSectorData_2_to_EcNprSectorData_1(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EcNprSectorData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorData_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcNprSectorData_2(DbClientEnvironment *dbEnv, char *reason);
