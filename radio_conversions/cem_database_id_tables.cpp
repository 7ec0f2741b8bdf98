/*
** CEM database-id tables (see cem_database_id_tables.h): the layouts of the
** versions, the work of the links that do more than the CEM routine (the
** OCNS power lists of the oldest link, the NULL repair, the operating band)
** and the steps as rows.
*/
#include "cem_database_id_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "cem_conversion.h"
#include "sql_text.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

/* ---- layouts ---- */

constexpr auto kBcCemDbId_4 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("cellRange"), sueInt("localCellId"), sueInt("cellCarrierFroId"),
    sueInt("ocnsIsConfigured"), sueInt("ocnsIsActive"), sueInt("ocnsPowerVariation"),
    sueInt("ocnsContinuousTransmissionOn"), sueInt("ocnsStandardDeviation"), sueInt("ocnsCorrelationTime", 1),
    sueInt("ocnsSpeechNumOfUsers"), sueText("ocnsSpeechAvgPow"), sueInt("ocnsSpeechActivityFactor"),
    sueInt("ocnsSpeechRandomizationOn"), sueInt("ocnsInteractiveNumOfUsers"), sueText("ocnsInteractiveAvgPow"),
    sueInt("ocnsInteractiveAvgRequestSize"), sueInt("ocnsInteractiveAvgInterArrivalTime", 600),
    sueInt("ocnsInteractiveRandomizationOn"), sueInt("ocnsVideoNumOfUsers"), sueText("ocnsVideoAvgPow"),
    sueInt("ocnsHsdpaNumOfUsers"), sueInt("ocnsHsdpaTransmissionProbability"), sueInt("coherenceMode", 2));
constexpr auto kBcCemDbId_5 = sueNextVersionOf(kBcCemDbId_4);
constexpr auto kSccCemDbId_1 = sueNextVersionOf(kBcCemDbId_5, sueAppend(sueInt("featureStateMimo")));
constexpr auto kSccCemDbId_2 = sueNextVersionOf(kSccCemDbId_1, sueAppend(sueInt("featureState64QamMimo")));
constexpr auto kSccCemDbId_3 = sueNextVersionOf(
    kSccCemDbId_2, sueRemove("cellRange"),
    sueInsertAfter("cellCarrierFroId", sueInt("cellCarrierFroId2", -1), sueInt("cellCarrierFroId3", -1),
                   sueInt("cellCarrierFroId4", -1), sueInt("cellCarrierFroId5", -1), sueInt("cellCarrierFroId6", -1)));
constexpr auto kSccCemDbId_4 = sueNextVersionOf(kSccCemDbId_3, sueAppend(sueInt("operatingBand")));

static_assert(kBcCemDbId_4.size() == 24 && kBcCemDbId_5.size() == 24);
static_assert(kSccCemDbId_1.size() == 25 && kSccCemDbId_2.size() == 26);
static_assert(kSccCemDbId_3.size() == 30 && kSccCemDbId_4.size() == 31);

/* The OCNS power lists are the text columns: the speech list holds 100
** powers, the interactive and video lists 25 each. */
constexpr char kSpeechPowers[] = "ocnsSpeechAvgPow";
constexpr char kInteractivePowers[] = "ocnsInteractiveAvgPow";
constexpr char kVideoPowers[] = "ocnsVideoAvgPow";
constexpr CemTextColumn kOcnsPowerLists[] = {{kSpeechPowers, 400}, {kInteractivePowers, 100}, {kVideoPowers, 100}};

/* The sector and the carrier table, as the operating band reads them. */
constexpr auto kSectorTable =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("sectorFroId"), sueInt("rfAccessPointFroId"),
               sueInt("proceduralStatus"), sueInt("haveTma"), sueInt("outputPowerConfiguration"),
               sueInt("maxInternalUlGainOn"), sueInt("band"), sueInt("mixedModeRadio"));
