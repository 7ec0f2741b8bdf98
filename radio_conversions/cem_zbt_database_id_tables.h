/*
** CEM zbt database-id tables: the node-level CEM table, one row of feature
** states for the whole node. Its versions are created rather than
** converted from an older family: an upgrade that finds no table of the
** family creates sccCemZbtDbId_2 with its one row, which the CEM routine
** (cem_conversion.h) then converts to scccemzbtdbid_3 and
** scccemzbtdbid_4, repairing NULL feature states on the way.
**
** The creation of the older sccCemZbtDbId_1 exists, but no list or request
** calls it; nothing converts sccCemZbtDbId_1 further, FINISH drops it.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily cemZbtDatabaseIdFamily;

BOOL Create_SccCemZbtDbId_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Create_SccCemZbtDbId_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_SccCemZbtDbId_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccCemZbtDbId_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccCemZbtDbId_3(DbClientEnvironment *dbEnv, char *reason);
