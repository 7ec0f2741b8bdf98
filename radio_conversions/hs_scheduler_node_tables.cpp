/*
** HS-scheduler node-level tables (see hs_scheduler_node_tables.h): the
** value rules with the routines that read their system constants, the
** layouts of the versions, and the steps as rows.
*/
#include "hs_scheduler_node_tables.h"

#include <cstdint>

#include "sue_common.h"
#include "te_handlers.h"

namespace {

// The unit name for this file's trace output; it is not referenced by name in the functions below.
constexpr char TE_UNIT[] = "ChcHschZbtMgrC";

/* ---- system constants ---- */

/* The constants two links take over, each read by its step before the
** conversion into the step's scratch record. */
constexpr SueStepConstant eulMaxAllowedSchRate = {SYSCONST_EUL_MAX_ALLOWED_SCH_RATE, "eulMaxAllowedSchRate: %d"};
// Each pair holds a system constant's identifier and a trace format whose one %d takes the value
// that was read.
constexpr SueStepConstant eulLowUsageTime = {SYSCONST_EUL_LOW_USAGE_TIME, "eulLowUsageTime: %d"};

// This is the before hook of the ChcHschZbtMgrC_2 to _3 step; modifyEulMaxAllowedSchRate then
// reads the value through sueStepConstant.
BOOL readEulMaxAllowedSchRate(SueStepContext &step) { return sueReadStepConstant(step, eulMaxAllowedSchRate); }
// This is the before hook of the ChcHschZbtMgrC_11 to _12 step; modifyEulLowUsageTime reads the
// value it stores.
BOOL readEulLowUsageTime(SueStepContext &step) { return sueReadStepConstant(step, eulLowUsageTime); }

/* ---- value rules ---- */

/* A setting of the old table that a new column takes over, same row. */
struct MovedSetting {
  // Looked up in the old table at the same row number as the new cell, so the two tables must keep
  // their rows in the same order.
  const char *oldColumn;
  const char *newColumn;
  // Used as the trace format, so it must hold exactly one %d for the copied integer.
  const char *oldValue;  /* group 9, with the old value */
  const char *noOldCell; /* group 1 */
  const char *noNewCell; /* group 1 */
};

/* Copies the old value into the new cell, which keeps its type. When a
** cell cannot be found the new cell keeps its default. */
void moveSetting(const MovedSetting &moved, BlibSueTable *table, int32_t row) {
  // The new cell is looked up first, so a missing target stops the move before the old table is
  // touched.
  BlibSueCell *cell = BlibSueGetCell(table, moved.newColumn, row);
  if (cell == nullptr) {
    TE_TRACE(TE_ERROR, moved.noNewCell);
    return;
  }
  TE_TRACEF(TE_DETAIL9, "RowNumber:%d. Value type:%d", row, static_cast<int>(cell->type));
  // The old table comes from the running step rather than from the arguments, so this works only
  // while a step is converting; without an old table the old cell counts as missing and the
  // default stays.
  BlibSueTable *oldTable = sueRunningStep()->oldTable;
  const BlibSueCell *old = oldTable != nullptr ? BlibSueGetCell(oldTable, moved.oldColumn, row) : nullptr;
  if (old == nullptr) {
    TE_TRACE(TE_ERROR, moved.noOldCell);
    return;
  }
  TE_TRACEF(TE_DETAIL9, moved.oldValue, old->data.i_value);
  // Only the integer member is copied, so the new cell keeps the type and any other data the
  // layout gave it; for example, an old value of 1 becomes 1 in the new column.
  cell->data.i_value = old->data.i_value;
}

/* 16QAM support becomes the 16QAM feature state. */
void modifyFeatureState16Qam(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  // Like every rule here, it takes the cell, table, row and column; this one ignores the cell and
  // column passed in and finds both cells by name through moveSetting.
  TE_ENTRY_TRACE("modifyFeatureState16Qam");
  // The old column names here are written in lower case, while the old layout declares
  // "supportOf16qam".
  moveSetting({"supportof16qam", "featurestate16qam", "supportof16qam: %d. ", "Failed to get supportOf16qam value",
               "Failed to get featurestate16qam value"},
              table, row);
  TE_RETURN_TRACE();
}

/* The flexible scheduler switch becomes its feature state. */
void modifyFeatureStateHsdpaFlexibleScheduler(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyFeatureStateHsdpaFlexibleScheduler");
  moveSetting({"flexiblescheduleron", "featurestatehsdpaflexiblescheduler", "flexiblescheduleron: %d. ",
               "Failed to get flexiblescheduleron value", "Failed to get featurestatehsdpaflexiblescheduler value"},
              table, row);
  TE_RETURN_TRACE();
}

/* The cell of the rule's column in the new table, or null (traced). */
BlibSueCell *ruleCell(BlibSueTable *table, const char *column, int32_t row) {
  // The rules for eulmaxallowedschrate and eulLowUsageTime share this lookup, so both write the
  // same trace text on failure.
  BlibSueCell *cell = BlibSueGetCell(table, column, row);
  if (cell == nullptr) TE_TRACE(TE_ERROR, "Failed to copy value");
  return cell;
}

/* The node's maximum scheduled rate from system constant 139, which counts
** in units of 32; without the constant the default 5760 stays. */
void modifyEulMaxAllowedSchRate(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("Read eulMaxAllowedSchRate");
  BlibSueCell *cell = ruleCell(table, "eulmaxallowedschrate", row);
  // Here -1 means the before hook found no value, and then the layout default 5760 is kept.
  const int32_t constant = sueStepConstant();
  if (cell != nullptr && constant != -1) {
    // The product is widened to 64 bits so an overflow can be caught instead of wrapping. For
    // example, 180 gives 5760, while 67108864 gives 2147483648, which is above INT32_MAX, so it is
    // traced and the default stays.
    const int64_t rate = static_cast<int64_t>(constant) * 32;
    if (rate < INT32_MIN || rate > INT32_MAX)
      TE_TRACEF(TE_ERROR, "eulMaxAllowedSchRate: %d times 32 does not fit, the default stays", static_cast<int>(constant));
    else
      sueSetInt(cell, static_cast<int32_t>(rate));
  }
  TE_RETURN_TRACE();
}

/* The former default 5760 becomes the new default 3968. */
void correctEulMaxAllowedSchRate(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("Read eulMaxAllowedSchRate");
  BlibSueCell *cell = ruleCell(table, "eulmaxallowedschrate", row);
  // Only an integer cell that holds exactly 5760 changes. A row that came out of version 3 with
  // 5760, either from the default or from a constant of 180, becomes 3968, while a value such as
  // 4000 is left as it is.
  if (cell != nullptr && cell->type == BLIB_SUE_INT && cell->data.i_value == 5760) sueSetInt(cell, 3968);
  TE_RETURN_TRACE();
}

/* The former default 32 becomes the new default 34. */
void convertEulFachInitialRate(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t column) {
  TE_ENTRY_TRACE("convertEulFachInitialRate");
  // Unlike the other rules, this one uses the cell passed in and does no lookup. Only an integer
  // 32 becomes 34, and any other value, such as 64, is left alone and traced at info level.
  if (cell->type == BLIB_SUE_INT && cell->data.i_value == 32) {
    sueSetInt(cell, 34);
    TE_TRACEF(TE_INFO, "eulFachInitialRate changed from %d to 34 row=%d, col=%d, table=%s", 32, row, column,
              table->name);
  } else {
    TE_TRACEF(TE_INFO, "eulFachInitialRate (%d) not needed to be converted  row=%d, col=%d, table=%s",
              cell->data.i_value, row, column, table->name);
  }
  TE_RETURN_TRACE();
}

/* The low-usage time from system constant 189; without it the default 400
** stays. */
void modifyEulLowUsageTime(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("Read eulLowUsageTime");
  BlibSueCell *cell = ruleCell(table, "eulLowUsageTime", row);
  // The constant is stored as read, without the times-32 scaling that the rate rule applies.
  if (cell != nullptr && sueStepConstant() != -1) sueSetInt(cell, sueStepConstant());
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

/* The version before the chain, read only by the link no list calls. */
constexpr auto kBcLrsHschZbtMgrC_2 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("eulmaxshorate", 128), sueInt("eulnoreschusers", 5),
    sueInt("eultargetrate", 128), sueInt("maxedchrate", 17000), sueInt("steeredhsallocation"),
    sueInt("eulreshwbwsdnonservcell", 128), sueInt("supportOf16qam"), sueInt("flexiblescheduleron"));

// The start of the chain the lists use; each later layout comes from sueNextVersionOf, which
// applies its listed changes to the previous version's columns in order.
constexpr auto kBcLrsHschZbtMgrC_3 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("eulmaxshorate", 5760), sueInt("eulnoreschusers", 5),
    sueInt("eultargetrate", 160), sueInt("maxedchrate", 17000), sueInt("steeredhsallocation"),
    sueInt("supportOf16qam"), sueInt("flexiblescheduleron"), sueInt("eulnonservhwrate", 128),
    sueInt("eullowrate", 32), sueInt("eulschweight0", 1), sueInt("eulschweight1", 1), sueInt("eulschweight2", 1),
    sueInt("eulschweight3", 1), sueInt("eulschweight4", 1), sueInt("eulschweight5", 1), sueInt("eulschweight6", 1),
    sueInt("eulschweight7", 1), sueInt("eulschweight8", 1), sueInt("eulschweight9", 1), sueInt("eulschweight10", 1),
    sueInt("eulschweight11", 1), sueInt("eulschweight12", 1), sueInt("eulschweight13", 1),
    sueInt("eulschweight14", 1), sueInt("eulschweight15", 1));