constexpr auto kCarrierTable = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("frequencyId"), sueInt("sectorFroId"), sueInt("carrierFroId"),
    sueInt("txGainCalValue"), sueInt("txGainCalType"), sueInt("numberOfTxBranches", 1), sueInt("ulBandWidth", 50),
    sueInt("dlBandWidth", 50), sueInt("ulFilterProfile"), sueInt("dlFilterProfile"), sueInt("numberOfRxBranches", 2),
    sueInt("txBranchConfigured", -1), sueInt("cellRange"), sueInt("powerOffset"), sueInt("periodDtxHsOlpc", 20),
    sueInt("numOfDtxHsOlpc", 6), sueInt("badBerFramesDtxHsOlpc", 3), sueInt("badBerFramesHsOlpc", 5),
    sueInt("sirTargetStepHsOlpc", 30), sueInt("bbPoolIdRef"), sueInt("txBranchConfigured2", -1),
    sueInt("nbirAlgorithm", 1), sueInt("nbirFixedNotchPosition", 25));
static_assert(kSectorTable.size() == 9 && kCarrierTable.size() == 24);

/* ---- the OCNS power lists of the oldest link ---- */

constexpr int32_t kSpeechPowerCount = 100;
constexpr int32_t kTrafficPowerCount = 25;
constexpr uint16_t kPresetPower = 100;

/* The index of the first c among the text's characters and its
** terminator (so a NUL is found at the text's length); -1 when absent. */
int FindCharIndex(const char *text, char c) {
  for (int i = 0;; i++) {
    if (text[i] == c) return i;
    if (text[i] == '\0') return -1;
  }
}

/* The n characters as a decimal number, kept modulo 65536; characters are
** taken for digits without a check. */
uint16_t fieldValue(const char *field, int n) {
  uint16_t value = 0;
  for (int k = 0; k < n; k++) value = static_cast<uint16_t>(value * 10 + (field[k] - '0'));
  return value;
}

/* Reads the comma-separated numbers of the text into values[0..count-1];
** the entries the text does not reach keep their presets. An empty field
** between commas gives 0. */
void ParseIntList(const char *text, uint16_t *values, int32_t count) {
  int p = 0;
  for (int32_t i = 0; i < count - 1; i++) {
    const int comma = FindCharIndex(text + p, ',');
    if (comma < 0) {
      /* The field after the last comma is a number of the list too: a
      ** short list keeps its last entry and is padded after it. */
      const int rest = static_cast<int>(strlen(text + p));
      if (rest > 0) values[i] = fieldValue(text + p, rest);
      return;
    }
    values[i] = fieldValue(text + p, comma);
    p += comma + 1;
  }
  values[count - 1] = fieldValue(text + p, static_cast<int>(strlen(text + p)));
}

/* Writes the values as signed 16-bit numbers separated by ","; returns the
** length, or -1 when the list does not fit the buffer. */
int FormatIntList(char *text, size_t size, const uint16_t *values, int32_t count) {
  size_t length = 0;
  for (int32_t i = 0; i < count; i++) {
    const int written = snprintf(text + length, size - length, i == 0 ? "%d" : ",%d",
                                 static_cast<int>(static_cast<int16_t>(values[i])));
    if (written < 0 || static_cast<size_t>(written) >= size - length) return -1;
    length += static_cast<size_t>(written);
  }
  return static_cast<int>(length);
}

int32_t powerCountOf(const char *column) {
  if (strcmp(column, kSpeechPowers) == 0) return kSpeechPowerCount;
  if (strcmp(column, kInteractivePowers) == 0 || strcmp(column, kVideoPowers) == 0) return kTrafficPowerCount;
  return 0;
}

/* Each power list is written with exactly its full number of entries, the
** missing ones 100. A list whose numbers are too long to fit the column in
** full is kept as it was read. */
void normaliseOcnsPowerList(CemTable &t, CemColumnRecord &old) {
  const int32_t count = powerCountOf(old.name);
  if (count == 0) return;
  uint16_t values[kSpeechPowerCount];
  std::fill(values, values + count, kPresetPower);
  ParseIntList(old.value.text, values, count);
  char text[kSpeechPowerCount * sizeof ",-32768"];
  const int length = FormatIntList(text, sizeof text, values, count);
  TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "Result destStr = %s, intIndx = %d, strIndx = %d", text, static_cast<int>(count),
                 length);
  if (length < 0 || length >= DbTypeSize(t.generation, old.type)) {
    TE_UNIT_TRACEF(t.unit, TE_INFO, "Power list of %s does not fit its column in full, kept as read: %s", old.name,
                   old.value.text);
    return;
  }
  memcpy(old.value.text, text, static_cast<size_t>(length) + 1);
}

