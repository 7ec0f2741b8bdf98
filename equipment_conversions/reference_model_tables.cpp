/*
** Reference model and support system tables (see reference_model_tables.h):
** the layouts, the value rules that give ws and wsIfho their working
** defaults, the steps that make and convert the support system table, and
** the steps as rows.
*/
#include "reference_model_tables.h"

#include <cassert>
#include <cstdint>
#include <cstdio>

#include "database_access.h"
#include "row_cells.h"
#include "sue_statements.h"
#include "sue_common.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char kRefModel3Step[] = "EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3";
constexpr char kCreateStep[] = "EcConvert_EcNehSupportSysData_1_Create";

constexpr char kSupportSys1[] = "EcNehSupportSysData_1";
constexpr char kSupportSys2[] = "EcNehSupportSysData_2";
constexpr char kClimateCabinet[] = "EqcClimCabinetParams_4";

/* ---- value rules of version 3 ---- */

/* A value of 0 (or none) stands for "never set": the column gets its
** working default; any value set on the node stays. */
void setDefaultWhenUnset(const char *column, int32_t workingDefault, const char *missing, BlibSueTable *table,
                         int32_t row) {
  BlibSueCell *cell = sueRowCell(kRefModel3Step, table, column, row, missing);
  if (cell == nullptr) return;
  if (cell->data.i_value == 0) {
    sueSetInt(cell, workingDefault);
    TE_UNIT_TRACEF(kRefModel3Step, TE_INFO, "value = %d", static_cast<int>(workingDefault));
  } else {
    TE_UNIT_TRACEF(kRefModel3Step, TE_INFO, "before set value = %d", static_cast<int>(cell->data.i_value));
  }
}

void setWsDefault(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  setDefaultWhenUnset("ws", 150, "Failed to copy ws value", table, row);
}

void setWsIfhoDefault(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  setDefaultWhenUnset("wsIfho", 50, "Failed to copy wsIfho value", table, row);
}

/* ---- layouts ---- */

constexpr auto kEqcNehRefModelData_4 = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("ulTpcCycleInitialSync"), sueInt("ulTpcCycleShoInitialSync"),
    sueInt("ulTpcCycleOutOfSync"), sueInt("nrStepFirstPowRamp"), sueInt("stepSizeFirstPowRamp"),
    sueInt("stepDurFirstPowRamp"), sueInt("nrStepSecPowRamp"), sueInt("stepSizeSecPowRamp"),
    sueInt("stepDurSecPowRamp"), sueInt("sfnInsertionPoint"), sueInt("orthLossComp"), sueInt("bersw"), sueInt("sf"),
    sueInt("sr"), sueInt("csin"), sueInt("wsin"), sueInt("berswForDlTpc"));
constexpr auto kEcNehRefModelData_1 = sueNextVersionOf(kEqcNehRefModelData_4, sueRemove("csin"));
constexpr auto kEcNehRefModelData_2 = sueNextVersionOf(kEcNehRefModelData_1, sueAppend(sueInt("ws"), sueInt("wsIfho")));
constexpr auto kEcNehRefModelData_3 =
    sueNextVersionOf(kEcNehRefModelData_2, sueSetRule(setWsDefault, "ws"), sueSetRule(setWsIfhoDefault, "wsIfho"));

static_assert(kEqcNehRefModelData_4.size() == 18 && kEcNehRefModelData_1.size() == 17);
static_assert(kEcNehRefModelData_2.size() == 19 && kEcNehRefModelData_3.size() == 19);

constexpr auto kEcNehSupportSysData_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("supportSystemAvailable"));
constexpr auto kEcNehSupportSysData_2 = sueNextVersionOf(kEcNehSupportSysData_1, sueAppend(sueInt("alarmSuppressed")));

static_assert(kEcNehSupportSysData_1.size() == 2 && kEcNehSupportSysData_2.size() == 3);

/* ---- version 3 of the reference model ---- */

/* A ws the node never stored is NULL in version 2; it is made 0 there
** first, so that the copy gives it the working default like a 0. */
BOOL fillMissingWs(SueStepContext &step) {
  char statement[96];
  std::snprintf(statement, sizeof statement, "update %s set ws=%d where ws is NULL", "EcNehRefModelData_2", 0);
  return sueExecuteAndWait(step, statement);
}

/* ---- the support system table ---- */