/* Four feature states take the places of the 16QAM and flexible scheduler
** switches, two of them carrying the switches' values over. */
constexpr auto kChcHschZbtMgrC_1 = sueNextVersionOf(
    kBcLrsHschZbtMgrC_3, sueRemove("supportOf16qam", "flexiblescheduleron"),
    sueInsertAfter("steeredhsallocation", sueInt("featurestate16qam", 0, modifyFeatureState16Qam),
                   sueInt("featurestate64qam"), sueInt("featurestatedlpowercontroleul"),
                   sueInt("featurestatehsdpaflexiblescheduler", 0, modifyFeatureStateHsdpaFlexibleScheduler)));
// Dropping maxedchrate takes the count from 28 to 27.
constexpr auto kChcHschZbtMgrC_2 = sueNextVersionOf(kChcHschZbtMgrC_1, sueRemove("maxedchrate"));
// Placed right after eullowrate. Its rule reads the constant that the step's before hook stored.
constexpr auto kChcHschZbtMgrC_3 = sueNextVersionOf(
    kChcHschZbtMgrC_2, sueInsertAfter("eullowrate", sueInt("eulmaxallowedschrate", 5760, modifyEulMaxAllowedSchRate)));
// Changes only the default and the rule of an existing column, so the count stays at 28. The step
// into this version has no before hook, since the correction needs no constant.
constexpr auto kChcHschZbtMgrC_4 =
    sueNextVersionOf(kChcHschZbtMgrC_3, sueSetDefault("eulmaxallowedschrate", sueIntCell(3968)),
                     sueSetRule(correctEulMaxAllowedSchRate, "eulmaxallowedschrate"));
