/*
** Group tables (see group_tables.h): the layouts of the versions, the
** copy steps with their own presence check and failure texts, the cabinet
** clean-up of the first link, the QNIV configuration-group step that a
** request drives, and the request worker ecCreateGroup.
*/
#include "group_tables.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "database_access.h"
#include "sql_text.h"
#include "sue_common.h"
#include "table_checks.h"
#include "device_queries.h"
#include "request_rows.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ecGrpResMgr";
constexpr size_t kStatementSize = 1024;

void writeReason(char *reason, const std::string &text) {
  if (reason != nullptr) sueSetReason(reason, text);
}

/* ---- value rule of the QNIV step ---- */

bool listed(const MpSwAueElementList *list, int32_t froId) {
  if (list == nullptr) return false;
  for (int32_t i = 0; i < list->numberOfElements; i++)
    if (list->elements[i] == froId) return true;
  return false;
}

/* A listed QNIV board without a configuration group gets group 4; one that
** has a group keeps it, and so does every board not listed. */
void setConfigurationGroup(BlibSueCell *cell, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("setConfigurationGroup");
  const BlibSueCell *froId = BlibSueGetCell(table, "theclientsuniqueid", row);
  BlibSueCell *group = BlibSueGetCell(table, "configurationGroup", row);
  if (froId == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to copy froid value for row %d", row);
  } else if (group == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to copy configurationGroup value for row %d", row);
  } else {
    const SueStepContext *step = sueRunningStep();
    if (listed(step != nullptr ? step->list : nullptr, froId->data.i_value)) {
      if (group->data.i_value != 0) {
        TE_TRACEF(TE_INFO, "Row %d, froId %d, configGroup %d kept", row, froId->data.i_value, group->data.i_value);
      } else {
        sueSetInt(group, QNIV_CONFIGURATION_GROUP);
        TE_TRACEF(TE_INFO, "Row %d, froId %d, configGroup updated to %d", row, froId->data.i_value,
                  QNIV_CONFIGURATION_GROUP);
      }
    }
    *cell = *group;
  }
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kEqcGrpResMgrData_5 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("parentfroid"), sueInt("piuinstanceid"), sueInt("slotposition"),
               sueInt("subrackid"), sueInt("numhscoderesources"), sueInt("numeulresources"), sueInt("restype"));
constexpr auto kEcGrpResMgrData_1 = sueNextVersionOf(kEqcGrpResMgrData_5);
constexpr auto kEcGrpResMgrData_2 = sueNextVersionOf(
    kEcGrpResMgrData_1,
    sueAppend(sueInt("containerFroId", -1), sueInt("containerPiuInstanceId", -1), sueInt("containerResType")));
constexpr auto kEcGrpResMgrData_3 = sueNextVersionOf(kEcGrpResMgrData_2, sueAppend(sueText("positionInfo")));
constexpr auto kEcGrpResMgrData_4 = sueNextVersionOf(kEcGrpResMgrData_3, sueAppend(sueInt("installedstate")));
constexpr auto kEcGrpResMgrData_5 = sueNextVersionOf(kEcGrpResMgrData_4, sueAppend(sueText("boardLDN")));
/* Version 6 has the columns of version 5; its step copies with one template. */
constexpr const auto &kEcGrpResMgrData_6 = kEcGrpResMgrData_5;

constexpr auto kQnivData_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("configurationGroup"));
constexpr auto kQnivData_2 = sueNextVersionOf(kQnivData_1, sueSetRule(setConfigurationGroup, "configurationGroup"));

static_assert(kEqcGrpResMgrData_5.size() == 8 && kEcGrpResMgrData_1.size() == 8);
static_assert(kEcGrpResMgrData_2.size() == 11 && kEcGrpResMgrData_3.size() == 12);
static_assert(kEcGrpResMgrData_4.size() == 13 && kEcGrpResMgrData_5.size() == 14);
static_assert(kQnivData_1.size() == 2 && kQnivData_2.size() == 2);

/* ---- the copy steps ---- */

constexpr uint32_t kVersion6Rows = 120;
constexpr char kCopyFailedReason[] = "Execution error: Failed to copy tables";

/* The copy of a group table version; a failure replaces the library's
** reason with the family's. */
BOOL copyGroupTable(SueStepContext &step) {
  const SueStepRow *row = step.row;
  const SueTemplate &from = row->oldColumns;
  const SueTemplate &to = row->newColumns;
  BOOL copied = row->capacity != 0
                    ? BlibSueModifyTableMaxRows(row->oldTable, from.columns, from.count, row->newTable, to.columns,
                                                to.count, step.dbEnv, step.reason, row->capacity)
                    : BlibSueModifyTable(row->oldTable, from.columns, from.count, row->newTable, to.columns, to.count,
                                         step.dbEnv, step.reason);
  if (!copied) {
    TE_UNIT_TRACEF(row->name, TE_ERROR, "%s:: Conversion has failed!", row->name);
    writeReason(step.reason, kCopyFailedReason);
  }
  return copied;
}

