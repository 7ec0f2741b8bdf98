/*
** Climate cabinet parameter tables (see climate_tables.h): the layout, the
** row rewrite of the link to version 4 with the node-type lookup it needs,
** the copy to EcNehClimCabinetParams_1 with its cabinet clean-up, the
** creation of a table with a Zbt type's defaults, and the steps as rows.
*/
#include "climate_tables.h"

#include <cassert>
#include <cstdio>

#include "climate_node_types.h"
#include "database_access.h"
#include "table_checks.h"
#include "sql_text.h"
#include "sue_common.h"
#include "sue_queries.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

namespace {

constexpr char kVersion2[] = "EqcClimCabinetParams_2";
constexpr char kVersion3[] = "EqcClimCabinetParams_3";
constexpr char kVersion4[] = "EqcClimCabinetParams_4";
constexpr char kCurrent[] = "EcNehClimCabinetParams_1";

constexpr size_t kStatementSize = 2048;

void writeReason(char *reason, const char *text) {
  if (reason != nullptr) sueSetReason(reason, text);
}

/* ---- layout: the same in every version ---- */

constexpr auto kClimCabinetParams = sueColumns(
    sueInt("theclientsuniqueid"), sueInt("param0"), sueInt("param1"), sueInt("param2"), sueInt("param3"),
    sueInt("param4"), sueInt("param5"), sueInt("param6"), sueInt("param7"), sueInt("param8"), sueInt("param9"),
    sueInt("param10"), sueInt("param11"), sueInt("param12"), sueInt("param13"), sueInt("param14"), sueInt("param15"),
    sueInt("param16"), sueInt("param17"), sueInt("param18"), sueInt("param19"), sueInt("param20"), sueInt("param21"),
    sueInt("param22"), sueInt("param23"), sueInt("param24"), sueInt("param25"), sueInt("param26"), sueInt("param27"),
    sueInt("param28"), sueInt("param29"), sueInt("param30"), sueInt("param31"), sueInt("param32"), sueInt("param33"),
    sueInt("param34"), sueInt("param35"), sueInt("param36"), sueInt("param37"), sueInt("param38"), sueInt("param39"),
    sueInt("param40"), sueInt("param41"), sueInt("param42"), sueInt("param43"), sueInt("param44"), sueInt("param45"),
    sueInt("param46"), sueInt("param47"), sueInt("param48"), sueInt("param49"));
static_assert(kClimCabinetParams.size() == 1 + CLIM_PARAMS);

/* ---- reading a row in a query's row callback ---- */

void EqcSueConvertError(const char *unit, const SueCallbackRecord *record, const char *column) {
  int32_t error = virtaDbApi.dbiGetLastError(record->queryHandle, nullptr, 0, nullptr);
  TE_UNIT_TRACEF(unit, TE_ERROR, "Error when copying %s column, error = %d", column, static_cast<int>(error));
  record->dbEnv->error = 1;
}

/* Reads an integer column of the current row; a failure is traced under the
** unit with 'traced' as the column's name and fails the batch. */
bool readColumn(const char *unit, const SueCallbackRecord *record, const char *column, const char *traced,
                int32_t *value) {
  if (virtaDbApi.dbiGetColumn(record->queryHandle, column, value, sizeof *value)) return true;
  EqcSueConvertError(unit, record, traced);
  return false;
}

/* Reads param0 ... param49 of the current row (a failure names "param"). */
bool readParams(const char *unit, const SueCallbackRecord *record, ClimParams &params) {
  for (int32_t i = 0; i < CLIM_PARAMS; i++) {
    char column[16];
    snprintf(column, sizeof column, "param%d", static_cast<int>(i));
    if (!readColumn(unit, record, column, "param", &params[i])) return false;
  }
  return true;
}

/* ---- the link to version 4 ---- */

constexpr char kStep3[] = "ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4";

/* The default sets the rewrite replaces on a 3x18 subrack node, and the
** set it puts in their place (the current defaults of Zbt type 12); in
** entry order, as the node-type table: entries 8, 10 and 12 are param11,
** param13 and param15. */
constexpr ClimParams kOldParams = climParamsOfEntries(climCabinetParams3ByZbtType[CLIM_OLD_DEFAULTS_TYPE]);
constexpr ClimParams kOldParams2to3 = climParamsOfEntries(climRow({1, 3, 43, 70, 20, 10, 10, 50, 100, 0, 100, 0, 100}));
constexpr ClimParams kOldParamsFresh = climParamsOfEntries(climRow({1, 2, 43, 70, 20, 10, 10, 50, 3, 0, 3, 0, 3}));
constexpr ClimParams kNewParams = climParamsOfEntries(climCabinetParams4ByZbtType[CLIM_OLD_DEFAULTS_TYPE]);
/* The Zbt type the replacement traces: the 3x18 subrack node. */
constexpr int32_t kSubrack3x18ZbtType = 2;

/* A QNIV board in the group table; its slot tells the subrack layout. */
constexpr int32_t kQnivBoard = 49576;
constexpr int32_t kQnivSlotOf3x18 = 9;
constexpr int32_t kQnivSlotOfOther = 12;

/* What one run of the link finds, its scratch record: the group-table
** version read and the subrack flag that the node-type query sets and the
** row rewrite reads. The pending counter of its statement routines below
** is module state: the routines are bound to it. */
struct NodeType : SueStepScratch {
  int32_t groupVersion = 5;
  uint32_t subrack3x18_2 = 0;
};
SueStatementSet eqcSue{kStep3, &SueTexts_EqcSue, 0, 0};
using EqcSue = SueStatements<eqcSue>;

/* Per group-table row: the last QNIV board in slot 9 or 12 decides. */
void checkGroupRow(const SueCallbackRecord *record, NodeType &nodeType) {
  int32_t id = 0;
  int32_t resType = 0;
  int32_t slot = 0;
  if (!readColumn(kStep3, record, "theclientsuniqueid", "theclientsuniqueid", &id) ||
      !readColumn(kStep3, record, "restype", "restype", &resType) ||
      !readColumn(kStep3, record, "slotPosition", "slotPosition", &slot))
    return;
  TE_UNIT_TRACEF(kStep3, TE_DETAIL5, "Grp, id:%d, resType:%d, slotPos:%d", id, resType, slot);
  if (resType != kQnivBoard) return;
  if (slot == kQnivSlotOf3x18) nodeType.subrack3x18_2 = 1;
  if (slot == kQnivSlotOfOther) nodeType.subrack3x18_2 = 0;
  TE_UNIT_TRACEF(kStep3, TE_DETAIL5, "QNIV located in slotNo%d -> subrack3x18_2=%d", slot,
                 static_cast<int>(nodeType.subrack3x18_2));
}

void EqcSueCheckNodeType(void *context) {
  TE_UNIT_TRACE(kStep3, TE_ENTRY, "EqcSueCheckNodeType");
  checkGroupRow(static_cast<const SueCallbackRecord *>(context), sueRunningScratch<NodeType>());
  TE_UNIT_RETURN_TRACE(kStep3);
}

enum class Lookup { Found, NoGroupTable, Failed };

/* Finds the group table (version 5, else 4) and reads the subrack layout
** from it. */
Lookup findNodeType(SueStepContext &step) {
  DbClientEnvironment *dbEnv = step.dbEnv;
  uint32_t present = 0;
  NodeType &nodeType = sueScratchOf<NodeType>(step); /* made with version 5 */
  TE_UNIT_TRACE(kStep3, TE_INFO, "Checking for 'EqcGrpResMgrData_5'");
  if (!sueCheckTable(dbEnv, "EqcGrpResMgrData_5", &present, step.reason)) return Lookup::Failed;
  if (present == 0) {
    TE_UNIT_TRACE(kStep3, TE_INFO, "Reference table 'EqcGrpResMgrData_5' not present, checking for 'EqcGrpResMgrData_4'...");
    if (!sueCheckTable(dbEnv, "EqcGrpResMgrData_4", &present, step.reason)) return Lookup::Failed;
    if (present == 0) {
      TE_UNIT_TRACE(kStep3, TE_INFO, "Cannot find reference table 'EqcGrpResMgrData_4' conversion not possible...");
      return Lookup::NoGroupTable;
    }
    TE_UNIT_TRACE(kStep3, TE_INFO, "Found reference table 'EqcGrpResMgrData_4' conversion possible...");
    nodeType.groupVersion = 4;
  }
  char query[64];
  snprintf(query, sizeof query, "select * from eqcgrpresmgrdata_%d", static_cast<int>(nodeType.groupVersion));
  TE_UNIT_TRACEF(kStep3, TE_INFO, "Using query: %s", query);
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  nodeType.subrack3x18_2 = 0;
  sueStartQuery<eqcSue>(dbEnv, query, EqcSueCheckNodeType);
  if (!EqcSue::synchronize(dbEnv)) {
    TE_UNIT_TRACEF(kStep3, TE_INFO, "Conversion failed at eqcgrpresmgrdata_%d lookup!",
                   static_cast<int>(nodeType.groupVersion));
    return Lookup::Failed;
  }
  return Lookup::Found;
}

BOOL createVersion4(SueStepContext &step) {
  TE_UNIT_TRACE(kStep3, TE_INFO, "New table 'EqcClimCabinetParams_4' doesn't exist, will be created.");
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppendText(&sql, "create table EqcClimCabinetParams_4 (persistent,theclientsuniqueid integer primary key, ");
  for (int32_t i = 0; i < CLIM_PARAMS - 1; i++) sqlAppend(&sql, "param%d integer, ", static_cast<int>(i));
  sqlAppendText(&sql, "param49 integer)");
  assert(!sql.overflow);
  return BlibSueCreateNewTable(step.dbEnv, buffer, step.reason);
}

/* Reads the id and the 50 parameters of the current row. */
bool readClimRow(const SueCallbackRecord *record, int32_t *id, ClimParams &params) {
  if (!readColumn(kStep3, record, "theclientsuniqueid", "theclientsuniqueid", id)) return false;
  TE_UNIT_TRACEF(kStep3, TE_DETAIL5, "theclientsuniqueid: %d", *id);
  return readParams(kStep3, record, params);
}

/* A row written three places too early holds its values in param8 ...
** param46: they move back to param11 ... param49 (what stood in param47
** ... param49 is lost) and param8 ... param10 become 0. */
void repairShiftedRow(ClimParams &p) {
  if (p[0] == 0 || (p[8] == 0 && p[9] == 0 && p[10] == 0)) {
    TE_UNIT_TRACEF(kStep3, TE_DETAIL7, "%s:: Table EqcClimCabinetParams_3 is not faulty!", kStep3);
    return;
  }
  TE_UNIT_TRACEF(kStep3, TE_INFO, "%s:: Table EqcClimCabinetParams_3 is faulty! Param[8..10]=%d,%d,%d should be 0,0,0!",
                 kStep3, p[8], p[9], p[10]);
  for (int32_t i = CLIM_PARAMS - 1; i >= 11; i--) p[i] = p[i - 3];
  p[8] = p[9] = p[10] = 0;
}

/* Whether the row equals the set; every differing parameter is traced. */
bool sameSet(const ClimParams &p, const ClimParams &set, const char *mismatch) {
  bool same = true;
  for (int32_t i = 0; i < CLIM_PARAMS; i++) {
    if (p[i] == set[i]) continue;
    TE_UNIT_TRACEF(kStep3, TE_DETAIL5, mismatch, static_cast<int>(i));
    same = false;
  }
  return same;
}

/* On a 3x18 subrack node an old default set becomes the current one. */
void replaceOldDefaults(ClimParams &p) {
  const bool oldParamsCheck = sameSet(p, kOldParams, "Old params check not matching  param%d");
  const bool oldParams2to3Check = sameSet(p, kOldParams2to3, "oldParams2to3Check not matching param%d");
  const bool oldParamsFreshCheck = sameSet(p, kOldParamsFresh, "oldParamsFreshCheck not matching param%d");
  TE_UNIT_TRACEF(kStep3, TE_DETAIL5, "oldParamsCheck=%d, oldParams2to3Check=%d, oldParamsFreshCheck=%d",
                 oldParamsCheck ? 1 : 0, oldParams2to3Check ? 1 : 0, oldParamsFreshCheck ? 1 : 0);
  if (!oldParamsCheck && !oldParams2to3Check && !oldParamsFreshCheck) return;
  TE_UNIT_TRACEF(kStep3, TE_DETAIL5, "Zbt type is %d! Updating params...", kSubrack3x18ZbtType);
  p = kNewParams;
}

void buildVersion4Insert(char *buffer, size_t size, int32_t id, const ClimParams &p) {
  SqlText sql;
  sqlTextInit(&sql, buffer, size);
  sqlAppendText(&sql, "insert into EqcClimCabinetParams_4(theclientsuniqueid, ");
  for (int32_t i = 0; i < CLIM_PARAMS - 1; i++) sqlAppend(&sql, "param%d, ", static_cast<int>(i));
  sqlAppend(&sql, "param49 ) values( %d, ", static_cast<int>(id));
  for (int32_t i = 0; i < CLIM_PARAMS - 1; i++) sqlAppend(&sql, "%d, ", static_cast<int>(p[i]));
  sqlAppend(&sql, "%d ) ", static_cast<int>(p[CLIM_PARAMS - 1]));
  assert(!sql.overflow); /* the buffer holds 51 numbers of any size */
}

/* Per version-3 row: read, repair, replace, and start its insert; a row
** that cannot be read gets no insert (and the step fails). */
void convertRow(const SueCallbackRecord *record) {
  int32_t id = 0;
  ClimParams params{};
  if (!readClimRow(record, &id, params)) return;
  repairShiftedRow(params);
  if (sueRunningScratch<NodeType>().subrack3x18_2 != 0) replaceOldDefaults(params);
  char statement[kStatementSize];
  buildVersion4Insert(statement, sizeof statement, id, params);
  EqcSue::execute(record->dbEnv, statement);
}

void EqcSueConvertRow(void *context) {
  TE_UNIT_TRACE(kStep3, TE_ENTRY, "EqcSueConvertRow");
  convertRow(static_cast<const SueCallbackRecord *>(context));
  TE_UNIT_RETURN_TRACE(kStep3);
}

BOOL convertVersion3(SueStepContext &step) {
  switch (findNodeType(step)) {
    case Lookup::Failed:
      return FALSE;
    case Lookup::NoGroupTable:
      return TRUE;
    case Lookup::Found:
      break;
  }
  if (!createVersion4(step)) return FALSE;
  /* The wait covers the query and every insert its rows started. */
  sueStartQuery<eqcSue>(step.dbEnv, "select * from EqcClimCabinetParams_3", EqcSueConvertRow);
  if (!EqcSue::synchronize(step.dbEnv)) {
    TE_UNIT_TRACEF(kStep3, TE_INFO, "%s::Conversion failed at copy table!", kStep3);
    /* The engine drops the version 4 short of rows, which a run after this
    ** one would take as done. */
    return FALSE;
  }
  return TRUE;
}

constexpr SueStepTexts kVersion3Texts = {
    .sourceAbsent = "Target table 'EqcClimCabinetParams_4' and source table '%s' not present in DB, conversion not needed"};

/* ---- the link to EcNehClimCabinetParams_1 ---- */

constexpr char kStep58[] = "EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1";
constexpr SueSingleTexts kRunQuery = {kStep58, "sueStatementFinished", SUE_FAILED_RUN_QUERY, true};
constexpr char kCheckFailedReason[] = "Execution error: Failed to check if table exist";

/* The copy, then, on a node with cabinet PID parameters, the delete of
** every row: those cabinets keep their climate parameters elsewhere. A
** new table that a failure leaves half made is dropped again by the
** engine, since the step, run again, keeps a table it finds. */
BOOL copyVersion4(SueStepContext &step) {
  DbClientEnvironment *dbEnv = step.dbEnv;
  uint32_t present = 0;
  if (!BlibSueCheckTable(dbEnv, kVersion4, &present, step.reason)) {
    writeReason(step.reason, kCheckFailedReason);
    return FALSE;
  }
  if (present == 0) {
    TE_UNIT_TRACE(kStep58, TE_INFO, "Table EqcClimCabinetParams_4 not found, no conversion done.");
    return TRUE;
  }
  if (!BlibSueModifyTableIntOnly(kVersion4, kClimCabinetParams.data(), kClimCabinetParams.size(), kCurrent,
                                 kClimCabinetParams.data(), kClimCabinetParams.size(), dbEnv, step.reason)) {
    TE_UNIT_TRACEF(kStep58, TE_ERROR, "%s:: Conversion has failed!", kStep58);
    writeReason(step.reason, "Execution error: Failed to copy tables");
    return FALSE;
  }
  if (!BlibSueCheckTable(dbEnv, SUE_CABINET_MARKER_TABLE, &present, step.reason)) {
    writeReason(step.reason, kCheckFailedReason);
    return FALSE;
  }
  if (present == 0) {
    TE_UNIT_TRACE(kStep58, TE_INFO, "No EcNehCabinetPidParams_1 found, no further conversion done.");
    return TRUE;
  }
  const char statement[] = "DELETE FROM EcNehClimCabinetParams_1";
  TE_UNIT_TRACEF(kStep58, TE_DETAIL9, "%s:: Running query: %s", kStep58, statement);
  if (!sueSingleRun<kRunQuery>(dbEnv, statement)) {
    TE_UNIT_TRACEF(kStep58, TE_ERROR, "%s:: Conversion has failed!", kStep58);
    writeReason(step.reason, "Execution error: Failed to run delete query");
    return FALSE;
  }
  return TRUE;
}

/* ---- a table with a Zbt type's defaults ---- */

constexpr char kCreate4[] = "eqcCreate_EqcClimCabinetParams_4";
constexpr char kCreate3[] = "eqcCreate_EqcClimCabinetParams_3";
constexpr SueSingleTexts kInsert4 = {kCreate4, "sueStatementFinished", SUE_FAILED_INSERT_DATA, true};
constexpr SueSingleTexts kInsert3 = {kCreate3, "sueStatementFinished", SUE_FAILED_INSERT_DATA, true};

/* The Zbt type the service was called with; -1 (no defaults) without one. */
int32_t requestedZbtType(const SueStepContext &step) {
  if (step.list == nullptr || step.list->numberOfElements != 1 || step.list->elements == nullptr) return -1;
  return step.list->elements[0];
}

/* The parameter columns as both statements of the creation list them:
** each after ", ", except param10 and param20, which follow a bare ",". */
void appendParamColumns(SqlText *sql, const char *type) {
  for (int32_t i = 0; i < CLIM_PARAMS; i++)
    sqlAppend(sql, "%sparam%d%s", (i == 10 || i == 20) ? "," : ", ", static_cast<int>(i), type);
}

/* What a creation writes and traces: its unit, its table and the defaults
** of each type. */
struct Creation {
  const char *unit;
  const char *table;
  const ClimTable &defaults;
  BOOL (*runInsert)(DbClientEnvironment *dbEnv, const char *sql);
};
constexpr Creation kCreation4 = {kCreate4, kVersion4, climCabinetParams4ByZbtType, &sueSingleRun<kInsert4>};
constexpr Creation kCreation3 = {kCreate3, kVersion3, climCabinetParams3ByZbtType, &sueSingleRun<kInsert3>};

/* Creates the table and writes its one row, id 0, with the type's
** defaults. A failed insert fails the step, whose engine drops the table
** again: left there empty, it would be taken as made by the request sent
** again, and the node would never get its defaults. */
BOOL createWithDefaults(SueStepContext &step, const Creation &creation, int32_t zbtType) {
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "create table %s (persistent, theclientsuniqueid integer primary key", creation.table);
  appendParamColumns(&sql, " integer");
  sqlAppendText(&sql, ")");
  assert(!sql.overflow);
  if (!BlibSueCreateNewTable(step.dbEnv, buffer, step.reason)) {
    TE_UNIT_TRACEF(creation.unit, TE_INFO, "%s::: Failed to create table %s", creation.unit, creation.table);
    return FALSE;
  }
  TE_UNIT_TRACEF(creation.unit, TE_INFO, "%s::: Created table %s, update for zbtType:%d", creation.unit,
                 creation.table, static_cast<int>(zbtType));

