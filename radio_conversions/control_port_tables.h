/*
** Control port table: the control-port resource manager of the node's
** signalling bearers (the supervision timers, and per signalling bearer
** whether it is allocated and its connection end point), and the steps that
** convert lrsclcontrolportresmgrc into ncclcontrolportresmgrc and drop the
** old table. No trigger run or request calls them.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily controlPortFamily;

BOOL Convert_LrsClControlPortResMgrC_to_NcClControlPortResMgrC(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_LrsClControlPortResMgrC(DbClientEnvironment *dbEnv, char *reason);