// One column is inserted after eulmaxallowedschrate, giving 29.
constexpr auto kChcHschZbtMgrC_5 = sueNextVersionOf(
    kChcHschZbtMgrC_4, sueInsertAfter("eulmaxallowedschrate", sueInt("featurestatehsdpaimprovedlinkadaptation")));
// Two columns are appended at the end, giving 31.
constexpr auto kChcHschZbtMgrC_6 = sueNextVersionOf(
    kChcHschZbtMgrC_5, sueAppend(sueInt("featureStatePerHarqProcessGrant"), sueInt("eul2msFirstSchedStep", 160)));
// One column is appended, giving 32.
constexpr auto kChcHschZbtMgrC_7 = sueNextVersionOf(kChcHschZbtMgrC_6, sueAppend(sueInt("featureStateHsdpaMinBitRate")));
// One column with a default of 1600 is appended, giving 33.
constexpr auto kChcHschZbtMgrC_8 =
    sueNextVersionOf(kChcHschZbtMgrC_7, sueAppend(sueInt("eulDchMaxAllowedSchRate", 1600)));
// The column enters with a default of 32, which is the value convertEulFachInitialRate later looks
// for.
constexpr auto kChcHschZbtMgrC_9 = sueNextVersionOf(kChcHschZbtMgrC_8, sueAppend(sueInt("eulFachInitialRate", 32)));
// Adds no column and only attaches the 32-to-34 rule, so the count stays at 34.
constexpr auto kChcHschZbtMgrC_10 =
    sueNextVersionOf(kChcHschZbtMgrC_9, sueSetRule(convertEulFachInitialRate, "eulFachInitialRate"));
