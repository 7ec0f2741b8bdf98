/*
** Feature state tables (see feature_state_tables.h): the layouts, the value
** rules that switch features off by the position of their row, the creation
** step of version 1, and the steps as rows.
*/
#include "feature_state_tables.h"

#include <cstdint>
#include <cstdio>

#include "database_access.h"
#include "table_checks.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

// Unit name under which this file's traces and the insert-failure texts of the creation step are
// reported.
constexpr char TE_UNIT[] = "EcXpuFeatureStateData";

/* ---- value rules: no entry trace, only the return ---- */

/* Every feature is switched off. */
void resetFeatureState(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  // The cell is looked up by column name in the table rather than taken from the first parameter,
  // which this rule ignores; a missing cell is traced and leaves the value untouched.
  BlibSueCell *cell = BlibSueGetCell(table, "featurestate", row);
  if (cell == nullptr)
    TE_TRACE(TE_ERROR, "Failed to copy featureValue value");
  else
    sueSetInt(cell, 0);
  TE_RETURN_TRACE();
}

/* The row number is the position of the row as the old table was read. */
void resetFeatureStateOfRow3(BlibSueCell *cell, BlibSueTable *, int32_t row, int32_t) {
  // Only the row at position 3 is set to 0; in any other row the cell is not touched by this rule.
  if (row == 3) sueSetInt(cell, 0);
  TE_RETURN_TRACE();
}

// Same pattern as the row-3 rule, for positions 4 and 5 together: on the way to version 4 both are
// switched off in one link.
void resetFeatureStateOfRows4To5(BlibSueCell *cell, BlibSueTable *, int32_t row, int32_t) {
  if (row == 4 || row == 5) sueSetInt(cell, 0);
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

/* Version 1, and the old layout of every link: features on by default. */
constexpr auto kEcXpuFeatureStateData_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("featurestate", 1));
/* As written by their links: off by default, with the link's rule. */
constexpr auto kEcXpuFeatureStateData_2 = sueNextVersionOf(
    kEcXpuFeatureStateData_1, sueSetDefault("featurestate", sueIntCell(0)), sueSetRule(resetFeatureState, "featurestate"));
// Built on version 2, so it keeps that layout's default of 0 and sets its own rule on
// featurestate.
constexpr auto kEcXpuFeatureStateData_3 =
    sueNextVersionOf(kEcXpuFeatureStateData_2, sueSetRule(resetFeatureStateOfRow3, "featurestate"));
constexpr auto kEcXpuFeatureStateData_4 =
    sueNextVersionOf(kEcXpuFeatureStateData_3, sueSetRule(resetFeatureStateOfRows4To5, "featurestate"));

// No link adds or removes a column; only defaults and rules differ, so every layout stays at two
// columns.
static_assert(kEcXpuFeatureStateData_1.size() == 2 && kEcXpuFeatureStateData_2.size() == 2 &&
              kEcXpuFeatureStateData_3.size() == 2 && kEcXpuFeatureStateData_4.size() == 2);

/* ---- the creation of version 1 ---- */

constexpr SueSingleTexts kInsertFinished = {TE_UNIT, "sueStatementFinished", SUE_FAILED_INSERT_DATA, true};
// The created rows get the ids 0 to 4, one insert each, all with featureState 1.
constexpr int32_t kCreatedFeatures = 5;

BOOL createVersion1(SueStepContext &step) {
  // With no database environment nothing is checked or created and the step fails.
  if (step.dbEnv == nullptr) return FALSE;
  uint32_t version1 = 0;
  uint32_t version2 = 0;
  if (!sueCheckTable(step.dbEnv, "EcXpuFeatureStateData_1", &version1, step.reason) ||
      !sueCheckTable(step.dbEnv, "EcXpuFeatureStateData_2", &version2, step.reason))
    return FALSE;
  // Either version being present means the chain has already started, so nothing is created;
  // version 2 is checked too, so a table that a later link and its Finish step replaced is not
  // made again.
  if (version1 != 0 || version2 != 0) return TRUE;

  if (!BlibSueCreateNewTable(step.dbEnv,
                             "create table EcXpuFeatureStateData_1 (persistent, theclientsuniqueid integer primary "
                             "key, featureState integer)",
                             step.reason))
    return FALSE;
  TE_TRACE(TE_INFO, "Created table 'EcXpuFeatureStateData_1");
  for (int32_t feature = 0; feature < kCreatedFeatures; feature++) {
    // Holds the insert with two small integers, well under 128 characters.
    char statement[128];
    std::snprintf(statement, sizeof statement,
                  "insert into EcXpuFeatureStateData_1 (theclientsuniqueid, featureState) values(%d,%d)",
                  static_cast<int>(feature), 1);
    // Each insert is awaited on its own; the first one that fails ends the step with FALSE.
    if (!sueSingleRun<kInsertFinished>(step.dbEnv, statement)) return FALSE;
  }
  return TRUE;
}

/* ---- the steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EcXpuFeatureStateData_1_to_EcXpuFeatureStateData_2", .style = SUE_MODIFY,
     .oldTable = "ecxpufeaturestatedata_1", .oldColumns = kEcXpuFeatureStateData_1,
     .newTable = "ecxpufeaturestatedata_2", .newColumns = kEcXpuFeatureStateData_2,
     .entry = "Convert_ecxpufeaturestatedata_1_to_cxpufeaturestatedata_2"},
    {.name = "EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3", .style = SUE_MODIFY,
     .oldTable = "ecxpufeaturestatedata_2", .oldColumns = kEcXpuFeatureStateData_1,
     .newTable = "ecxpufeaturestatedata_3", .newColumns = kEcXpuFeatureStateData_3,
     .entry = "Convert_ecxpufeaturestatedata_2_to_cxpufeaturestatedata_3"},
    {.name = "EcConvert_EcXpuFeatureStateData_3_to_EcXpuFeatureStateData_4", .style = SUE_MODIFY,
     .oldTable = "ecxpufeaturestatedata_3", .oldColumns = kEcXpuFeatureStateData_1,
     .newTable = "ecxpufeaturestatedata_4", .newColumns = kEcXpuFeatureStateData_4,
     .entry = "Convert_ecxpufeaturestatedata_3_to_cxpufeaturestatedata_4"},

    {"Finish_EcXpuFeatureStateData_1", SUE_FINISH, "ecxpufeaturestatedata_1"},
    {"Finish_EcXpuFeatureStateData_2", SUE_FINISH, "ecxpufeaturestatedata_2"},
    {"Finish_EcXpuFeatureStateData_3", SUE_FINISH, "ecxpufeaturestatedata_3"},

    {.name = "EcCreate_EcXpuFeatureStateData_1", .style = SUE_OWN, .run = createVersion1},
};

}  // namespace

// The row count is taken from the array, so adding a row to kSteps needs no change here.
const SueFamily featureStateFamily = {"feature state", kSteps, sizeof kSteps / sizeof kSteps[0]};

// The names given here match the name fields of the rows of kSteps above.
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuFeatureStateData_1_to_EcXpuFeatureStateData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuFeatureStateData_2_to_EcXpuFeatureStateData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcXpuFeatureStateData_3_to_EcXpuFeatureStateData_4)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuFeatureStateData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuFeatureStateData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcXpuFeatureStateData_3)
SUE_DEFINE_STEP(kSteps, EcCreate_EcXpuFeatureStateData_1)
