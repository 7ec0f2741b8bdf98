/*
** Radio carrier tables (see radio_carrier_tables.h): the layouts of the
** twelve versions, the cell-range lookup of the link to version 6, the
** baseband pool lookup of the link to version 8, the own sequence of the
** link to version 12, and the steps as rows.
*/
#include "radio_carrier_tables.h"

#include "cem_database_id_tables.h"
#include "sue_lookup.h"
#include "sue_queries.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "SccRcCarrier";
constexpr char kCellTable[] = "SccCemDbId_2";
constexpr char kGroupTable[] = "ecgrpresmgrdata_2";

/* ---- the cell range of version 6 ---- */

/* The cells of the CEM cell table: (cell-carrier FRO id, cell range) of
** its first rows, and how many rows it had, which the before routine of
** the link to version 6 reads into the step's scratch record. */
struct CellRange {
  int32_t cellCarrierFroId;
  int32_t cellRange;
};
struct Cells : SueStepScratch { CellRange cells[RADIO_CARRIER_MAX_CELLS] = {}; int32_t count = 0; };

/* Fills the lookup from one row; false when a cell is missing. */
bool readCellRow(Cells &ranges, BlibSueTable *table, int32_t row) {
  const BlibSueCell *id = BlibSueGetCell(table, "theclientsuniqueid", row);
  const BlibSueCell *carrier = BlibSueGetCell(table, "cellCarrierFroId", row);
  const BlibSueCell *range = BlibSueGetCell(table, "cellRange", row);
  const char *missing = id == nullptr        ? "Failed to get value for theclientsuniqueid"
                        : carrier == nullptr ? "Failed to get value for cellCarrierFroId"
                        : range == nullptr   ? "Failed to get value for cellRange"
                                             : nullptr;
  if (missing != nullptr) {
    TE_TRACE(TE_ERROR, missing);
    return false;
  }
  if (row <= RADIO_CARRIER_MAX_CELLS) ranges.cells[row - 1] = {carrier->data.i_value, range->data.i_value};
  return true;
}

/* Reads the cell table into the lookup; false when it cannot be read. */
bool readCellTable(Cells &ranges, DbClientEnvironment *dbEnv) {
  TE_ENTRY_TRACE("readCellTable");
  const SueTemplate layout = sueLayoutOf(cemDatabaseIdFamily, kCellTable);
  BlibSueTable *table = BlibSueCreateTable(kCellTable, nullptr, 0, layout.count, layout.columns);
  uint32_t present = 0;
  bool read = false;
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to create new cell table for reading to set cellRange");
  } else if (!BlibSueReadTable(table, &present, dbEnv, nullptr)) {
    TE_TRACE(TE_ERROR, "Failed to read cell Table");
  } else if (present == 0) {
    TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", kCellTable);
    read = true;
  } else {
    read = true;
    for (int32_t row = 1; read && row <= table->rowCount; row++) read = readCellRow(ranges, table, row);
    if (read) ranges.count = table->rowCount;
  }
  if (table != nullptr) BlibSueDestroyTable(table);
  TE_RETURN_TRACE();
  return read;
}

/* The before routine of the link to version 6 (sueEndScratch its after). */
BOOL readCellRanges(SueStepContext &step) {
  Cells &ranges = sueStartScratch<Cells>(step);
  if (readCellTable(ranges, step.dbEnv)) return TRUE;
  ranges.count = 0;
  TE_TRACE(TE_INFO, "Could not read from SccCemDbId_2 table!");
  return FALSE;
}

/* A carrier's cell range is the one of the cell its carrier FRO id names. */
void convertCellRange(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("convertCellRange");
  if (const Cells &cells = sueRunningScratch<Cells>(); cells.count == 0 || cells.count > RADIO_CARRIER_MAX_CELLS) {
    TE_TRACE(TE_INFO, "No referenced cellRange or number overflow, leaving");
  } else if (const BlibSueCell *carrier = BlibSueGetCell(table, "carrierFroId", row); carrier == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get value for carrierFroId");
  } else {
    for (int32_t i = 0; i < cells.count; i++) {
      if (cells.cells[i].cellCarrierFroId != carrier->data.i_value) continue;
      sueSetInt(cell, cells.cells[i].cellRange);
      break;
    }
  }
  TE_RETURN_TRACE();
}

