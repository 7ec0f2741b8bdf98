/*
** Cable table services: the workers of the two cable requests and the
** CONVERT step that repairs feeder cable connectors, each written with its
** own statements on the cable tables of the node's physical resources.
**  - ecCreateCable serves CREATE_ANT_FEEDER_CABLE: a copy of each listed
**    antenna feeder cable under a new FRO id;
**  - ecCreateNujCable serves CREATE_CABLE: one cable between two radio
**    units in EcNprNujCableData_1, which it creates when it is missing;
**  - the step ecModifyCable (a row of the cable family, cable_tables.h)
**    runs ecRepairFeederConnectors: the feeder cables of the first antenna
**    branch of every sector of radio building block 6 or 7 get connector 92.
**
** The cable tables EqcNprAntFeedCableData_5, EqcNprDigCableData_1,
** EcNprRfCableData_1 and EcNprNujCableData_1 share one FRO id space: a new
** cable's id is above the highest id of every one of them that exists.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"
#include "sue_step.h"

/* Copies the feeder cables of the numOfElems pairs {feeder cable FRO id,
** new FRO id}. Each copy gets the next FRO id above the highest one this
** load of the module has seen in the cable tables, connector 90, and -1 in
** the downlink attenuations and delays. The pairs are rewritten so that the
** first *numOfElems of them are the cables copied, each with its copy's FRO
** id; a listed cable without a row is traced and left out. *numOfElems is
** the number of copies this call made on every return. TRUE unless a check,
** a query or an insert failed; also TRUE, with nothing copied, when the
** feeder or the digital cable table is absent. */
BOOL ecCreateCable(DbClientEnvironment *dbEnv, int32_t *pairs, int32_t *numOfElems);

/* Adds the cable {objectAFroId, objectAConnectorId, objectBFroId} to
** EcNprNujCableData_1 (created first when missing), or to the newest
** version of it that the cable family's steps make and the database holds,
** under the FRO id after
** the highest of the cable tables, and writes it to *cableFroId; -1 when
** every cable table is empty. TRUE unless a check or a statement failed;
** also TRUE, with *cableFroId not written, when the feeder or the digital
** cable table is absent. */
BOOL ecCreateNujCable(DbClientEnvironment *dbEnv, int32_t objectAFroId, int32_t objectAConnectorId,
                      int32_t objectBFroId, int32_t *cableFroId);

/* The work of the step ecModifyCable, after its row has found the feeder
** cable table: connector 92 for the feeder cables of branch 1 of the
** sectors of radio building blocks 7 and 6 (at most 12 sectors, 12
** branches and 12 cables a run). TRUE unless a check, a query or an update
** failed. */
BOOL ecRepairFeederConnectors(SueStepContext &step);

/* Puts the services' module data back as a load of the module leaves it
** (the highest cable FRO id seen, 0); tests start each case from there. */
void ecCableServicesLoaded();
