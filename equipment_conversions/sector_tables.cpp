/*
** Sector tables (see sector_tables.h): the layouts of every version, the
** value rules (the sector ids and parameters from the two requests, the
** set-parameters flag, the sector configuration from the carriers' device
** groups), the carrier read (at most once per step, at the first sector
** that asks), the renumbering of the radio building blocks, and the steps
** as rows.
*/
#include "sector_tables.h"

#include <cstdint>
#include <cstdio>

#include "request_elements.h"
#include "row_cells.h"
#include "sue_lookup.h"
#include "sue_queries.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EcNprSectorData";

/* Words of a SET_SECTOR_ID and SET_SECTOR_ID_2 element. */
enum SectorWord : size_t { SECTOR_FRO_ID, SECTOR_ID, SECTOR_WORDS };

bool readFroId(BlibSueTable *table, int32_t row, int32_t *froId) {
  return sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", froId);
}

/* ---- the requests' value rules ---- */

/* The first element naming the sector gives its sector id; the others keep theirs. */
void setSectorIdFromRequest(BlibSueTable *table, int32_t row) {
  int32_t froId = 0;
  if (!readFroId(table, row, &froId)) return;
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, "sectorid", row, "Failed to copy sectorId value");
  if (cell == nullptr) return;
  if (const int32_t *element = sueFindElement(SECTOR_WORDS, SECTOR_FRO_ID, froId)) {
    sueSetInt(cell, element[SECTOR_ID]);
    TE_TRACEF(TE_DETAIL5, "Sector froid %u got new sectorId %u", static_cast<unsigned>(froId),
              static_cast<unsigned>(element[SECTOR_ID]));
  }
}

void ecNprModifySectorId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifySectorId");
  setSectorIdFromRequest(table, row);
  TE_RETURN_TRACE();
}

void ecNprModifySectorId2(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifySectorId2");
  setSectorIdFromRequest(table, row);
  TE_RETURN_TRACE();
}

/* True when the row's sector is named by the running request. */
bool sectorInRequest(BlibSueTable *table, int32_t row) {
  int32_t froId = 0;
  return readFroId(table, row, &froId) && sueFindElement(SECTOR_WORDS, SECTOR_FRO_ID, froId) != nullptr;
}

/* A sector the request names may not keep the illegal value -1. */
void clearIllegalValue(BlibSueTable *table, int32_t row, const char *column, const char *missing,
                       const char *cleared) {
  if (!sectorInRequest(table, row)) return;
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, column, row, missing);
  if (cell == nullptr || cell->data.i_value != -1) return;
  sueSetInt(cell, 0);
  TE_TRACE(TE_DETAIL5, cleared);
}

void ecNprModifyRadioBuildingBlock2(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyRadioBuildingBlock2");
  clearIllegalValue(table, row, "radiobuildingblock", "Failed to copy radiobuildingblock value",
                    " Illegal radiobuildingblock value is set to 0 ");
  TE_RETURN_TRACE();
}

void ecNprModifyLineRate2(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyLineRate2");
  clearIllegalValue(table, row, "linerate", "Failed to copy linerate value", "Illegal linerate value is set to 0");
  TE_RETURN_TRACE();
}

constexpr char kSetParamsFromTruk[] = " Setparams from TRUK is set to 1 ";

void ecNprModifySetParams2(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifySetParams2");
  if (sectorInRequest(table, row)) {
    BlibSueCell *cell = sueRowCell(TE_UNIT, table, "setparams", row, "Failed to copy setparams value");
    if (cell != nullptr) {
      sueSetInt(cell, 1);
      TE_TRACE(TE_DETAIL5, kSetParamsFromTruk);
    }
  }
  TE_RETURN_TRACE();
}

/* ---- the set-parameters flag (3 -> 4 and 4 -> 5) ---- */

