/*
** CEM zbt database-id tables (see cem_zbt_database_id_tables.h): the
** layouts of the versions, the creation of a first table with its one row,
** and the steps as rows.
*/
#include "cem_zbt_database_id_tables.h"

#include "cem_conversion.h"
#include "cem_statements.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

/* ---- layouts ---- */

constexpr auto kSccCemZbtDbId_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("featureStateImprovedDAgc", 1));
// Same two columns as version 1; only the default of featureStateImprovedDAgc changes from 1 to 0,
// matching the rows the two create steps insert.
constexpr auto kSccCemZbtDbId_2 =
    sueNextVersionOf(kSccCemZbtDbId_1, sueSetDefault("featureStateImprovedDAgc", sueIntCell(0)));
constexpr auto kSccCemZbtDbId_3 = sueNextVersionOf(kSccCemZbtDbId_2, sueAppend(sueInt("nonEqPwrCommonPrecoderState")));
constexpr auto kSccCemZbtDbId_4 = sueNextVersionOf(kSccCemZbtDbId_3, sueAppend(sueInt("advCellSupAction")));

// Column counts 2, 2, 3 and 4; a layout edit that changes a count stops the build here until the
// insert texts and counts are checked again.
static_assert(kSccCemZbtDbId_1.size() == 2 && kSccCemZbtDbId_2.size() == 2);
static_assert(kSccCemZbtDbId_3.size() == 3 && kSccCemZbtDbId_4.size() == 4);

/* ---- creation ---- */

/* Any version of the table, as the catalogue holds it. */
constexpr char kFamilyPattern[] = "scccemzbtdbid_%";

// Create: no table of the family exists. Done: some version already exists. Failed: the catalogue
// could not be asked.
enum class Applicable { Create, Done, Failed };

/* A table is created only where no version of it exists yet. */
Applicable createTableApplicable(SueStepContext &step) {
  const char *unit = step.row->name;
  TE_UNIT_TRACEF(unit, TE_DETAIL5, "Checking for prescene of table: %s", kFamilyPattern);
  uint32_t present = 0;
  // The pattern matches any version, so finding scccemzbtdbid_3 or _4 from an earlier upgrade also
  // skips creation of version 1 or 2.
  if (!SccCemSueTableExists(step.dbEnv, kFamilyPattern, &present, step.reason)) {
    // Sets the environment's error flag so that the failure is not only in the return value.
    step.dbEnv->error = 1;
    TE_UNIT_TRACE(unit, TE_ERROR, "Call to SccCemSueTableExists failed");
    return Applicable::Failed;
  }
  if (present != 0) {
    TE_UNIT_TRACEF(unit, TE_DETAIL5, "Detected presence of table: %s", kFamilyPattern);
    return Applicable::Done;
  }
  TE_UNIT_TRACEF(unit, TE_DETAIL5, "Table %s does not exist", kFamilyPattern);
  return Applicable::Create;
}

/* Creates the row's new table empty from its layout, then inserts its one
** row. A table whose row could not be inserted is dropped again, so that
** the next run creates it anew instead of keeping an empty table. */
BOOL createTableWithRow(SueStepContext &step, const char *insert) {
  const SueStepRow *row = step.row;
  const char *unit = row->name;
  const char *table = row->newTable;
  // A rerun after a successful creation finds the table and returns TRUE without touching it.
  switch (createTableApplicable(step)) {
    case Applicable::Done:
      return TRUE;
    case Applicable::Failed:
      return FALSE;
    case Applicable::Create:
      break;
  }
  BlibSueTable *empty = BlibSueCreateTable(table, nullptr, 1, row->newColumns.count, row->newColumns.columns);
  if (empty == nullptr) {
    TE_UNIT_TRACEF(unit, TE_ERROR, "Failed to create table '%s'", table);
    return FALSE;
  }
  const BOOL written = BlibSueWriteTable(empty, step.dbEnv, nullptr);
  // The in-memory table is released whether or not the write succeeded; only the database copy is
  // used from here on.
  BlibSueDestroyTable(empty);
  if (!written) {
    TE_UNIT_TRACEF(unit, TE_ERROR, "Failed to write table '%s'", table);
    return FALSE;
  }
  TE_UNIT_TRACEF(unit, TE_INFO, "Created table '%s'", table);
  // The returned handle is not kept; whether the insert worked is learnt only from the synchronize
  // that follows.
  SccCemSuePrepareAction(step.dbEnv, insert);
  if (SccCemSueSynchronize(step.dbEnv)) {
    TE_UNIT_TRACEF(unit, TE_DETAIL5, "Table %s created", table);
    return TRUE;
  }
  TE_UNIT_TRACEF(unit, TE_INFO, "Insertion to table %s failed!", table);
  // Without this drop the empty table would match the family pattern, and every later run would
  // return Done with no row.
  cemDropIncompleteTable(unit, step.dbEnv, table);
  return FALSE;
}