constexpr char kFirstStep[] = "EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1";
constexpr SueSingleTexts kRunQuery = {kFirstStep, "runQueryFinished", SUE_FAILED_RUN_QUERY, true};

/* Groups of the board types that a cabinet with its own PID parameters no
** longer holds. */
constexpr int32_t kCabinetGroupTypes[] = {49580, 49581, 49567, 49566};

/* The first link: the copy, then, on a node with cabinet PID parameters,
** the delete of the groups those cabinets do not hold. */
BOOL copyThenCleanUp(SueStepContext &step) {
  if (!copyGroupTable(step)) return FALSE;
  uint32_t present = 0;
  if (!BlibSueCheckTable(step.dbEnv, SUE_CABINET_MARKER_TABLE, &present, nullptr)) {
    step.dbEnv->error = 1;
    present = 0;
    TE_UNIT_TRACEF(kFirstStep, TE_ERROR, "%s:: Conversion has failed!", kFirstStep);
    writeReason(step.reason, "Execution error: Failed to run query");
    return FALSE;
  }
  if (present == 0) {
    TE_UNIT_TRACE(kFirstStep, TE_INFO, "No EcNehCabinetPidParams_1 found, no further conversion done.");
    return TRUE;
  }
  char statement[kStatementSize];
  snprintf(statement, sizeof statement, "DELETE FROM EcGrpResMgrData_1 WHERE restype IN (%d, %d, %d, %d)",
           kCabinetGroupTypes[0], kCabinetGroupTypes[1], kCabinetGroupTypes[2], kCabinetGroupTypes[3]);
  TE_UNIT_TRACEF(kFirstStep, TE_DETAIL9, "%s:: Running query: %s", kFirstStep, statement);
  if (!sueSingleRun<kRunQuery>(step.dbEnv, statement)) {
    TE_UNIT_TRACEF(kFirstStep, TE_ERROR, "%s:: Conversion has failed!", kFirstStep);
    writeReason(step.reason, "Execution error: Failed to run query");
    return FALSE;
  }
  return TRUE;
}

constexpr SueStepTexts kGroupTexts = {.sourceAbsent = "Table %s not found, no conversion done."};

/* ---- the QNIV step ---- */

constexpr char kQnivOld[] = "ecGrpResMgrQnivData_1";
constexpr char kQnivNew[] = "ecGrpResMgrQnivData_2";

/* The in-memory table of a QNIV version, read; null (traced, reason
** written) when it cannot be created or read. */
BlibSueTable *readQnivTable(const char *name, SueTemplate layout, uint32_t capacity, const char *which,
                            uint32_t *present, char *reason) {
  BlibSueTable *table = BlibSueCreateTable(name, nullptr, capacity, layout.count, layout.columns);
  if (table == nullptr) {
    TE_TRACEF(TE_ERROR, "Failed to create data structure for %s table %s", which, name);
    writeReason(reason, std::string("Execution error: Not possible to create data structure for ") + name + ".");
    return nullptr;
  }
  if (!BlibSueReadTable(table, present, sueRunningStep()->dbEnv, nullptr)) {
    TE_TRACEF(TE_ERROR, "Failed to read/check presence of %s table %s", which, name);
    writeReason(reason, std::string("Execution error: Not possible to read table ") + name + ".");
    BlibSueDestroyTable(table);
    return nullptr;
  }
  return table;
}

bool holdsFroId(BlibSueTable *table, int32_t froId) {
  for (int32_t row = 1; row <= table->rowCount; row++) {
    const BlibSueCell *id = BlibSueGetCell(table, "theclientsuniqueid", row);
    if (id != nullptr && id->data.i_value == froId) return true;
  }
  return false;
}

