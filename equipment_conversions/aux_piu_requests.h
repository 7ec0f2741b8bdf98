/*
** The request workers of the auxiliary plug-in unit tables (see
** aux_piu_tables.h):
**  - ecCreateAuxPiu serves CREATE_AUXPIU: a new AUX PIU of the requested
**    type under a plug-in unit, with its row in the PIU management table;
**  - ecUpdateAuxPiuType serves SET_AUTYPE_KWTR on a table that is already
**    converted: the listed remote radio units become KWTR radio units. When
**    the table is still at EcNehAuxPiuData_8 the request converts it
**    instead, with the same list.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"
#include "conversion_steps.h"

/* Adds an AUX PIU of type auxPiuType hanging on piuFroId to
** EcXpuAuxPiuData_8 and EcXpuPiuMgtData_1, or the newer versions the
** family's steps carry them to (both rows or neither). Its FRO
** id is the highest of that type + 1, else the highest of the table + 1;
** an empty table gets no unit (*auxPiuFroId -1). TRUE when the unit was
** added or there was nothing to add it to (a table absent: *auxPiuFroId
** not written); FALSE when the database failed or the FRO id is taken. */
BOOL ecCreateAuxPiu(DbClientEnvironment *dbEnv, int32_t auxPiuType, int32_t piuFroId, int32_t *auxPiuFroId);

/* Changes the listed AUX PIUs of type RRU to KWTR in EcXpuAuxPiuData_4,
** else in EcXpuAuxPiuData_3, and sets *tablesHandled (when given) once one
** of them is there. TRUE unless a check or an update failed. */
BOOL ecUpdateAuxPiuType(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list, BOOL *tablesHandled);