/* ---- the baseband pool of version 8 ---- */

SueStatementSet sccSue{TE_UNIT, &SueTexts_eqcSue, 0, 0};

SueTables readGroupSlots();

/* The slot positions of the device groups, read at the first carrier that
** needs one (a query per carrier would make the step grow with the square
** of the rows): the step's scratch record (the row's before routine makes
** it, its after routine releases it). A group row without a readable slot
** is taken for no row, as the query of that group would have left the
** carrier's pool as it was. */
struct GroupSlots : SueStepScratch {
  SueKeyedLookup slotOfGroup{kGroupTable, "theclientsuniqueid", "slotPosition", readGroupSlots,
                             SueUnreadableValue::CountsAsNoRow};
};

void getSlotPositionValue(void *context) {
  sueRunningScratch<GroupSlots>().slotOfGroup.take(static_cast<const SueCallbackRecord *>(context));
}

/* Every group's row; absent: traced "Source table ecgrpresmgrdata_2 not
** present in DB". */
SueTables readGroupSlots() {
  return sueQueryIfPresent<sccSue>(TE_UNIT, kGroupTable, "select * from ecgrpresmgrdata_2", getSlotPositionValue);
}

/* The slot position of the device group's row; TRUE when the row was
** found. A group without a row gives FALSE, so that a carrier never takes
** the slot of another group. */
BOOL findValueInGrpTable(int32_t group, int32_t *slotPosition) {
  switch (sueRunningScratch<GroupSlots>().slotOfGroup.find(TE_UNIT, group, slotPosition)) {
    case SueFound::Value:
      return TRUE;
    case SueFound::None:
      TE_TRACEF(TE_INFO, "zeqDeviceGroup %u has no row in %s", static_cast<unsigned>(group), kGroupTable);
      return FALSE;
    case SueFound::Unknown:
      break;
  }
  return FALSE;
}

/* A carrier uses the baseband pool of the slot its device group sits in. */
void setBbPoolIdRef(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setBbPoolIdRef");
  const BlibSueCell *group = BlibSueGetCell(table, "zeqDeviceGroupRef", row);
  if (cell->type == BLIB_SUE_INT && cell->data.i_value != 0 && cell->data.i_value != -1) {
    /* a pool reference already set is kept */
  } else if (group == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to copy zeqDeviceGroupRef value");
  } else if (group->data.i_value == -1) {
    TE_TRACE(TE_DETAIL5, "zeqDeviceGroupRef is -1, can not get the slotPosition, set default value to -1");
    sueSetInt(cell, -1);
  } else if (int32_t slotPosition = 0; findValueInGrpTable(group->data.i_value, &slotPosition)) {
    TE_TRACEF(TE_DETAIL5, "zeqDeviceGroup %u belongs to slotPosition %d", static_cast<unsigned>(group->data.i_value),
              slotPosition);
    sueSetInt(cell, slotPosition);
    TE_TRACEF(TE_INFO, "bbPoolIdRefValue->data.i_value = %d", cell->data.i_value);
  }
  TE_TRACEF(TE_INFO, "value = %d", cell->data.i_value);
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kLrsRcCellCarrierMgrC_4 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("frequencyId"), sueInt("sectorFroId"), sueInt("carrierFroId"),
               sueInt("txGainCalValue"), sueInt("txGainCalType"));
constexpr auto kSccRcCarrier_1 = sueNextVersionOf(kLrsRcCellCarrierMgrC_4, sueAppend(sueInt("numberOfTxBranches", 1)));
constexpr auto kSccRcCarrier_2 =
    sueNextVersionOf(kSccRcCarrier_1, sueAppend(sueInt("ulBandWidth", 50), sueInt("dlBandWidth", 50),
                                                sueInt("ulFilterProfile"), sueInt("dlFilterProfile")));