BOOL createVersion1(SueStepContext &step) {
  // Values follow the layout's column order (theclientsuniqueid, featureStateImprovedDAgc):
  // identifier 0 and feature state 1.
  return createTableWithRow(step, "insert into scccemzbtdbid_1 values (0,1);");
}
BOOL createVersion2(SueStepContext &step) {
  // Identifier 0 and feature state 0, the version 2 default.
  return createTableWithRow(step, "insert into sccCemZbtDbId_2 values (0,0);");
}

/* ---- conversion ---- */

constexpr CemUnitWork kRepairImprovedDAgc = {.nullRepairColumn = "featureStateImprovedDAgc"};

// Both conversion rows use this routine; the row supplies the old and new tables and layouts, and
// NULLs in featureStateImprovedDAgc are repaired before the copy.
BOOL convertRepairingImprovedDAgc(SueStepContext &step) {
  return cemConvertStep(step, CEM_GENERATION_2, {}, &kRepairImprovedDAgc);
}

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "Create_SccCemZbtDbId_1", .style = SUE_OWN, .newTable = "sccCemZbtDbId_1",
     .newColumns = kSccCemZbtDbId_1, .run = createVersion1},
    {.name = "Create_SccCemZbtDbId_2", .style = SUE_OWN, .newTable = "sccCemZbtDbId_2",
     .newColumns = kSccCemZbtDbId_2, .run = createVersion2},
    {.name = "Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3", .style = SUE_OWN, .oldTable = "scccemzbtdbid_2",
     .oldColumns = kSccCemZbtDbId_2, .newTable = "scccemzbtdbid_3", .newColumns = kSccCemZbtDbId_3,
     .run = convertRepairingImprovedDAgc},
    {.name = "Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4", .style = SUE_OWN, .oldTable = "scccemzbtdbid_3",
     .oldColumns = kSccCemZbtDbId_3, .newTable = "scccemzbtdbid_4", .newColumns = kSccCemZbtDbId_4,
     .run = convertRepairingImprovedDAgc},

    {"Finish_SccCemZbtDbId_1", SUE_FINISH, "sccCemZbtDbId_1"},
    {.name = "Finish_SccCemZbtDbId_2", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "scccemzbtdbid_2",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
    {.name = "Finish_SccCemZbtDbId_3", .style = SUE_FINISH_CHECKED_DROP, .oldTable = "scccemzbtdbid_3",
     .texts = &kCemFinishTexts, .before = cemTraceTableToDelete},
};

}  // namespace

// The row count is taken from the array's size, so adding or removing a row needs no other change
// to the family.
const SueFamily cemZbtDatabaseIdFamily = {"CEM zbt database-id", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Create_SccCemZbtDbId_1)
SUE_DEFINE_STEP(kSteps, Create_SccCemZbtDbId_2)
SUE_DEFINE_STEP(kSteps, Convert_SccCemZbtDbId_2_to_SccCemZbtDbId_3)
SUE_DEFINE_STEP(kSteps, Convert_SccCemZbtDbId_3_to_SccCemZbtDbId_4)
SUE_DEFINE_STEP(kSteps, Finish_SccCemZbtDbId_1)
SUE_DEFINE_STEP(kSteps, Finish_SccCemZbtDbId_2)
SUE_DEFINE_STEP(kSteps, Finish_SccCemZbtDbId_3)
