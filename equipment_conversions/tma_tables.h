/*
** External TMA tables: one row per external tower-mounted amplifier of a
** sector (its sector, supply and supervision values, attenuation, gain and
** delays). Every link runs in CONVERT; 3 -> 4 gives each TMA the internal
** sector antenna of its sector (read from EcNprSectorAntennaData_3).
**
** Chain: EqcNprExternalTmaData_2 -> EcNprExternalTmaData_1 -> ... ->
** EcNprExternalTmaData_5.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily externalTmaFamily;

BOOL EcConvert_EqcNprExternalTmaData_2_to_EcNprExternalTmaData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprExternalTmaData_1_to_EcNprExternalTmaData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprExternalTmaData_2_to_EcNprExternalTmaData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4(DbClientEnvironment *dbEnv, char *reason);
BOOL EcConvert_EcNprExternalTmaData_4_to_EcNprExternalTmaData_5(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_EqcNprExternalTmaData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprExternalTmaData_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprExternalTmaData_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprExternalTmaData_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_EcNprExternalTmaData_4(DbClientEnvironment *dbEnv, char *reason);