/* Appends {froId, 4} for each listed board the table does not hold. The
** table was made with room for every listed board beyond the rows it can
** read; a table that holds more rows than that is refused whole. */
bool addListedBoards(BlibSueTable *table, const MpSwAueElementList *list) {
  for (int32_t i = 0; i < list->numberOfElements; i++) {
    const int32_t froId = list->elements[i];
    if (holdsFroId(table, froId)) continue;
    if (table->rowCount >= table->capacity) {
      TE_TRACEF(TE_ERROR, "No room for froId %d in table %s (%d rows)", froId, kQnivOld, table->rowCount);
      return false;
    }
    const int32_t row = ++table->rowCount;
    sueSetInt(BlibSueGetCell(table, "theclientsuniqueid", row), froId);
    sueSetInt(BlibSueGetCell(table, "configurationGroup", row), QNIV_CONFIGURATION_GROUP);
    TE_TRACEF(TE_INFO, "Added new row %d for froId %d with configGroup %d", row, froId, QNIV_CONFIGURATION_GROUP);
  }
  return true;
}

BOOL writeQnivTable(BlibSueTable *oldTable, BlibSueTable *newTable, bool oldPresent, char *reason) {
  if (!BlibSueCopyTable(oldTable, newTable, nullptr)) {
    TE_TRACEF(TE_ERROR, "Failed to copy table: %s to %s", kQnivOld, kQnivNew);
    writeReason(reason, std::string("Execution error: Failed to copy table ") + kQnivOld + " to " + kQnivNew + ".");
    return FALSE;
  }
  if (!BlibSueWriteTable(newTable, sueRunningStep()->dbEnv, nullptr)) {
    TE_TRACEF(TE_ERROR, "Failed to write new table %s", kQnivNew);
    writeReason(reason, std::string("Execution error: Error when writing new table ") + kQnivNew);
    return FALSE;
  }
  if (oldPresent)
    TE_TRACEF(TE_INFO, "Created table '%s' by using input from table '%s'", kQnivNew, kQnivOld);
  else
    TE_TRACEF(TE_INFO, "Created table '%s' by using default values ", kQnivNew);
  return TRUE;
}

/* Creates ecGrpResMgrQnivData_2 from the old table and the request's
** boards, unless it exists already. */
BOOL modifyQnivDataTable(SueStepContext &step) {
  TE_ENTRY_TRACE("ModifyQnivDataTable");
  static const MpSwAueElementList kNoBoards = {0, nullptr};
  const MpSwAueElementList *list = step.list != nullptr ? step.list : &kNoBoards;
  BOOL result = FALSE;
  uint32_t newPresent = 0;
  uint32_t oldPresent = 0;
  BlibSueTable *newTable = readQnivTable(kQnivNew, kQnivData_2, 0, "new", &newPresent, step.reason);
  BlibSueTable *oldTable = nullptr;
  if (newTable != nullptr && newPresent != 0) {
    TE_TRACEF(TE_INFO, "The new table %s already exists. No Upgrade needed!", kQnivNew);
    result = TRUE;
  } else if (newTable != nullptr) {
    const uint32_t capacity = BLIB_SUE_DEFAULT_ROWS + static_cast<uint32_t>(list->numberOfElements);
    oldTable = readQnivTable(kQnivOld, kQnivData_1, capacity, "old", &oldPresent, step.reason);
    if (oldTable != nullptr && addListedBoards(oldTable, list))
      result = writeQnivTable(oldTable, newTable, oldPresent != 0, step.reason);
  }
  if (oldTable != nullptr) BlibSueDestroyTable(oldTable);
  if (newTable != nullptr) BlibSueDestroyTable(newTable);
  TE_RETURN_TRACE();
  return result;
}

/* ---- the tables of the backplane PID and the observability mode ---- */

constexpr char kBackplaneTable_1[] = "EcGrpBackplanePId_1";
constexpr char kBackplaneTable_2[] = "EcGrpBackplanePId_2";
constexpr char kObservabilityTable[] = "EcGrpObservabilityMode_1";

