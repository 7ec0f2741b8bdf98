/*
** Node B O&M data tables (see node_om_data_tables.h): the value rules of
** the three links that fill a new column from another one, the routines
** that give the first of them the HS-scheduler node table, the layouts of
** the versions, and the steps as rows.
*/
#include "node_om_data_tables.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "hs_scheduler_node_tables.h"
#include "te_handlers.h"

namespace {

// Converts each node's O&M data table one version at a time, with each step a row of kSteps that
// names the old and new tables and their column layouts. Most rows are SUE_MODIFY steps driven
// only by the layouts. Two longhand rows carry their own failure texts, and the link to version 11
// also has before and after routines. Value rules are attached to columns declared with sueInt and
// a default; each rule receives the new cell, the new table and the row number. Within the link to
// version 11, readHschZbtMgr stores the node table in the step's scratch record,
// modifyFeatureStatePerHarqProcessGrant reads it back through sueRunningScratch, and
// releaseHschZbtMgr ends the scratch record.
constexpr char TE_UNIT[] = "ChcRrhOmNodeBData";

/* ---- the HS-scheduler node table of the link to version 11 ---- */

constexpr char kHschZbtMgrTable[] = "ChcHschZbtMgrC_10";
// The same capacity is used for the node table created in readHschZbtMgr and as the .capacity of
// the link to version 11, so both tables of that step start with equal room.
constexpr uint32_t kNodeRows = 100; /* one row per node; the in-memory tables grow beyond */

/* The node table stays in the step's scratch record while the step runs
** (null when the database does not hold it). */

/* Before routine of the link to version 11: reads ChcHschZbtMgrC_10 in the
** layout its own family gives it. Without that table the O&M rows are
** converted all the same, with the feature state at its default: leaving
** version 11 unwritten would lose the node's whole O&M table when FINISH
** drops version 10. */
BOOL readHschZbtMgr(SueStepContext &step) {
  // The row's name serves as the trace unit, so every trace this routine writes carries the name
  // of the step that failed or skipped.
  const char *unit = step.row->name;
  // Taking the layout from hsSchedulerNodeFamily means the read uses exactly the columns that
  // family defines for ChcHschZbtMgrC_10; a separate copy of the layout here could drift from that
  // definition.
  const SueTemplate layout = sueLayoutOf(hsSchedulerNodeFamily, kHschZbtMgrTable);
  // A zero count means the family has no layout under this table name. The assert only catches
  // this in builds without NDEBUG.
  assert(layout.count > 0);
  // The pointer is bound by reference into the scratch record, so the assignments below, including
  // the reset to null, land directly where the value rule and the after routine look for them.
  BlibSueTable *&hschZbtMgr = sueStartScratch<SueTableScratch>(step).table;
  // If creation fails the step returns FALSE. The scratch record was already started on the line
  // above, and the after routine ends it on this path too.
  hschZbtMgr = BlibSueCreateTable(kHschZbtMgrTable, nullptr, kNodeRows, layout.count, layout.columns);
  if (hschZbtMgr == nullptr) {
    TE_UNIT_TRACE(unit, TE_ERROR, "Failed to create old HschZbt mgr table");
    return FALSE;
  }
  // BlibSueReadTable sets this to nonzero when the table exists in the database. A read that
  // returns FALSE is a real error and fails the step; an absent table is not an error.
  uint32_t present = 0;
  if (!BlibSueReadTable(hschZbtMgr, &present, step.dbEnv, nullptr)) {
    TE_UNIT_TRACE(unit, TE_ERROR, "Failed to read/check precense of old HschZbt mgr table");
    return FALSE;
  }
  // When the node table is absent, the step still returns TRUE so the O&M rows are converted. The
  // value rule then finds a null pointer and leaves featureStatePerHarqProcessGrant at its layout
  // default of 0.
  if (present == 0) {
    TE_UNIT_TRACEF(unit, TE_INFO,
                   "Source table '%s' not present in DB, featureStatePerHarqProcessGrant keeps its default",
                   kHschZbtMgrTable);
    BlibSueDestroyTable(hschZbtMgr);
    // Resetting the pointer to null stops the value rule and the after routine from reaching a
    // table that has just been destroyed.
    hschZbtMgr = nullptr;
  }
  return TRUE;
}

/* After routine of the same link, on every path: the node table goes with
** the step's scratch record. */
void releaseHschZbtMgr(SueStepContext &step) {
  // This is paired with sueStartScratch in readHschZbtMgr. It is the only place where the scratch
  // record of the link to version 11 is ended.
  sueEndScratch(step);
}

/* ---- value rules ---- */

/* A value that a new column takes from a column of another table, the row
** with the same number (rows are matched by position). Each failure text
** takes the name of the table that lacks the cell; the new cell then keeps
** its default. */
struct TakenValue {
  const char *sourceColumn;
  const char *newColumn;
  // Each text is a format string for TE_TRACEF. The value text takes exactly one %d, and each of
  // the two failure texts takes exactly one %s, the table name.
  const char *value;        /* group 9, with the value taken */
  const char *noSourceCell; /* group 1, with the source table */
  const char *noNewCell;    /* group 1, with the new table */
};

// Copies the integer in sourceColumn of row row in the source table into newColumn of the same row
// in the new table. For example, source row 0 holding 1 gives new row 0 the value 1. The cell
// parameter is only traced; the target cell is looked up by name. If either lookup fails, nothing
// is written and the target keeps its default.
void takeValue(const TakenValue &taken, BlibSueTable *source, const BlibSueCell *cell, BlibSueTable *table,
               int32_t row) {
  TE_TRACEF(TE_DETAIL9, "RowNumber:%d. Value type:%d", static_cast<int>(row), static_cast<int>(cell->type));
  // Rows are paired by position alone, so a source with fewer rows than the new table yields no
  // cell for the surplus rows, assuming BlibSueGetCell then returns null as the check expects.
  const BlibSueCell *from = BlibSueGetCell(source, taken.sourceColumn, row);
  if (from == nullptr) {
    TE_TRACEF(TE_ERROR, taken.noSourceCell, source->name);
    return;
  }
  BlibSueCell *to = BlibSueGetCell(table, taken.newColumn, row);
  if (to == nullptr) {
    TE_TRACEF(TE_ERROR, taken.noNewCell, table->name);
    return;
  }
  TE_TRACEF(TE_DETAIL9, taken.value, static_cast<int>(from->data.i_value));
  // Only i_value is copied, so both columns must hold integers; the cell's type is traced above
  // for this reason.
  to->data.i_value = from->data.i_value;
}

/* The HS-scheduler node table's feature state moves into the O&M table
** before the node table's next version drops it. */
void modifyFeatureStatePerHarqProcessGrant(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyFeatureStatePerHarqProcessGrant");
  // The initializer in the if reads the table that readHschZbtMgr left in scratch. A null there
  // means the node table was absent, and the new column then keeps its default of 0. The source
  // and new columns have the same name.
  if (BlibSueTable *hschZbtMgr = sueRunningScratch<SueTableScratch>().table; hschZbtMgr != nullptr)
    takeValue({"featureStatePerHarqProcessGrant", "featureStatePerHarqProcessGrant",
               "featureStatePerHarqProcessGrant: %d. ",
               "Failed to get featureStatePerHarqProcessGrant value from table %s",
               "Failed to get featureStatePerHarqProcessGrant value from table %s"},
              hschZbtMgr, cell, table, row);
  TE_RETURN_TRACE();
}

/* The dynamic HS code allocation is now called increased HS code capacity. */
void modifyFeatureStateIncreasedHsCodeCap(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyFeatureStateIncreasedHsCodeCap");
  // The source is the running step's old table, ChcRrhOmNodeBData_14, which still holds
  // featureStateDynHsCodeAlloc. In the new layout that column has been replaced by
  // featureStateIncreasedHsCodeCap.
  takeValue({"featureStateDynHsCodeAlloc", "featureStateIncreasedHsCodeCap", "featureStateDynHsCodeAlloc: %d. ",
             "Failed to get featureStateDynHsCodeAlloc value from OM NodeB data table %s",
             "Failed to get featureStateIncreasedHsCodeCap value from table %s"},
            sueRunningStep()->oldTable, cell, table, row);
  TE_RETURN_TRACE();
}

/* Pool 1's share of one direction, and pool 2's, which the copy put into
** the same row before it. Failure texts take the new table's name. */
struct PoolShares {
  const char *poolOne;
  const char *poolTwo;
  // This text takes two %d values, pool 1 first, and it is traced after the write, so it shows the
  // share pool 1 was given.
  const char *values;    /* group 9: pool 1's share, pool 2's share */
  const char *noPoolOne; /* group 1 */
  const char *noPoolTwo; /* group 1 */
};

/* Pool 1 gets what pool 2 leaves of 100 percent. A share of pool 2 outside
** 0 to 100 is no percentage: pool 1 gets no share below 0 or above 100
** (the difference is traced) rather than a negative share, or one past
** the integer's range. */
void giveRestToPoolOne(const PoolShares &pools, const BlibSueCell *cell, BlibSueTable *table, int32_t row) {
  // Both pools are read from the new table in the same row. Pool 1 is looked up first, and if
  // either lookup fails, pool 1 keeps its layout default of 100.
  TE_TRACEF(TE_DETAIL9, "RowNumber:%d. Value type:%d", static_cast<int>(row), static_cast<int>(cell->type));
  BlibSueCell *poolOne = BlibSueGetCell(table, pools.poolOne, row);
  if (poolOne == nullptr) {
    TE_TRACEF(TE_ERROR, pools.noPoolOne, table->name);
    return;
  }
  const BlibSueCell *poolTwo = BlibSueGetCell(table, pools.poolTwo, row);
  if (poolTwo == nullptr) {
    TE_TRACEF(TE_ERROR, pools.noPoolTwo, table->name);
    return;
  }
  // Widening to 64 bits before subtracting keeps 100 minus INT32_MIN from overflowing. For pool 2
  // at 30, rest is 70 and pool 1 gets 70. For pool 2 at -20, rest is 120 and is clamped to 100.
  // For pool 2 at 150, rest is -50 and is clamped to 0. Both clamped cases are traced.
  const int64_t rest = 100 - static_cast<int64_t>(poolTwo->data.i_value);
  const int32_t share = static_cast<int32_t>(std::clamp<int64_t>(rest, 0, 100));
  if (share != rest)
    TE_TRACEF(TE_INFO, "%s: %d is no share of 100 percent, %s set to %d in row %d", pools.poolTwo,
              static_cast<int>(poolTwo->data.i_value), pools.poolOne, static_cast<int>(share), static_cast<int>(row));
  // The share is written with sueSetInt, while takeValue writes i_value directly.
  sueSetInt(poolOne, share);
  TE_TRACEF(TE_DETAIL9, pools.values, static_cast<int>(poolOne->data.i_value), static_cast<int>(poolTwo->data.i_value));
}

// This rule is attached to dlLicFractBBpool1 in version 20 and reads dlLicFractBBpool2 from the
// same row.
void modifyDlLicFractBBpool(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyDlLicFractBBpool");
  giveRestToPoolOne({"dlLicFractBBpool1", "dlLicFractBBpool2", "dlLicFractBBpool1: %d, dlLicFractBBpool2: %d. ",
                     "Failed to get dlLicFractBBpool1 value from table %s",
                     "Failed to get dlLicFractBBpool2 value from table %s"},
                    cell, table, row);
  TE_RETURN_TRACE();
}

// This is the uplink counterpart of modifyDlLicFractBBpool and differs only in its column names
// and texts.
void modifyUlLicFractBBpool(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyUlLicFractBBpool");
  giveRestToPoolOne({"ulLicFractBBpool1", "ulLicFractBBpool2", "ulLicFractBBpool1: %d, ulLicFractBBpool2: %d. ",
                     "Failed to get ulLicFractBBpool1 value from table %s",
                     "Failed to get ulLicFractBBpool2 value from table %s"},
                    cell, table, row);
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

/* Pool 2's shares of the baseband capacity, in percent. */
constexpr auto kEqcRrhOmNodeBData_1 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("dlLicFractBBpool2"), sueInt("ulLicFractBBpool2"));
// Each version is built from the previous one with sueNextVersionOf, so a column appended once is
// carried into every later layout unless a later sueReplace swaps it.
constexpr auto kChcRrhOmNodeBData_1 = sueNextVersionOf(kEqcRrhOmNodeBData_1, sueAppend(sueInt("featureStateEul2msTti")));
constexpr auto kChcRrhOmNodeBData_2 = sueNextVersionOf(kChcRrhOmNodeBData_1, sueAppend(sueInt("featureStateGrake")));
constexpr auto kChcRrhOmNodeBData_3 =
    sueNextVersionOf(kChcRrhOmNodeBData_2, sueAppend(sueInt("featureStateMbmsIubEfficiency")));
constexpr auto kChcRrhOmNodeBData_4 =
    sueNextVersionOf(kChcRrhOmNodeBData_3, sueAppend(sueInt("featureStateEulForLargeZbtConfig")));
constexpr auto kChcRrhOmNodeBData_5 =
    sueNextVersionOf(kChcRrhOmNodeBData_4, sueAppend(sueInt("featureStateIncrNumHsCodes")));
constexpr auto kChcRrhOmNodeBData_6 = sueNextVersionOf(kChcRrhOmNodeBData_5, sueAppend(sueInt("featureStateMixedMode")));
constexpr auto kChcRrhOmNodeBData_7 =
    sueNextVersionOf(kChcRrhOmNodeBData_6, sueAppend(sueInt("featureStateHsdpaRbrQosProfiling")));
constexpr auto kChcRrhOmNodeBData_8 =
    sueNextVersionOf(kChcRrhOmNodeBData_7, sueAppend(sueInt("featureStateInterferenceSuppression")));
constexpr auto kChcRrhOmNodeBData_9 =
    sueNextVersionOf(kChcRrhOmNodeBData_8, sueAppend(sueInt("featureStateHsAqmCongCtrl"),
                                                     sueInt("featureStatePsiCoverage"), sueInt("featureStateCeCapEul")));
constexpr auto kChcRrhOmNodeBData_10 =
    sueNextVersionOf(kChcRrhOmNodeBData_9, sueAppend(sueInt("featureStateMpLoadSharing")));
// This is the first column that has a value rule. Its default of 0 remains whenever the node table
// or its cell is missing.
constexpr auto kChcRrhOmNodeBData_11 = sueNextVersionOf(
    kChcRrhOmNodeBData_10,
    sueAppend(sueInt("featureStatePerHarqProcessGrant", 0, modifyFeatureStatePerHarqProcessGrant)));
constexpr auto kChcRrhOmNodeBData_12 = sueNextVersionOf(kChcRrhOmNodeBData_11, sueAppend(sueInt("featureStateUlFcc")));
constexpr auto kChcRrhOmNodeBData_13 =
    sueNextVersionOf(kChcRrhOmNodeBData_12, sueAppend(sueInt("featureStateIntSuppEul10ms")));
constexpr auto kChcRrhOmNodeBData_14 = sueNextVersionOf(
    kChcRrhOmNodeBData_13, sueAppend(sueInt("featureStateCeExtForEul"), sueInt("featureStateDynHsCodeAlloc")));
// sueReplace swaps featureStateDynHsCodeAlloc for the renamed column without adding one, which is
// why versions 14 and 15 both count 20 columns.
constexpr auto kChcRrhOmNodeBData_15 = sueNextVersionOf(
    kChcRrhOmNodeBData_14, sueReplace("featureStateDynHsCodeAlloc", sueInt("featureStateIncreasedHsCodeCap", 0,
                                                                           modifyFeatureStateIncreasedHsCodeCap)));
constexpr auto kChcRrhOmNodeBData_16 =
    sueNextVersionOf(kChcRrhOmNodeBData_15, sueAppend(sueInt("featureStateHsdpaMcInterDuSched")));
constexpr auto kChcRrhOmNodeBData_17 = sueNextVersionOf(
    kChcRrhOmNodeBData_16, sueAppend(sueInt("featureStateCombinedCell"), sueInt("featureStateIntSuppAllBearers")));
constexpr auto kChcRrhOmNodeBData_18 =
    sueNextVersionOf(kChcRrhOmNodeBData_17, sueAppend(sueInt("featureStateCeEfficiencyEul")));
constexpr auto kChcRrhOmNodeBData_19 =
    sueNextVersionOf(kChcRrhOmNodeBData_18, sueAppend(sueInt("featureStateIncreasedCCSupport")));
/* The shares of pools 1 to 4. */
constexpr auto kChcRrhOmNodeBData_20 = sueNextVersionOf(
    kChcRrhOmNodeBData_19,
    sueAppend(sueInt("dlLicFractBBpool1", 100, modifyDlLicFractBBpool),
              sueInt("ulLicFractBBpool1", 100, modifyUlLicFractBBpool), sueInt("dlLicFractBBpool3"),
              sueInt("ulLicFractBBpool3"), sueInt("dlLicFractBBpool4"), sueInt("ulLicFractBBpool4")));

// Each count must equal the previous count plus the columns appended. For example, version 8 has
// 11, version 9 appends three to reach 14, and version 20 appends six to 25 to reach 31. A layout
// edit that does not update these counts stops the build.
static_assert(kEqcRrhOmNodeBData_1.size() == 3 && kChcRrhOmNodeBData_1.size() == 4 && kChcRrhOmNodeBData_2.size() == 5);
static_assert(kChcRrhOmNodeBData_3.size() == 6 && kChcRrhOmNodeBData_4.size() == 7 && kChcRrhOmNodeBData_5.size() == 8);
static_assert(kChcRrhOmNodeBData_6.size() == 9 && kChcRrhOmNodeBData_7.size() == 10 &&
              kChcRrhOmNodeBData_8.size() == 11);
static_assert(kChcRrhOmNodeBData_9.size() == 14 && kChcRrhOmNodeBData_10.size() == 15 &&
              kChcRrhOmNodeBData_11.size() == 16);
static_assert(kChcRrhOmNodeBData_12.size() == 17 && kChcRrhOmNodeBData_13.size() == 18 &&
              kChcRrhOmNodeBData_14.size() == 20);
static_assert(kChcRrhOmNodeBData_15.size() == 20 && kChcRrhOmNodeBData_16.size() == 21 &&
              kChcRrhOmNodeBData_17.size() == 23);
static_assert(kChcRrhOmNodeBData_18.size() == 24 && kChcRrhOmNodeBData_19.size() == 25 &&
              kChcRrhOmNodeBData_20.size() == 31);

/* ---- steps ---- */

/* The texts of the two longhand links. */
constexpr SueStepTexts kLinkTo11Texts = {
    .createOldFailed = "Failed to create old OM NodeB data table",
    .createNewFailed = "Failed to create new OM NodeB data table",
    .readFailed = "Failed to read/check precense of old OM NodeB table",
};
// These texts differ from kLinkTo11Texts only in the read failure wording.
constexpr SueStepTexts kLinkTo15Texts = {
    .createOldFailed = "Failed to create old OM NodeB data table",
    .createNewFailed = "Failed to create new OM NodeB data table",
    .readFailed = "Failed to read/check precense of old OM NodeB data tables",
};

// SUE_MODIFY rows list, by position, the name, style, old table, old columns, new table and new
// columns; the longhand rows use designated fields. Every row name matches a declaration in
// node_om_data_tables.h and a SUE_DEFINE_STEP line below. FINISH rows need only the table to drop:
// there is one for each version from EqcRrhOmNodeBData_1 to ChcRrhOmNodeBData_19, and none for
// version 20.
constexpr SueStepRow kSteps[] = {
    {"Convert_EqcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_1", SUE_MODIFY, "EqcRrhOmNodeBData_1", kEqcRrhOmNodeBData_1,
     "ChcRrhOmNodeBData_1", kChcRrhOmNodeBData_1},
    {"Convert_ChcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_2", SUE_MODIFY, "ChcRrhOmNodeBData_1", kChcRrhOmNodeBData_1,
     "ChcRrhOmNodeBData_2", kChcRrhOmNodeBData_2},
    {"Convert_ChcRrhOmNodeBData_2_to_ChcRrhOmNodeBData_3", SUE_MODIFY, "ChcRrhOmNodeBData_2", kChcRrhOmNodeBData_2,
     "ChcRrhOmNodeBData_3", kChcRrhOmNodeBData_3},
    {"Convert_ChcRrhOmNodeBData_3_to_ChcRrhOmNodeBData_4", SUE_MODIFY, "ChcRrhOmNodeBData_3", kChcRrhOmNodeBData_3,
     "ChcRrhOmNodeBData_4", kChcRrhOmNodeBData_4},
    {"Convert_ChcRrhOmNodeBData_4_to_ChcRrhOmNodeBData_5", SUE_MODIFY, "ChcRrhOmNodeBData_4", kChcRrhOmNodeBData_4,
     "ChcRrhOmNodeBData_5", kChcRrhOmNodeBData_5},
    {"Convert_ChcRrhOmNodeBData_5_to_ChcRrhOmNodeBData_6", SUE_MODIFY, "ChcRrhOmNodeBData_5", kChcRrhOmNodeBData_5,
     "ChcRrhOmNodeBData_6", kChcRrhOmNodeBData_6},
    {"Convert_ChcRrhOmNodeBData_6_to_ChcRrhOmNodeBData_7", SUE_MODIFY, "ChcRrhOmNodeBData_6", kChcRrhOmNodeBData_6,
     "ChcRrhOmNodeBData_7", kChcRrhOmNodeBData_7},
    {"Convert_ChcRrhOmNodeBData_7_to_ChcRrhOmNodeBData_8", SUE_MODIFY, "ChcRrhOmNodeBData_7", kChcRrhOmNodeBData_7,
     "ChcRrhOmNodeBData_8", kChcRrhOmNodeBData_8},
    {"Convert_ChcRrhOmNodeBData_8_to_ChcRrhOmNodeBData_9", SUE_MODIFY, "ChcRrhOmNodeBData_8", kChcRrhOmNodeBData_8,
     "ChcRrhOmNodeBData_9", kChcRrhOmNodeBData_9},
    {"Convert_ChcRrhOmNodeBData_9_to_ChcRrhOmNodeBData_10", SUE_MODIFY, "ChcRrhOmNodeBData_9", kChcRrhOmNodeBData_9,
     "ChcRrhOmNodeBData_10", kChcRrhOmNodeBData_10},
    /* Its own presence check first, so that the node table is read only
    ** when there is an O&M table to convert. */
    {.name = "Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11", .style = SUE_LONGHAND,
     .oldTable = "ChcRrhOmNodeBData_10", .oldColumns = kChcRrhOmNodeBData_10, .newTable = "ChcRrhOmNodeBData_11",
     .newColumns = kChcRrhOmNodeBData_11, .capacity = kNodeRows, .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kLinkTo11Texts, .before = readHschZbtMgr, .after = releaseHschZbtMgr},
    {"Convert_ChcRrhOmNodeBData_11_to_ChcRrhOmNodeBData_12", SUE_MODIFY, "ChcRrhOmNodeBData_11", kChcRrhOmNodeBData_11,
     "ChcRrhOmNodeBData_12", kChcRrhOmNodeBData_12},
    {"Convert_ChcRrhOmNodeBData_12_to_ChcRrhOmNodeBData_13", SUE_MODIFY, "ChcRrhOmNodeBData_12", kChcRrhOmNodeBData_12,
     "ChcRrhOmNodeBData_13", kChcRrhOmNodeBData_13},
    {"Convert_ChcRrhOmNodeBData_13_to_ChcRrhOmNodeBData_14", SUE_MODIFY, "ChcRrhOmNodeBData_13", kChcRrhOmNodeBData_13,
     "ChcRrhOmNodeBData_14", kChcRrhOmNodeBData_14},
    {.name = "Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15", .style = SUE_LONGHAND,
     .oldTable = "ChcRrhOmNodeBData_14", .oldColumns = kChcRrhOmNodeBData_14, .newTable = "ChcRrhOmNodeBData_15",
     .newColumns = kChcRrhOmNodeBData_15, .flags = SUE_CHECK_SOURCE, .texts = &kLinkTo15Texts},
    {"Convert_ChcRrhOmNodeBData_15_to_ChcRrhOmNodeBData_16", SUE_MODIFY, "ChcRrhOmNodeBData_15", kChcRrhOmNodeBData_15,
     "ChcRrhOmNodeBData_16", kChcRrhOmNodeBData_16},
    {"Convert_ChcRrhOmNodeBData_16_to_ChcRrhOmNodeBData_17", SUE_MODIFY, "ChcRrhOmNodeBData_16", kChcRrhOmNodeBData_16,
     "ChcRrhOmNodeBData_17", kChcRrhOmNodeBData_17},
    {"Convert_ChcRrhOmNodeBData_17_to_ChcRrhOmNodeBData_18", SUE_MODIFY, "ChcRrhOmNodeBData_17", kChcRrhOmNodeBData_17,
     "ChcRrhOmNodeBData_18", kChcRrhOmNodeBData_18},
    {"Convert_ChcRrhOmNodeBData_18_to_ChcRrhOmNodeBData_19", SUE_MODIFY, "ChcRrhOmNodeBData_18", kChcRrhOmNodeBData_18,
     "ChcRrhOmNodeBData_19", kChcRrhOmNodeBData_19},
    {"Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20", SUE_MODIFY, "ChcRrhOmNodeBData_19", kChcRrhOmNodeBData_19,
     "ChcRrhOmNodeBData_20", kChcRrhOmNodeBData_20},

    {"Finish_EqcRrhOmNodeBData_1", SUE_FINISH, "EqcRrhOmNodeBData_1"},
    {"Finish_ChcRrhOmNodeBData_1", SUE_FINISH, "ChcRrhOmNodeBData_1"},
    {"Finish_ChcRrhOmNodeBData_2", SUE_FINISH, "ChcRrhOmNodeBData_2"},
    {"Finish_ChcRrhOmNodeBData_3", SUE_FINISH, "ChcRrhOmNodeBData_3"},
    {"Finish_ChcRrhOmNodeBData_4", SUE_FINISH, "ChcRrhOmNodeBData_4"},
    {"Finish_ChcRrhOmNodeBData_5", SUE_FINISH, "ChcRrhOmNodeBData_5"},
    {"Finish_ChcRrhOmNodeBData_6", SUE_FINISH, "ChcRrhOmNodeBData_6"},
    {"Finish_ChcRrhOmNodeBData_7", SUE_FINISH, "ChcRrhOmNodeBData_7"},
    {"Finish_ChcRrhOmNodeBData_8", SUE_FINISH, "ChcRrhOmNodeBData_8"},
    {"Finish_ChcRrhOmNodeBData_9", SUE_FINISH, "ChcRrhOmNodeBData_9"},
    {"Finish_ChcRrhOmNodeBData_10", SUE_FINISH, "ChcRrhOmNodeBData_10"},
    {"Finish_ChcRrhOmNodeBData_11", SUE_FINISH, "ChcRrhOmNodeBData_11"},
    {"Finish_ChcRrhOmNodeBData_12", SUE_FINISH, "ChcRrhOmNodeBData_12"},
    {"Finish_ChcRrhOmNodeBData_13", SUE_FINISH, "ChcRrhOmNodeBData_13"},
    {"Finish_ChcRrhOmNodeBData_14", SUE_FINISH, "ChcRrhOmNodeBData_14"},
    {"Finish_ChcRrhOmNodeBData_15", SUE_FINISH, "ChcRrhOmNodeBData_15"},
    {"Finish_ChcRrhOmNodeBData_16", SUE_FINISH, "ChcRrhOmNodeBData_16"},
    {"Finish_ChcRrhOmNodeBData_17", SUE_FINISH, "ChcRrhOmNodeBData_17"},
    {"Finish_ChcRrhOmNodeBData_18", SUE_FINISH, "ChcRrhOmNodeBData_18"},
    {"Finish_ChcRrhOmNodeBData_19", SUE_FINISH, "ChcRrhOmNodeBData_19"},
};

}  // namespace