  const ClimParams params = climParamsOfEntries(creation.defaults[zbtType]);
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "insert into %s (theclientsuniqueid", creation.table);
  appendParamColumns(&sql, "");
  sqlAppend(&sql, ") values(%d", 0);
  for (int32_t i = 0; i < CLIM_PARAMS; i++) sqlAppend(&sql, "%s%d", i == 0 ? "," : ", ", static_cast<int>(params[i]));
  sqlAppendText(&sql, ")");
  assert(!sql.overflow);
  if (!creation.runInsert(step.dbEnv, buffer)) {
    TE_UNIT_TRACEF(creation.unit, TE_INFO, "%s::: Failed to add data to table.", creation.unit);
    return FALSE;
  }
  return TRUE;
}

/* The service of SET_ZBT_TYPE. */
BOOL createVersion4ForZbtType(SueStepContext &step) {
  const int32_t zbtType = requestedZbtType(step);
  uint32_t present = 0;
  if (!sueCheckTable(step.dbEnv, kVersion4, &present, step.reason)) return FALSE;
  if (present != 0 || !climZbtTypeSupported(zbtType)) return TRUE;
  return createWithDefaults(step, kCreation4, zbtType);
}

/* ---- version 3: created, or its shifted row repaired ---- */

SueStatementSet eqcCreateSue{kCreate3, &SueTexts_EqcSue, 0, 0};
using EqcCreateSue = SueStatements<eqcCreateSue>;