/* Their Finish steps: the table dropped when present. */
BOOL dropWhenPresent(SueStepContext &step) {
  const char *table = step.row->oldTable;
  uint32_t present = 0;
  if (!sueCheckTable(step.dbEnv, table, &present, step.reason)) return FALSE;
  if (present == 0) return TRUE;
  if (!BlibSueRemoveTable(table, step.dbEnv, step.reason)) return FALSE;
  TE_UNIT_TRACEF(step.row->name, TE_INFO, "Deleted table '%s'", table);
  return TRUE;
}

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = kFirstStep, .style = SUE_OWN, .oldTable = "EqcGrpResMgrData_5", .oldColumns = kEqcGrpResMgrData_5,
     .newTable = "EcGrpResMgrData_1", .newColumns = kEcGrpResMgrData_1, .flags = SUE_CHECK_OLD_TABLE,
     .texts = &kGroupTexts, .run = copyThenCleanUp},
    {.name = "EcConvert_EcGrpResMgrData_1_to_EcGrpResMgrData_2", .style = SUE_OWN, .oldTable = "EcGrpResMgrData_1",
     .oldColumns = kEcGrpResMgrData_1, .newTable = "EcGrpResMgrData_2", .newColumns = kEcGrpResMgrData_2,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kGroupTexts, .run = copyGroupTable},
    {.name = "EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3", .style = SUE_OWN, .oldTable = "EcGrpResMgrData_2",
     .oldColumns = kEcGrpResMgrData_2, .newTable = "EcGrpResMgrData_3", .newColumns = kEcGrpResMgrData_3,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kGroupTexts, .run = copyGroupTable},
    {.name = "EcConvert_EcGrpResMgrData_3_to_EcGrpResMgrData_4", .style = SUE_OWN, .oldTable = "EcGrpResMgrData_3",
     .oldColumns = kEcGrpResMgrData_3, .newTable = "EcGrpResMgrData_4", .newColumns = kEcGrpResMgrData_4,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kGroupTexts, .run = copyGroupTable},
    {.name = "EcConvert_EcGrpResMgrData_4_to_EcGrpResMgrData_5", .style = SUE_OWN, .oldTable = "EcGrpResMgrData_4",
     .oldColumns = kEcGrpResMgrData_4, .newTable = "EcGrpResMgrData_5", .newColumns = kEcGrpResMgrData_5,
     .flags = SUE_CHECK_OLD_TABLE, .texts = &kGroupTexts, .run = copyGroupTable},
    {.name = "EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6", .style = SUE_OWN, .oldTable = "EcGrpResMgrData_5",
     .oldColumns = kEcGrpResMgrData_5, .newTable = "EcGrpResMgrData_6", .newColumns = kEcGrpResMgrData_6,
     .capacity = kVersion6Rows, .flags = SUE_CHECK_OLD_TABLE, .texts = &kGroupTexts, .run = copyGroupTable},
    {.name = "EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2", .style = SUE_OWN, .oldTable = kQnivOld,
     .oldColumns = kQnivData_1, .newTable = kQnivNew, .newColumns = kQnivData_2,
     .entry = "Convert_ecGrpResMgrQnivData_1_to_ecGrpResMgrQnivData_2", .run = modifyQnivDataTable},
    {"Finish_EqcGrpResMgrData_5", SUE_FINISH, "EqcGrpResMgrData_5"},
    {"Finish_EcGrpResMgrQnivData_1", SUE_FINISH, kQnivOld},
    {"Finish_EcGrpResMgrData_1", SUE_FINISH, "EcGrpResMgrData_1"},
    {"Finish_EcGrpResMgrData_2", SUE_FINISH, "EcGrpResMgrData_2"},
    {"Finish_EcGrpResMgrData_3", SUE_FINISH, "EcGrpResMgrData_3"},
    {"Finish_EcGrpResMgrData_4", SUE_FINISH, "EcGrpResMgrData_4"},
    {"Finish_EcGrpResMgrData_5", SUE_FINISH, "EcGrpResMgrData_5"},
    /* No list calls these two. */
    {.name = "EcFinish_EcGrpBackplaneData_1", .style = SUE_OWN, .oldTable = kBackplaneTable_1,
     .run = dropWhenPresent},
    {.name = "EcFinish_EcGrpObservabilityMode_1", .style = SUE_OWN, .oldTable = kObservabilityTable,
     .run = dropWhenPresent},
};

}  // namespace

const SueFamily groupFamily = {"group", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EqcGrpResMgrData_5_to_EcGrpResMgrData_1)
SUE_DEFINE_STEP(kSteps, EcConvert_EcGrpResMgrData_1_to_EcGrpResMgrData_2)
SUE_DEFINE_STEP(kSteps, EcConvert_EcGrpResMgrData_2_to_EcGrpResMgrData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcGrpResMgrData_3_to_EcGrpResMgrData_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EcGrpResMgrData_4_to_EcGrpResMgrData_5)
SUE_DEFINE_STEP(kSteps, EcConvert_EcGrpResMgrData_5_to_EcGrpResMgrData_6)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcGrpResMgrQnivData_1_to_EcGrpResMgrQnivData_2)
SUE_DEFINE_STEP(kSteps, Finish_EqcGrpResMgrData_5)
SUE_DEFINE_STEP(kSteps, Finish_EcGrpResMgrQnivData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcGrpResMgrData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcGrpResMgrData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcGrpResMgrData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcGrpResMgrData_4)
SUE_DEFINE_STEP(kSteps, Finish_EcGrpResMgrData_5)
SUE_DEFINE_STEP(kSteps, EcFinish_EcGrpBackplaneData_1)
SUE_DEFINE_STEP(kSteps, EcFinish_EcGrpObservabilityMode_1)

