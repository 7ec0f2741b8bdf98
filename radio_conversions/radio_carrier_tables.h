/*
** Radio carrier tables: one row per radio carrier of a sector (frequency,
** sector and carrier references, transmitter gain calibration, branch
** configuration, bandwidths and filter profiles, cell range, HS outer-loop
** power control settings, baseband pool and narrowband interference
** rejection), and the steps that move the table along its versions.
**
** Chain: LrsRcCellCarrierMgrC_4 -> SccRcCarrier_1 -> ... -> SccRcCarrier_12.
** The link to version 6 takes each carrier's cell range from the CEM cell
** table SccCemDbId_2 (read before the CEM step drops that column); the link
** to version 8 takes its baseband pool from the slot position of its device
** group in the group table ecgrpresmgrdata_2, one query per carrier.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily radioCarrierFamily;

/* The cell table pairs the version-6 link can hold; with more cells no
** carrier gets a cell range. */
constexpr int32_t RADIO_CARRIER_MAX_CELLS = 24;

BOOL Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_1_to_SccRcCarrier_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_2_to_SccRcCarrier_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_3_to_SccRcCarrier_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_4_to_SccRcCarrier_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_5_to_SccRcCarrier_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_6_to_SccRcCarrier_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_7_to_SccRcCarrier_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_8_to_SccRcCarrier_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_9_to_SccRcCarrier_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_10_to_SccRcCarrier_11(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccRcCarrier_11_to_SccRcCarrier_12(DbClientEnvironment *dbEnv, char *reason);

BOOL Finish_LrsRcCellCarrierMgrC_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_6(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_7(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_8(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_9(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_10(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccRcCarrier_11(DbClientEnvironment *dbEnv, char *reason);
