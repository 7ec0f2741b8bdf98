/*
** Climate cabinet parameter tables: rows of 50 integer parameters (param0
** ... param49) keyed by theclientsuniqueid, in the chain
** EqcClimCabinetParams_3 -> EqcClimCabinetParams_4 -> EcNehClimCabinetParams_1.
**
** The link to version 4 rewrites each row with its own SQL: a row written
** three places too early (param8 ... param10 not 0) is moved back, and on a
** node whose QNIV board sits in slot 9 of the group table (a 3x18 subrack)
** a known old default set is replaced by the current one. The link to
** EcNehClimCabinetParams_1 copies, and empties the new table again while
** the cabinet marker table EcNehCabinetPidParams_1 exists.
**
** The SET_ZBT_TYPE request's service eqcCreate_EqcClimCabinetParams_4 makes
** a version-4 table, where none exists, with one row of the default
** parameters of the node's Zbt type (climate_node_types.h); the request then
** runs the link to EcNehClimCabinetParams_1.
**
** Not called by any list or request: eqcCreate_EqcClimCabinetParams_3 (the
** same for version 3, and the repair of a shifted version-3 row) and
** eqcFinish_EqcClimCabinetParams_2.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily climateFamily;

BOOL ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1(DbClientEnvironment *dbEnv, char *reason);

BOOL eqcFinish_EqcClimCabinetParams_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcClimCabinetParams_4(DbClientEnvironment *dbEnv, char *reason);

/* TRUE when the table was made and filled, when it existed already, or
** when the type has no defaults; reason may be null. */
BOOL eqcCreate_EqcClimCabinetParams_4(DbClientEnvironment *dbEnv, int32_t zbtType, char *reason);

/* Not called by any list or request. */
BOOL eqcCreate_EqcClimCabinetParams_3(DbClientEnvironment *dbEnv, int32_t zbtType, char *reason);
BOOL eqcFinish_EqcClimCabinetParams_2(DbClientEnvironment *dbEnv, char *reason);