// The row count is computed from the array, so adding or removing a row needs no separate count
// change.
const SueFamily nodeOmDataFamily = {"Node B O&M data", kSteps, sizeof kSteps / sizeof kSteps[0]};

// There is one line per row of kSteps, in the same order as the rows. A new row also needs a line
// here and a declaration in the header.
SUE_DEFINE_STEP(kSteps, Convert_EqcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_1)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_1_to_ChcRrhOmNodeBData_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_2_to_ChcRrhOmNodeBData_3)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_3_to_ChcRrhOmNodeBData_4)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_4_to_ChcRrhOmNodeBData_5)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_5_to_ChcRrhOmNodeBData_6)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_6_to_ChcRrhOmNodeBData_7)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_7_to_ChcRrhOmNodeBData_8)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_8_to_ChcRrhOmNodeBData_9)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_9_to_ChcRrhOmNodeBData_10)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_10_and_ChcHschZbtMgrC_10_to_ChcRrhOmNodeBData_11)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_11_to_ChcRrhOmNodeBData_12)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_12_to_ChcRrhOmNodeBData_13)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_13_to_ChcRrhOmNodeBData_14)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_14_to_ChcRrhOmNodeBData_15)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_15_to_ChcRrhOmNodeBData_16)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_16_to_ChcRrhOmNodeBData_17)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_17_to_ChcRrhOmNodeBData_18)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_18_to_ChcRrhOmNodeBData_19)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhOmNodeBData_19_to_ChcRrhOmNodeBData_20)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhOmNodeBData_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_2)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_4)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_5)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_6)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_7)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_8)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_9)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_10)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_11)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_12)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_13)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_14)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_15)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_16)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_17)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_18)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhOmNodeBData_19)
