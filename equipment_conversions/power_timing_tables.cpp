/*
** Power and timing tables (see power_timing_tables.h): the layouts of every
** version, the two value rules of the first links, and the steps as rows.
*/
#include "power_timing_tables.h"

#include <cstdint>

#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EcPcResourceMgrC";

/* ---- value rules ---- */

/* The charge offset of every battery moves to the new fixed value 15. */
void modifychargeoffset(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  // Every path leaves through TE_RETURN_TRACE because there is no early return; the unused cell
  // and column arguments only fill the rule signature that sueSetRule takes.
  TE_ENTRY_TRACE("modifychargeoffset");
  BlibSueCell *cell = BlibSueGetCell(table, "chargeoffset", row);
  // A missing chargeoffset cell is only traced: the rule returns nothing, so it cannot fail the
  // step, and that row keeps whatever value the copy gave it.
  if (cell == nullptr)
    TE_TRACE(TE_ERROR, "Failed to copy chargeoffset value");
  else
    sueSetInt(cell, 15);
  TE_RETURN_TRACE();
}

/* The battery-test month mask changes its unit: the former default 260
** becomes the new default 2340; a value an operator set stays. */
void modifymonthbatterytest(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifymonthbatterytest");
  BlibSueCell *cell = BlibSueGetCell(table, "monthbatterytest", row);
  // As above, a missing cell is traced and the row is left as copied.
  if (cell == nullptr)
    TE_TRACE(TE_ERROR, "Failed to copy monthbatterytest value");
  else if (cell->type == BLIB_SUE_INT && cell->data.i_value == 260)
    cell->data.i_value = 2340;
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kLrsPcBatteryResourceMgrC_5 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("batterycapacitydefaultvalue", 60), sueInt("batteryvoltagedefaultvalue", -545),
    sueInt("tempcharging", 250), sueInt("compfactor", -96), sueInt("chargeoffset"), sueInt("cyclicchargeinterval", 30),
    sueInt("chargetimelimit", 20), sueInt("mindaysbeforecycliccharge", 16), sueInt("batterytestendlimit", -456),
    sueInt("dischargelimit", 80), sueInt("initialbatteryteststarttime"), sueInt("chargelimit", 104),
    sueInt("remainingbackuptime", 30));
// Version 1 keeps all fourteen columns of version 5. Only chargeoffset changes: it gets the
// default 15 and the rule that writes 15 into every copied row, so no old charge offset survives
// the step.
constexpr auto kEcPcBatteryResourceMgrC_1 = sueNextVersionOf(
    kLrsPcBatteryResourceMgrC_5, sueSetDefault("chargeoffset", sueIntCell(15)),
    sueSetRule(modifychargeoffset, "chargeoffset"));
/* The same columns; the one list serves as old and new layout of its step. */
constexpr auto kEcPcBatteryResourceMgrC_2 = sueNextVersionOf(kEcPcBatteryResourceMgrC_1);

// The defaults here are those of the old version; monthbatterytest still defaults to 260, the
// value the rule of version 1 looks for.
constexpr auto kLrsPcPossResourceMgrC_6 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("systemovervoltagealarmlevel", -570),
    sueInt("systemovervoltagealarmceaseoffset", 5), sueInt("systemundervoltagealarmlevel", -440),
    sueInt("systemundervoltagealarmceaseoffset", 30), sueInt("batteryovertempalarmlevel", 58),
    sueInt("batteryovertempalarmceaseoffset", 5), sueInt("tempdisconnect", 60), sueInt("tempdisconnectceaseoffset", 5),
    sueInt("undervoltagedisconnectceaseoffset", 40), sueInt("mainloadundervoltagedisconnect", -410),
    sueInt("priorityloadundervoltagedisconnect", -405), sueInt("batterytestenable"),
    sueInt("cyclicbattteststarttime", 180), sueInt("securetransmenable"),
    sueInt("securetransmbatterybackuptimelimit", 30), sueInt("monthbatterytest", 260));
// Version 1 keeps the same seventeen columns as version 6. monthbatterytest gets the new default
// 2340 and the rule that maps only the old default onto it.
constexpr auto kEcPcPossResourceMgrC_1 = sueNextVersionOf(
    kLrsPcPossResourceMgrC_6, sueSetDefault("monthbatterytest", sueIntCell(2340)),
    sueSetRule(modifymonthbatterytest, "monthbatterytest"));
// An unchanged copy of version 1, used as both the old and the new layout of the second power
// supply link, like the battery layout above.
constexpr auto kEcPcPossResourceMgrC_2 = sueNextVersionOf(kEcPcPossResourceMgrC_1);

constexpr auto kLrsTsTimingManagerC_2 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("timingid"), sueInt("terminationpointavailable", 5),
               sueInt("aal0cepfroid1"), sueInt("aal0cepfroid2"), sueInt("aal0cepfroid3"), sueInt("aal0cepfroid4"),
               sueInt("nrofaal0"));
// sueSelect keeps only theclientsuniqueid and timingid. The termination point, the four
// aal0cepfroid columns and nrofaal0 are dropped, and the size check of 8 against 2 below pins
// this.
constexpr auto kEcTsTimingManagerC_1 = sueNextVersionOf(kLrsTsTimingManagerC_2, sueSelect("theclientsuniqueid", "timingid"));