constexpr auto kSccRcCarrier_3 = sueNextVersionOf(kSccRcCarrier_2, sueAppend(sueInt("zeqDeviceGroupRef", -1)));
constexpr auto kSccRcCarrier_4 = sueNextVersionOf(kSccRcCarrier_3, sueAppend(sueInt("numberOfRxBranches", 2)));
constexpr auto kSccRcCarrier_5 = sueNextVersionOf(kSccRcCarrier_4, sueAppend(sueInt("txBranchConfigured", -1)));
constexpr auto kSccRcCarrier_6 = sueNextVersionOf(
    kSccRcCarrier_5, sueAppend(sueInt("cellRange", 0, convertCellRange), sueInt("powerOffset")));
constexpr auto kSccRcCarrier_7 = sueNextVersionOf(
    kSccRcCarrier_6, sueAppend(sueInt("periodDtxHsOlpc", 10), sueInt("numOfDtxHsOlpc", 3),
                               sueInt("badBerFramesDtxHsOlpc", 3), sueInt("badBerFramesHsOlpc", 5),
                               sueInt("sirTargetStepHsOlpc", 30)));
constexpr auto kSccRcCarrier_8 = sueNextVersionOf(kSccRcCarrier_7, sueAppend(sueInt("bbPoolIdRef", 0, setBbPoolIdRef)));
constexpr auto kSccRcCarrier_9 = sueNextVersionOf(kSccRcCarrier_8, sueRemove("zeqDeviceGroupRef"));
constexpr auto kSccRcCarrier_10 = sueNextVersionOf(kSccRcCarrier_9, sueAppend(sueInt("txBranchConfigured2", -1)));
constexpr auto kSccRcCarrier_11 =
    sueNextVersionOf(kSccRcCarrier_10, sueAppend(sueInt("nbirAlgorithm", 1), sueInt("nbirFixedNotchPosition", 25)));
constexpr auto kSccRcCarrier_12 = sueNextVersionOf(kSccRcCarrier_11, sueSetDefault("nbirAlgorithm", sueIntCell(4)));

static_assert(kLrsRcCellCarrierMgrC_4.size() == 6 && kSccRcCarrier_1.size() == 7 && kSccRcCarrier_2.size() == 11);
static_assert(kSccRcCarrier_3.size() == 12 && kSccRcCarrier_4.size() == 13 && kSccRcCarrier_5.size() == 14);
static_assert(kSccRcCarrier_6.size() == 16 && kSccRcCarrier_7.size() == 21 && kSccRcCarrier_8.size() == 22);
static_assert(kSccRcCarrier_9.size() == 21 && kSccRcCarrier_10.size() == 22 && kSccRcCarrier_11.size() == 24);
static_assert(kSccRcCarrier_12.size() == 24);

/* ---- the link to version 12 ---- */

constexpr int32_t kNbirAlgorithmBefore = 1;
constexpr int32_t kNbirAlgorithmNow = 4;

/* Carriers with the narrowband interference algorithm 1 get 4. */
void updateNbirAlgorithm(BlibSueTable *table) {
  for (int32_t row = 1; row <= table->rowCount; row++) {
    BlibSueCell *cell = BlibSueGetCell(table, "nbirAlgorithm", row);
    if (cell == nullptr || cell->type != BLIB_SUE_INT || cell->data.i_value != kNbirAlgorithmBefore) continue;
    sueSetInt(cell, kNbirAlgorithmNow);
    TE_TRACEF(TE_INFO, "update current nbirAlgorithm of row(%d): old(%d) to new(%d)", row - 1, kNbirAlgorithmBefore,
              kNbirAlgorithmNow);
  }
}