/* ---- the operating band ---- */

struct CarrierPair {
  int32_t sectorFroId;
  int32_t carrierFroId;
};

/* The step's scratch record (its row's before routine makes it, its after
** routine releases it): the sectors with their bands, and the carriers
** with their sectors, in the row order of their tables; and, made once
** they are read, the band of each sector (its first row) and for each
** carrier identifier the first carrier row, in row order, whose sector has
** a band: a cell table has as many rows as the carrier table, and
** searching the lists for every cell would grow with the square of them. */
struct OperatingBands : SueStepScratch {
  std::vector<int32_t> sectorFroIdList;
  std::vector<int32_t> bandList;
  std::vector<CarrierPair> carrierList;
  std::unordered_map<int32_t, int32_t> bandOfSectorId;
  std::unordered_map<int32_t, size_t> firstCarrierWithBand;
};

void makeBandLookups(OperatingBands &bands) {
  for (size_t s = 0; s < bands.sectorFroIdList.size(); s++)
    bands.bandOfSectorId.emplace(bands.sectorFroIdList[s], bands.bandList[s]);
  for (size_t c = 0; c < bands.carrierList.size(); c++)
    if (bands.bandOfSectorId.count(bands.carrierList[c].sectorFroId) != 0)
      bands.firstCarrierWithBand.emplace(bands.carrierList[c].carrierFroId, c); /* an earlier row keeps its place */
}

/* A row's integer cell, or null (traced) when the table has no such cell. */
const BlibSueCell *cellOf(const char *unit, BlibSueTable *table, const char *column, int32_t row) {
  const BlibSueCell *cell = BlibSueGetCell(table, column, row);
  if (cell == nullptr) TE_UNIT_TRACEF(unit, TE_ERROR, "Failed to get value for %s", column);
  return cell;
}

bool takeSector(const char *unit, BlibSueTable *table, int32_t row) {
  const BlibSueCell *sector = nullptr;
  const BlibSueCell *band = nullptr;
  if (cellOf(unit, table, "theclientsuniqueid", row) == nullptr ||
      (sector = cellOf(unit, table, "sectorFroId", row)) == nullptr ||
      (band = cellOf(unit, table, "band", row)) == nullptr)
    return false;
  sueRunningScratch<OperatingBands>().sectorFroIdList.push_back(sector->data.i_value);
  sueRunningScratch<OperatingBands>().bandList.push_back(band->data.i_value);
  return true;
}

bool takeCarrier(const char *unit, BlibSueTable *table, int32_t row) {
  const BlibSueCell *sector = nullptr;
  const BlibSueCell *carrier = nullptr;
  if (cellOf(unit, table, "theclientsuniqueid", row) == nullptr ||
      (sector = cellOf(unit, table, "sectorFroId", row)) == nullptr ||
      (carrier = cellOf(unit, table, "carrierFroId", row)) == nullptr)
    return false;
  sueRunningScratch<OperatingBands>().carrierList.push_back({sector->data.i_value, carrier->data.i_value});
  return true;
}

struct ReferenceTable {
  const char *name;
  SueTemplate layout;
  const char *createFailed; /* group 1 */
  const char *readFailed;   /* group 1 */
  const char *notRead;      /* group 4 */
  bool (*take)(const char *unit, BlibSueTable *table, int32_t row);
};

const ReferenceTable kReferenceTables[] = {
    {"SccRcResMgrC_3", kSectorTable, "Failed to create new sector table for reading sectorFroIdList and bandList",
     "Failed to read Sector Table", "Could not read from SccRcResMgrC_3 table!", takeSector},
    {"SccRcCarrier_11", kCarrierTable, "Failed to create new carrier table for reading carrierFroIdList",
     "Failed to read Carrier Table", "Could not read from SccRcCarrier_11 table!", takeCarrier},
};

enum class Reading { Read, Absent, Failed };