/* ---- the one-row tables that no list or request creates ---- */

namespace {

/* The backplane PID column is char(32): a PID of 31 characters at most. */
constexpr int32_t kBackplanePidColumnSize = 32;
constexpr size_t kBackplanePidLength = kBackplanePidColumnSize - 1;
/* The key of the one row. */
constexpr int32_t kOneRowId = 0;
constexpr int32_t kObservabilityModeDefault = 0;

/* The unit that makes a table, and its insert, awaited on the done flag. */
struct OneRowTable {
  const char *unit;
  const char *table;
  BOOL (*runInsert)(DbClientEnvironment *dbEnv, const char *sql);
};

constexpr SueSingleTexts kBackplane1Insert = {"EcCreate_EcGrpBackplaneData_1", "insertDataFinished",
                                              SUE_FAILED_INSERT_DATA, true};
constexpr SueSingleTexts kBackplane2Insert = {"EcCreate_EcGrpBackplaneData_2", "insertDataFinished",
                                              SUE_FAILED_INSERT_DATA, true};
constexpr SueSingleTexts kObservabilityInsert = {"EcCreate_EcGrpObservabilityMode_1", "insertDataFinished",
                                                 SUE_FAILED_INSERT_DATA, true};
constexpr OneRowTable kBackplane1 = {kBackplane1Insert.unit, kBackplaneTable_1, &sueSingleRun<kBackplane1Insert>};
constexpr OneRowTable kBackplane2 = {kBackplane2Insert.unit, kBackplaneTable_2, &sueSingleRun<kBackplane2Insert>};
constexpr OneRowTable kObservability = {kObservabilityInsert.unit, kObservabilityTable,
                                        &sueSingleRun<kObservabilityInsert>};

/* Creates the table and writes its one row, unless the table exists. A
** failed insert drops the table again: left there empty, it would be taken
** for made by the next call, and the row would never be written. */
BOOL createOneRowTable(DbClientEnvironment *dbEnv, const OneRowTable &target, const char *create,
                       const char *insert, char *reason) {
  uint32_t present = 0;
  if (!sueCheckTable(dbEnv, target.table, &present, reason)) return FALSE;
  if (present != 0) return TRUE;
  if (!BlibSueCreateNewTable(dbEnv, create, reason)) return FALSE;
  if (target.runInsert(dbEnv, insert)) return TRUE;
  sueDropHalfWrittenTable(target.table, dbEnv);
  return FALSE;
}

/* The PID without its blanks; false (traced, error flag set) when the PID
** given is longer than the column holds. */
bool backplanePidOf(const OneRowTable &target, DbClientEnvironment *dbEnv, const char *given, char *pid) {
  if (given == nullptr || strlen(given) > kBackplanePidLength) {
    TE_UNIT_TRACEF(target.unit, TE_ERROR, "Backplane PID of more than %d characters, table %s not created",
                   static_cast<int>(kBackplanePidLength), target.table);
    dbEnv->error = 1;
    return false;
  }
  size_t length = 0;
  for (const char *c = given; *c != '\0'; c++)
    if (*c != ' ') pid[length++] = *c;
  pid[length] = '\0';
  return true;
}

BOOL createBackplaneTable(DbClientEnvironment *dbEnv, const OneRowTable &target, const char *backplanePid,
                          char *reason) {
  if (dbEnv == nullptr) return FALSE;
  char pid[kBackplanePidLength + 1];
  if (!backplanePidOf(target, dbEnv, backplanePid, pid)) return FALSE;
  char create[kStatementSize];
  snprintf(create, sizeof create,
           "create table %s (persistent, theclientsuniqueid integer primary key, backplanePid char(%d))",
           target.table, static_cast<int>(kBackplanePidColumnSize));
  /* A quote of the PID doubled, so that it stays inside the text. */
  char insert[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, insert, sizeof insert);
  sqlAppend(&sql, "insert into %s (theclientsuniqueid, backplanePid) values(%d,", target.table, kOneRowId);
  sqlAppendLiteral(&sql, pid);
  sqlAppendText(&sql, ")");
  assert(!sql.overflow);
  return createOneRowTable(dbEnv, target, create, insert, reason);
}

}  // namespace

BOOL EcCreate_EcGrpBackplaneData_1(DbClientEnvironment *dbEnv, const char *backplanePid, char *reason) {
  TE_UNIT_TRACE(kBackplane1.unit, TE_ENTRY, kBackplane1.unit);
  const BOOL result = createBackplaneTable(dbEnv, kBackplane1, backplanePid, reason);
  TE_UNIT_RETURN_TRACE(kBackplane1.unit);
  return result;
}

