/*
** Sector antenna tables: one row per sector antenna, keyed by its FRO id.
** The first version holds only the FRO ids (the sector antenna creation
** request writes it); the traffic application fills the later versions with
** two requests: SET_ANTENNA_DATA gives each antenna its sector, whether it
** is external and its type, SET_QEB marks the antennas that have a QEB.
**
** Chain: EcNprSectorAntennaData_1 -> EcNprSectorAntennaData_2 ->
** EcNprSectorAntennaData_3. No CONVERT step converts it; FINISH drops the
** two older versions. Other families look up a sector's internal antenna
** in the newest version with sector_antenna_lookup.h.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily sectorAntennaFamily;

/* SET_ANTENNA_DATA: elements {sectorAntennaFroId, sectorFroId, externalAntenna, antennaType}. */
BOOL EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2(DbClientEnvironment *dbEnv, char *reason,
                                                                    MpSwAueElementList *list);
/* SET_QEB: elements {sectorAntennaFroId}. */
BOOL EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3(DbClientEnvironment *dbEnv, char *reason,
                                                                    MpSwAueElementList *list);

BOOL Finish_EcNprSectorAntennaData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprSectorAntennaData_2(DbClientEnvironment *dbEnv, char *reason);