/* A sector whose radio building block, sector id or line rate is set
** (above 0) has its parameters set; one whose values cannot be read has not. */
void ecNprModifySetParams(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifySetParams");
  BlibSueCell *setParams = sueRowCell(TE_UNIT, table, "setparams", row, "Failed to copy setparams value");
  if (setParams != nullptr) {
    int32_t block = 0, sectorId = 0, lineRate = 0;
    if (!sueReadRowInt(TE_UNIT, table, "radiobuildingblock", row, "Failed to copy radiobuildingblock value", &block) ||
        !sueReadRowInt(TE_UNIT, table, "sectorid", row, "Failed to copy sectorId value", &sectorId) ||
        !sueReadRowInt(TE_UNIT, table, "linerate", row, "Failed to copy linerate value", &lineRate)) {
      sueSetInt(setParams, 0);
      TE_TRACE(TE_DETAIL5, " Some of the following parameters radiobuildingblock, sectorid eller linerate is 0 ");
    } else if (block > 0 || sectorId > 0 || lineRate > 0) {
      if (setParams->data.i_value != 1) TE_TRACE(TE_DETAIL5, kSetParamsFromTruk);
      sueSetInt(setParams, 1);
    }
  }
  TE_RETURN_TRACE();
}

/* ---- the sector configuration (7 -> 8) ---- */

constexpr char kCarrierTable[] = "SccRcCarrier_4";

/* The read of the carriers, counted for the step alone. */
SueStatementSet carrierLookup{"EcConvert_EcNprSectorData_7_to_EcNprSectorData_8", &SueTexts_eqcSue, 0, 0};

SueTables fetchValueInSccTable();

/* The device group reference of each sector's last carrier, read at the
** first sector that looks for its carriers: the step's scratch record,
** which its before routine makes and its after routine (sueEndScratch)
** releases. */
struct SectorCarriers : SueStepScratch {
  SueKeyedLookup deviceGroupOfSector{kCarrierTable, "sectorFroId", "zeqdevicegroupref", fetchValueInSccTable};
};

/* The row callback of the read: the delivered carrier's device group
** becomes its sector's, so the last carrier delivered wins. */
void getSectorAntennaFroIdValue(void *context) {
  TE_ENTRY_TRACE("getSectorAntennaFroIdValue");
  sueRunningScratch<SectorCarriers>().deviceGroupOfSector.take(static_cast<const SueCallbackRecord *>(context));
  TE_RETURN_TRACE();
}

/* Reads the carriers of every sector, in table order; carriers without a
** sector belong to none. A carrier whose device group cannot be read fails
** only the sector that looks for it (sue_lookup.h). Absent: traced "Source
** table SccRcCarrier_4 not present in DB". */
SueTables fetchValueInSccTable() {
  TE_ENTRY_TRACE("fetchValueInSccTable");
  const SueTables read = sueQueryIfPresent<carrierLookup>(
      TE_UNIT, kCarrierTable, "select * from SccRcCarrier_4 where sectorFroId is not null", getSectorAntennaFroIdValue);
  TE_RETURN_TRACE();
  return read;
}

/* Before routine of 7 -> 8: the record the sectors' lookups fill. */
BOOL startCarrierLookups(SueStepContext &step) {
  sueStartScratch<SectorCarriers>(step);
  return TRUE;
}

/* A sector whose last carrier refers to a ZEQ device group has
** configuration 2; one without carriers, or whose last carrier refers to
** none (-1), 0. Without the carrier table the value stays as copied, and
** so it does when the table or a carrier of the sector could not be read
** (the step then fails). */
void setSectorConfiguration(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setSectorConfiguration");
  int32_t froId = 0;
  BlibSueCell *cell = nullptr;
  if (readFroId(table, row, &froId) &&
      (cell = sueRowCell(TE_UNIT, table, "sectorconfiguration", row, "Failed to copy sectorConfiguration value")) !=
          nullptr) {
    SectorCarriers &carriers = sueRunningScratch<SectorCarriers>();
    int32_t group = -1; /* a sector without carriers refers to none */
    if (carriers.deviceGroupOfSector.find(TE_UNIT, froId, &group) != SueFound::Unknown) {
      sueSetInt(cell, group != -1 ? 2 : 0);
      TE_TRACEF(TE_INFO, "sectorConfigurationValue->data.i_value = %d", static_cast<int>(cell->data.i_value));
    }
    TE_TRACEF(TE_INFO, "value = %d", static_cast<int>(cell->data.i_value));
  }
  TE_RETURN_TRACE();
}

