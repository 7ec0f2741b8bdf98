/*
** Auxiliary plug-in unit (AUX PIU) tables: one row per auxiliary unit
** attached to a plug-in unit (its type, the plug-in units it hangs on, its
** HDLC address, hub position, hardware identity and, from version 5 on, the
** sector antenna it serves), and the PIU management table that holds a
** restype per PIU FRO id.
**
** AUX PIU chain: EqcNehAuxPiuData_7 -> EcNehAuxPiuData_8 ->
** EcXpuAuxPiuData_1 -> ... -> EcXpuAuxPiuData_8. The request
** SET_AUTYPE_KWTR converts EcNehAuxPiuData_8 (with its list of KWTR radio
** units) up to version 4; CONVERT converts from version 1 on.
** PIU management chain: EqcNehPiuMgtData_1 -> EcNehPiuMgtData_2 ->
** EcNehPiuMgtData_3 -> EcXpuPiuMgtData_1. The first link of each chain has
** its steps, but no list calls them.
**
** The cabinet clean-up: while the marker table EcNehCabinetPidParams_1
** exists (FINISH drops it), the steps from EcXpuAuxPiuData_3 on delete the
** units of the cabinet types below from their new table, and the PIU
** management step deletes the management rows of those units.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"
#include "sue_step.h"

/* AUX PIU types (auxpiutype) that the steps and requests single out. */
constexpr int32_t AUX_PIU_TYPE_RRU = 49162;  /* a remote radio unit, until it is known to be KWTR */
constexpr int32_t AUX_PIU_TYPE_KWTR = 49174; /* the KWTR radio unit */
constexpr int32_t AUX_PIU_TYPE_VKP = 49172;  /* additionalinfo is 1 */

extern const SueFamily auxPiuFamily;

/* SET_AUTYPE_KWTR's conversion: elements {auxPiuFroId}, each becomes KWTR. */
BOOL EcConvert_EcNehAuxPiuData_8_to_EcXpuAuxPiuData_1(DbClientEnvironment *dbEnv, char *reason,
                                                      MpSwAueElementList *list);
BOOL EcConvert_EcXpuAuxPiuData_1_to_EcXpuAuxPiuData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuAuxPiuData_2_to_EcXpuAuxPiuData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuAuxPiuData_3_to_EcXpuAuxPiuData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuAuxPiuData_4_to_EcXpuAuxPiuData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuAuxPiuData_5_to_EcXpuAuxPiuData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuAuxPiuData_6_to_EcXpuAuxPiuData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcXpuAuxPiuData_7_to_EcXpuAuxPiuData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNehPiuMgtData_3_to_EcXpuPiuMgtData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL ecConvert_EqcNehAuxPiuData_7_to_EcNehAuxPiuData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL ecConvert_EqcNehPiuMgtData_1_to_EcNehPiuMgtData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL ecConvert_EcNehPiuMgtData_2_to_EcNehPiuMgtData_3(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EcNehAuxPiuData_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcXpuAuxPiuData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNehPiuMgtData_3(DbClientEnvironment *dbEnv, char *reason);
/* Drops the cabinet marker table: the clean-ups of every equipment family end with it. */
BOOL Finish_EcNehCabinetPidParams_1(DbClientEnvironment *dbEnv, char *reason);
BOOL eqcFinish_EqcNehAuxPiuData_7(DbClientEnvironment *dbEnv, char *reason);
BOOL ecFinish_EqcNehPiuMgtData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL ecFinish_EcNehPiuMgtData_2(DbClientEnvironment *dbEnv, char *reason);
