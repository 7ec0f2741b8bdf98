/*
** The lookup of a sector's internal antenna (externalantenna 0) in the
** newest sector antenna table, EcNprSectorAntennaData_3 (see
** sector_antenna_tables.h). The AUX PIU and external TMA tables run it from
** the value rule that gives a unit without an antenna the one of its
** sector. Each of those units keeps its own counted statement set, trace
** unit, found antenna (in its step's scratch record), findValueInNprTable
** and getSectorAntennaFroIdValue, which call the two routines below:
**
**   SueStatementSet lookup{"EcConvert_...", &SueTexts_ecSue, 0, 0};
**   struct FoundAntenna : SueStepScratch { int32_t sectorAntennaFroId = 0; };
**   void getSectorAntennaFroIdValue(void *context) {
**     sueTakeSectorAntenna(TE_UNIT, context, &sueRunningScratch<FoundAntenna>().sectorAntennaFroId);
**   }
**   BOOL findValueInNprTable(int32_t sectorFroId) {
**     return sueFindInternalSectorAntenna<lookup>(TE_UNIT, sectorFroId, getSectorAntennaFroIdValue);
**   }
*/
#pragma once

#include <cstdint>
#include <cstdio>

#include "sue_queries.h"
#include "te_handlers.h"

/* The row callback's work: the delivered row's antenna becomes the found
** one, so with several internal antennas the last row delivered wins. A
** FRO id that cannot be read is traced and fails the lookup's wait. */
inline void sueTakeSectorAntenna(const char *unit, void *context, int32_t *found) {
  TE_UNIT_TRACE(unit, TE_ENTRY, "getSectorAntennaFroIdValue");
  int32_t froId = 0;
  if (sueReadIntColumn(unit, static_cast<const SueCallbackRecord *>(context), "theclientsuniqueid", &froId))
    *found = froId;
  TE_UNIT_RETURN_TRACE(unit);
}

/* Looks up the sector's internal antennas with the unit's statement set,
** each row going to the unit's row callback: TRUE when the query ran (the
** found antenna then holds the last one delivered, or what the caller set
** before). FALSE when the antenna table is absent, or when the database
** failed (error flag set, which fails the step's write). */
template <SueStatementSet &Set>
BOOL sueFindInternalSectorAntenna(const char *unit, int32_t sectorFroId, DbiCallback rowCallback) {
  TE_UNIT_TRACE(unit, TE_ENTRY, "findValueInNprTable");
  constexpr char kSectorAntennaTable[] = "EcNprSectorAntennaData_3";
  char sql[200];
  snprintf(sql, sizeof sql, "select * from %s where sectorFroId=%d and externalantenna=%d", kSectorAntennaTable,
           static_cast<int>(sectorFroId), 0);
  const BOOL ran = sueQueryIfPresent<Set>(unit, kSectorAntennaTable, sql, rowCallback);
  TE_UNIT_RETURN_TRACE(unit);
  return ran;
}