/* ---- the uncalled first link ---- */

/* A sector cannot have more transmitter branches than frequency planes. */
void modifyTxBranches(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyTxBranches");
  int32_t planes = 0;
  BlibSueCell *branches = nullptr;
  if (sueReadRowInt(TE_UNIT, table, "frequencyplanes", row, "Failed to copy frequencyplanes value", &planes) &&
      (branches = sueRowCell(TE_UNIT, table, "nooftxbranches", row, "Failed to copy nooftxbranches value")) !=
          nullptr &&
      branches->data.i_value > planes)
    sueSetInt(branches, planes);
  TE_RETURN_TRACE();
}

/* ---- the radio building blocks' renumbering (8 -> 9) ---- */

struct Renumbering {
  int32_t from;
  int32_t to;
};
/* In this order: no new value is an old value of a later renumbering. */
constexpr Renumbering kRbbRenumbering[] = {{9, 1}, {10, 16}, {13, 8}, {14, 17}};

BOOL ecConvertRbb(SueStepContext &step, int32_t oldValue, int32_t newValue) {
  char sql[200];
  snprintf(sql, sizeof sql, "update %s set radiobuildingblock = %d where radiobuildingblock = %d", "EcNprSectorData_9",
           static_cast<int>(newValue), static_cast<int>(oldValue));
  return sueExecuteAndWait(step, sql);
}

/* Run routine of 8 -> 9: the copy, then the renumbering of the new table. */
BOOL convertAndRenumber(SueStepContext &step) {
  const SueStepRow *row = step.row;
  if (!BlibSueModifyTable(row->oldTable, row->oldColumns.columns, row->oldColumns.count, row->newTable,
                          row->newColumns.columns, row->newColumns.count, step.dbEnv, step.reason)) {
    step.dbEnv->error = 1;
    return FALSE;
  }
  for (const Renumbering &renumbering : kRbbRenumbering)
    if (!ecConvertRbb(step, renumbering.from, renumbering.to)) return FALSE;
  return TRUE;
}

/* ---- layouts ---- */

constexpr auto kEcNprSectorData_1 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("frequencyplanes"), sueInt("nooftxbranches"), sueInt("withtma"),
               sueInt("withret"), sueInt("initiated"));
/* The uncalled first link's new layout: EcNprSectorData_1 with its rule. */
constexpr auto kEcNprSectorData_1FromEqc = sueNextVersionOf(kEcNprSectorData_1, sueSetRule(modifyTxBranches, "nooftxbranches"));
constexpr auto kEcNprSectorData_2 = sueNextVersionOf(kEcNprSectorData_1, sueAppend(sueInt("txdiversity")));
constexpr auto kEcNprSectorData_3 =
    sueNextVersionOf(kEcNprSectorData_2, sueAppend(sueInt("radiobuildingblock"), sueInt("sectorid", 0, ecNprModifySectorId),
                                                   sueInt("linerate")));
constexpr auto kEcNprSectorData_4 =
    sueNextVersionOf(kEcNprSectorData_3, sueAppend(sueInt("setparams", 0, ecNprModifySetParams)));
