/*
** HS-scheduler manager tables (see hs_scheduler_manager_tables.h): the
** layouts of every version, the value rules, the steps as rows, and the
** steps written out beside them: the channel-quality offset link that reads
** a system constant, the split into the cell and the carrier table, and the
** re-keying of the cell table.
*/
#include "hs_scheduler_manager_tables.h"

#include <cstdint>

#include "sue_common.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ChcHschMgrC";

/* The column of that name in a layout, with its type, default and rule. */
template <size_t N>
consteval BlibSueColumn columnOf(const SueColumns<N> &layout, const char *name) {
  return layout[sueColumnIndex(layout, name)];
}

/* The first K columns of a layout (an older version that ended there). */
template <size_t K, size_t N>
consteval SueColumns<K> firstColumns(const SueColumns<N> &layout) {
  static_assert(K <= N);
  SueColumns<K> result{};
  for (size_t i = 0; i < K; i++) result[i] = layout[i];
  return result;
}

/* ---- value rules ---- */

/* Fixed replacement: a value in [lowest, highest] becomes 'to'. Both texts
** take (value, row, column, table). A NULL cell holds nothing to correct. */
struct FixedReplacement {
  int32_t lowest;
  int32_t highest;
  int32_t to;
  const char *changed;
  const char *kept;
};

void replaceFixed(const FixedReplacement &rule, BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  if (cell->type == BLIB_SUE_NULL) return;
  const int32_t value = cell->data.i_value;
  if (value >= rule.lowest && value <= rule.highest) {
    cell->data.i_value = rule.to;
    TE_TRACEF(TE_INFO, rule.changed, value, row, column, table->name);
  } else {
    TE_TRACEF(TE_INFO, rule.kept, value, row, column, table->name);
  }
}