// These checks break the build when an edit changes how many columns a layout has, so the derived
// versions cannot drift from the counts written here.
static_assert(kLrsPcBatteryResourceMgrC_5.size() == 14 && kEcPcBatteryResourceMgrC_1.size() == 14 &&
              kEcPcBatteryResourceMgrC_2.size() == 14);
static_assert(kLrsPcPossResourceMgrC_6.size() == 17 && kEcPcPossResourceMgrC_1.size() == 17 &&
              kEcPcPossResourceMgrC_2.size() == 17);
static_assert(kLrsTsTimingManagerC_2.size() == 8 && kEcTsTimingManagerC_1.size() == 2);

/* ---- the second links: convert, then the cabinet clean-up ---- */

constexpr SueStepTexts kBatteryTexts = {
    .sourceAbsent = "Source table 'EcPcBatteryResourceMgrC_1' not present in DB, conversion not needed."};
// Like the battery texts, this is traced when SUE_CHECK_OLD_TABLE finds the old version 1 table
// absent.
constexpr SueStepTexts kPossTexts = {
    .sourceAbsent = "Source table 'EcPcPossResourceMgrC_1' not present in DB, conversion not needed."};

/* While the cabinet marker exists, the new tables are left empty. */
constexpr const char *kBatteryCleanUp[] = {"delete from EcPcBatteryResourceMgrC_2"};
// Each statement deletes every row but keeps the table, so after the clean-up the version 2 table
// exists and is empty.
constexpr const char *kPossCleanUp[] = {"delete from EcPcPossResourceMgrC_2"};

// The first three rows fill name, style, old table, old layout, new table and new layout by
// position. The second links use named fields to add the old-table check, texts and clean-up, and
// they and their Finish rows spell the version 1 tables in lower case.
constexpr SueStepRow kSteps[] = {
    // step                                                            style       old table / layout, new table / layout
    {"Convert_LrsPcBatteryResourceMgrC_5_to_EcPcBatteryResourceMgrC_1", SUE_MODIFY, "LrsPcBatteryResourceMgrC_5",
     kLrsPcBatteryResourceMgrC_5, "EcPcBatteryResourceMgrC_1", kEcPcBatteryResourceMgrC_1},
    {"Convert_LrsPcPossResourceMgrC_6_to_EcPcPossResourceMgrC_1", SUE_MODIFY, "LrsPcPossResourceMgrC_6",
     kLrsPcPossResourceMgrC_6, "EcPcPossResourceMgrC_1", kEcPcPossResourceMgrC_1},
    {"Convert_LrsTsTimingManagerC_2_to_EcTsTimingManagerC_1", SUE_MODIFY, "LrsTsTimingManagerC_2",
     kLrsTsTimingManagerC_2, "EcTsTimingManagerC_1", kEcTsTimingManagerC_1},
    {.name = "EcConvert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2", .style = SUE_MODIFY,
     .oldTable = "ecpcbatteryresourcemgrc_1", .oldColumns = kEcPcBatteryResourceMgrC_2,
     .newTable = "ecpcbatteryresourcemgrc_2", .newColumns = kEcPcBatteryResourceMgrC_2,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kBatteryTexts, .cleanUp = kBatteryCleanUp},
    {.name = "EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2", .style = SUE_MODIFY,
     .oldTable = "ecpcpossresourcemgrc_1", .oldColumns = kEcPcPossResourceMgrC_2,
     .newTable = "ecpcpossresourcemgrc_2", .newColumns = kEcPcPossResourceMgrC_2,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kPossTexts, .cleanUp = kPossCleanUp},

    {"Finish_LrsPcBatteryResourceMgrC_5", SUE_FINISH, "LrsPcBatteryResourceMgrC_5"},
    {"Finish_LrsPcPossResourceMgrC_6", SUE_FINISH, "LrsPcPossResourceMgrC_6"},
    {"Finish_EcPcBatteryResourceMgrC_1", SUE_FINISH, "ecpcbatteryresourcemgrc_1"},
    {"Finish_EcPcPossResourceMgrC_1", SUE_FINISH, "ecpcpossresourcemgrc_1"},
    {"Finish_LrsTsTimingManagerC_2", SUE_FINISH, "LrsTsTimingManagerC_2"},
};

}  // namespace

// The row count is taken from the array itself, so a row added to kSteps is counted without
// further edits.
const SueFamily powerTimingFamily = {"power and timing", kSteps, sizeof kSteps / sizeof kSteps[0]};

// There is one line for each of the ten rows of kSteps, giving the functions declared in
// power_timing_tables.h their definitions; a new row needs a line here and a declaration there.
SUE_DEFINE_STEP(kSteps, Convert_LrsPcBatteryResourceMgrC_5_to_EcPcBatteryResourceMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_LrsPcPossResourceMgrC_6_to_EcPcPossResourceMgrC_1)
SUE_DEFINE_STEP(kSteps, Convert_LrsTsTimingManagerC_2_to_EcTsTimingManagerC_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcPcBatteryResourceMgrC_1_to_EcPcBatteryResourceMgrC_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcPcPossResourceMgrC_1_to_EcPcPossResourceMgrC_2)
SUE_DEFINE_STEP(kSteps, Finish_LrsPcBatteryResourceMgrC_5)
SUE_DEFINE_STEP(kSteps, Finish_LrsPcPossResourceMgrC_6)
SUE_DEFINE_STEP(kSteps, Finish_EcPcBatteryResourceMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_EcPcPossResourceMgrC_1)
SUE_DEFINE_STEP(kSteps, Finish_LrsTsTimingManagerC_2)
