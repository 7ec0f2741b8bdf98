/*
** The lookup of a sector's internal antenna (externalantenna 0) in the
** newest sector antenna table, EcNprSectorAntennaData_3 (see
** sector_antenna_tables.h). The AUX PIU and external TMA tables run it from
** the value rule that gives a unit without an antenna the one of its
** sector. The step's before routine makes the step's scratch record; the
** first rule that looks a sector up reads the table into it (one presence
** check, one query, sue_lookup.h), and each rule then looks its row's
** sector up there, instead of querying the table for every row. A step no
** row of which looks anything up never reads the table. Each of those
** units keeps its own counted statement set and trace unit:
**
**   SueStatementSet lookup{"EcConvert_...", &SueTexts_ecSue, 0, 0};
**   void getSectorAntennaFroIdValue(void *context) { sueTakeSectorAntenna(TE_UNIT, context); }
**   SueTables findValueInNprTable() {
**     return sueReadInternalSectorAntennas<lookup>(TE_UNIT, getSectorAntennaFroIdValue);
**   }
**   BOOL before(SueStepContext &step) {
**     sueStartScratch<SueSectorAntennas>(step, findValueInNprTable);
**     return TRUE;
**   }
**   rule: int32_t found = 0;
**         if (sueRunningScratch<SueSectorAntennas>().antennaOfSector.find(TE_UNIT, sectorFroId, &found) !=
**             SueFound::Unknown)
**           value = found;
**   {..., .before = before, .after = sueEndScratch}
**
** The rule keeps its value when the antenna table is absent, when it could
** not be read (the step then fails, its reason naming the table), and when
** an antenna of the sector could not be read (the step then fails), as the
** query of that sector's antennas would have (sue_lookup.h).
*/
#pragma once

#include <cstdint>

#include "sue_lookup.h"
#include "sue_queries.h"
#include "sue_step.h"
#include "te_handlers.h"

constexpr char SUE_SECTOR_ANTENNA_TABLE[] = "EcNprSectorAntennaData_3";

/* The internal antennas of the sectors, read by the step's first lookup: a
** step's scratch record, made with the unit's read. */
struct SueSectorAntennas : SueStepScratch {
  explicit SueSectorAntennas(SueKeyedLookup::Read read)
      : antennaOfSector(SUE_SECTOR_ANTENNA_TABLE, "sectorFroId", "theclientsuniqueid", read) {}
  /* sector -> its internal antenna (the last row read wins) */
  SueKeyedLookup antennaOfSector;
};

/* The row callback's work: the delivered antenna becomes its sector's, so
** with several internal antennas the last row delivered wins. */
inline void sueTakeSectorAntenna(const char *unit, void *context) {
  TE_UNIT_TRACE(unit, TE_ENTRY, "getSectorAntennaFroIdValue");
  sueRunningScratch<SueSectorAntennas>().antennaOfSector.take(static_cast<const SueCallbackRecord *>(context));
  TE_UNIT_RETURN_TRACE(unit);
}

/* The unit's read of every sector's internal antennas, with its statement
** set, each row going to its row callback (which calls
** sueTakeSectorAntenna); rows without a sector belong to none and are left
** out. Traced in group 4 under the unit when the table is absent ("Source
** table EcNprSectorAntennaData_3 not present in DB"); see sueQueryIfPresent. */
template <SueStatementSet &Set>
SueTables sueReadInternalSectorAntennas(const char *unit, DbiCallback rowCallback) {
  TE_UNIT_TRACE(unit, TE_ENTRY, "findValueInNprTable");
  const SueTables read = sueQueryIfPresent<Set>(
      unit, SUE_SECTOR_ANTENNA_TABLE,
      "select * from EcNprSectorAntennaData_3 where externalantenna=0 and sectorFroId is not null", rowCallback);
  TE_UNIT_RETURN_TRACE(unit);
  return read;
}
