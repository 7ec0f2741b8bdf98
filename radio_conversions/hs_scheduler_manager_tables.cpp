/*
** HS-scheduler manager tables (see hs_scheduler_manager_tables.h): the
** layouts of every version, the value rules, the routines of the steps that
** do more than one conversion (the split into the cell and the carrier
** table, the re-keying of the cell rows), and the steps as rows.
*/
#include "hs_scheduler_manager_tables.h"

#include <cstdint>

#include "sue_common.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ChcHschMgrC";

/* ---- value rules of the older links ---- */

/* Fixed replacement: a value in [lowest, highest] becomes 'to'. Both texts
** take (value, row, column, table). A NULL cell holds nothing to correct. */
struct FixedReplacement {
  // Inclusive lower bound; INT32_MIN leaves the range open below.
  int32_t lowest;
  // Inclusive upper bound; when it equals lowest, only one exact value is replaced.
  int32_t highest;
  // Written in place of any value inside the range.
  int32_t to;
  // Traced at TE_INFO after a replacement, with the value as it was before the write.
  const char *changed;
  // Traced at TE_INFO when the value lies outside the range and stays.
  const char *kept;
};

// Shared body of the four fixed replacement rules below: it changes the cell in place and traces
// exactly one of the two texts for each non-NULL cell, so every rule call leaves a trace line.
void replaceFixed(const FixedReplacement &rule, BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  // A NULL cell returns before either text is traced, so it leaves no trace line at all.
  if (cell->type == BLIB_SUE_NULL) return;
  // Read before the write, so the changed text reports the old number, for example changed from 7
  // to 10.
  const int32_t value = cell->data.i_value;
  if (value >= rule.lowest && value <= rule.highest) {
    cell->data.i_value = rule.to;
    TE_TRACEF(TE_INFO, rule.changed, value, row, column, table->name);
  } else {
    TE_TRACEF(TE_INFO, rule.kept, value, row, column, table->name);
  }
}

