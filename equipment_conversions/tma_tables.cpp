/*
** External TMA tables (see tma_tables.h): the layouts of every version,
** the rule that gives a TMA without antenna the internal sector antenna of
** its sector, the unit's side of the sector antenna lookup
** (sector_antenna_lookup.h), and the steps as rows.
*/
#include "tma_tables.h"

#include <cstdint>
#include <cstdio>

#include "row_cells.h"
#include "sector_antenna_lookup.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EcNprExternalTmaData";

/* ---- the sector antenna of a TMA (3 -> 4) ---- */

/* The read of the sector antennas, counted for the step alone. */
SueStatementSet lookupStatements{"EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4", &SueTexts_ecSue, 0, 0};

void getSectorAntennaFroIdValue(void *context) { sueTakeSectorAntenna(TE_UNIT, context); }

/* The read of the sector antennas, at the first TMA that looks its sector's up. */
SueTables findValueInNprTable() {
  return sueReadInternalSectorAntennas<lookupStatements>(TE_UNIT, getSectorAntennaFroIdValue);
}

/* A TMA without antenna (0 or -1) gets the internal sector antenna of its
** sector, 0 when the sector has none; one with an antenna keeps it, and so
** does every TMA when the antenna table is absent, or when it or an
** antenna of its sector could not be read (the step then fails). */
void setSectorAntennaFroId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setSectorAntennaFroId");
  int32_t froId = 0, sectorFroId = 0;
  BlibSueCell *cell = nullptr;
  if (sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", &froId) &&
      (cell = sueRowCell(TE_UNIT, table, "sectorAntennaFroId", row, "Failed to copy sectorAntennaFroId value")) !=
          nullptr &&
      (cell->data.i_value == 0 || cell->data.i_value == -1) &&
      sueReadRowInt(TE_UNIT, table, "sectorfroid", row, "Failed to copy sectorFroId value", &sectorFroId)) {
    SueSectorAntennas &antennas = sueRunningScratch<SueSectorAntennas>();
    int32_t found = 0; /* a sector without antenna gives 0 */
    if (antennas.antennaOfSector.find(TE_UNIT, sectorFroId, &found) != SueFound::Unknown) {
      TE_TRACEF(TE_DETAIL5, "Ext Tma with froid %u belongs to the sectorAntenna with froid %d",
                static_cast<unsigned>(froId), static_cast<int>(found));
      sueSetInt(cell, found);
      TE_TRACEF(TE_INFO, "sectorAntennaFroIdValue->data.i_value = %d", static_cast<int>(cell->data.i_value));
    }
    TE_TRACEF(TE_INFO, "value = %d", static_cast<int>(cell->data.i_value));
  }
  TE_RETURN_TRACE();
}

/* Before routine of 3 -> 4: a TMA without a sector antenna value gets 0,
** which the rule then works out (the old table is changed in place), and
** the step's scratch record takes the sector antennas, read at the first
** TMA that looks for one; the after routine (sueEndScratch) releases it. */
BOOL fillMissingSectorAntennaFroIds(SueStepContext &step) {
  char sql[200];
  snprintf(sql, sizeof sql, "update %s set sectorAntennaFroId=%d where sectorAntennaFroId is NULL",
           "EcNprExternalTmaData_3", 0);
  if (!sueExecuteAndWait(step, sql)) return FALSE;
  sueStartScratch<SueSectorAntennas>(step, findValueInNprTable);
  return TRUE;
}

/* ---- layouts ---- */

constexpr auto kEqcNprExternalTmaData_2 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("sectorfroid"), sueInt("internalpower"), sueInt("dlattenuation"),
    sueInt("ulgain"), sueInt("dltrafficdelaya"), sueInt("dltrafficdelayb"), sueInt("ultrafficdelaya"),
    sueInt("ultrafficdelayb"), sueInt("currentlowlima", 50), sueInt("currentlowlimb", 50),
    sueInt("currenthighlima", 180), sueInt("currenthighlimb", 180), sueInt("tmadegradedsupported", 1));
constexpr auto kEcNprExternalTmaData_1 =
    sueNextVersionOf(kEqcNprExternalTmaData_2, sueAppend(sueInt("powersupplyvoltage")));
constexpr auto kEcNprExternalTmaData_2 = sueNextVersionOf(kEcNprExternalTmaData_1, sueRemove("powersupplyvoltage"));
constexpr auto kEcNprExternalTmaData_3 =
    sueNextVersionOf(kEcNprExternalTmaData_2, sueInsertAfter("sectorfroid", sueInt("sectorAntennaFroId")));
