/*
** Baseband pool tables (see baseband_pool_tables.h): the layouts of the
** versions, the value rules that mark settings a pool type does not use,
** the steps as rows, and the request worker chcCreateBasebandPool.
*/
#include "baseband_pool_tables.h"

#include <string>
#include <vector>

#include "database_access.h"
#include "request_rows.h"
#include "sql_text.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

namespace {

constexpr char TE_UNIT[] = "ChcRrhBbpData";

/* ---- value rules ---- */

/* A setting that a pool of the given type does not use is stored as -1. */
struct NotApplicable {
  const char *column;
  int32_t poolType;
  const char *updated;    /* group 6: (row, pool type) */
  const char *noPoolType; /* group 1 */
  const char *noCell;     /* group 1 */
};

void markNotApplicable(const NotApplicable &rule, BlibSueTable *table, int32_t row) {
  const BlibSueCell *poolType = BlibSueGetCell(table, "bbptype", row);
  if (poolType == nullptr) {
    TE_TRACE(TE_ERROR, rule.noPoolType);
    return;
  }
  if (poolType->data.i_value != rule.poolType) return;
  BlibSueCell *cell = BlibSueGetCell(table, rule.column, row);
  if (cell == nullptr) {
    TE_TRACE(TE_ERROR, rule.noCell);
    return;
  }
  sueSetInt(cell, -1);
  TE_TRACEF(TE_DETAIL6, rule.updated, row, poolType->data.i_value);
}

/* Uplink pools reserve no A-DCH channels. */
void modifyMaxNumADchReservation(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyMaxNumADchReservation");
  markNotApplicable(
      {"maxnumadchreservation", BBP_TYPE_UPLINK,
       "Updating maxNumADchReservation for row %d to -1 since it is an uplink baseband pool (bbpType = %d)",
       "Failed to update the maxNumADchReservation value to N/A (-1) for uplink baseband pool. (Couldn't read "
       "bbpType.)",
       "Failed to update the maxNumADchReservation value to N/A (-1) for uplink baseband pool."},
      table, row);
  TE_RETURN_TRACE();
}

/* Downlink pools have no MDS window. */
void modifyMdsWindowLength(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("modifyMdsWindowLength");
  markNotApplicable(
      {"mdsWindowLength", BBP_TYPE_DOWNLINK,
       "Updating mdsWindowLength for row %d to -1 since it is an downlink baseband pool (bbpType = %d)",
       "Failed to update the mdsWindowLength value to N/A (-1) for downlink baseband pool. (Couldn't read bbpType.)",
       "Failed to update the mdsWindowLength value to N/A (-1) for downlink baseband pool."},
      table, row);
  TE_RETURN_TRACE();
}

/* A window of 80 was stored where 480 was meant. */
void correctMdsWindowLength(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("correctMdsWindowLength");
  BlibSueCell *cell = BlibSueGetCell(table, "mdsWindowLength", row);
  if (cell == nullptr) {
    TE_TRACE(TE_ERROR, "Failed to update the mdsWindowLength value - couldn't find cell to update.");
  } else if (cell->data.i_value == 80) {
    sueSetInt(cell, 480);
    TE_TRACEF(TE_DETAIL6, "Updating mdsWindowLength for row %d from 80 to 480", row);
  }
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kEqcRrhBbpData_2 = sueColumns(sueInt("theclientsuniqueid"), sueInt("subrackfroid"), sueInt("bbptype"));
constexpr auto kEqcRrhBbpData_3 = sueColumns(sueInt("theclientsuniqueid"), sueInt("bbpoolid", 1), sueInt("bbptype"));
constexpr auto kChcRrhBbpData_1 =
    sueNextVersionOf(kEqcRrhBbpData_3, sueAppend(sueInt("maxnumadchreservation", 128, modifyMaxNumADchReservation)));
constexpr auto kChcRrhBbpData_2 =
    sueNextVersionOf(kChcRrhBbpData_1, sueAppend(sueInt("mdsWindowLength", 160, modifyMdsWindowLength)));
constexpr auto kChcRrhBbpData_3 = sueNextVersionOf(kChcRrhBbpData_2, sueSetRule(correctMdsWindowLength, "mdsWindowLength"));
constexpr auto kChcRrhBbpData_4 = sueNextVersionOf(kChcRrhBbpData_3, sueAppend(sueInt("numHsCodeResources", 1)));

static_assert(kEqcRrhBbpData_2.size() == 3 && kEqcRrhBbpData_3.size() == 3);
static_assert(kChcRrhBbpData_1.size() == 4 && kChcRrhBbpData_2.size() == 5);
static_assert(kChcRrhBbpData_3.size() == 5 && kChcRrhBbpData_4.size() == 6);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {"Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1", SUE_MODIFY, "EqcRrhBbpData_3", kEqcRrhBbpData_3,
     "ChcRrhBbpData_1", kChcRrhBbpData_1},
    {"Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2", SUE_MODIFY, "ChcRrhBbpData_1", kChcRrhBbpData_1,
     "ChcRrhBbpData_2", kChcRrhBbpData_2},
    {"Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3", SUE_MODIFY, "ChcRrhBbpData_2", kChcRrhBbpData_2,
     "ChcRrhBbpData_3", kChcRrhBbpData_3},
    {"Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4", SUE_MODIFY, "ChcRrhBbpData_3", kChcRrhBbpData_3,
     "ChcRrhBbpData_4", kChcRrhBbpData_4},
    {"EqcConvert_EqcRrhBbpData_2_to_EqcRrhBbpData_3", SUE_MODIFY, "EqcRrhBbpData_2", kEqcRrhBbpData_2,
     "EqcRrhBbpData_3", kEqcRrhBbpData_3},
    {"Finish_EqcRrhBbpData_3", SUE_FINISH, "EqcRrhBbpData_3"},
    {"Finish_ChcRrhBbpData_1", SUE_FINISH, "ChcRrhBbpData_1"},
    {"Finish_ChcRrhBbpData_2", SUE_FINISH, "ChcRrhBbpData_2"},
    {"Finish_ChcRrhBbpData_3", SUE_FINISH, "ChcRrhBbpData_3"},
    {"Finish_EqcRrhBbpData_2", SUE_FINISH, "EqcRrhBbpData_2"},
};

}  // namespace