// The new default of 34 matches what the rule writes. One column is removed and two are appended:
// 34 − 1 + 2 = 35.
constexpr auto kChcHschZbtMgrC_11 =
    sueNextVersionOf(kChcHschZbtMgrC_10, sueRemove("featureStatePerHarqProcessGrant"),
                     sueSetDefault("eulFachInitialRate", sueIntCell(34)),
                     sueAppend(sueInt("eulInactivityHighRateTime", 20), sueInt("eulInactivityLowRateTime", 100)));
// The step into this version has readEulLowUsageTime as its before hook, so the rule sees the
// constant; 35 + 1 = 36.
constexpr auto kChcHschZbtMgrC_12 =
    sueNextVersionOf(kChcHschZbtMgrC_11, sueAppend(sueInt("eulLowUsageTime", 400, modifyEulLowUsageTime)));
// One column is appended, giving 37.
constexpr auto kChcHschZbtMgrC_13 =
    sueNextVersionOf(kChcHschZbtMgrC_12, sueAppend(sueInt("eulMaxTotalProtectedRate", 640)));
// Two columns are appended, giving 39.
constexpr auto kChcHschZbtMgrC_14 = sueNextVersionOf(
    kChcHschZbtMgrC_13, sueAppend(sueInt("eulFachMinAllocation", 16), sueInt("eulFachMaxDynAllocation", 0)));
// One column is appended, giving 40.
constexpr auto kChcHschZbtMgrC_15 =
    sueNextVersionOf(kChcHschZbtMgrC_14, sueAppend(sueInt("ipOptimizedHsTnSettingsOnOff")));
// Only eulInactivityLowRateTime is dropped, while eulInactivityHighRateTime stays, so the count
// goes back to 39.
constexpr auto kChcHschZbtMgrC_16 = sueNextVersionOf(kChcHschZbtMgrC_15, sueRemove("eulInactivityLowRateTime"));
// Changes only the default of eulFachInitialRate to 134; the column count stays at 39.
constexpr auto kChcHschZbtMgrC_17 =
    sueNextVersionOf(kChcHschZbtMgrC_16, sueSetDefault("eulFachInitialRate", sueIntCell(134)));