constexpr auto kEcNprExternalTmaData_4 =
    sueNextVersionOf(kEcNprExternalTmaData_3, sueSetRule(setSectorAntennaFroId, "sectorAntennaFroId"),
                     sueAppend(sueInt("supervisionType")));
constexpr auto kEcNprExternalTmaData_5 = sueNextVersionOf(kEcNprExternalTmaData_4, sueAppend(sueInt("dcVoltage")));

static_assert(kEqcNprExternalTmaData_2.size() == 14 && kEcNprExternalTmaData_1.size() == 15);
static_assert(kEcNprExternalTmaData_2.size() == 14 && kEcNprExternalTmaData_3.size() == 15);
static_assert(kEcNprExternalTmaData_4.size() == 16 && kEcNprExternalTmaData_5.size() == 17);

/* ---- steps ---- */

#define SOURCE_ABSENT(table) {.sourceAbsent = "Source table '" table "' not present in DB, conversion not needed"}
constexpr SueStepTexts kTma3Absent = SOURCE_ABSENT("EcNprExternalTmaData_3");
constexpr SueStepTexts kTma4Absent = SOURCE_ABSENT("EcNprExternalTmaData_4");

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EqcNprExternalTmaData_2_to_EcNprExternalTmaData_1", .style = SUE_MODIFY,
     .oldTable = "eqcnprexternaltmadata_2", .oldColumns = kEqcNprExternalTmaData_2,
     .newTable = "ecnprexternaltmadata_1", .newColumns = kEcNprExternalTmaData_1,
     .entry = "Convert_eqcnprexternaltmadata_2_to_ecnprexternaltmadata_1"},
    {.name = "EcConvert_EcNprExternalTmaData_1_to_EcNprExternalTmaData_2", .style = SUE_MODIFY,
     .oldTable = "ecnprexternaltmadata_1", .oldColumns = kEcNprExternalTmaData_1,
     .newTable = "ecnprexternaltmadata_2", .newColumns = kEcNprExternalTmaData_2,
     .entry = "Convert_ecnprexternaltmadata_1_to_ecnprexternaltmadata_2"},
    {.name = "EcConvert_EcNprExternalTmaData_2_to_EcNprExternalTmaData_3", .style = SUE_MODIFY,
     .oldTable = "ecnprexternaltmadata_2", .oldColumns = kEcNprExternalTmaData_2,
     .newTable = "ecnprexternaltmadata_3", .newColumns = kEcNprExternalTmaData_3,
     .entry = "Convert_ecnprexternaltmadata_2_to_ecnprexternaltmadata_3"},
    {.name = "EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4", .style = SUE_MODIFY,
     .oldTable = "ecnprexternaltmadata_3", .oldColumns = kEcNprExternalTmaData_3,
     .newTable = "ecnprexternaltmadata_4", .newColumns = kEcNprExternalTmaData_4,
     .entry = "Convert_ecnprexternaltmadata_3_to_ecnprexternaltmadata_4", .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kTma3Absent, .before = fillMissingSectorAntennaFroIds, .after = sueEndScratch},
    {.name = "EcConvert_EcNprExternalTmaData_4_to_EcNprExternalTmaData_5", .style = SUE_MODIFY,
     .oldTable = "ecnprexternaltmadata_4", .oldColumns = kEcNprExternalTmaData_4,
     .newTable = "ecnprexternaltmadata_5", .newColumns = kEcNprExternalTmaData_5,
     .entry = "Convert_ecnprexternaltmadata_4_to_ecnprexternaltmadata_5", .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kTma4Absent},
    {"Finish_EqcNprExternalTmaData_2", SUE_FINISH, "eqcnprexternaltmadata_2"},
    {"Finish_EcNprExternalTmaData_1", SUE_FINISH, "ecnprexternaltmadata_1"},
    {"Finish_EcNprExternalTmaData_2", SUE_FINISH, "ecnprexternaltmadata_2"},
    {"Finish_EcNprExternalTmaData_3", SUE_FINISH, "ecnprexternaltmadata_3"},
    {"Finish_EcNprExternalTmaData_4", SUE_FINISH, "ecnprexternaltmadata_4"},
};

}  // namespace

const SueFamily externalTmaFamily = {"external TMA", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EqcNprExternalTmaData_2_to_EcNprExternalTmaData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprExternalTmaData_1_to_EcNprExternalTmaData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprExternalTmaData_2_to_EcNprExternalTmaData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprExternalTmaData_3_to_EcNprExternalTmaData_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprExternalTmaData_4_to_EcNprExternalTmaData_5)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprExternalTmaData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcNprExternalTmaData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcNprExternalTmaData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcNprExternalTmaData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcNprExternalTmaData_4)
