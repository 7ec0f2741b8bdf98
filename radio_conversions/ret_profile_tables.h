/*
** RET profile tables: one row per remote electrical tilt profile (RET
** type, antenna type, tilt range, eight device parameters and their
** checksum), and the steps that move the table along its versions. The
** profiles of known antenna types are fixed data; a step that brings
** corrected or new profiles rewrites the parameter columns of the affected
** rows from value tables of its own.
**
** Chain: LrsRcRfapRetHandlerC_3_1 -> SccRcRetProfileHandlerC_1 ->
** SccRcRetProfileHandlerC_2 -> SccRcRetProfileHandlerC_3.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily retProfileFamily;

BOOL Convert_LrsRcRfapRetHandlerC_3_1_to_SccRcRetProfileHandlerC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcRetProfileHandlerC_1_to_SccRcRetProfileHandlerC_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcRetProfileHandlerC_2_to_SccRcRetProfileHandlerC_3(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_LrsRcRfapRetHandlerC_3_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcRetProfileHandlerC_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcRetProfileHandlerC_2(DbClientEnvironment *dbEnv, char *reason);
