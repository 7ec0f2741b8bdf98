/*
** Sector antenna creation: the worker of the request CREATE_SA, which makes
** the first version of the sector antenna table (sector_antenna_tables.h)
** with one row per sector antenna and hands back the FRO ids it gave them.
**
** A node has at most six sector antennas; the i-th (from 0) gets FRO id
** 0x58000000 + i.
*/
#pragma once

#include <cstdint>

#include "conversion_context.h"

/* The FRO id of the first sector antenna, and how many a node may have. */
constexpr uint32_t SECTOR_ANTENNA_FRO_ID_BASE = 0x58000000;
constexpr int32_t SECTOR_ANTENNA_MAX = 6;

/* Creates EcNprSectorAntennaData_1 with count rows and writes their FRO ids
** into froIds[0..count-1]. A count outside 0 to SECTOR_ANTENNA_MAX is
** refused (FALSE) before anything is written. After a failed insert the
** ids and rows made so far stay and FALSE is returned. reason is not
** written. */
BOOL EcCreate_EcNprSectorAntennaData_1(DbClientEnvironment *dbEnv, char *reason, int32_t count, uint32_t *froIds);
