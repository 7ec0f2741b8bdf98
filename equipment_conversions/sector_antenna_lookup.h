/*
** The lookup of a sector's internal antenna (externalantenna 0) in the
** newest sector antenna table, EcNprSectorAntennaData_3 (see
** sector_antenna_tables.h). The AUX PIU and external TMA tables run it from
** the value rule that gives a unit without an antenna the one of its
** sector. The step's before routine reads the table once into the step's
** scratch record (one presence check, one query); the rule then looks each
** row's sector up there, instead of querying the table for every row. Each
** of those units keeps its own counted statement set and trace unit:
**
**   SueStatementSet lookup{"EcConvert_...", &SueTexts_ecSue, 0, 0};
**   void getSectorAntennaFroIdValue(void *context) { sueTakeSectorAntenna(TE_UNIT, context); }
**   BOOL before(SueStepContext &step) {
**     return sueReadInternalSectorAntennas<lookup>(TE_UNIT, step, getSectorAntennaFroIdValue);
**   }
**   rule: const SueSectorAntennas &antennas = sueRunningScratch<SueSectorAntennas>();
**         int32_t found = 0;
**         if (antennas.read && antennas.antennaOfSector.find(TE_UNIT, sectorFroId, &found) != SueFound::Failed)
**           value = found;
**   {..., .before = before, .after = sueEndScratch}
**
** An antenna row that cannot be read fails only the rule that looks for
** its sector, as the query of that sector's antennas would have
** (sue_lookup.h); the rule then keeps the value and the step fails.
*/
#pragma once

#include <cstdint>

#include "sue_lookup.h"
#include "sue_queries.h"
#include "sue_step.h"
#include "te_handlers.h"

/* The internal antennas of the sectors, as one read of the step gave them:
** a step's scratch record (or the base of one). */
struct SueSectorAntennas : SueStepScratch {
  bool read = false; /* false: the antenna table is absent, the rule keeps the values */
  /* sector -> its internal antenna (the last row read wins) */
  SueKeyedLookup antennaOfSector{"sectorFroId", "theclientsuniqueid"};
};

/* The row callback's work: the delivered antenna becomes its sector's, so
** with several internal antennas the last row delivered wins. */
inline void sueTakeSectorAntenna(const char *unit, void *context) {
  TE_UNIT_TRACE(unit, TE_ENTRY, "getSectorAntennaFroIdValue");
  sueRunningScratch<SueSectorAntennas>().antennaOfSector.take(static_cast<const SueCallbackRecord *>(context));
  TE_UNIT_RETURN_TRACE(unit);
}

/* Makes the step's scratch record and reads every sector's internal
** antennas into it with the unit's statement set, each row going to the
** unit's row callback (which calls sueTakeSectorAntenna); for the step's
** before routine, whose after routine is sueEndScratch. TRUE when the read
** ran (antennas.read), or when the antenna table is absent (traced in group
** 4 under the unit, "Source table EcNprSectorAntennaData_3 not present in
** DB"; the rule then keeps the values). FALSE when the database failed
** (error flag set), which fails the step. Rows without a sector belong to
** none and are left out. */
template <SueStatementSet &Set>
BOOL sueReadInternalSectorAntennas(const char *unit, SueStepContext &step, DbiCallback rowCallback) {
  TE_UNIT_TRACE(unit, TE_ENTRY, "findValueInNprTable");
  SueSectorAntennas &antennas = sueStartScratch<SueSectorAntennas>(step);
  antennas.read = sueQueryIfPresent<Set>(unit, "EcNprSectorAntennaData_3",
                                         "select sectorFroId, theclientsuniqueid from EcNprSectorAntennaData_3 "
                                         "where externalantenna=0 and sectorFroId is not null",
                                         rowCallback) != FALSE;
  TE_UNIT_RETURN_TRACE(unit);
  return antennas.read || step.dbEnv->error == 0 ? TRUE : FALSE;
}