/* A sliding window below 10 is not allowed. */
void convertEulSlidingWindowTime(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("convertEulSlidingWindowTime");
  // Every value up to 9, however negative, becomes 10: 0, -5 and 9 become 10, while 10 and the
  // default 1800 stay.
  replaceFixed({INT32_MIN, 9, 10, "EulSlidingWindowTime changed from %d to 10 row=%d, col=%d, table=%s",
                "EulSlidingWindowTime (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

/* The scheduling weights that were defaults of an earlier version move to
** the new defaults; weights an operator set stay. */
void ConvertSchWeight7(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight7");
  // Only the exact value 1 becomes 4000; 2, 1000 or 4000 itself stay as they are.
  replaceFixed({1, 1, 4000, "ConvertSchWeight7 changed from %d to 4000 row=%d, col=%d, table=%s",
                "schweight7 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

// This rule and the two below are used together by version 7, next to new defaults that equal
// their targets.
void ConvertSchWeight3(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight3");
  // Only 400 becomes 300; 350 or 500 stay as they were set.
  replaceFixed({400, 400, 300, "ConvertSchWeight3 changed from %d to 300 row=%d, col=%d, table=%s",
                "schweight3 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

void ConvertSchWeight4(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight4");
  // Only 600 becomes 450; any other weight stays.
  replaceFixed({600, 600, 450, "ConvertSchWeight4 changed from %d to 450 row=%d, col=%d, table=%s",
                "schweight4 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

void ConvertSchWeight5(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("ConvertSchWeight5");
  // Only 800 becomes 900; unlike the two rules above, this one raises the weight.
  replaceFixed({800, 800, 900, "ConvertSchWeight5 changed from %d to 900 row=%d, col=%d, table=%s",
                "schweight5 (%d) not needed to be converted  row=%d, col=%d, table=%s"},
               cell, table, row, column);
  TE_RETURN_TRACE();
}

/* ---- value rules of the live chain ---- */

/* The on/off switch of incremental redundancy becomes its feature state. */
void modifyFeatureStateHsdpaIncrementalRedundency(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyFeatureStateHsdpaIncrementalRedundency");
  TE_TRACEF(TE_DETAIL9, "RowNumber:%d. Value type:%d", row, static_cast<int>(cell->type));
  // The passed cell is not used; the old switch is read by name from the same row of the running
  // step's old table, which still has the column that version 2 replaces.
  const BlibSueCell *old = BlibSueGetCell(sueRunningStep()->oldTable, "hsincrementalredundencyon", row);
  // The target is fetched by name from the same row of the new table.
  BlibSueCell *featureState = BlibSueGetCell(table, "featurestatehsdpaincrementalredundency", row);
  // If either cell cannot be found, an error is traced and the new cell keeps whatever it held.
  if (old == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get hsincrementalredundencyon value");
  } else if (featureState == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get featurestatehsdpaincrementalredundency value");
  } else {
    TE_TRACEF(TE_DETAIL9, "hsincrementalredundencyon: %d. ", old->data.i_value);
    // The integer is copied unchanged, so a row whose switch holds 1 gets feature state 1 and a
    // row holding 0 gets 0.
    featureState->data.i_value = old->data.i_value;
  }
  TE_RETURN_TRACE();
}

/* The channel-quality offset of the system constants, read by its step
** before the conversion. */
constexpr SueStepConstant chQualOffset = {HSCH_CH_QUAL_OFFSET_CONSTANT, "chQualOffset: %d"};

/* Before routine of ChcHschMgrC_12 -> ChcHschMgrC_13. */
BOOL readChQualOffset(SueStepContext &step) { return sueReadStepConstant(step, chQualOffset); }

// Fills the new column from the constant that readChQualOffset read before the conversion; the
// passed cell is ignored and the column is fetched by name in the row.
void modifyChQualOffset(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("Read chQualOffset");
  BlibSueCell *cell = BlibSueGetCell(table, "chQualOffset", row);
  // A missing column is only traced, and a constant of -1 is taken as no value, so the cell keeps
  // what it already holds; any other constant, for example 12, is written into the row.
  if (cell == nullptr)
    TE_TRACE(TE_ERROR, "Failed to copy value");
  else if (sueStepConstant() != -1)
    cell->data.i_value = sueStepConstant();
  TE_RETURN_TRACE();
}

/* ---- value rules of the cell table's re-keying ---- */

/* The cell that scccemdbid_3_tmp gives the cell-carrier identifier, or -1.
** A cell table that cannot be read fails the step before its write
** (sueCellTableWasRead). */
int32_t cellOf(int32_t cellCarrierFroId) {
  // Starts at -1 so that, if the lookup leaves the out value untouched, the caller sees -1 and
  // keeps the carrier's identifier.
  int32_t cellFroId = -1;
  // A value rule receives only cell, table, row and column, so the database environment and the
  // reason buffer come from the running step.
  SueStepContext *step = sueRunningStep();
  // The call's own result is not tested here; only the out value reaches the caller.
  GetCellFroIdWithCellCarrierFroId(step->dbEnv, cellCarrierFroId, &cellFroId, step->reason);
  return cellFroId;
}

/* The row's key, a cell-carrier identifier, becomes its cell's identifier. */
void modifyTheClientsUniqueId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyTheClientsUniqueId");
  // The passed cell is ignored; the key is read by name from the new row and then overwritten in
  // place.
  BlibSueCell *cell = BlibSueGetCell(table, "theclientsuniqueid", row);
  if (cell == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get value");
  } else {
    const int32_t key = cell->data.i_value;
    // Example: a row keyed by carrier 7, whose cell is 3, gets key 3.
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
  // The carrier is read from the old table, because version 2 puts cellfroid in its place and the
  // new row no longer has carrierfroid.
  const BlibSueCell *carrier = BlibSueGetCell(sueRunningStep()->oldTable, "carrierfroid", row);
  BlibSueCell *cell = BlibSueGetCell(table, "cellfroid", row);
  if (carrier == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get carrierfroid cell");
  } else if (cell == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to get cellfroid cell");
  } else {
    const int32_t key = carrier->data.i_value;
    // The same lookup as for the key, so a row's key and its cellfroid come out equal whenever
    // both started as the same carrier.
    const int32_t cellFroId = cellOf(key);
    if (cellFroId != -1) {
      TE_TRACEF(TE_INFO, "Get cellFroId: %d with cellCarrierFroId: %d", cellFroId, key);
      // Example: carrier 7 mapped to cell 3 writes 3 into cellfroid.
      sueSetInt(cell, cellFroId);
    } else {
      TE_TRACE(TE_INFO,
               "Failed to get cellFroId with cellCarrierFroId. All values keep unchanged in table ChcHschCellMgrC_2");
      // Unlike the key rule, this branch writes the carrier's own identifier, so carrier 9 with no
      // cell gives cellfroid 9 rather than an empty column.
      sueSetInt(cell, key);
    }
  }
  TE_RETURN_TRACE();
}

/* ---- layouts: the manager table ---- */

/* The oldest version that has a step: the carrier's channel-quality,
** power and queue settings. */
constexpr auto kBcLrsHschMgrC_4 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("airratetypeselector", 1), sueInt("carrierfroid"),
    sueInt("cqiadjustmentOn"), sueInt("cqierrors", 10), sueInt("cqierrorsabsent", 10),
    sueInt("eulmaxnoschedch", 100), sueInt("eulmaxownuuload", 30), sueInt("eulmaxrotcoverage", 100),
    sueInt("eulminmargincoverage", 10), sueInt("eulnoergchgroups", 4), sueInt("eulnoisefloorlock"),
    sueInt("euloptimalnoisefloorestimate", -1040), sueInt("eulslidingwindowtime", 1800),
    sueInt("eulthermallevelprior", -1040), sueInt("hscoderesourceid"), sueInt("hspowermargin", 2),
    sueInt("hsscchmaxcodepower", -20), sueInt("hsscchmincodepower", -150), sueInt("maxeagchpowerdl", -183),
    sueInt("maxuserehichergchpowerdl", -183), sueInt("qualitycheckpower"), sueInt("queueselectalgorithm", 1));
/* The scheduler's congestion, delay and weight settings. */
constexpr auto kBcLrsHschMgrC_5 = sueNextVersionOf(
    kBcLrsHschMgrC_4, sueSetRule(convertEulSlidingWindowTime, "eulslidingwindowtime"),
    sueAppend(sueInt("hsincrementalredundencyon"), sueInt("schminpowernongbrhsusers"),
              sueInt("schpowerdeltacongbr", 50), sueInt("schcongthreshgbr", 5), sueInt("schcongperiodgbr", 5),
              sueInt("schnocongthreshgbr", 15), sueInt("schnocongperiodgbr", 5), sueInt("schcongthreshnongbr", 2),
              sueInt("schprioforabsressharing", 15), sueInt("schmaxdelay0", -1), sueInt("schmaxdelay1", -1),
              sueInt("schmaxdelay2", -1), sueInt("schmaxdelay3", -1), sueInt("schmaxdelay4", -1),
              sueInt("schmaxdelay5", 100), sueInt("schmaxdelay6", 10), sueInt("schmaxdelay7", -1),
              sueInt("schmaxdelay8", -1), sueInt("schmaxdelay9", -1), sueInt("schmaxdelay10", -1),
              sueInt("schmaxdelay11", -1), sueInt("schmaxdelay12", -1), sueInt("schmaxdelay13", -1),
              sueInt("schmaxdelay14", -1), sueInt("schmaxdelay15", -1), sueInt("schweight0", 1),
              sueInt("schweight1", 10), sueInt("schweight2", 200), sueInt("schweight3", 400),
              sueInt("schweight4", 600), sueInt("schweight5", 800), sueInt("schweight6", 1000),
              sueInt("schweight7", 4000), sueInt("schweight8", 1), sueInt("schweight9", 1), sueInt("schweight10", 1),
              sueInt("schweight11", 1), sueInt("schweight12", 1), sueInt("schweight13", 1), sueInt("schweight14", 1),
              sueInt("schweight15", 10000)));
constexpr auto kBcLrsHschMgrC_6 = sueNextVersionOf(kBcLrsHschMgrC_5, sueSetRule(ConvertSchWeight7, "schweight7"));
/* The first version the trigger runs convert. */
constexpr auto kBcLrsHschMgrC_7 = sueNextVersionOf(
    kBcLrsHschMgrC_6, sueSetDefault("schweight3", sueIntCell(300)), sueSetDefault("schweight4", sueIntCell(450)),
    sueSetDefault("schweight5", sueIntCell(900)),
    sueSetRules(SueRuleOn{"schweight3", ConvertSchWeight3}, SueRuleOn{"schweight4", ConvertSchWeight4},
                SueRuleOn{"schweight5", ConvertSchWeight5}));

// Version 8 appends two power columns, both defaulting to -123: 64 + 2 = 66.
constexpr auto kBcLrsHschMgrC_8 = sueNextVersionOf(
    kBcLrsHschMgrC_7, sueAppend(sueInt("maxuserehichpowerdltti2", -123), sueInt("maxeagchpowerdltti2", -123)));
// The first Chc version appends one feature state with no default given: 67 columns.
constexpr auto kChcHschMgrC_1 = sueNextVersionOf(kBcLrsHschMgrC_8, sueAppend(sueInt("featureStateEnhancedLayer2")));
// Version 2 puts featurestatehsdpaincrementalredundency where hsincrementalredundencyon was and
// fills it from the old switch through its rule; with two appended columns, 67 + 2 = 69.
constexpr auto kChcHschMgrC_2 = sueNextVersionOf(
    kChcHschMgrC_1,
    sueReplace("hsincrementalredundencyon",
               sueInt("featurestatehsdpaincrementalredundency", 0, modifyFeatureStateHsdpaIncrementalRedundency)),
    sueAppend(sueInt("ehichmincodepower", -220), sueInt("qualitycheckpowerehich")));
// Three columns appended, with no defaults given: 72.
constexpr auto kChcHschMgrC_3 = sueNextVersionOf(
    kChcHschMgrC_2, sueAppend(sueInt("extraHsScchPowerForSrbOnHsdpa"), sueInt("extraPowerForSrbOnHsdpa"),
                              sueInt("featureStateFDpchSrbOnHsdpa")));
// Three more columns appended: 75; the next version renames two of them without keeping their
// values.
constexpr auto kChcHschMgrC_4 =
    sueNextVersionOf(kChcHschMgrC_3, sueAppend(sueInt("featureStateHsdpaMcInactCtrl"), sueInt("hsdpaInactivityTimer"),
                                               sueInt("hsdpaMcActivityThreshold")));
/* The timer and the threshold are redefined: their old values are not carried over. */
constexpr auto kChcHschMgrC_5 =
    sueNextVersionOf(kChcHschMgrC_4, sueReplace("hsdpaInactivityTimer", sueInt("hsdpaMcInactivityTimer", 2)),
                     sueReplace("hsdpaMcActivityThreshold", sueInt("hsdpaMcActivityBufferThreshold", 2)));
// One feature state appended: 76.
constexpr auto kChcHschMgrC_6 = sueNextVersionOf(kChcHschMgrC_5, sueAppend(sueInt("featureStateCpc")));
// Version 7 appends a minimum-CQI column with default 8 and sixteen minimum bit rates, 0 to 15,
// each -1 by default: 76 + 17 = 93.
constexpr auto kChcHschMgrC_7 = sueNextVersionOf(
    kChcHschMgrC_6,
    sueAppend(sueInt("minBitRateMinCqi", 8), sueInt("minBitRate0", -1), sueInt("minBitRate1", -1),
              sueInt("minBitRate2", -1), sueInt("minBitRate3", -1), sueInt("minBitRate4", -1),
              sueInt("minBitRate5", -1), sueInt("minBitRate6", -1), sueInt("minBitRate7", -1),
              sueInt("minBitRate8", -1), sueInt("minBitRate9", -1), sueInt("minBitRate10", -1),
              sueInt("minBitRate11", -1), sueInt("minBitRate12", -1), sueInt("minBitRate13", -1),
              sueInt("minBitRate14", -1), sueInt("minBitRate15", -1)));
// Version 8 appends five HS-FACH columns and fifteen throughput columns, 0 to 14, of which only
// number 3 has a default (30): 93 + 20 = 113.
constexpr auto kChcHschMgrC_8 = sueNextVersionOf(
    kChcHschMgrC_7,
    sueAppend(sueInt("defaultCqiHsFach", 1), sueInt("extraCompHsFach", 40), sueInt("extraHsScchCompHsFach", 40),
              sueInt("extraCompForSigHsFach", 10), sueInt("extraHsScchCompForSigHsFach", 10),
              sueInt("throughputPqxHsFach0"), sueInt("throughputPqxHsFach1"), sueInt("throughputPqxHsFach2"),
              sueInt("throughputPqxHsFach3", 30), sueInt("throughputPqxHsFach4"), sueInt("throughputPqxHsFach5"),
              sueInt("throughputPqxHsFach6"), sueInt("throughputPqxHsFach7"), sueInt("throughputPqxHsFach8"),
              sueInt("throughputPqxHsFach9"), sueInt("throughputPqxHsFach10"), sueInt("throughputPqxHsFach11"),
              sueInt("throughputPqxHsFach12"), sueInt("throughputPqxHsFach13"), sueInt("throughputPqxHsFach14")));
// Two columns appended, each defaulting to 10: 115.
constexpr auto kChcHschMgrC_9 = sueNextVersionOf(
    kChcHschMgrC_8, sueAppend(sueInt("extraCompEnhUeDrx", 10), sueInt("extraHsScchCompEnhUeDrx", 10)));
// eulMaxTdUsers defaults to 8, and eulTdSchedulingFactor has no default given: 117.
constexpr auto kChcHschMgrC_10 =
    sueNextVersionOf(kChcHschMgrC_9, sueAppend(sueInt("eulTdSchedulingFactor"), sueInt("eulMaxTdUsers", 8)));
// eulDynRotMax defaults to 100 and eulDynRotMin to 50: 119.
constexpr auto kChcHschMgrC_11 =
    sueNextVersionOf(kChcHschMgrC_10, sueAppend(sueInt("eulDynRotMax", 100), sueInt("eulDynRotMin", 50)));
// Two columns appended, with defaults 1 and 20: 121.
constexpr auto kChcHschMgrC_12 = sueNextVersionOf(
    kChcHschMgrC_11, sueAppend(sueInt("eulFachNumOfDecoders", 1), sueInt("eulFachMaxDcchDtchTime", 20)));
// Version 13 places chQualOffset right after cqierrorsabsent rather than at the end, with default
// 14, and its rule overwrites it with the system constant when one was read: 122 columns.
constexpr auto kChcHschMgrC_13 = sueNextVersionOf(
    kChcHschMgrC_12, sueInsertAfter("cqierrorsabsent", sueInt("chQualOffset", 14, modifyChQualOffset)));
// fccRotMarginLow and fccRotMarginHigh, which the carrier table later takes over: 124.
constexpr auto kChcHschMgrC_14 =
    sueNextVersionOf(kChcHschMgrC_13, sueAppend(sueInt("fccRotMarginLow", 25), sueInt("fccRotMarginHigh", 40)));

// These compile-time counts follow the edits above: sueAppend and sueInsertAfter add their
// columns, while sueReplace, sueSetRule, sueSetRules and sueSetDefault keep the count. Any layout
// change needs its number changed here too.
static_assert(kBcLrsHschMgrC_4.size() == 23 && kBcLrsHschMgrC_5.size() == 64 && kBcLrsHschMgrC_6.size() == 64);
static_assert(kBcLrsHschMgrC_7.size() == 64 && kBcLrsHschMgrC_8.size() == 66);
static_assert(kChcHschMgrC_1.size() == 67 && kChcHschMgrC_2.size() == 69 && kChcHschMgrC_3.size() == 72);
static_assert(kChcHschMgrC_4.size() == 75 && kChcHschMgrC_5.size() == 75 && kChcHschMgrC_6.size() == 76);
static_assert(kChcHschMgrC_7.size() == 93 && kChcHschMgrC_8.size() == 113 && kChcHschMgrC_9.size() == 115);
static_assert(kChcHschMgrC_10.size() == 117 && kChcHschMgrC_11.size() == 119 && kChcHschMgrC_12.size() == 121);
static_assert(kChcHschMgrC_13.size() == 122 && kChcHschMgrC_14.size() == 124);

/* ---- layouts: the cell and the carrier table ---- */

/* The uplink-load settings, which the carrier table takes over. */
#define HSCH_CARRIER_SETTINGS                                                                                  \
  "eulmaxrotcoverage", "eulmaxownuuload", "eulslidingwindowtime", "eulnoisefloorlock",                        \
      "euloptimalnoisefloorestimate", "eulthermallevelprior", "fccRotMarginLow", "fccRotMarginHigh"

/* The scheduler settings per cell: the carrier moves to second place. */
constexpr auto kChcHschCellMgrC_1 =
    sueNextVersionOf(kChcHschMgrC_14, sueRemove("carrierfroid", HSCH_CARRIER_SETTINGS),
                     sueInsertAfter("theclientsuniqueid", sueInt("carrierfroid")));
// The carrier table keeps the key, carrierfroid and the eight uplink-load settings, 2 + 8 = 10
// columns, read from the same version-14 table as the cell table.
constexpr auto kChcHschCarrierMgrC_1 =
    sueNextVersionOf(kChcHschMgrC_14, sueSelect("theclientsuniqueid", "carrierfroid", HSCH_CARRIER_SETTINGS));
#undef HSCH_CARRIER_SETTINGS
/* Keyed by cell instead of cell carrier. */
constexpr auto kChcHschCellMgrC_2 =
    sueNextVersionOf(kChcHschCellMgrC_1, sueReplace("carrierfroid", sueInt("cellfroid", 0, modifyCellFroId)),
                     sueSetRule(modifyTheClientsUniqueId, "theclientsuniqueid"));
// Version 3 appends one power-sharing column with default 530: 117.
constexpr auto kChcHschCellMgrC_3 =
    sueNextVersionOf(kChcHschCellMgrC_2, sueAppend(sueInt("powerSharingMaxTransmissionPower", 530)));
// Version 4 appends one column with no default given: 118.
constexpr auto kChcHschCellMgrC_4 = sueNextVersionOf(kChcHschCellMgrC_3, sueAppend(sueInt("eulMcActivationDelayTime")));

// Cell table: 124 minus carrierfroid and the eight settings is 115, and carrierfroid again in
// second place makes 116; the carrier table has 10.
static_assert(kChcHschCellMgrC_1.size() == 116 && kChcHschCarrierMgrC_1.size() == 10);
static_assert(kChcHschCellMgrC_2.size() == 116 && kChcHschCellMgrC_3.size() == 117 &&
              kChcHschCellMgrC_4.size() == 118);

/* ---- the routines of the steps that do more than one conversion ---- */

BOOL convertGeneric(const char *oldName, SueTemplate oldColumns, const char *newName, SueTemplate newColumns,
                    SueStepContext &step) {
  // Hands both layouts' arrays and counts, with the step's database environment and reason buffer,
  // to SueConvertTable and returns its result unchanged.
  return SueConvertTable(oldName, oldColumns.columns, oldColumns.count, newName, newColumns.columns,
                         newColumns.count, step.dbEnv, step.reason);
}

/* The carrier half of the split (the row of that name). */
BOOL convertCarrierHalf(SueStepContext &step);

/* The manager table is read once for each of its two new tables: first the
** cell table (the row's new table), then, only when that was written, the
** carrier table. */
BOOL splitManagerTable(SueStepContext &step) {
  // Both halves read the same version-14 table; the cell half takes its tables from the step's own
  // row, while the carrier half looks its row up by name.
  const SueStepRow *row = step.row;
  // If the cell table is not written, the carrier table is never tried and the step fails.
  if (!convertGeneric(row->oldTable, row->oldColumns, row->newTable, row->newColumns, step)) return FALSE;
  // A failure of the carrier half also fails the step, with the cell table already written.
  return convertCarrierHalf(step);
}

/* Reads the old table and copies it into the new layout, whose rules
** re-key each row; writes the new table only when every lookup could read
** the cell table. */
BOOL copyAndWriteCells(SueStepContext &step, BlibSueTable *oldTable, BlibSueTable *newTable) {
  // Every failure below traces a standard text under this row's name and falls through to the
  // final FALSE.
  const SueStepRow *row = step.row;
  uint32_t present = 0;
  // present is set by the read; 0 means the old table has nothing to convert.
  if (!BlibSueReadTable(oldTable, &present, step.dbEnv, nullptr)) {
    TE_UNIT_TRACEF(row->name, TE_ERROR, kSueStandardTexts.readFailed, row->oldTable);
  } else if (present == 0) {
    TE_UNIT_TRACEF(row->name, TE_INFO, kSueStandardTexts.sourceAbsent, row->oldTable);
    // A missing source is not an error: the step succeeds and no new table is written.
    return TRUE;
  } else if (!BlibSueCopyTable(oldTable, newTable, nullptr)) {
    TE_UNIT_TRACEF(row->name, TE_ERROR, kSueStandardTexts.copyFailed, row->oldTable, row->newTable);
  } else if (!sueCellTableWasRead(step, row->newTable)) {
    /* traced: nothing is written */
  } else if (!BlibSueWriteBigTable(newTable, step.dbEnv, nullptr)) {
    TE_UNIT_TRACEF(row->name, TE_ERROR, kSueStandardTexts.writeFailed, row->newTable);
  } else {
    // Only this branch, after a successful write, returns TRUE.
    return TRUE;
  }
  return FALSE;
}

/* The longhand chain of ChcHschCellMgrC_1 -> ChcHschCellMgrC_2, with the
** lookups' outcome checked between the copy and the write. */
BOOL rekeyCellRows(SueStepContext &step) {
  const SueStepRow *row = step.row;
  // Both tables are sized by the row's capacity, 24 for this step, and kept in the step rather
  // than in locals, since modifyCellFroId reads the old row through sueRunningStep()->oldTable.
  step.oldTable = BlibSueCreateTable(row->oldTable, nullptr, row->capacity, row->oldColumns.count,
                                     row->oldColumns.columns);
  step.newTable = BlibSueCreateTable(row->newTable, nullptr, row->capacity, row->newColumns.count,
                                     row->newColumns.columns);
  BOOL result = FALSE;
  // A table that could not be created leaves result FALSE and skips the copy entirely.
  if (step.oldTable == nullptr)
    TE_UNIT_TRACE(row->name, TE_ERROR, kSueStandardTexts.createOldFailed);
  else if (step.newTable == nullptr)
    TE_UNIT_TRACE(row->name, TE_ERROR, kSueStandardTexts.createNewFailed);
  else
    result = copyAndWriteCells(step, step.oldTable, step.newTable);
  // Cleanup runs on every path, whether the step succeeded or not, and destroys the new table
  // before the old one.
  if (step.newTable != nullptr) BlibSueDestroyTable(step.newTable);
  if (step.oldTable != nullptr) BlibSueDestroyTable(step.oldTable);
  // Clearing both pointers means a later reader of the step finds nullptr instead of a freed
  // table.
  step.oldTable = step.newTable = nullptr;
  return result;
}

/* ---- steps ---- */

constexpr uint32_t kCarrierRows = 24; /* one row per carrier; the in-memory tables grow beyond */

// Each row names a step, its style, its old and new tables and their layouts, and the rows with
// named fields add a capacity, flags or routines. The live chain comes first, with the carrier
// half placed right after the split, then the older links 4 to 7, then the FINISH rows. SUE_OWN
// rows name their routine in .run, and the 12 -> 13 step and the re-keying step also name before
// and after routines.
constexpr SueStepRow kSteps[] = {
    {.name = "Convert_BcLrsHschMgrC_7_to_BcLrsHschMgrC_8", .style = SUE_LONGHAND, .oldTable = "BcLrsHschMgrC_7",
     .oldColumns = kBcLrsHschMgrC_7, .newTable = "BcLrsHschMgrC_8", .newColumns = kBcLrsHschMgrC_8,
     .capacity = kCarrierRows},
    {.name = "Convert_BcLrsHschMgrC_8_to_ChcHschMgrC_1", .style = SUE_LONGHAND, .oldTable = "BcLrsHschMgrC_8",
     .oldColumns = kBcLrsHschMgrC_8, .newTable = "ChcHschMgrC_1", .newColumns = kChcHschMgrC_1,
     .capacity = kCarrierRows},
    {.name = "Convert_ChcHschMgrC_1_to_ChcHschMgrC_2", .style = SUE_LONGHAND, .oldTable = "ChcHschMgrC_1",
     .oldColumns = kChcHschMgrC_1, .newTable = "ChcHschMgrC_2", .newColumns = kChcHschMgrC_2,
     .capacity = kCarrierRows, .flags = SUE_CHECK_SOURCE},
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
    {.name = "Convert_ChcHschMgrC_12_to_ChcHschMgrC_13", .style = SUE_GENERIC, .oldTable = "ChcHschMgrC_12",
     .oldColumns = kChcHschMgrC_12, .newTable = "ChcHschMgrC_13", .newColumns = kChcHschMgrC_13,
     .before = readChQualOffset, .after = sueEndScratch},
    {"Convert_ChcHschMgrC_13_to_ChcHschMgrC_14", SUE_GENERIC, "ChcHschMgrC_13", kChcHschMgrC_13, "ChcHschMgrC_14",
     kChcHschMgrC_14},
    {.name = "Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1", .style = SUE_OWN,
     .oldTable = "ChcHschMgrC_14", .oldColumns = kChcHschMgrC_14, .newTable = "ChcHschCellMgrC_1",
     .newColumns = kChcHschCellMgrC_1, .flags = SUE_CHECK_SOURCE, .run = splitManagerTable},
    /* The carrier half of the split: the split step runs it after the cell
    ** table was written; no list calls it on its own. */
    {"Convert_ChcHschMgrC_14_to_ChcHschCarrierMgrC_1", SUE_GENERIC, "ChcHschMgrC_14", kChcHschMgrC_14,
     "ChcHschCarrierMgrC_1", kChcHschCarrierMgrC_1},
    {.name = "Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2", .style = SUE_OWN, .oldTable = "ChcHschCellMgrC_1",
     .oldColumns = kChcHschCellMgrC_1, .newTable = "ChcHschCellMgrC_2", .newColumns = kChcHschCellMgrC_2,
     .capacity = kCarrierRows, .flags = SUE_CHECK_SOURCE, .run = rekeyCellRows,
     .before = sueStartCellLookup, .after = sueEndScratch},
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
     .oldColumns = kBcLrsHschMgrC_6, .newTable = "BcLrsHschMgrC_7", .newColumns = kBcLrsHschMgrC_7,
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

// Defined here rather than above because it needs kSteps, which refers to splitManagerTable, which
// calls this function; the forward declaration above breaks that circle.
BOOL convertCarrierHalf(SueStepContext &step) {
  // The row is found by its name in kSteps as a constant expression, so renaming that row needs
  // the same change in this text.
  constexpr const SueStepRow *carriers = sueRowOf(kSteps, "Convert_ChcHschMgrC_14_to_ChcHschCarrierMgrC_1");
  // Reads ChcHschMgrC_14 a second time and writes ChcHschCarrierMgrC_1 with the 10-column layout,
  // under the split step's environment and reason.
  return convertGeneric(carriers->oldTable, carriers->oldColumns, carriers->newTable, carriers->newColumns, step);
}

}  // namespace

// The family lists every row of kSteps, the carrier half included, and its count follows the array
// through sizeof.
const SueFamily hsSchedulerManagerFamily = {"HS-scheduler manager", kSteps, sizeof kSteps / sizeof kSteps[0]};

// One macro per step function, each naming its row of kSteps; the carrier-half row has no macro,
// so it is reached only through the split.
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
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_12_to_ChcHschMgrC_13)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_13_to_ChcHschMgrC_14)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschMgrC_14_to_ChcHschCellMgrC_1_and_ChcHschCarrierMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschCellMgrC_1_to_ChcHschCellMgrC_2)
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
