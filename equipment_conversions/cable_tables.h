/*
** Cable tables: antenna feeder, oil and RF cables move from the old family
** name to the new one, one step each. The antenna feeder and oil cable
** steps run in CONVERT; the traffic application sends the RF cables'
** connector ids with SET_CABLE_DATA, which runs the RF cable step.
** CONVERT also runs ecModifyCable, which repairs the connector of feeder
** cables in EqcNprAntFeedCableData_5 (its work is in cable_services.h).
**
** Tables: EqcNprAntFeedCableData_5 -> EcNprAntFeedCableData_1,
** EqcNprOilCableData_2 -> EcNprOilCableData_1,
** EqcNprRfCableData_2 -> EcNprRfCableData_1.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily cableFamily;

BOOL EcConvert_EqcNprAntFeedCableData_5_to_EcNprAntFeedCableData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EqcNprOilCableData_2_to_EcNprOilCableData_1(DbClientEnvironment *dbEnv, char *reason);
/* SET_CABLE_DATA: elements {rfCableFroId, objectAConnectorId, objectBConnectorId}. */
BOOL EcConvert_EqcNprRfCableData_2_to_EcNprRfCableData_1(DbClientEnvironment *dbEnv, char *reason,
                                                         MpSwAueElementList *list);

/* Connector 92 for the feeder cables of branch 1 of the sectors of radio
** building blocks 6 and 7. */
BOOL ecModifyCable(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcNprAntFeedCableData_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcNprOilCableData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EqcNprRfCableData_2(DbClientEnvironment *dbEnv, char *reason);