BOOL EcCreate_EcGrpBackplaneData_2(DbClientEnvironment *dbEnv, const char *backplanePid, char *reason) {
  TE_UNIT_TRACE(kBackplane2.unit, TE_ENTRY, kBackplane2.unit);
  const BOOL result = createBackplaneTable(dbEnv, kBackplane2, backplanePid, reason);
  TE_UNIT_RETURN_TRACE(kBackplane2.unit);
  return result;
}

BOOL EcCreate_EcGrpObservabilityMode_1(DbClientEnvironment *dbEnv, char *reason) {
  TE_UNIT_TRACE(kObservability.unit, TE_ENTRY, kObservability.unit);
  BOOL result = FALSE;
  if (dbEnv != nullptr) {
    char create[kStatementSize];
    snprintf(create, sizeof create,
             "create table %s (persistent, theclientsuniqueid integer primary key, observabilityMode integer)",
             kObservability.table);
    char insert[kStatementSize];
    snprintf(insert, sizeof insert, "insert into %s (theclientsuniqueid, observabilityMode) values(%d,%d)",
             kObservability.table, kOneRowId, kObservabilityModeDefault);
    result = createOneRowTable(dbEnv, kObservability, create, insert, reason);
  }
  TE_UNIT_RETURN_TRACE(kObservability.unit);
  return result;
}

/* ---- the QNIV table updated in place ---- */

namespace {

constexpr char TE_UPDATE_UNIT[] = "EcUpdate_EcGrpResMgrQnivData_1";

/* An in-memory QNIV table; null (traced) when it can not be made. */
BlibSueTable *qnivVersion1(uint32_t capacity) {
  const SueTemplate layout = kQnivData_1;
  BlibSueTable *table = BlibSueCreateTable(kQnivOld, nullptr, capacity, layout.count, layout.columns);
  if (table == nullptr)
    TE_UNIT_TRACEF(TE_UPDATE_UNIT, TE_ERROR, "Failed to create data structure for table %s", kQnivOld);
  return table;
}

/* The QNIV table read; null (traced) when it can not be made or read. */
BlibSueTable *readQnivVersion1(DbClientEnvironment *dbEnv, uint32_t *present, char *reason) {
  BlibSueTable *table = qnivVersion1(0);
  if (table == nullptr) return nullptr;
  if (!BlibSueReadTable(table, present, dbEnv, reason)) {
    TE_UNIT_TRACEF(TE_UPDATE_UNIT, TE_ERROR, "Failed to read/check presence of table %s", kQnivOld);
    BlibSueDestroyTable(table);
    return nullptr;
  }
  return table;
}

bool holdsFroIdInRow(BlibSueTable *table, int32_t row, int32_t froId) {
  const BlibSueCell *id = BlibSueGetCell(table, "theclientsuniqueid", row);
  assert(id != nullptr);
  return id->type != BLIB_SUE_NULL && id->data.i_value == froId;
}

/* Each listed board: group 4 where it has none, appended with group 4
** where the table does not hold it (a board listed twice once). */
void giveListedBoardsTheirGroup(BlibSueTable *table, const MpSwAueElementList &list) {
  for (int32_t i = 0; i < list.numberOfElements; i++) {
    const int32_t froId = list.elements[i];
    int32_t row = 1;
    while (row <= table->rowCount && !holdsFroIdInRow(table, row, froId)) row++;
    if (row > table->rowCount) {
      assert(table->rowCount < table->capacity); /* made with room for every listed board */
      row = ++table->rowCount;
      sueSetInt(BlibSueGetCell(table, "theclientsuniqueid", row), froId);
      sueSetInt(BlibSueGetCell(table, "configurationGroup", row), QNIV_CONFIGURATION_GROUP);
      continue;
    }
    BlibSueCell *group = BlibSueGetCell(table, "configurationGroup", row);
    assert(group != nullptr);
    if (group->type == BLIB_SUE_NULL || group->data.i_value == 0) sueSetInt(group, QNIV_CONFIGURATION_GROUP);
  }
}

/* The table dropped and written anew. A write that fails takes nothing
** with it: the half-written table goes and the rows as they were read are
** written back. */
BOOL replaceQnivTable(DbClientEnvironment *dbEnv, BlibSueTable *updated, BlibSueTable *asRead, bool present,
                      char *reason) {
  if (!BlibSueRemoveTable(kQnivOld, dbEnv, reason)) return FALSE;
  if (BlibSueWriteTable(updated, dbEnv, reason)) return TRUE;
  TE_UNIT_TRACEF(TE_UPDATE_UNIT, TE_ERROR, "Failed to write table %s", kQnivOld);
  sueDropHalfWrittenTable(kQnivOld, dbEnv);
  if (present) {
    const uint32_t writeError = dbEnv->error;
    dbEnv->error = 0;
    if (!BlibSueWriteTable(asRead, dbEnv, nullptr))
      TE_UNIT_TRACEF(TE_UPDATE_UNIT, TE_ERROR, "Failed to write back table %s as it was", kQnivOld);
    dbEnv->error |= writeError;
  }
  return FALSE;
}

BOOL updateQnivTable(DbClientEnvironment *dbEnv, const MpSwAueElementList &list, char *reason) {
  uint32_t present = 0;
  BlibSueTable *asRead = readQnivVersion1(dbEnv, &present, reason);
  if (asRead == nullptr) return FALSE;
  BOOL result = FALSE;
  /* Room for the rows read and every listed board. */
  BlibSueTable *updated =
      qnivVersion1(static_cast<uint32_t>(asRead->rowCount) + static_cast<uint32_t>(list.numberOfElements));
  if (updated != nullptr && BlibSueCopyTable(asRead, updated, reason)) {
    giveListedBoardsTheirGroup(updated, list);
    result = replaceQnivTable(dbEnv, updated, asRead, present != 0, reason);
  }
  if (updated != nullptr) BlibSueDestroyTable(updated);
  BlibSueDestroyTable(asRead);
  return result;
}

}  // namespace