/* The older links correct single scheduler settings. */
void convertEulSlidingWindowTime(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("convertEulSlidingWindowTime");
  replaceFixed({INT32_MIN, 9, 10, "EulSlidingWindowTime changed from %d to 10 row=%d, col=%d, table=%s",
                "EulSlidingWindowTime (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

void ConvertSchWeight7(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight7");
  replaceFixed({1, 1, 4000, "ConvertSchWeight7 changed from %d to 4000 row=%d, col=%d, table=%s",
                "schweight7 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

void ConvertSchWeight3(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight3");
  replaceFixed({400, 400, 300, "ConvertSchWeight3 changed from %d to 300 row=%d, col=%d, table=%s",
                "schweight3 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

void ConvertSchWeight4(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight4");
  replaceFixed({600, 600, 450, "ConvertSchWeight4 changed from %d to 450 row=%d, col=%d, table=%s",
                "schweight4 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

void ConvertSchWeight5(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight5");
  replaceFixed({800, 800, 900, "ConvertSchWeight5 changed from %d to 900 row=%d, col=%d, table=%s",
                "schweight5 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

/* The tables of ChcHschMgrC_1 -> ChcHschMgrC_2 while it converts. */
SueStepContext incrementalRedundencyStep = {};

/* The on/off switch of incremental redundancy becomes its feature state. */
void modifyFeatureStateHsdpaIncrementalRedundency(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyFeatureStateHsdpaIncrementalRedundency");
  TE_TRACEF(TE_DETAIL9, "RowNumber:%d. Value type:%d", row, static_cast<int>(cell->type));
  const BlibSueCell *old = BlibSueGetCell(incrementalRedundencyStep.oldTable, "hsincrementalredundencyon", row);
  BlibSueCell *featureState = BlibSueGetCell(table, "featurestatehsdpaincrementalredundency", row);
  if (old == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get hsincrementalredundencyon value");
  } else if (featureState == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get featurestatehsdpaincrementalredundency value");
  } else {
    TE_TRACEF(TE_DETAIL9, "hsincrementalredundencyon: %d. ", old->data.i_value);
    featureState->data.i_value = old->data.i_value;
  }
  TE_RETURN_TRACE();
}

/* The channel-quality offset of the system constants, -1 when it was not
** found. Read anew by every call of its step, so that a later run never
** applies a value an earlier run found. */
int32_t chQualOffset = -1;

void modifyChQualOffset(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("Read chQualOffset");
  BlibSueCell *cell = BlibSueGetCell(table, "chQualOffset", row);
  if (cell == nullptr)
    TE_TRACE(TE_ERROR, "Failed to copy value");
  else if (chQualOffset != -1)
    cell->data.i_value = chQualOffset;
  TE_RETURN_TRACE();
}

/* ---- layouts: the manager table ---- */

constexpr auto kBcLrsHschMgrC_7 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("airratetypeselector", 1), sueInt("carrierfroid"),
    sueInt("cqiadjustmentOn"), sueInt("cqierrors", 10), sueInt("cqierrorsabsent", 10),
    sueInt("eulmaxnoschedch", 100), sueInt("eulmaxownuuload", 30), sueInt("eulmaxrotcoverage", 100),
    sueInt("eulminmargincoverage", 10), sueInt("eulnoergchgroups", 4), sueInt("eulnoisefloorlock"),
    sueInt("euloptimalnoisefloorestimate", -1040), sueInt("eulslidingwindowtime", 1800),
    sueInt("eulthermallevelprior", -1040), sueInt("hscoderesourceid"), sueInt("hspowermargin", 2),
    sueInt("hsscchmaxcodepower", -20), sueInt("hsscchmincodepower", -150), sueInt("maxeagchpowerdl", -183),
    sueInt("maxuserehichergchpowerdl", -183), sueInt("qualitycheckpower"), sueInt("queueselectalgorithm", 1),
    sueInt("hsincrementalredundencyon"), sueInt("schminpowernongbrhsusers"), sueInt("schpowerdeltacongbr", 50),
    sueInt("schcongthreshgbr", 5), sueInt("schcongperiodgbr", 5), sueInt("schnocongthreshgbr", 15),
    sueInt("schnocongperiodgbr", 5), sueInt("schcongthreshnongbr", 2), sueInt("schprioforabsressharing", 15),
    sueInt("schmaxdelay0", -1), sueInt("schmaxdelay1", -1), sueInt("schmaxdelay2", -1), sueInt("schmaxdelay3", -1),
    sueInt("schmaxdelay4", -1), sueInt("schmaxdelay5", 100), sueInt("schmaxdelay6", 10), sueInt("schmaxdelay7", -1),
    sueInt("schmaxdelay8", -1), sueInt("schmaxdelay9", -1), sueInt("schmaxdelay10", -1),
    sueInt("schmaxdelay11", -1), sueInt("schmaxdelay12", -1), sueInt("schmaxdelay13", -1),
    sueInt("schmaxdelay14", -1), sueInt("schmaxdelay15", -1),
    sueInt("schweight0", 1), sueInt("schweight1", 10), sueInt("schweight2", 200), sueInt("schweight3", 300),
    sueInt("schweight4", 450), sueInt("schweight5", 900), sueInt("schweight6", 1000), sueInt("schweight7", 4000),
    sueInt("schweight8", 1), sueInt("schweight9", 1), sueInt("schweight10", 1), sueInt("schweight11", 1),
    sueInt("schweight12", 1), sueInt("schweight13", 1), sueInt("schweight14", 1), sueInt("schweight15", 10000));

constexpr auto kBcLrsHschMgrC_8 =
    sueAppend(kBcLrsHschMgrC_7, sueInt("maxuserehichpowerdltti2", -123), sueInt("maxeagchpowerdltti2", -123));
constexpr auto kChcHschMgrC_1 = sueAppend(kBcLrsHschMgrC_8, sueInt("featureStateEnhancedLayer2"));
constexpr auto kChcHschMgrC_2 = sueAppend(
    sueReplace(kChcHschMgrC_1, "hsincrementalredundencyon",
               sueInt("featurestatehsdpaincrementalredundency", 0, modifyFeatureStateHsdpaIncrementalRedundency)),
    sueInt("ehichmincodepower", -220), sueInt("qualitycheckpowerehich"));
constexpr auto kChcHschMgrC_3 =
    sueAppend(sueClearRules(kChcHschMgrC_2), sueInt("extraHsScchPowerForSrbOnHsdpa"),
              sueInt("extraPowerForSrbOnHsdpa"), sueInt("featureStateFDpchSrbOnHsdpa"));
constexpr auto kChcHschMgrC_4 = sueAppend(kChcHschMgrC_3, sueInt("featureStateHsdpaMcInactCtrl"),
                                          sueInt("hsdpaInactivityTimer"), sueInt("hsdpaMcActivityThreshold"));
/* The timer and threshold are redefined: their old values are not carried over. */
constexpr auto kChcHschMgrC_5 =
    sueReplace(sueReplace(kChcHschMgrC_4, "hsdpaInactivityTimer", sueInt("hsdpaMcInactivityTimer", 2)),
               "hsdpaMcActivityThreshold", sueInt("hsdpaMcActivityBufferThreshold", 2));
constexpr auto kChcHschMgrC_6 = sueAppend(kChcHschMgrC_5, sueInt("featureStateCpc"));
constexpr auto kChcHschMgrC_7 = sueAppend(
    kChcHschMgrC_6, sueInt("minBitRateMinCqi", 8), sueInt("minBitRate0", -1), sueInt("minBitRate1", -1),
    sueInt("minBitRate2", -1), sueInt("minBitRate3", -1), sueInt("minBitRate4", -1), sueInt("minBitRate5", -1),
    sueInt("minBitRate6", -1), sueInt("minBitRate7", -1), sueInt("minBitRate8", -1), sueInt("minBitRate9", -1),
    sueInt("minBitRate10", -1), sueInt("minBitRate11", -1), sueInt("minBitRate12", -1), sueInt("minBitRate13", -1),
    sueInt("minBitRate14", -1), sueInt("minBitRate15", -1));
constexpr auto kChcHschMgrC_8 = sueAppend(
    kChcHschMgrC_7, sueInt("defaultCqiHsFach", 1), sueInt("extraCompHsFach", 40), sueInt("extraHsScchCompHsFach", 40),
    sueInt("extraCompForSigHsFach", 10), sueInt("extraHsScchCompForSigHsFach", 10), sueInt("throughputPqxHsFach0"),
    sueInt("throughputPqxHsFach1"), sueInt("throughputPqxHsFach2"), sueInt("throughputPqxHsFach3", 30),
    sueInt("throughputPqxHsFach4"), sueInt("throughputPqxHsFach5"), sueInt("throughputPqxHsFach6"),
    sueInt("throughputPqxHsFach7"), sueInt("throughputPqxHsFach8"), sueInt("throughputPqxHsFach9"),
    sueInt("throughputPqxHsFach10"), sueInt("throughputPqxHsFach11"), sueInt("throughputPqxHsFach12"),
    sueInt("throughputPqxHsFach13"), sueInt("throughputPqxHsFach14"));
constexpr auto kChcHschMgrC_9 =
    sueAppend(kChcHschMgrC_8, sueInt("extraCompEnhUeDrx", 10), sueInt("extraHsScchCompEnhUeDrx", 10));
constexpr auto kChcHschMgrC_10 = sueAppend(kChcHschMgrC_9, sueInt("eulTdSchedulingFactor"), sueInt("eulMaxTdUsers", 8));
constexpr auto kChcHschMgrC_11 = sueAppend(kChcHschMgrC_10, sueInt("eulDynRotMax", 100), sueInt("eulDynRotMin", 50));
constexpr auto kChcHschMgrC_12 =
    sueAppend(kChcHschMgrC_11, sueInt("eulFachNumOfDecoders", 1), sueInt("eulFachMaxDcchDtchTime", 20));
constexpr auto kChcHschMgrC_13 =
    sueInsertAfter(kChcHschMgrC_12, "cqierrorsabsent", sueInt("chQualOffset", 14, modifyChQualOffset));
constexpr auto kChcHschMgrC_14 =
    sueAppend(sueClearRules(kChcHschMgrC_13), sueInt("fccRotMarginLow", 25), sueInt("fccRotMarginHigh", 40));

static_assert(kBcLrsHschMgrC_7.size() == 64 && kBcLrsHschMgrC_8.size() == 66);
static_assert(kChcHschMgrC_1.size() == 67 && kChcHschMgrC_2.size() == 69 && kChcHschMgrC_3.size() == 72);
static_assert(kChcHschMgrC_4.size() == 75 && kChcHschMgrC_5.size() == 75 && kChcHschMgrC_6.size() == 76);
static_assert(kChcHschMgrC_7.size() == 93 && kChcHschMgrC_8.size() == 113 && kChcHschMgrC_9.size() == 115);
static_assert(kChcHschMgrC_10.size() == 117 && kChcHschMgrC_11.size() == 119 && kChcHschMgrC_12.size() == 121);
static_assert(kChcHschMgrC_13.size() == 122 && kChcHschMgrC_14.size() == 124);

/* The older links: BcLrsHschMgrC_4 ended after queueselectalgorithm; _5
** had every column of _7 with other defaults for three weights, whose
** values _7 corrects. */
constexpr auto kBcLrsHschMgrC_4 = firstColumns<23>(kBcLrsHschMgrC_7);
constexpr auto kBcLrsHschMgrC_5 = sueSetRule(
    sueSetDefault(sueSetDefault(sueSetDefault(kBcLrsHschMgrC_7, "schweight3", sueIntCell(400)), "schweight4",
                                sueIntCell(600)),
                  "schweight5", sueIntCell(800)),
    convertEulSlidingWindowTime, "eulslidingwindowtime");
constexpr auto kBcLrsHschMgrC_6 = sueSetRule(sueClearRules(kBcLrsHschMgrC_5), ConvertSchWeight7, "schweight7");
/* BcLrsHschMgrC_7 as the last older link writes it. */
constexpr auto kBcLrsHschMgrC_7_corrected =
    sueSetRules(kBcLrsHschMgrC_7, SueRuleOn{"schweight3", ConvertSchWeight3}, SueRuleOn{"schweight4", ConvertSchWeight4},
                SueRuleOn{"schweight5", ConvertSchWeight5});

static_assert(kBcLrsHschMgrC_4.size() == 23 && columnOf(kBcLrsHschMgrC_4, "queueselectalgorithm").name != nullptr);
static_assert(kBcLrsHschMgrC_5.size() == 64 && kBcLrsHschMgrC_6.size() == 64);

}  // namespace

/* ---- the cell and carrier tables ---- */

namespace cell_tables {
namespace {

constexpr char TE_UNIT[] = "ChcHschCellMgrC";

/* The re-keying step while it converts: its arguments and tables, and
** whether a lookup of the cell table failed (then nothing is written). */
SueStepContext rekeyStep = {};
bool lookupFailed = false;

/* The cell that scccemdbid_3_tmp gives the cell-carrier identifier, or -1.
** A lookup that could not read the cell table marks the step failed: its
** rows would keep identifiers of the wrong kind for good. */
int32_t cellOf(int32_t cellCarrierFroId) {
  int32_t cellFroId = -1;
  if (lookupFailed) return -1;
  DbClientEnvironment *dbEnv = rekeyStep.dbEnv;
  if (!GetCellFroIdWithCellCarrierFroId(dbEnv, cellCarrierFroId, &cellFroId, rekeyStep.reason) && dbEnv->error != 0) {
    lookupFailed = true;
    return -1;
  }
  return cellFroId;
}

/* The row's key, a cell-carrier identifier, becomes its cell's identifier. */
void modifyTheClientsUniqueId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyTheClientsUniqueId");
  BlibSueCell *cell = BlibSueGetCell(table, "theclientsuniqueid", row);
  if (cell == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get value");
  } else {
    const int32_t key = cell->data.i_value;
    const int32_t cellFroId = cellOf(key);
    if (cellFroId != -1) {
      TE_TRACEF(TE_INFO, "Get cellFroId: %d with theclientsuniqueid: %d", cellFroId, key);
      cell->data.i_value = cellFroId;
    } else {
      TE_TRACE(TE_INFO,
               "Failed to get cellFroId with theclientsuniqueid. All values keep unchanged in table ChcHschCellMgrC_2");
    }
  }
  TE_RETURN_TRACE();
}

/* The carrier's identifier becomes the identifier of its cell. */
void modifyCellFroId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyCellFroId");
  const BlibSueCell *carrier = BlibSueGetCell(rekeyStep.oldTable, "carrierfroid", row);
  BlibSueCell *cell = BlibSueGetCell(table, "cellfroid", row);
  if (carrier == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get carrierfroid cell");
  } else if (cell == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get cellfroid cell");
  } else {
    const int32_t key = carrier->data.i_value;
    const int32_t cellFroId = cellOf(key);
    if (cellFroId != -1) {
      TE_TRACEF(TE_INFO, "Get cellFroId: %d with cellCarrierFroId: %d", cellFroId, key);
      sueSetInt(cell, cellFroId);
    } else {
      TE_TRACE(TE_INFO,
               "Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table ChcHschCellMgrC_2");
      sueSetInt(cell, key);
    }
  }
  TE_RETURN_TRACE();
}

/* The cell table: the key, the carrier and the air-rate selector, then the
** scheduler settings without the eight uplink-load columns of the carrier. */
constexpr auto kChcHschCellMgrC_1 = sueInsertAfter(
    sueRemove(kChcHschMgrC_14, "airratetypeselector", "eulmaxownuuload", "eulmaxrotcoverage", "eulnoisefloorlock",
              "euloptimalnoisefloorestimate", "eulslidingwindowtime", "eulthermallevelprior", "fccRotMarginLow",
              "fccRotMarginHigh"),
    "carrierfroid", columnOf(kChcHschMgrC_14, "airratetypeselector"));
constexpr auto kChcHschCarrierMgrC_1 =
    sueSelect(kChcHschMgrC_14, "theclientsuniqueid", "carrierfroid", "eulmaxrotcoverage", "eulmaxownuuload",
              "eulslidingwindowtime", "eulnoisefloorlock", "euloptimalnoisefloorestimate", "eulthermallevelprior",
              "fccRotMarginLow", "fccRotMarginHigh");
constexpr auto kChcHschCellMgrC_2 = sueSetRule(
    sueReplace(kChcHschCellMgrC_1, "carrierfroid", sueInt("cellfroid", 0, modifyCellFroId)), modifyTheClientsUniqueId,
    "theclientsuniqueid");
constexpr auto kChcHschCellMgrC_3 =
    sueAppend(sueClearRules(kChcHschCellMgrC_2), sueInt("powerSharingMaxTransmissionPower", 530));
constexpr auto kChcHschCellMgrC_4 = sueAppend(kChcHschCellMgrC_3, sueInt("eulMcActivationDelayTime"));

static_assert(kChcHschCellMgrC_1.size() == 116 && kChcHschCarrierMgrC_1.size() == 10);
static_assert(kChcHschCellMgrC_2.size() == 116 && kChcHschCellMgrC_3.size() == 117 &&
              kChcHschCellMgrC_4.size() == 118);

}  // namespace
}  // namespace cell_tables

namespace {

using cell_tables::kChcHschCarrierMgrC_1;
using cell_tables::kChcHschCellMgrC_1;
using cell_tables::kChcHschCellMgrC_2;
using cell_tables::kChcHschCellMgrC_3;
using cell_tables::kChcHschCellMgrC_4;

/* ---- steps ---- */

constexpr uint32_t kCarrierRows = 24; /* one row per carrier; the in-memory tables grow beyond */

constexpr SueStepRow kSteps[] = {
    {.name = "Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8", .style = SUE_LONGHAND, .oldTable = "BcLrsHschMgrC_7",
     .oldColumns = kBcLrsHschMgrC_7, .newTable = "BcLrsHschMgrC_8", .newColumns = kBcLrsHschMgrC_8,
     .capacity = kCarrierRows},
    {.name = "Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1", .style = SUE_LONGHAND, .oldTable = "BcLrsHschMgrC_8",
     .oldColumns = kBcLrsHschMgrC_8, .newTable = "ChcHschMgrC_1", .newColumns = kChcHschMgrC_1,
     .capacity = kCarrierRows},
    {.name = "Convert_ChcHschMgrC_1_to_ChcHschMgrC_2", .style = SUE_LONGHAND, .oldTable = "ChcHschMgrC_1",
     .oldColumns = kChcHschMgrC_1, .newTable = "ChcHschMgrC_2", .newColumns = kChcHschMgrC_2,
     .capacity = kCarrierRows, .flags = SUE_CHECK_SOURCE, .context = &incrementalRedundencyStep},
    {"Convert_ChcHschMgrC_2_to_ChcHschMgrC_3", SUE_GENERIC, "ChcHschMgrC_2", kChcHschMgrC_2, "ChcHschMgrC_3",
     kChcHschMgrC_3},
    {"Convert_ChcHschMgrC_3_to_ChcHschMgrC_4", SUE_GENERIC, "ChcHschMgrC_3", kChcHschMgrC_3, "ChcHschMgrC_4",
     kChcHschMgrC_4},
    {"Convert_ChcHschMgrC_4_to_ChcHschMgrC_5", SUE_GENERIC, "ChcHschMgrC_4", kChcHschMgrC_4, "ChcHschMgrC_5",
     kChcHschMgrC_5},
    {"Convert_ChcHschMgrC_5_to_ChcHschMgrC_6", SUE_GENERIC, "ChcHschMgrC_5", kChcHschMgrC_5, "ChcHschMgrC_6",
     kChcHschMgrC_6},
    {"Convert_ChcHschMgrC_6_to_ChcHschMgrC_7", SUE_GENERIC, "ChcHschMgrC_6", kChcHschMgrC_6, "ChcHschMgrC_7",
     kChcHschMgrC_7},
    {"Convert_ChcHschMgrC_7_to_ChcHschMgrC_8", SUE_GENERIC, "ChcHschMgrC_7", kChcHschMgrC_7, "ChcHschMgrC_8",
     kChcHschMgrC_8},
    {"Convert_ChcHschMgrC_8_to_ChcHschMgrC_9", SUE_GENERIC, "ChcHschMgrC_8", kChcHschMgrC_8, "ChcHschMgrC_9",
     kChcHschMgrC_9},
    {"Convert_ChcHschMgrC_9_to_ChcHschMgrC_10", SUE_GENERIC, "ChcHschMgrC_9", kChcHschMgrC_9, "ChcHschMgrC_10",
     kChcHschMgrC_10},
    {"Convert_ChcHschMgrC_10_to_ChcHschMgrC_11", SUE_GENERIC, "ChcHschMgrC_10", kChcHschMgrC_10, "ChcHschMgrC_11",
     kChcHschMgrC_11},
    {"Convert_ChcHschMgrC_11_to_ChcHschMgrC_12", SUE_GENERIC, "ChcHschMgrC_11", kChcHschMgrC_11, "ChcHschMgrC_12",
     kChcHschMgrC_12},
    {"Convert_ChcHschMgrC_12_to_ChcHschMgrC_13", SUE_GENERIC, "ChcHschMgrC_12", kChcHschMgrC_12, "ChcHschMgrC_13",
     kChcHschMgrC_13},
    {"Convert_ChcHschMgrC_13_to_ChcHschMgrC_14", SUE_GENERIC, "ChcHschMgrC_13", kChcHschMgrC_13, "ChcHschMgrC_14",
     kChcHschMgrC_14},
    {"Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1", SUE_GENERIC, "ChcHschMgrC_14", kChcHschMgrC_14,
     "ChcHschCellMgrC_1", kChcHschCellMgrC_1},
    {"Convert_ChcHschMgrC_14_to_ChcHschCarrierMgrC_1", SUE_GENERIC, "ChcHschMgrC_14", kChcHschMgrC_14,
     "ChcHschCarrierMgrC_1", kChcHschCarrierMgrC_1},
    {.name = "Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2", .style = SUE_LONGHAND, .oldTable = "ChcHschCellMgrC_1",
     .oldColumns = kChcHschCellMgrC_1, .newTable = "ChcHschCellMgrC_2", .newColumns = kChcHschCellMgrC_2,
     .capacity = kCarrierRows, .flags = SUE_CHECK_SOURCE | SUE_WRITE_BIG},
    {.name = "Convert_ChcHschCellMgrC_2_to_ChcHschCellMgrC_3", .style = SUE_LONGHAND, .oldTable = "ChcHschCellMgrC_2",
     .oldColumns = kChcHschCellMgrC_2, .newTable = "ChcHschCellMgrC_3", .newColumns = kChcHschCellMgrC_3,
     .capacity = kCarrierRows, .flags = SUE_CHECK_SOURCE | SUE_WRITE_BIG},
    {.name = "Convert_ChcHschCellMgrC_3_to_ChcHschCellMgrC_4", .style = SUE_LONGHAND, .oldTable = "ChcHschCellMgrC_3",
     .oldColumns = kChcHschCellMgrC_3, .newTable = "ChcHschCellMgrC_4", .newColumns = kChcHschCellMgrC_4,
     .capacity = kCarrierRows, .flags = SUE_CHECK_SOURCE | SUE_WRITE_BIG},

    /* the older links */
    {"Convert_BcLrsHschMgrC_4_to_BcLrsHschMgrC_5", SUE_LONGHAND, "BcLrsHschMgrC_4", kBcLrsHschMgrC_4,
     "BcLrsHschMgrC_5", kBcLrsHschMgrC_5},
    {"Convert_BcLrsHschMgrC_5_to_BcLrsHschMgrC_6", SUE_LONGHAND, "BcLrsHschMgrC_5", kBcLrsHschMgrC_5,
     "BcLrsHschMgrC_6", kBcLrsHschMgrC_6},
    {.name = "Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7", .style = SUE_LONGHAND, .oldTable = "BcLrsHschMgrC_6",
     .oldColumns = kBcLrsHschMgrC_6, .newTable = "BcLrsHschMgrC_7", .newColumns = kBcLrsHschMgrC_7_corrected,
     .capacity = kCarrierRows, .flags = SUE_SKIP_WHEN_NEW_PRESENT},

    {"Finish_BcLrsHschMgrC_7", SUE_FINISH, "BcLrsHschMgrC_7"},
    {"Finish_BcLrsHschMgrC_8", SUE_FINISH, "BcLrsHschMgrC_8"},
    {"Finish_ChcHschMgrC_1", SUE_FINISH, "ChcHschMgrC_1"},
    {"Finish_ChcHschMgrC_2", SUE_FINISH, "ChcHschMgrC_2"},
    {"Finish_ChcHschMgrC_3", SUE_FINISH, "ChcHschMgrC_3"},
    {"Finish_ChcHschMgrC_4", SUE_FINISH, "ChcHschMgrC_4"},
    {"Finish_ChcHschMgrC_5", SUE_FINISH, "ChcHschMgrC_5"},
    {"Finish_ChcHschMgrC_6", SUE_FINISH, "ChcHschMgrC_6"},
    {"Finish_ChcHschMgrC_7", SUE_FINISH, "ChcHschMgrC_7"},
    {"Finish_ChcHschMgrC_8", SUE_FINISH, "ChcHschMgrC_8"},
    {"Finish_ChcHschMgrC_9", SUE_FINISH, "ChcHschMgrC_9"},
    {"Finish_ChcHschMgrC_10", SUE_FINISH, "ChcHschMgrC_10"},
    {"Finish_ChcHschMgrC_11", SUE_FINISH, "ChcHschMgrC_11"},
    {"Finish_ChcHschMgrC_12", SUE_FINISH, "ChcHschMgrC_12"},
    {"Finish_ChcHschMgrC_13", SUE_FINISH, "ChcHschMgrC_13"},
    {"Finish_ChcHschMgrC_14", SUE_FINISH, "ChcHschMgrC_14"},
    {"Finish_ChcHschCellMgrC_1", SUE_FINISH, "ChcHschCellMgrC_1"},
    {"Finish_ChcHschCellMgrC_2", SUE_FINISH, "ChcHschCellMgrC_2"},
    {"Finish_ChcHschCellMgrC_3", SUE_FINISH, "ChcHschCellMgrC_3"},
    {"Finish_BcLrsHschMgrC_4", SUE_FINISH_CHECKED, "BcLrsHschMgrC_4"},
    {"Finish_BcLrsHschMgrC_5", SUE_FINISH_CHECKED, "BcLrsHschMgrC_5"},
    {"Finish_BcLrsHschMgrC_6", SUE_FINISH_CHECKED, "BcLrsHschMgrC_6"},
};

}  // namespace

const SueFamily hsSchedulerManagerFamily = {"HS-scheduler manager", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8)
SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_1_to_ChcHschMgrC_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_2_to_ChcHschMgrC_3)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_3_to_ChcHschMgrC_4)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_4_to_ChcHschMgrC_5)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_5_to_ChcHschMgrC_6)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_6_to_ChcHschMgrC_7)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_7_to_ChcHschMgrC_8)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_8_to_ChcHschMgrC_9)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_9_to_ChcHschMgrC_10)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_10_to_ChcHschMgrC_11)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_11_to_ChcHschMgrC_12)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_13_to_ChcHschMgrC_14)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschCellMgrC_2_to_ChcHschCellMgrC_3)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschCellMgrC_3_to_ChcHschCellMgrC_4)
SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschMgrC_4_to_BcLrsHschMgrC_5)
SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschMgrC_5_to_BcLrsHschMgrC_6)
SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschMgrC_6_to_BcLrsHschMgrC_7)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschMgrC_7)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschMgrC_8)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_2)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_4)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_5)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_6)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_7)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_8)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_9)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_10)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_11)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_12)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_13)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschMgrC_14)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschCellMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschCellMgrC_2)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschCellMgrC_3)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschMgrC_4)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschMgrC_5)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschMgrC_6)