/* A row of version 3 as the read delivered it. */
struct Version3Row {
  bool read = false;
  int32_t id = 0;
  ClimParams params{};
};
struct LastVersion3Row : SueStepScratch { Version3Row row; }; /* the run's scratch: the last row read */

void keepVersion3Row(void *context) {
  const auto *record = static_cast<const SueCallbackRecord *>(context);
  Version3Row row;
  if (!readColumn(kCreate3, record, "theclientsuniqueid", "theclientsuniqueid", &row.id) ||
      !readParams(kCreate3, record, row.params))
    return;
  row.read = true;
  sueRunningScratch<LastVersion3Row>().row = row;
}

/* Moves a row written three places too early back into place: param11 ...
** param49 take the values of param8 ... param46, param8 ... param10 become 0. */
BOOL repairVersion3(SueStepContext &step, int32_t zbtType) {
  DbClientEnvironment *dbEnv = step.dbEnv;
  const LastVersion3Row &last = sueScratchOf<LastVersion3Row>(step); /* made empty for this run */
  sueStartQuery<eqcCreateSue>(dbEnv, "select * from EqcClimCabinetParams_3", keepVersion3Row);
  if (!EqcCreateSue::synchronize(dbEnv)) return FALSE;

  const Version3Row &row = last.row;
  const ClimEntries &defaults = climCabinetParams3ByZbtType[zbtType];
  /* No row read: there is nothing to repair. */
  if (!row.read || row.params[8] != defaults[8] || row.params[9] != defaults[9] || row.params[10] != defaults[10]) {
    TE_UNIT_TRACEF(kCreate3, TE_INFO, "%s:::Table EqcClimCabinetParams_3 is not faulty! No update needed!", kCreate3);
    return TRUE;
  }
  TE_UNIT_TRACEF(kCreate3, TE_INFO,
                 "%s:::Table EqcClimCabinetParams_3 is faulty! Param[8..10]=%d,%d,%d should be 0,0,0 for zbtType:%d!",
                 kCreate3, row.params[8], row.params[9], row.params[10], static_cast<int>(zbtType));
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  sqlAppend(&sql, "update %s set param8=0,param9=0,param10=0", kVersion3);
  for (int32_t i = 8; i <= 46; i++) sqlAppend(&sql, ",param%d=%d", static_cast<int>(i + 3), row.params[i]);
  sqlAppend(&sql, " where theclientsuniqueid=%d", row.id);
  assert(!sql.overflow);
  EqcCreateSue::execute(dbEnv, buffer);
  return EqcCreateSue::synchronize(dbEnv);
}