const SueFamily basebandPoolFamily = {"baseband pool", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, Convert_EqcRrhBbpData_3_to_ChcRrhBbpData_1)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhBbpData_1_to_ChcRrhBbpData_2)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhBbpData_2_to_ChcRrhBbpData_3)
SUE_DEFINE_STEP(kSteps, Convert_ChcRrhBbpData_3_to_ChcRrhBbpData_4)
SUE_DEFINE_STEP(kSteps, EqcConvert_EqcRrhBbpData_2_to_EqcRrhBbpData_3)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhBbpData_3)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhBbpData_1)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhBbpData_2)
SUE_DEFINE_STEP(kSteps, Finish_ChcRrhBbpData_3)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhBbpData_2)

/* ---- the request worker ---- */

namespace {

/* The pool tables the worker may meet, oldest first, with the layouts it
** reads them with (names in lower case, as the catalogue holds them): the
** chain from EqcRrhBbpData_3 to the newest version, as the family's steps
** link them, so that a new version of the table with its step is the one
** the worker adds to once a CONVERT has made it. */
struct PoolTable {
  std::string name;
  SueTemplate columns;
};

const std::vector<PoolTable> &poolTables() {
  static const std::vector<PoolTable> tables = [] {
    std::vector<PoolTable> chain;
    for (const SueTableVersion &version : sueChainFrom(basebandPoolFamily, "EqcRrhBbpData_3")) {
      std::string name = version.name;
      for (char &c : name) c = sueLower(c);
      chain.push_back({name, version.columns});
    }
    return chain;
  }();
  return tables;
}

constexpr uint32_t kWorkerRows = 8; /* pools 1 to 4, each downlink and uplink; the table grows beyond */
constexpr size_t kStatementSize = 2048;

constexpr SueOpTexts kOpFinished = {TE_UNIT, "SueOpFinished", SUE_FAILED_QUERY_ON_OLD_TABLE};

/* The newest pool table present, or null. */
const PoolTable *newestPoolTable(DbClientEnvironment *dbEnv) {
  const std::vector<PoolTable> &tables = poolTables();
  for (auto pool = tables.rbegin(); pool != tables.rend(); ++pool) {
    uint32_t present = 0;
    BlibSueCheckTable(dbEnv, pool->name.c_str(), &present, nullptr);
    if (present != 0) return &*pool;
  }
  return nullptr;
}

/* "insert into <table> (<columns>) values (<values>)". The columns the
** request fills (FRO id, pool id and type) are always named; any other is
** named when the first row holds a value there (else the database's
** default applies), and every column of the version is named when the
** table has no rows. The capacities are the same for every new pool,
** downlink and uplink alike; a column that the request gives no value
** holds its default in the version's layout, as the rows CONVERT carried
** into the version hold it. */
bool buildInsert(SqlText *sql, const PoolTable &pool, BlibSueTable *table, int32_t froId, int32_t bbpType,
                 uint32_t bbpId) {
  const SueRowValue given[] = {
      {"theclientsuniqueid", froId}, {"bbpoolid", static_cast<int32_t>(bbpId)}, {"bbptype", bbpType},
      {"maxnumadchreservation", 128}, {"mdsWindowLength", 160}, {"numHsCodeResources", 1}};
  const std::span<const SueRowValue> fromRequest(given, 3); /* the request's own */
  const int32_t count = pool.columns.count;
  std::vector<bool> named(static_cast<size_t>(count));
  for (int32_t j = 0; j < count; j++)
    named[j] = sueGivesValue(pool.columns.columns[j], fromRequest) || table->rowCount == 0 ||
               table->cells[j][0].type != BLIB_SUE_NULL;
  sqlAppend(sql, "insert into %s (", pool.name.c_str());
  for (int32_t j = 0; j < count; j++)
    if (named[j]) sqlAppend(sql, "%s,", pool.columns.columns[j].name);
  sqlReplaceLast(sql, ')');
  sqlAppend(sql, " values (");
  for (int32_t j = 0; j < count; j++) {
    if (!named[j]) continue;
    sueAppendSqlValue(sql, sueNewRowValue(pool.columns.columns[j], given));
    sqlAppendChar(sql, ',');
  }
  sqlReplaceLast(sql, ')');
  return !sql->overflow;
}

/* Runs the insert and waits for it; TRUE when the error flag is clear. */
BOOL insertPool(DbClientEnvironment *dbEnv, const char *statement) {
  SueOpContext context = {dbEnv, nullptr, 1};
  if (virtaDbApi.dbiExecute(dbEnv->connectionHandle, statement, &sueOpFinished<kOpFinished>, &context, 0) == 0) {
    TE_TRACEF(TE_ERROR, SUE_FAILED_QUERY_ON_OLD_TABLE, -1, 0, "insert not started");
    dbEnv->error = 1;
    context.pending = 0;
  }
  sueOpWait(&context);
  return dbEnv->error == 0 ? TRUE : FALSE;
}

BOOL createPool(DbClientEnvironment *dbEnv, const PoolTable &pool, int32_t bbpType, uint32_t bbpId,
                int32_t *bbpFroId) {
  if (bbpId - 3u > 1u) {
    TE_TRACEF(TE_ERROR, "bbpId %d is invalid. It should be 3 or 4 ", static_cast<int>(bbpId));
    return FALSE;
  }
  BlibSueTable *table =
      BlibSueCreateTable(pool.name.c_str(), nullptr, kWorkerRows, pool.columns.count, pool.columns.columns);
  if (table == nullptr) {
    TE_TRACE(TE_ERROR, "DB Action failed to create table");
    return FALSE;
  }
  BOOL result = FALSE;
  uint32_t present = 0;
  int32_t froId = 0;
  char buffer[kStatementSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  if (!BlibSueReadTable(table, &present, dbEnv, nullptr)) {
    TE_TRACE(TE_ERROR, "DB Action failed to read table");
  } else if (!sueFroIdAboveRows(table, &froId)) {
    TE_TRACEF(TE_ERROR, "No FRO id left in table %s", pool.name.c_str());
  } else {
    *bbpFroId = froId;
    if (!buildInsert(&sql, pool, table, froId, bbpType, bbpId)) {
      TE_TRACEF(TE_ERROR, "Insert into table %s can not be built", pool.name.c_str());
    } else {
      TE_TRACEF(TE_DETAIL5, "Sql to insert row: %s", buffer);
      result = insertPool(dbEnv, buffer);
    }
  }
  BlibSueDestroyTable(table);
  return result;
}

}  // namespace

BOOL chcCreateBasebandPool(DbClientEnvironment *dbEnv, int32_t bbpType, uint32_t bbpId, int32_t *bbpFroId) {
  const PoolTable *pool = newestPoolTable(dbEnv);
  if (pool == nullptr) {
    for (const PoolTable &table : poolTables())
      TE_TRACEF(TE_INFO, "Source table '%s' not present in DB", table.name.c_str());
    return TRUE;
  }
  TE_ENTRY_TRACE("Create new base band pool. Add new rows in table");
  BOOL result = createPool(dbEnv, *pool, bbpType, bbpId, bbpFroId);
  TE_RETURN_TRACE();
  return result;
}
