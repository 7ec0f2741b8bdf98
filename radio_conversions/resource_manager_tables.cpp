/*
** Radio access resource manager tables (see resource_manager_tables.h):
** the layouts, the band rule of the first link with the routines that read
** and release the antenna branch table for it, and the steps as rows.
*/
#include "resource_manager_tables.h"

#include "antenna_branch_tables.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "SccRcResMgrC";

/* ---- the band rule of the first link ---- */

/* The antenna branch table stays in the step's scratch record while the
** first link converts, so that its band rule can read it: the link's
** before routine reads it, its after routine releases it. */
constexpr char kAntennaBranchTable[] = "LrsRcRfapAntennaBranch_3";
constexpr uint32_t kAntennaBranchRows = 100;

/* Frequency bands by the low edge of the band (inclusive bounds). */
struct BandEdges {
  int32_t lowest;
  int32_t highest;
  int32_t band;
};
constexpr BandEdges kBands[] = {{10550, 10825, 1}, {9650, 9925, 2}, {4345, 4445, 5}};

bool bandOfLowEdge(int32_t edge, int32_t *band) {
  for (const BandEdges &bands : kBands) {
    if (edge >= bands.lowest && edge <= bands.highest) {
      *band = bands.band;
      return true;
    }
  }
  return false;
}

/* The first link's before routine (the table null when it could not be
** read); the conversion goes on whatever the read gave. */
BOOL readAntennaBranchTable(SueStepContext &step) {
  SueTableScratch &antennaBranches = sueStartScratch<SueTableScratch>(step);
  TE_ENTRY_TRACE("readAntennaBranchTable");
  DbClientEnvironment *dbEnv = step.dbEnv;
  const SueTemplate layout = sueLayoutOf(antennaBranchFamily, kAntennaBranchTable);
  BlibSueTable *table = BlibSueCreateTable(kAntennaBranchTable, nullptr, kAntennaBranchRows, layout.count,
                                           layout.columns);
  uint32_t present = 0;
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to create new antennabranch table for reading to set band parameter");
  } else if (!BlibSueReadTable(table, &present, dbEnv, nullptr)) {
    TE_TRACE(TE_ERROR, "Failed to read antennaBranch Table");
    BlibSueDestroyTable(table);
    /* The branches only help the band rule: the conversion goes on without
    ** them, and must not find this read's failure as its own. */
    dbEnv->error = 0;
  } else if (present == 0) {
    TE_TRACEF(TE_INFO, "Source table '%s' not present in DB, conversion not needed", kAntennaBranchTable);
    TE_TRACE(TE_INFO, "Could not read from antennabranch table!");
    BlibSueDestroyTable(table);
  } else {
    antennaBranches.table = table;
  }
  TE_LEAVE(TRUE);
}

/* The first link's after routine: the branch table goes with the step's
** scratch record. */
void releaseAntennaBranchTable(SueStepContext &step) {
  sueEndScratch(step);
}

/* The low band edge of the resource's antenna branches (2 x id and
** 2 x id + 1): that of the first of them in the table, 0 when it has
** none. False when a cell of the table cannot be read. */
bool fetchFqBandLowEdge(BlibSueTable *antennaBranches, int32_t id, int32_t *edge) {
  TE_ENTRY_TRACE("fetchFqBandLowEdge");
  const int64_t first = 2 * static_cast<int64_t>(id);
  bool read = true;
  *edge = 0;
  for (int32_t row = 1; row <= antennaBranches->rowCount; row++) {
    const BlibSueCell *branch = BlibSueGetCell(antennaBranches, "theclientsuniqueid", row);
    if (branch == nullptr) {
      TE_TRACE(TE_ERROR, "Failed to get value for theclientsuniqueid");
      read = false;
      break;
    }
    if (branch->data.i_value != first && branch->data.i_value != first + 1) continue;
    const BlibSueCell *lowEdge = BlibSueGetCell(antennaBranches, "fqBandLowEdge", row);
    if (lowEdge == nullptr) {
      TE_TRACE(TE_ERROR, "Failed to get value for fqBandLowEdge");
      read = false;
    } else {
      *edge = lowEdge->data.i_value;
    }
    break;
  }
  TE_RETURN_TRACE();
  return read;
}