/* ---- steps written out ---- */

namespace {

/* Reads the channel-quality offset for every converted row. A constant that
** cannot be read is no failure: the column keeps its default. */
void readChQualOffset(DbClientEnvironment *dbEnv, char *reason) {
  chQualOffset = -1;
  if (SueGetSystemConstant(dbEnv, HSCH_CH_QUAL_OFFSET_CONSTANT, &chQualOffset, reason))
    TE_TRACEF(TE_INFO, "chQualOffset: %d", chQualOffset);
  /* A failed read of the constants must not fail the conversion that follows. */
  dbEnv->error = 0;
}

BOOL convertGeneric(const SueStepRow *step, DbClientEnvironment *dbEnv, char *reason) {
  return SueConvertTable(step->oldTable, step->oldColumns.columns, step->oldColumns.count, step->newTable,
                         step->newColumns.columns, step->newColumns.count, dbEnv, reason);
}

}  // namespace

BOOL Convert_ChcHschMgrC_12_to_ChcHschMgrC_13(DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("Convert_ChcHschMgrC_12_to_ChcHschMgrC_13");
  constexpr const SueStepRow *step = sueRowOf(kSteps, "Convert_ChcHschMgrC_12_to_ChcHschMgrC_13");
  uint32_t present = 0;
  BOOL result = SueCheckSourceTable(dbEnv, step->oldTable, &present, reason);
  if (result && present != 0) {
    readChQualOffset(dbEnv, reason);
    result = convertGeneric(step, dbEnv, reason);
  }
  TE_RETURN_TRACE();
  return result;
}