constexpr SueSingleTexts kRunQuery = {kCreateStep, "sueStatementFinished", SUE_FAILED_RUN_QUERY, true};

/* One statement of the creation, traced and waited for. */
BOOL runQuery(DbClientEnvironment *dbEnv, const char *statement) {
  TE_UNIT_TRACEF(kCreateStep, TE_DETAIL9, "EcConvert_EcNehSupportSysData_1_Create:: Running query: %s", statement);
  return sueSingleRun<kRunQuery>(dbEnv, statement);
}

/* The node has a support system when it has the cabinet marker; a node
** with only the climate cabinet table has none. */
BOOL createSupportSystem(SueStepContext &step) {
  uint32_t cabinet = 0;
  uint32_t climate = 0;
  if (!BlibSueCheckTable(step.dbEnv, SUE_CABINET_MARKER_TABLE, &cabinet, step.reason) ||
      !BlibSueCheckTable(step.dbEnv, kClimateCabinet, &climate, step.reason)) {
    TE_UNIT_TRACE(kCreateStep, TE_ERROR, "Failed to check if table exists - Abort SUE.");
    return FALSE;
  }
  if (cabinet == 0 && climate == 0) {
    TE_UNIT_TRACE(kCreateStep, TE_INFO, "EcNehCabinetPidParams_1 and EqcClimCabinetParams_4 does not exists. SUE done.");
    return TRUE;
  }
  char insert[160];
  std::snprintf(insert, sizeof insert,
                "INSERT INTO EcNehSupportSysData_1 (theclientsuniqueid, supportSystemAvailable) VALUES (0, %i)",
                cabinet != 0 ? 1 : 0);
  /* The insert runs only into a table that was made. */
  if (!runQuery(step.dbEnv,
                "CREATE TABLE EcNehSupportSysData_1 (persistent, theclientsuniqueid integer primary key, "
                "supportSystemAvailable integer)") ||
      !runQuery(step.dbEnv, insert)) {
    TE_UNIT_TRACE(kCreateStep, TE_ERROR, "EcConvert_EcNehSupportSysData_1_Create:: Conversion has failed!");
    return FALSE;
  }
  return TRUE;
}

enum class Presence { Absent, Present, CheckFailed };

/* The presence check of the support system steps, with their failure
** text. */
Presence supportSysTable(SueStepContext &step, const char *table) {
  uint32_t present = 0;
  if (!BlibSueCheckTable(step.dbEnv, table, &present, step.reason)) {
    TE_UNIT_TRACEF(step.row->name, TE_ERROR, "Failed to check if table '%s' exists. Abort SUE.", table);
    return Presence::CheckFailed;
  }
  return present != 0 ? Presence::Present : Presence::Absent;
}

/* A table that is there already leaves the step nothing to do. */
BOOL alreadyThere(SueStepContext &step, const char *table) {
  TE_UNIT_TRACEF(step.row->name, TE_INFO, "Table '%s' exists. SUE done.", table);
  return TRUE;
}

/* The one row of a node without a support system. */
void addNoSupportSystemRow(BlibSueTable *table) {
  assert(table->capacity >= 1 && table->columnCount == 2);
  sueSetInt(&table->cells[0][0], 0); /* theclientsuniqueid */
  sueSetInt(&table->cells[1][0], 0); /* supportSystemAvailable */
  table->rowCount = 1;
}

/* Writes the one-row table. A write that fails half way (the table made,
** its row not) fails the step, whose engine drops what it made, so that the
** request, sent again, makes the table whole instead of finding an empty
** one and taking it as done. */
BOOL writeNoSupportSystem(SueStepContext &step) {
  BlibSueTable *table = BlibSueCreateTable(kSupportSys1, nullptr, 1, static_cast<int32_t>(kEcNehSupportSysData_1.size()),
                                           kEcNehSupportSysData_1.data());
  if (table == nullptr) {
    TE_UNIT_TRACEF(step.row->name, TE_ERROR, "Failed to create table '%s'", kSupportSys1);
    return FALSE;
  }
  addNoSupportSystemRow(table);
  BOOL written = BlibSueWriteTable(table, step.dbEnv, step.reason);
  BlibSueDestroyTable(table);
  if (!written) {
    TE_UNIT_TRACEF(step.row->name, TE_ERROR, "Failed to write table '%s'", kSupportSys1);
    return FALSE;
  }
  TE_UNIT_TRACEF(step.row->name, TE_INFO, "Created table '%s'", kSupportSys1);
  return TRUE;
}