/* Copies, updates and writes version 11 into version 12. */
BOOL convertToVersion12(BlibSueTable *oldTable, BlibSueTable *newTable, const SueStepRow *row,
                        DbClientEnvironment *dbEnv) {
  uint32_t present = 0;
  if (!BlibSueReadTable(oldTable, &present, dbEnv, nullptr)) {
    TE_TRACEF(TE_INFO, "Failed to read/check presence of old tables %s", row->oldTable);
    return FALSE;
  }
  if (present == 0) {
    TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", row->oldTable);
    return TRUE;
  }
  if (!BlibSueCopyTable(oldTable, newTable, nullptr)) {
    TE_TRACEF(TE_ERROR, "Failed to copy table: %s to %s", row->oldTable, row->newTable);
    return FALSE;
  }
  updateNbirAlgorithm(newTable);
  if (!BlibSueWriteTable(newTable, dbEnv, nullptr)) {
    TE_TRACEF(TE_ERROR, "Failed to write new table %s", row->newTable);
    return FALSE;
  }
  return TRUE;
}

BOOL convertSccRcCarrier11(SueStepContext &step) {
  const SueStepRow *row = step.row;
  BlibSueTable *newTable =
      BlibSueCreateTable(row->newTable, nullptr, 0, row->newColumns.count, row->newColumns.columns);
  if (newTable == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to create data structure for new table %s", row->newTable);
    return FALSE;
  }
  uint32_t present = 0;
  if (BlibSueReadTable(newTable, &present, step.dbEnv, nullptr) && present != 0) {
    BlibSueDestroyTable(newTable);
    TE_TRACE(TE_INFO, "SccRcCarrier_12 already exists then skip Convert SccRcCarrier_11 to SccRcCarrier_12");
    return TRUE;
  }
  /* A failed read may have left rows; the copy needs an empty table. */
  BlibSueDestroyTable(newTable);
  newTable = BlibSueCreateTable(row->newTable, nullptr, 0, row->newColumns.count, row->newColumns.columns);
  BlibSueTable *oldTable =
      BlibSueCreateTable(row->oldTable, nullptr, 0, row->oldColumns.count, row->oldColumns.columns);
  BOOL result = FALSE;
  if (newTable == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to create data structure for new table %s", row->newTable);
  } else if (oldTable == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to create data structure for old table %s", row->oldTable);
  } else {
    result = convertToVersion12(oldTable, newTable, row, step.dbEnv);
  }
  if (oldTable != nullptr) BlibSueDestroyTable(oldTable);
  if (newTable != nullptr) BlibSueDestroyTable(newTable);
  return result;
}

/* ---- steps ---- */

/* Before routine of the link to version 8: the record its lookups fill. */
BOOL startGroupLookups(SueStepContext &step) {
  sueStartScratch<GroupSlots>(step);
  return TRUE;
}