Reading readReferenceTable(const CemTable &t, const ReferenceTable &reference) {
  BlibSueTable *table =
      BlibSueCreateTable(reference.name, nullptr, 0, reference.layout.count, reference.layout.columns);
  if (table == nullptr) {
    TE_UNIT_TRACE(t.unit, TE_ERROR, reference.createFailed);
    return Reading::Failed;
  }
  Reading reading = Reading::Read;
  uint32_t present = 0;
  if (!BlibSueReadTable(table, &present, t.dbEnv, nullptr)) {
    TE_UNIT_TRACE(t.unit, TE_ERROR, reference.readFailed);
    reading = Reading::Failed;
  } else if (present == 0) {
    TE_UNIT_TRACEF(t.unit, TE_INFO, "Source table '%s' not present in DB, conversion not needed", reference.name);
    reading = Reading::Absent;
  } else {
    for (int32_t row = 1; row <= table->rowCount && reading == Reading::Read; row++)
      if (!reference.take(t.unit, table, row)) reading = Reading::Failed;
  }
  BlibSueDestroyTable(table);
  return reading;
}

/* Reads the sectors and the carriers before the new table is made. A table
** that cannot be read fails the step, so that the cell table is neither
** converted without its bands nor left behind unconverted (FINISH would
** drop it). An absent table gives no band: every cell keeps
** operatingBand 0. */
CemPrepared readSectorsAndCarriers(CemTable &t) {
  /* The lists start empty: the step's before routine made the scratch
  ** record for this run, so that nothing an earlier run read stands in for
  ** what this database holds. */
  for (const ReferenceTable &reference : kReferenceTables) {
    switch (readReferenceTable(t, reference)) {
      case Reading::Failed:
        TE_UNIT_TRACE(t.unit, TE_INFO, reference.notRead);
        return CemPrepared::Failed;
      case Reading::Absent:
        TE_UNIT_TRACEF(t.unit, TE_INFO, "Without table %s no operating band is known", reference.name);
        break;
      case Reading::Read:
        break;
    }
  }
  makeBandLookups(sueRunningScratch<OperatingBands>());
  return CemPrepared::Convert;
}

/* The cell's operating band: that of the sector (its first row) of the
** first carrier, in the carrier table's row order, among the cell's six
** carrier references whose sector is known; otherwise it keeps 0. */
void updateOperatingBand(CemTable &t, int32_t id) {
  static const char *const kCarrierReferences[] = {"cellCarrierFroId",  "cellCarrierFroId2", "cellCarrierFroId3",
                                                   "cellCarrierFroId4", "cellCarrierFroId5", "cellCarrierFroId6"};
  const OperatingBands &bands = sueRunningScratch<OperatingBands>();
  size_t first = bands.carrierList.size();
  for (const char *name : kCarrierReferences) {
    const CemColumnRecord *record = cemNewColumn(t, name);
    if (record == nullptr || record->value.integer == -1) continue;
    auto carrier = bands.firstCarrierWithBand.find(record->value.integer);
    if (carrier != bands.firstCarrierWithBand.end()) first = std::min(first, carrier->second);
  }
  if (first == bands.carrierList.size()) return;
  const int32_t band = bands.bandOfSectorId.at(bands.carrierList[first].sectorFroId);
  char buffer[256];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "update %s set %s = %d where %s = %d", t.destination, "operatingBand", static_cast<int>(band),
            "theclientsuniqueid", static_cast<int>(id));
  TE_UNIT_TRACEF(t.unit, TE_DETAIL5, "SQL command to update operatingBand value %s", buffer);
  cemSend(t, buffer);
}

/* ---- what each link does ---- */

constexpr CemUnitWork kFirstGeneration = {.normalise = normaliseOcnsPowerList};
constexpr CemUnitWork kRepair64QamMimo = {.nullRepairColumn = "featureState64QamMimo"};
constexpr CemUnitWork kOperatingBand = {.prepare = readSectorsAndCarriers, .afterRow = updateOperatingBand};