BOOL createSupportSystemIfMissing(SueStepContext &step) {
  switch (supportSysTable(step, kSupportSys1)) {
    case Presence::CheckFailed:
      return FALSE;
    case Presence::Present:
      return alreadyThere(step, kSupportSys1);
    case Presence::Absent:
      break;
  }
  return writeNoSupportSystem(step);
}

BOOL convertSupportSystem(SueStepContext &step) {
  switch (supportSysTable(step, kSupportSys2)) {
    case Presence::CheckFailed:
      return FALSE;
    case Presence::Present:
      return alreadyThere(step, kSupportSys2);
    case Presence::Absent:
      break;
  }
  switch (supportSysTable(step, kSupportSys1)) {
    case Presence::CheckFailed:
      return FALSE;
    case Presence::Absent:
      TE_UNIT_TRACEF(step.row->name, TE_INFO, "Table '%s' does not exist. Convert not needed.", kSupportSys1);
      return TRUE;
    case Presence::Present:
      break;
  }
  const SueTemplate from = kEcNehSupportSysData_1;
  const SueTemplate to = kEcNehSupportSysData_2;
  return BlibSueModifyTable(kSupportSys1, from.columns, from.count, kSupportSys2, to.columns, to.count, step.dbEnv,
                            step.reason);
}

/* ---- the steps ---- */

constexpr SueStepRow kSteps[] = {
    {"EcConvert_EqcNehRefModelData_4_to_EcNehRefModelData_1", SUE_MODIFY_INT_ONLY, "EqcNehRefModelData_4",
     kEqcNehRefModelData_4, "EcNehRefModelData_1", kEcNehRefModelData_1},
    {"EcConvert_EcNehRefModelData_1_to_EcNehRefModelData_2", SUE_MODIFY_INT_ONLY, "EcNehRefModelData_1",
     kEcNehRefModelData_1, "EcNehRefModelData_2", kEcNehRefModelData_2},
    {.name = kRefModel3Step, .style = SUE_MODIFY, .oldTable = "EcNehRefModelData_2",
     .oldColumns = kEcNehRefModelData_2, .newTable = "EcNehRefModelData_3", .newColumns = kEcNehRefModelData_3,
     .flags = SUE_CHECK_OLD_TABLE, .before = fillMissingWs},

    {.name = kCreateStep, .style = SUE_OWN, .newTable = kSupportSys1, .newColumns = kEcNehSupportSysData_1,
     .run = createSupportSystem},
    {.name = "EcConvert_EcNehSupportSysData_1_Create_Force_False", .style = SUE_OWN, .newTable = kSupportSys1,
     .newColumns = kEcNehSupportSysData_1, .run = createSupportSystemIfMissing},
    /* Its entry text is traced as the step starts. */
    {.name = "EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2", .style = SUE_OWN, .oldTable = kSupportSys1,
     .oldColumns = kEcNehSupportSysData_1, .newTable = kSupportSys2, .newColumns = kEcNehSupportSysData_2,
     .entry = "Convert_EcNehSupportSysData_1_to_EcNehSupportSysData_2", .run = convertSupportSystem},

    {"Finish_EqcNehRefModelData_4", SUE_FINISH, "EqcNehRefModelData_4"},
    {"Finish_EcNehRefModelData_1", SUE_FINISH, "EcNehRefModelData_1"},
    {"Finish_EcNehRefModelData_2", SUE_FINISH, "EcNehRefModelData_2"},
    {"Finish_EcNehSupportSysData_1", SUE_FINISH, "EcNehSupportSysData_1"},
};

}  // namespace

const SueFamily referenceModelFamily = {"reference model and support system", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EqcNehRefModelData_4_to_EcNehRefModelData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNehRefModelData_1_to_EcNehRefModelData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNehRefModelData_2_to_EcNehRefModelData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNehSupportSysData_1_Create)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNehSupportSysData_1_Create_Force_False)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNehSupportSysData_1_to_EcNehSupportSysData_2)
SUE_DEFINE_STEP(kSteps, Finish_EqcNehRefModelData_4)
SUE_DEFINE_STEP(kSteps, Finish_EcNehRefModelData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcNehRefModelData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcNehSupportSysData_1)