constexpr SueStepRow kSteps[] = {
    {"Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1", SUE_MODIFY, "LrsRcCellCarrierMgrC_4", kLrsRcCellCarrierMgrC_4,
     "SccRcCarrier_1", kSccRcCarrier_1},
    {"Convert_SccRcCarrier_1_to_SccRcCarrier_2", SUE_MODIFY, "SccRcCarrier_1", kSccRcCarrier_1, "SccRcCarrier_2",
     kSccRcCarrier_2},
    {"Convert_SccRcCarrier_2_to_SccRcCarrier_3", SUE_MODIFY, "SccRcCarrier_2", kSccRcCarrier_2, "SccRcCarrier_3",
     kSccRcCarrier_3},
    {"Convert_SccRcCarrier_3_to_SccRcCarrier_4", SUE_MODIFY, "SccRcCarrier_3", kSccRcCarrier_3, "SccRcCarrier_4",
     kSccRcCarrier_4},
    {"Convert_SccRcCarrier_4_to_SccRcCarrier_5", SUE_MODIFY, "SccRcCarrier_4", kSccRcCarrier_4, "SccRcCarrier_5",
     kSccRcCarrier_5},
    {.name = "Convert_SccRcCarrier_5_to_SccRcCarrier_6", .style = SUE_MODIFY, .oldTable = "SccRcCarrier_5",
     .oldColumns = kSccRcCarrier_5, .newTable = "SccRcCarrier_6", .newColumns = kSccRcCarrier_6,
     .before = readCellRanges, .after = sueEndScratch},
    {"Convert_SccRcCarrier_6_to_SccRcCarrier_7", SUE_MODIFY, "SccRcCarrier_6", kSccRcCarrier_6, "SccRcCarrier_7",
     kSccRcCarrier_7},
    {.name = "Convert_SccRcCarrier_7_to_SccRcCarrier_8", .style = SUE_MODIFY, .oldTable = "SccRcCarrier_7",
     .oldColumns = kSccRcCarrier_7, .newTable = "SccRcCarrier_8", .newColumns = kSccRcCarrier_8,
     .flags = SUE_CHECK_OLD_TABLE, .before = startGroupLookups, .after = sueEndScratch},
    {"Convert_SccRcCarrier_8_to_SccRcCarrier_9", SUE_MODIFY, "SccRcCarrier_8", kSccRcCarrier_8, "SccRcCarrier_9",
     kSccRcCarrier_9},
    {"Convert_SccRcCarrier_9_to_SccRcCarrier_10", SUE_MODIFY, "SccRcCarrier_9", kSccRcCarrier_9, "SccRcCarrier_10",
     kSccRcCarrier_10},
    {"Convert_SccRcCarrier_10_to_SccRcCarrier_11", SUE_MODIFY, "SccRcCarrier_10", kSccRcCarrier_10, "SccRcCarrier_11",
     kSccRcCarrier_11},
    {.name = "Convert_SccRcCarrier_11_to_SccRcCarrier_12", .style = SUE_OWN, .oldTable = "SccRcCarrier_11",
     .oldColumns = kSccRcCarrier_11, .newTable = "SccRcCarrier_12", .newColumns = kSccRcCarrier_12,
     .run = convertSccRcCarrier11},
    {"Finish_LrsRcCellCarrierMgrC_4", SUE_FINISH, "LrsRcCellCarrierMgrC_4"},
    {"Finish_SccRcCarrier_1", SUE_FINISH, "SccRcCarrier_1"},
    {"Finish_SccRcCarrier_2", SUE_FINISH, "SccRcCarrier_2"},
    {"Finish_SccRcCarrier_3", SUE_FINISH, "SccRcCarrier_3"},
    {"Finish_SccRcCarrier_4", SUE_FINISH, "SccRcCarrier_4"},
    {"Finish_SccRcCarrier_5", SUE_FINISH, "SccRcCarrier_5"},
    {"Finish_SccRcCarrier_6", SUE_FINISH, "SccRcCarrier_6"},
    {"Finish_SccRcCarrier_7", SUE_FINISH, "SccRcCarrier_7"},
    {"Finish_SccRcCarrier_8", SUE_FINISH, "SccRcCarrier_8"},
    {"Finish_SccRcCarrier_9", SUE_FINISH, "SccRcCarrier_9"},
    {"Finish_SccRcCarrier_10", SUE_FINISH, "SccRcCarrier_10"},
    {"Finish_SccRcCarrier_11", SUE_FINISH, "SccRcCarrier_11"},
};

}  // namespace

const SueFamily radioCarrierFamily = {"radio carrier", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_1_to_SccRcCarrier_2)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_2_to_SccRcCarrier_3)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_3_to_SccRcCarrier_4)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_4_to_SccRcCarrier_5)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_5_to_SccRcCarrier_6)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_6_to_SccRcCarrier_7)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_7_to_SccRcCarrier_8)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_8_to_SccRcCarrier_9)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_9_to_SccRcCarrier_10)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_10_to_SccRcCarrier_11)
SUE_DEFINE_STEP(kSteps, Convert_SccRcCarrier_11_to_SccRcCarrier_12)
SUE_DEFINE_STEP(kSteps, Finish_LrsRcCellCarrierMgrC_4)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_1)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_2)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_3)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_4)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_5)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_6)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_7)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_8)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_9)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_10)
SUE_DEFINE_STEP(kSteps, Finish_SccRcCarrier_11)
