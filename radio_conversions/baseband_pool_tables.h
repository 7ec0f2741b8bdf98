/*
** Baseband pool tables: one row per baseband pool of the radio resource
** handler (its pool id, downlink or uplink, and the pool's capacity
** settings), the steps that move the table along its versions, and the
** request worker that adds a pool.
**
** Chain: EqcRrhBbpData_2 -> EqcRrhBbpData_3 -> ChcRrhBbpData_1 ->
** ChcRrhBbpData_2 -> ChcRrhBbpData_3 -> ChcRrhBbpData_4. The trigger runs
** convert from EqcRrhBbpData_3 on; the first link's steps exist but no
** list calls them.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"
#include "sue_step.h"

/* Pool types (bbptype). */
constexpr int32_t BBP_TYPE_DOWNLINK = 0;
constexpr int32_t BBP_TYPE_UPLINK = 1;

extern const SueFamily basebandPoolFamily;

BOOL Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EqcConvert_EqcRrhBbpData_2_to_EqcRrhBbpData_3(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcRrhBbpData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhBbpData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhBbpData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_ChcRrhBbpData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcRrhBbpData_2(DbClientEnvironment *dbEnv, char *reason);

/* Adds pool bbpId (3 or 4) of type bbpType to the newest pool table the
** database holds, with the next FRO id, which it writes to *bbpFroId.
** TRUE when the row was inserted, or when there is no pool table at all
** (then *bbpFroId is not written); FALSE for an invalid pool id or a
** failed read or insert. */
BOOL chcCreateBasebandPool(DbClientEnvironment *dbEnv, int32_t bbpType, uint32_t bbpId, int32_t *bbpFroId);