// These checks tie each layout to its column count, so any edit to a layout must update its number
// here. For example, ChcHschZbtMgrC_1 has 26 − 2 removed + 4 inserted = 28.
static_assert(kBcLrsHschZbtMgrC_2.size() == 9 && kBcLrsHschZbtMgrC_3.size() == 26);
static_assert(kChcHschZbtMgrC_1.size() == 28 && kChcHschZbtMgrC_2.size() == 27 && kChcHschZbtMgrC_3.size() == 28);
static_assert(kChcHschZbtMgrC_4.size() == 28 && kChcHschZbtMgrC_5.size() == 29 && kChcHschZbtMgrC_6.size() == 31);
static_assert(kChcHschZbtMgrC_7.size() == 32 && kChcHschZbtMgrC_8.size() == 33 && kChcHschZbtMgrC_9.size() == 34);
static_assert(kChcHschZbtMgrC_10.size() == 34 && kChcHschZbtMgrC_11.size() == 35 && kChcHschZbtMgrC_12.size() == 36);
static_assert(kChcHschZbtMgrC_13.size() == 37 && kChcHschZbtMgrC_14.size() == 39 && kChcHschZbtMgrC_15.size() == 40);
static_assert(kChcHschZbtMgrC_16.size() == 39 && kChcHschZbtMgrC_17.size() == 39);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "Convert_BcLrsHschZbtMgrC_2_to_BcLrsHschZbtMgrC_3", .style = SUE_LONGHAND,
     .oldTable = "BcLrsHschZbtMgrC_2", .oldColumns = kBcLrsHschZbtMgrC_2, .newTable = "BcLrsHschZbtMgrC_3",
     .newColumns = kBcLrsHschZbtMgrC_3, .texts = &kSueNodeResourceMgrTexts},
    {.name = "Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1", .style = SUE_LONGHAND,
     .oldTable = "BcLrsHschZbtMgrC_3", .oldColumns = kBcLrsHschZbtMgrC_3, .newTable = "ChcHschZbtMgrC_1",
     .newColumns = kChcHschZbtMgrC_1, .texts = &kSueNodeResourceMgrTexts},
    {"Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_1", kChcHschZbtMgrC_1,
     "ChcHschZbtMgrC_2", kChcHschZbtMgrC_2},
    {.name = "Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3", .style = SUE_CHECKED_MODIFY,
     .oldTable = "ChcHschZbtMgrC_2", .oldColumns = kChcHschZbtMgrC_2, .newTable = "ChcHschZbtMgrC_3",
     .newColumns = kChcHschZbtMgrC_3, .before = readEulMaxAllowedSchRate, .after = sueEndScratch},
    {"Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_3", kChcHschZbtMgrC_3,
     "ChcHschZbtMgrC_4", kChcHschZbtMgrC_4},
    {"Convert_ChcHschZbtMgrC_4_to_ChcHschZbtMgrC_5", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_4", kChcHschZbtMgrC_4,
     "ChcHschZbtMgrC_5", kChcHschZbtMgrC_5},
    {"Convert_ChcHschZbtMgrC_5_to_ChcHschZbtMgrC_6", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_5", kChcHschZbtMgrC_5,
     "ChcHschZbtMgrC_6", kChcHschZbtMgrC_6},
    {"Convert_ChcHschZbtMgrC_6_to_ChcHschZbtMgrC_7", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_6", kChcHschZbtMgrC_6,
     "ChcHschZbtMgrC_7", kChcHschZbtMgrC_7},
    {"Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_7", kChcHschZbtMgrC_7,
     "ChcHschZbtMgrC_8", kChcHschZbtMgrC_8},
    {"Convert_ChcHschZbtMgrC_8_to_ChcHschZbtMgrC_9", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_8", kChcHschZbtMgrC_8,
     "ChcHschZbtMgrC_9", kChcHschZbtMgrC_9},
    {"Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_9", kChcHschZbtMgrC_9,
     "ChcHschZbtMgrC_10", kChcHschZbtMgrC_10},
    {"Convert_ChcHschZbtMgrC_10_to_ChcHschZbtMgrC_11", SUE_CHECKED_MODIFY, "ChcHschZbtMgrC_10", kChcHschZbtMgrC_10,
     "ChcHschZbtMgrC_11", kChcHschZbtMgrC_11},
    {.name = "Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12", .style = SUE_CHECKED_MODIFY,
     .oldTable = "ChcHschZbtMgrC_11", .oldColumns = kChcHschZbtMgrC_11, .newTable = "ChcHschZbtMgrC_12",
     .newColumns = kChcHschZbtMgrC_12, .before = readEulLowUsageTime, .after = sueEndScratch},
    {"Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13", SUE_GENERIC, "ChcHschZbtMgrC_12", kChcHschZbtMgrC_12,
     "ChcHschZbtMgrC_13", kChcHschZbtMgrC_13},
    {"Convert_ChcHschZbtMgrC_13_to_ChcHschZbtMgrC_14", SUE_GENERIC, "ChcHschZbtMgrC_13", kChcHschZbtMgrC_13,
     "ChcHschZbtMgrC_14", kChcHschZbtMgrC_14},
    {"Convert_ChcHschZbtMgrC_14_to_ChcHschZbtMgrC_15", SUE_GENERIC, "ChcHschZbtMgrC_14", kChcHschZbtMgrC_14,
     "ChcHschZbtMgrC_15", kChcHschZbtMgrC_15},
    {"Convert_ChcHschZbtMgrC_15_to_ChcHschZbtMgrC_16", SUE_GENERIC, "ChcHschZbtMgrC_15", kChcHschZbtMgrC_15,
     "ChcHschZbtMgrC_16", kChcHschZbtMgrC_16},
    {"Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17", SUE_GENERIC, "ChcHschZbtMgrC_16", kChcHschZbtMgrC_16,
     "ChcHschZbtMgrC_17", kChcHschZbtMgrC_17},
    {"Finish_BcLrsHschZbtMgrC_2", SUE_FINISH_CHECKED_DROP, "BcLrsHschZbtMgrC_2"},
    {"Finish_BcLrsHschZbtMgrC_3", SUE_FINISH, "BcLrsHschZbtMgrC_3"},
    {"Finish_ChcHschZbtMgrC_1", SUE_FINISH, "ChcHschZbtMgrC_1"},
    {"Finish_ChcHschZbtMgrC_2", SUE_FINISH, "ChcHschZbtMgrC_2"},
    {"Finish_ChcHschZbtMgrC_3", SUE_FINISH, "ChcHschZbtMgrC_3"},
    {"Finish_ChcHschZbtMgrC_4", SUE_FINISH, "ChcHschZbtMgrC_4"},
    {"Finish_ChcHschZbtMgrC_5", SUE_FINISH, "ChcHschZbtMgrC_5"},
    {"Finish_ChcHschZbtMgrC_6", SUE_FINISH, "ChcHschZbtMgrC_6"},
    {"Finish_ChcHschZbtMgrC_7", SUE_FINISH, "ChcHschZbtMgrC_7"},
    {"Finish_ChcHschZbtMgrC_8", SUE_FINISH, "ChcHschZbtMgrC_8"},
    {"Finish_ChcHschZbtMgrC_9", SUE_FINISH, "ChcHschZbtMgrC_9"},
    {"Finish_ChcHschZbtMgrC_10", SUE_FINISH, "ChcHschZbtMgrC_10"},
    {"Finish_ChcHschZbtMgrC_11", SUE_FINISH, "ChcHschZbtMgrC_11"},
    {"Finish_ChcHschZbtMgrC_12", SUE_FINISH, "ChcHschZbtMgrC_12"},
    {"Finish_ChcHschZbtMgrC_13", SUE_FINISH, "ChcHschZbtMgrC_13"},
    {"Finish_ChcHschZbtMgrC_14", SUE_FINISH, "ChcHschZbtMgrC_14"},
    {"Finish_ChcHschZbtMgrC_15", SUE_FINISH, "ChcHschZbtMgrC_15"},
    {"Finish_ChcHschZbtMgrC_16", SUE_FINISH, "ChcHschZbtMgrC_16"},
};

}  // namespace