BOOL convertFirstGeneration(SueStepContext &step) {
  return cemConvertStep(step, CEM_GENERATION_1, kOcnsPowerLists, &kFirstGeneration);
}
BOOL convertCells(SueStepContext &step) { return cemConvertStep(step, CEM_GENERATION_2, kOcnsPowerLists); }
BOOL convertRepairing64QamMimo(SueStepContext &step) {
  return cemConvertStep(step, CEM_GENERATION_2, kOcnsPowerLists, &kRepair64QamMimo);
}
/* Before routine of the link to version 4: the record its conversion fills. */
BOOL startOperatingBands(SueStepContext &step) {
  sueStartScratch<OperatingBands>(step);
  return TRUE;
}
BOOL convertWithOperatingBand(SueStepContext &step) {
  return cemConvertStep(step, CEM_GENERATION_2, kOcnsPowerLists, &kOperatingBand);
}

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "Convert_BcCemDbId_4_to_BcCemDbId_5", .style = SUE_OWN, .oldTable = "bccemdbid_4",
     .oldColumns = kBcCemDbId_4, .newTable = "bccemdbid_5", .newColumns = kBcCemDbId_5,
     .run = convertFirstGeneration},
    {.name = "Convert_BcCemDbId_5_to_SccCemDbId_1", .style = SUE_OWN, .oldTable = "bccemdbid_5",
     .oldColumns = kBcCemDbId_5, .newTable = "scccemdbid_1", .newColumns = kSccCemDbId_1, .run = convertCells},
    {.name = "Convert_SccCemDbId_1_to_SccCemDbId_2", .style = SUE_OWN, .oldTable = "scccemdbid_1",
     .oldColumns = kSccCemDbId_1, .newTable = "scccemdbid_2", .newColumns = kSccCemDbId_2, .run = convertCells},
    {.name = "Convert_SccCemDbId_2_to_SccCemDbId_3", .style = SUE_OWN, .oldTable = "scccemdbid_2",
     .oldColumns = kSccCemDbId_2, .newTable = "scccemdbid_3", .newColumns = kSccCemDbId_3,
     .run = convertRepairing64QamMimo},
    {.name = "Convert_SccCemDbId_3_to_SccCemDbId_4", .style = SUE_OWN, .oldTable = "scccemdbid_3",
     .oldColumns = kSccCemDbId_3, .newTable = "scccemdbid_4", .newColumns = kSccCemDbId_4,
     .run = convertWithOperatingBand, .before = startOperatingBands, .after = sueEndScratch},

    {.name = "BcLrs_Finish_BcCemDbId_4", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "bccemdbid_4",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
    {.name = "Finish_BcCemDbId_5", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "bccemdbid_5",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
    {.name = "Finish_SccCemDbId_1", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "scccemdbid_1",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
    {.name = "Finish_SccCemDbId_2", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "scccemdbid_2",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
    {.name = "Finish_SccCemDbId_3", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "scccemdbid_3",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
};

}  // namespace

const SueFamily cemDatabaseIdFamily = {"CEM database-id", kSteps, sizeof kSteps / sizeof kSteps[0]};

SueTemplate cemSectorTableLayout() { return kSectorTable; }
SueTemplate cemCarrierTableLayout() { return kCarrierTable; }

SUE_DEFINE_STEP(kSteps, Convert_BcCemDbId_4_to_BcCemDbId_5)
SUE_DEFINE_STEP(kSteps, Convert_BcCemDbId_5_to_SccCemDbId_1)
SUE_DEFINE_STEP(kSteps, Convert_SccCemDbId_1_to_SccCemDbId_2)
SUE_DEFINE_STEP(kSteps, Convert_SccCemDbId_2_to_SccCemDbId_3)
SUE_DEFINE_STEP(kSteps, Convert_SccCemDbId_3_to_SccCemDbId_4)
SUE_DEFINE_STEP(kSteps, BcLrs_Finish_BcCemDbId_4)
SUE_DEFINE_STEP(kSteps, Finish_BcCemDbId_5)
SUE_DEFINE_STEP(kSteps, Finish_SccCemDbId_1)
SUE_DEFINE_STEP(kSteps, Finish_SccCemDbId_2)
SUE_DEFINE_STEP(kSteps, Finish_SccCemDbId_3)