BOOL EcUpdate_EcGrpResMgrQnivData_1(DbClientEnvironment *dbEnv, char *reason, MpSwAueElementList *list) {
  TE_UNIT_TRACE(TE_UPDATE_UNIT, TE_ENTRY, TE_UPDATE_UNIT);
  const bool listed = list != nullptr && list->elements != nullptr && list->numberOfElements > 0;
  const MpSwAueElementList boards = listed ? *list : MpSwAueElementList{0, nullptr};
  const BOOL result = updateQnivTable(dbEnv, boards, reason);
  TE_UNIT_RETURN_TRACE(TE_UPDATE_UNIT);
  return result;
}

/* ---- the request worker ---- */

namespace {

constexpr char TE_CREATE_UNIT[] = "ecCreateGroup";

/* The table a new group goes into: EcGrpResMgrData_6, or the newer version
** of it that the family's steps make and the database holds. */
const SueRequestTable &groupTables() {
  static const SueRequestTable tables(groupFamily, "EcGrpResMgrData_6");
  return tables;
}

SueStatementSet eqcSue{TE_CREATE_UNIT, &SueTexts_eqcSue, DEV_STATE_BYTES, 0};
using EqcSue = SueStatements<eqcSue>;

/* What a call is asked for. */
struct GroupRequest {
  int32_t groupType;
  int32_t auxPiuFroId;
};

/* One call's state, its own: the records of its two queries carry its
** address to their row callbacks (devStateOf). */
struct CreateState {
  GroupRequest request;
  const SueTableVersion *table; /* the version it works on */
  int32_t newFroId = -1;
  bool insertStarted = false;
  bool rowFound = false;
};

void ecSueClearGlobalData() {
  TE_UNIT_TRACE(TE_CREATE_UNIT, TE_ENTRY, "ecSueClearGlobalData");
  /* A call's state is made fresh with it; the pending counter is module state (the routines are bound to it). */
  eqcSue.pending = 0;
  TE_UNIT_RETURN_TRACE(TE_CREATE_UNIT);
}

/* The call's state, as its row callbacks find it in their record. */
CreateState &stateOf(const void *record) {
  return devStateOf<CreateState>(static_cast<const SueCallbackRecord *>(record));
}


/* The first FRO id of a group type: above the highest of the table, with
** the group object class set (cleared before adding, so the sum cannot
** carry into it). Unsigned, as FRO ids use every bit. */
int32_t firstGroupFroId(int32_t highest) {
  return static_cast<int32_t>(((static_cast<uint32_t>(highest) & ~GROUP_OBJECT_CLASS) + 1u) | GROUP_OBJECT_CLASS);
}

/* The new FRO id from the highest one read: the first of its type above
** the highest of the table, else the one after the highest of its type. A
** group id is never negative: above the largest one there is none left,
** and the request is refused (traced, the error flag set so that the wait
** fails) instead of writing an id the next request would compose again. */
bool composeGroupFroId(DbClientEnvironment *dbEnv, const CreateState &state, bool firstOfType, int32_t highest,
                       int32_t *froId) {
  if (firstOfType) {
    *froId = firstGroupFroId(highest);
    return true;
  }
  if (sueFroIdAbove(highest, froId)) return true;
  TE_UNIT_TRACEF(TE_CREATE_UNIT, TE_ERROR, "No FRO id left above %d in table %s", static_cast<int>(highest),
                 state.table->name);
  dbEnv->error = 1;
  return false;
}

/* Reads the row's FRO id, composes the new one into the call's state
** and starts the insert; a column the group is given no value for holds
** its layout's default. */
void insertGroup(SueCallbackRecord *record, bool firstOfType, const char *trace) {
  CreateState &state = stateOf(record);
  state.insertStarted = true;
  int32_t highest = 0;
  if (!sueReadIntColumn(TE_CREATE_UNIT, record, "theclientsuniqueid", &highest)) return;
  if (!composeGroupFroId(record->dbEnv, state, firstOfType, highest, &state.newFroId)) return;
  TE_UNIT_TRACEF(TE_CREATE_UNIT, TE_INFO, trace, state.newFroId);
  const GroupRequest &request = state.request;
  const SueRowValue given[] = {{"theclientsuniqueid", state.newFroId}, {"parentfroid", request.auxPiuFroId},
                               {"piuinstanceid", request.auxPiuFroId}, {"slotposition", -1},
                               {"subrackid", -1},                      {"numhscoderesources", 0},
                               {"numeulresources", 0},                 {"restype", request.groupType},
                               {"containerFroId", -1},                 {"containerPiuInstanceId", -1},
                               {"containerResType", 0},                {"positionInfo", ""},
                               {"installedstate", 0},                  {"boardLDN", ""}};
  char statement[kStatementSize];
  if (sueNewRowStatement(TE_CREATE_UNIT, record->dbEnv, statement, sizeof statement, *state.table, given))
    EqcSue::execute(record->dbEnv, statement);
}

void ecSueAddGroupRow(SueCallbackRecord *record) {
  insertGroup(record, false, "Adding row for the new group (froid=%d)");
}
void ecSueComposeGroupFroId(SueCallbackRecord *record) {
  insertGroup(record, true, "Adding first row for the new deviceGroup (froid=%d)");
}

/* Rows come highest FRO id first, so only the first row is used. */
void eqcSueAddRow(void *context) {
  stateOf(context).rowFound = true;
  if (!stateOf(context).insertStarted) ecSueAddGroupRow(static_cast<SueCallbackRecord *>(context));
}
void ecSueAddFirstRow(void *context) {
  if (!stateOf(context).insertStarted) ecSueComposeGroupFroId(static_cast<SueCallbackRecord *>(context));
}

/* Starts the query with records carrying the call's state and waits for
** it and for the insert a row callback starts. */
BOOL queryAndWait(DbClientEnvironment *dbEnv, CreateState &state, const char *sql, DbiCallback rowCallback) {
  devStartQuery<eqcSue>(dbEnv, sql, rowCallback, state);
  return EqcSue::synchronize(dbEnv);
}

}  // namespace