constexpr auto kEcNprSectorData_5 = sueNextVersionOf(kEcNprSectorData_4, sueSetRule(ecNprModifySetParams, "setparams"));
constexpr auto kEcNprSectorData_6 = sueNextVersionOf(
    kEcNprSectorData_5, sueSetRule(ecNprModifyRadioBuildingBlock2, "radiobuildingblock"),
    sueSetRule(ecNprModifySectorId2, "sectorid"), sueSetRule(ecNprModifyLineRate2, "linerate"),
    sueSetRule(ecNprModifySetParams2, "setparams"));
constexpr auto kEcNprSectorData_7 = sueNextVersionOf(kEcNprSectorData_6, sueAppend(sueInt("sectorgroup", -1)));
constexpr auto kEcNprSectorData_8 =
    sueNextVersionOf(kEcNprSectorData_7, sueAppend(sueInt("sectorconfiguration", 0, setSectorConfiguration)));
/* Also the new layout of 8 -> 9: one list serves as old and new list. */
constexpr auto kEcNprSectorData_9 = sueNextVersionOf(kEcNprSectorData_8);
constexpr auto kEcNprSectorData_10 = sueNextVersionOf(kEcNprSectorData_9, sueAppend(sueInt("noiseFigure", -1)));

static_assert(kEcNprSectorData_1.size() == 6 && kEcNprSectorData_2.size() == 7 && kEcNprSectorData_3.size() == 10);
static_assert(kEcNprSectorData_4.size() == 11 && kEcNprSectorData_5.size() == 11 && kEcNprSectorData_6.size() == 11);
static_assert(kEcNprSectorData_7.size() == 12 && kEcNprSectorData_8.size() == 13 && kEcNprSectorData_9.size() == 13);
static_assert(kEcNprSectorData_10.size() == 14);

/* ---- steps ---- */