/* The band of an initialised sector's access point, from the low edge of
** its antenna branches. Whatever cannot be decided leaves the band as
** copied. */
void convertBand(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("convertBand");
  const BlibSueCell *status = nullptr;
  const BlibSueCell *id = nullptr;
  int32_t edge = 0;
  int32_t band = 0;
  if (BlibSueTable *antennaBranches = sueRunningScratch<SueTableScratch>().table; antennaBranches == nullptr) {
    TE_TRACE(TE_INFO, "No antenna branch created, leaving");
  } else if ((status = BlibSueGetCell(table, "proceduralStatus", row)) == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get value for proceduralStatus ");
  } else if (status->data.i_value != 0) {
    TE_TRACE(TE_INFO, "Sector not initialized, band not needed to be converted");
  } else if ((id = BlibSueGetCell(table, "theclientsuniqueid", row)) == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get value for theclientsuniqueid");
  } else if (!fetchFqBandLowEdge(antennaBranches, id->data.i_value, &edge)) {
    /* traced where the cell was missing */
  } else if (!bandOfLowEdge(edge, &band)) {
    TE_TRACEF(TE_ERROR, "fqBandLowEdge read from db = %d, not allowed", edge);
  } else {
    sueSetInt(cell, band);
  }
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kLrsRcRfAccessResMgrC_8 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("sectorFroId"), sueInt("rfAccessPointFroId"), sueInt("proceduralStatus"),
    sueInt("noOfTxBranches"), sueInt("haveTma"), sueInt("haveRET"), sueInt("outputPowerConfiguration"),
    sueInt("electricalAntennaTiltValue"), sueInt("antennaType"), sueInt("maxInternalUlGainOn"), sueInt("band"));
/* The same twelve columns, with the band rule of the first link. */
constexpr auto kLrsRcRfAccessResMgrC_9 = sueNextVersionOf(kLrsRcRfAccessResMgrC_8, sueSetRule(convertBand, "band"));
constexpr auto kSccRcResMgrC_1 = sueNextVersionOf(kLrsRcRfAccessResMgrC_9, sueRemove("noOfTxBranches"));
constexpr auto kSccRcResMgrC_2 =
    sueNextVersionOf(kSccRcResMgrC_1, sueRemove("haveRET", "electricalAntennaTiltValue", "antennaType"));
constexpr auto kSccRcResMgrC_3 = sueNextVersionOf(kSccRcResMgrC_2, sueAppend(sueInt("mixedModeRadio")));

static_assert(kLrsRcRfAccessResMgrC_8.size() == 12 && kLrsRcRfAccessResMgrC_9.size() == 12);
static_assert(kSccRcResMgrC_1.size() == 11 && kSccRcResMgrC_2.size() == 8 && kSccRcResMgrC_3.size() == 9);

/* ---- steps ---- */

constexpr SueStepTexts kFinishFirstLinkTexts = {
    .checkFailed = "Failed to check table precense (LrsRcRfAccessResMgrC_8)",
    .absent = "Table does not exist, no operation needed",
    .removeFailed = "Failed to remove old table(s)",
    .removed = "Deleted table 'LrsRcRfAccessResMgrC_8'",
};

constexpr SueStepRow kSteps[] = {
    {.name = "Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9", .style = SUE_MODIFY,
     .oldTable = "LrsRcRfAccessResMgrC_8", .oldColumns = kLrsRcRfAccessResMgrC_8, .newTable = "LrsRcRfAccessResMgrC_9",
     .newColumns = kLrsRcRfAccessResMgrC_9, .before = readAntennaBranchTable, .after = releaseAntennaBranchTable},
    {"Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1", SUE_MODIFY, "LrsRcRfAccessResMgrC_9",
     kLrsRcRfAccessResMgrC_9, "SccRcResMgrC_1", kSccRcResMgrC_1},
    {"Convert_SccRcResMgrC_1_to_SccRcResMgrC_2", SUE_MODIFY, "SccRcResMgrC_1", kSccRcResMgrC_1, "SccRcResMgrC_2",
     kSccRcResMgrC_2},
    {"Convert_SccRcResMgrC_2_to_SccRcResMgrC_3", SUE_MODIFY, "SccRcResMgrC_2", kSccRcResMgrC_2, "SccRcResMgrC_3",
     kSccRcResMgrC_3},
    {"Finish_LrsRcRfAccessResMgrC_9", SUE_FINISH, "LrsRcRfAccessResMgrC_9"},
    {"Finish_SccRcResMgrC_1", SUE_FINISH, "SccRcResMgrC_1"},
    {"Finish_SccRcResMgrC_2", SUE_FINISH, "SccRcResMgrC_2"},
    {.name = "Finish_LrsRcRfAccessResMgrC_8", .style = SUE_FINISH_CHECKED, .oldTable = "LrsRcRfAccessResMgrC_8",
     .texts = &kFinishFirstLinkTexts},
};

}  // namespace

const SueFamily resourceManagerFamily = {"radio access resource manager", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_LrsRcRfAccessResMgrC_8_to_LrsRcRfAccessResMgrC_9)
SUE_DEFINE_STEP(kSteps, Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_SccRcResMgrC_1_to_SccRcResMgrC_2)
SUE_DEFINE_STEP(kSteps, Convert_SccRcResMgrC_2_to_SccRcResMgrC_3)
SUE_DEFINE_STEP(kSteps, Finish_LrsRcRfAccessResMgrC_9)
SUE_DEFINE_STEP(kSteps, Finish_SccRcResMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_SccRcResMgrC_2)
SUE_DEFINE_STEP(kSteps, Finish_LrsRcRfAccessResMgrC_8)