BOOL ecCreateGroup(DbClientEnvironment *dbEnv, int32_t groupType, int32_t auxPiuFroId, int32_t *groupFroId) {
  TE_UNIT_TRACE(TE_CREATE_UNIT, TE_ENTRY, "ecCreateGroup");
  ecSueClearGlobalData();
  const SueTableVersion *version = nullptr;
  SueTables tables = groupTables().held(dbEnv, &version);
  if (tables != SueTables::Failed)
    tables = sueCheckNeededTable(TE_CREATE_UNIT, dbEnv, version->name,
                                 "Source table '%s' not present in DB, conversion not needed");
  BOOL result = sueResultWhenNotPresent(tables);
  if (tables == SueTables::Present) {
    CreateState state{.request = {groupType, auxPiuFroId}, .table = version};
    const char *table = version->name;
    char sql[kStatementSize];
    dbEnv->done = 0;
    snprintf(sql, sizeof sql, "select * from %s where restype=%d order by theclientsuniqueid DESC", table, groupType);
    result = queryAndWait(dbEnv, state, sql, eqcSueAddRow);
    if (result && !state.rowFound) {
      snprintf(sql, sizeof sql, "select * from %s order by theclientsuniqueid DESC", table);
      result = queryAndWait(dbEnv, state, sql, ecSueAddFirstRow);
    }
    if (result) *groupFroId = state.newFroId;
  }
  TE_UNIT_RETURN_TRACE(TE_CREATE_UNIT);
  return result;
}