/* The manager table is read once for each of its two new tables; the
** carrier table is made only when the cell table was. */
BOOL Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1(DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1");
  constexpr const SueStepRow *cells = sueRowOf(kSteps, "Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1");
  constexpr const SueStepRow *carriers = sueRowOf(kSteps, "Convert_ChcHschMgrC_14_to_ChcHschCarrierMgrC_1");
  uint32_t present = 0;
  BOOL result = SueCheckSourceTable(dbEnv, cells->oldTable, &present, reason);
  if (result && present != 0)
    result = convertGeneric(cells, dbEnv, reason) && convertGeneric(carriers, dbEnv, reason) ? TRUE : FALSE;
  TE_RETURN_TRACE();
  return result;
}

/* Re-keys the cell rows. When a lookup could not read the cell table, the
** step fails before it writes anything. */
BOOL Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2(DbClientEnvironment *dbEnv, char *reason) {
  TE_ENTRY_TRACE("Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2");
  SueStepContext &rekeyStep = cell_tables::rekeyStep;
  constexpr const SueStepRow *step = sueRowOf(kSteps, "Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2");
  rekeyStep = {dbEnv, reason, nullptr, nullptr};
  cell_tables::lookupFailed = false;
  BOOL result = FALSE;
  uint32_t present = 0;
  if (!SueCheckSourceTable(dbEnv, step->oldTable, &present, reason)) {
    /* traced by the check */
  } else if (present == 0) {
    result = TRUE;
  } else {
    rekeyStep.oldTable = BlibSueCreateTable(step->oldTable, nullptr, step->capacity, step->oldColumns.count,
                                            step->oldColumns.columns);
    rekeyStep.newTable = BlibSueCreateTable(step->newTable, nullptr, step->capacity, step->newColumns.count,
                                            step->newColumns.columns);
    if (rekeyStep.oldTable == nullptr) {
      TE_TRACE(TE_ERROR, kSueStandardTexts.createOldFailed);
    } else if (rekeyStep.newTable == nullptr) {
      TE_TRACE(TE_ERROR, kSueStandardTexts.createNewFailed);
    } else if (!BlibSueReadTable(rekeyStep.oldTable, &present, dbEnv, nullptr)) {
      TE_TRACE(TE_ERROR, "Failed to read/check precense of old tables");
    } else if (!BlibSueCopyTable(rekeyStep.oldTable, rekeyStep.newTable, nullptr)) {
      TE_TRACEF(TE_ERROR, "Failed to copy table: %s to %s", step->oldTable, step->newTable);
    } else if (cell_tables::lookupFailed) {
      TE_TRACEF(TE_ERROR, "Failed to read scccemdbid_3_tmp, table %s not written", step->newTable);
    } else if (!BlibSueWriteBigTable(rekeyStep.newTable, dbEnv, nullptr)) {
      TE_TRACEF(TE_ERROR, "Failed to write new table: %s", step->newTable);
    } else {
      result = TRUE;
    }
    if (rekeyStep.newTable != nullptr) BlibSueDestroyTable(rekeyStep.newTable);
    if (rekeyStep.oldTable != nullptr) BlibSueDestroyTable(rekeyStep.oldTable);
  }
  rekeyStep = {};
  TE_RETURN_TRACE();
  return result;
}