// The row count comes from the size of the array, so adding or removing a row keeps it right. It
// is now 36: 18 conversion rows and 18 finish rows, with ChcHschZbtMgrC_17 the only version that
// has no finish row.
const SueFamily hsSchedulerNodeFamily = {"HS-scheduler node-level", kSteps, sizeof kSteps / sizeof kSteps[0]};

// There is one line here for each row of kSteps, under the same name and in the same order.
SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschZbtMgrC_2_to_BcLrsHschZbtMgrC_3)
SUE_DEFINE_STEP(kSteps, Convert_BcLrsHschZbtMgrC_3_to_ChcHschZbtMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_1_to_ChcHschZbtMgrC_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_2_to_ChcHschZbtMgrC_3)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_3_to_ChcHschZbtMgrC_4)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_4_to_ChcHschZbtMgrC_5)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_5_to_ChcHschZbtMgrC_6)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_6_to_ChcHschZbtMgrC_7)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_7_to_ChcHschZbtMgrC_8)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_8_to_ChcHschZbtMgrC_9)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_9_to_ChcHschZbtMgrC_10)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_10_to_ChcHschZbtMgrC_11)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_11_to_ChcHschZbtMgrC_12)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_12_to_ChcHschZbtMgrC_13)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_13_to_ChcHschZbtMgrC_14)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_14_to_ChcHschZbtMgrC_15)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_15_to_ChcHschZbtMgrC_16)
SUE_DEFINE_STEP(kSteps, Convert_ChcHschZbtMgrC_16_to_ChcHschZbtMgrC_17)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschZbtMgrC_2)
SUE_DEFINE_STEP(kSteps, Finish_BcLrsHschZbtMgrC_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_2)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_4)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_5)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_6)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_7)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_8)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_9)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_10)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_11)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_12)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_13)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_14)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_15)
SUE_DEFINE_STEP(kSteps, Finish_ChcHschZbtMgrC_16)
