/*
** CEM database-id tables: one row per local cell with its cell-carrier
** references, its OCNS settings (numbers of users, average power lists,
** activity factors and randomisation for speech, interactive, video and
** HSDPA traffic) and a few feature states, converted by the CEM routine
** (cem_conversion.h).
**
** Chain: bccemdbid_4 -> bccemdbid_5 -> scccemdbid_1 -> scccemdbid_2 ->
** scccemdbid_3 -> scccemdbid_4. On the way the oldest link normalises the
** OCNS power lists to their full length, scccemdbid_2's NULL feature states
** are repaired before they are read, and scccemdbid_4 gets each cell's
** operating band from the band of the sector that one of its carriers
** belongs to (sector table SccRcResMgrC_3, carrier table SccRcCarrier_11).
** The first link and its Finish step exist, but no list calls them.
*/
#pragma once

#include "conversion_context.h"
#include "sue_step.h"

extern const SueFamily cemDatabaseIdFamily;

/* The layouts the operating band is read with: the sector table
** SccRcResMgrC_3 and the carrier table SccRcCarrier_11. */
SueTemplate cemSectorTableLayout();
SueTemplate cemCarrierTableLayout();

BOOL Convert_BcCemDbId_4_to_BcCemDbId_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_BcCemDbId_5_to_SccCemDbId_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccCemDbId_1_to_SccCemDbId_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccCemDbId_2_to_SccCemDbId_3(DbClientEnvironment *dbEnv, char *reason);
BOOL Convert_SccCemDbId_3_to_SccCemDbId_4(DbClientEnvironment *dbEnv, char *reason);

BOOL BcLrs_Finish_BcCemDbId_4(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_BcCemDbId_5(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccCemDbId_1(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccCemDbId_2(DbClientEnvironment *dbEnv, char *reason);
BOOL Finish_SccCemDbId_3(DbClientEnvironment *dbEnv, char *reason);