#define SOURCE_ABSENT(table) {.sourceAbsent = "Source table '" table "' not present in DB, conversion not needed"}
constexpr SueStepTexts kSector7Absent = SOURCE_ABSENT("EcNprSectorData_7");
constexpr SueStepTexts kSector8Absent = SOURCE_ABSENT("EcNprSectorData_8");
constexpr SueStepTexts kSector9Absent = SOURCE_ABSENT("EcNprSectorData_9");
constexpr SueStepTexts kSector7Present = {
    .targetPresent = "Target table 'EcNprSectorData_7' present in DB, conversion not needed"};

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EcNprSectorData_1_to_EcNprSectorData_2", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_1",
     .oldColumns = kEcNprSectorData_1, .newTable = "ecnprsectordata_2", .newColumns = kEcNprSectorData_2,
     .entry = "Convert_ecnprsectordata_1_to_ecnprsectordata_2"},
    {.name = "EcConvert_EcNprSectorData_2_to_EcNprSectorData_3", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_2",
     .oldColumns = kEcNprSectorData_2, .newTable = "ecnprsectordata_3", .newColumns = kEcNprSectorData_3,
     .entry = "Convert_ecnprsectordata_2_to_ecnprsectordata_3"},
    {.name = "EcConvert_EcNprSectorData_3_to_EcNprSectorData_4", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_3",
     .oldColumns = kEcNprSectorData_3, .newTable = "ecnprsectordata_4", .newColumns = kEcNprSectorData_4,
     .entry = "Convert_ecnprsectordata_3_to_ecnprsectordata_4"},
    {.name = "EcConvert_EcNprSectorData_4_to_EcNprSectorData_5", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_4",
     .oldColumns = kEcNprSectorData_4, .newTable = "ecnprsectordata_5", .newColumns = kEcNprSectorData_5,
     .entry = "Convert_ecnprsectordata_4_to_ecnprsectordata_5"},
    {.name = "EcConvert_EcNprSectorData_5_to_EcNprSectorData_6", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_5",
     .oldColumns = kEcNprSectorData_5, .newTable = "ecnprsectordata_6", .newColumns = kEcNprSectorData_6,
     .entry = "Convert_ecnprsectordata_5_to_ecnprsectordata_6"},
    {.name = "EcConvert_EcNprSectorData_6_to_EcNprSectorData_7", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_6",
     .oldColumns = kEcNprSectorData_6, .newTable = "ecnprsectordata_7", .newColumns = kEcNprSectorData_7,
     .entry = "Convert_ecnprsectordata_6_to_ecnprsectordata_7", .flags = SUE_GUARD_NEW_TABLE,
     .texts = &kSector7Present},
    {.name = "EcConvert_EcNprSectorData_7_to_EcNprSectorData_8", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_7",
     .oldColumns = kEcNprSectorData_7, .newTable = "ecnprsectordata_8", .newColumns = kEcNprSectorData_8,
     .entry = "Convert_ecnprsectordata_7_to_ecnprsectordata_8", .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kSector7Absent, .before = startCarrierLookups, .after = sueEndScratch},
    {.name = "EcConvert_EcNprSectorData_8_to_EcNprSectorData_9", .style = SUE_OWN, .oldTable = "ecnprsectordata_8",
     .oldColumns = kEcNprSectorData_9, .newTable = "ecnprsectordata_9", .newColumns = kEcNprSectorData_9,
     .entry = "Convert_ecnprsectordata_8_to_ecnprsectordata_9", .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kSector8Absent, .run = convertAndRenumber},
    {.name = "EcConvert_EcNprSectorData_9_to_EcNprSectorData_10", .style = SUE_MODIFY, .oldTable = "ecnprsectordata_9",
     .oldColumns = kEcNprSectorData_9, .newTable = "ecnprsectordata_10", .newColumns = kEcNprSectorData_10,
     .entry = "Convert_ecnprsectordata_9_to_ecnprsectordata_10", .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kSector9Absent},
    /* The first link: in the module, but no list and no request calls it. */
    {.name = "EcConvert_EqcNprSectorData_2_to_EcNprSectorData_1", .style = SUE_MODIFY, .oldTable = "eqcnprsectordata_2",
     .oldColumns = kEcNprSectorData_1, .newTable = "ecnprsectordata_1", .newColumns = kEcNprSectorData_1FromEqc,
     .entry = "Convert_eqcnprsectordata_2_to_ecnprsectordata_1"},
    {"Finish_EcNprSectorData_1", SUE_FINISH, "ecnprsectordata_1"},
    {"Finish_EcNprSectorData_2", SUE_FINISH, "ecnprsectordata_2"},
    {"Finish_EcNprSectorData_3", SUE_FINISH, "ecnprsectordata_3"},
    {"Finish_EcNprSectorData_4", SUE_FINISH, "ecnprsectordata_4"},
    {"Finish_EcNprSectorData_5", SUE_FINISH, "ecnprsectordata_5"},
    {"Finish_EcNprSectorData_6", SUE_FINISH, "ecnprsectordata_6"},
    {"Finish_EcNprSectorData_7", SUE_FINISH, "ecnprsectordata_7"},
    {"Finish_EcNprSectorData_8", SUE_FINISH, "ecnprsectordata_8"},
    {"Finish_EcNprSectorData_9", SUE_FINISH, "ecnprsectordata_9"},
    {"Finish_EqcNprSectorData_2", SUE_FINISH, "eqcnprsectordata_2"},
};

}  // namespace

const SueFamily sectorFamily = {"sector", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_1_to_EcNprSectorData_2)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcNprSectorData_2_to_EcNprSectorData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_3_to_EcNprSectorData_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_4_to_EcNprSectorData_5)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcNprSectorData_5_to_EcNprSectorData_6)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_6_to_EcNprSectorData_7)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_7_to_EcNprSectorData_8)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_8_to_EcNprSectorData_9)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprSectorData_9_to_EcNprSectorData_10)
SUE_DEFINE_STEP(kSteps, EcConvert_EqcNprSectorData_2_to_EcNprSectorData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_4)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_5)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_6)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_7)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_8)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorData_9)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprSectorData_2)