BOOL createOrRepairVersion3(SueStepContext &step) {
  const int32_t zbtType = requestedZbtType(step);
  uint32_t present = 0;
  if (!sueCheckTable(step.dbEnv, kVersion4, &present, step.reason)) return FALSE;
  if (present != 0) {
    TE_UNIT_TRACEF(kCreate3, TE_DETAIL9, "%s::: Table EqcClimCabinetParams_4 exist! Ok, no need to continue...",
                   kCreate3);
    return TRUE;
  }
  if (!sueCheckTable(step.dbEnv, kVersion3, &present, step.reason)) return FALSE;
  if (!climZbtTypeSupported(zbtType)) return TRUE;
  return present == 0 ? createWithDefaults(step, kCreation3, zbtType) : repairVersion3(step, zbtType);
}

/* ---- the steps ---- */

/* Before routines: the records the node-type lookup and the read of
** version 3 fill (sueEndScratch releases them). */
BOOL startNodeType(SueStepContext &step) {
  sueStartScratch<NodeType>(step);
  return TRUE;
}
BOOL startVersion3Read(SueStepContext &step) {
  sueStartScratch<LastVersion3Row>(step);
  return TRUE;
}

constexpr SueStepRow kSteps[] = {
    {.name = kStep3, .style = SUE_OWN, .oldTable = kVersion3, .oldColumns = kClimCabinetParams, .newTable = kVersion4,
     .newColumns = kClimCabinetParams, .flags = SUE_GUARD_NEW_TABLE | SUE_CHECK_OLD_TABLE, .texts = &kVersion3Texts,
     .run = convertVersion3, .before = startNodeType, .after = sueEndScratch},
    /* An existing EcNehClimCabinetParams_1 is kept: a SET_ZBT_TYPE request
    ** runs this step again after CONVERT made it, and must not fail then. */
    {.name = kStep58, .style = SUE_OWN, .oldTable = kVersion4, .oldColumns = kClimCabinetParams, .newTable = kCurrent,
     .newColumns = kClimCabinetParams, .flags = SUE_GUARD_NEW_TABLE, .run = copyVersion4},
    {"eqcFinish_EqcClimCabinetParams_3", SUE_FINISH, kVersion3},
    {"Finish_EqcClimCabinetParams_4", SUE_FINISH, kVersion4},
    {"eqcFinish_EqcClimCabinetParams_2", SUE_FINISH, kVersion2},
    /* The Zbt type comes as the one element of the step's list. */
    {.name = kCreate4, .style = SUE_OWN, .run = createVersion4ForZbtType},
    {.name = kCreate3, .style = SUE_OWN, .run = createOrRepairVersion3, .before = startVersion3Read,
     .after = sueEndScratch},
};

}  // namespace

const SueFamily climateFamily = {"climate cabinet parameter", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EqcClimCabinetParams_4_to_EcNehClimCabinetParams_1)
SUE_DEFINE_STEP(kSteps, eqcFinish_EqcClimCabinetParams_3)
SUE_DEFINE_STEP(kSteps, Finish_EqcClimCabinetParams_4)
SUE_DEFINE_STEP(kSteps, eqcFinish_EqcClimCabinetParams_2)

BOOL eqcCreate_EqcClimCabinetParams_4(DbClientEnvironment *dbEnv, int32_t zbtType, char *reason) {
  MpSwAueElementList type = {1, &zbtType};
  return sueRunStep(sueRowOf(kSteps, "eqcCreate_EqcClimCabinetParams_4"), dbEnv, reason, &type);
}

BOOL eqcCreate_EqcClimCabinetParams_3(DbClientEnvironment *dbEnv, int32_t zbtType, char *reason) {
  MpSwAueElementList type = {1, &zbtType};
  return sueRunStep(sueRowOf(kSteps, "eqcCreate_EqcClimCabinetParams_3"), dbEnv, reason, &type);
}
