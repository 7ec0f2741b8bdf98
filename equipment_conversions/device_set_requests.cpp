/*
** The creation of a device set (see device_set_requests.h): a unit of its
** own, with its trace unit and its counted statement set; the indexes in
** use are the call's own.
*/
#include "device_set_requests.h"

#include <cstdio>

#include "table_checks.h"
#include "device_queries.h"
#include "sue_statements.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ecCreateAlmDeviceSet";

constexpr int32_t kDeviceSetFroIdBase = 0x10000000;
constexpr int32_t kDeviceSetIndexes = 450;
constexpr int64_t kIndexSpan = 65536; /* FRO ids per index */

constexpr char kSetTable[] = "EcSetDevSetData_1";
/* The management tables whose rows hold the FRO ids in use: version 1 has
** the sets of the database before the upgrade, version 2 takes the sets
** that requests add. */
constexpr const char *kManagementTables[] = {"EcSetDevSetMgtData_1", "EcSetDevSetMgtData_2"};
constexpr const char *kNewManagementTable = "EcSetDevSetMgtData_2";
/* What a set needs, in the order they are checked: the two management
** tables and the table that takes the set's row. */
constexpr const char *kNeededTables[] = {kManagementTables[0], kManagementTables[1], kSetTable};
constexpr size_t kStatementSize = 512;

/* The eqcSue routines, whose Prepare traces no entry in this unit. */
const SueStatementTexts kStatementTexts = {nullptr,
                                           "eqcSueSynchronize",
                                           "eqcSueQueryFinished",
                                           "eqcSueTransactionFinished",
                                           SUE_FAILED_QUERY_ON_OLD_TABLE,
                                           SUE_FAILED_TRANSACTION_ON_NEW_TABLE,
                                           nullptr,
                                           false};
SueStatementSet statements{TE_UNIT, &kStatementTexts, DEV_STATE_BYTES, 0};
using EqcSue = SueStatements<statements>;

/* What one call finds, its own (its row callback reaches it through the
** record): the indexes in use, and the management table whose rows are
** coming in. */
struct Found { uint32_t usedIndexes[kDeviceSetIndexes] = {}; const char *queriedTable = ""; };

BOOL failed() {
  TE_TRACE(TE_INFO, "ecCreateAlmDeviceSet:: conversion has failed!");
  return FALSE;
}

/* Marks the index of a set's FRO id as used. A FRO id outside the range of
** the 450 indexes (below the base, or past the last index) holds no index
** a new set could take: the row is left out, with a trace. */
void markUsed(Found &found, int32_t froId) {
  const int64_t offset = static_cast<int64_t>(froId) - kDeviceSetFroIdBase;
  if (offset < 0 || offset >= kDeviceSetIndexes * kIndexSpan) {
    TE_TRACEF(TE_INFO, "FRO id %d in %s is outside the device-set FRO ids, row skipped", static_cast<int>(froId),
              found.queriedTable);
    return;
  }
  found.usedIndexes[offset / kIndexSpan] = 1;
}

/* Row callback of the management table queries. A FRO id that can not be
** read fails the query's wait. */
void eqcSueAddRow(void *context) {
  TE_ENTRY_TRACE("eqcSueAddRow");
  int32_t froId = 0;
  if (sueReadIntColumn(TE_UNIT, static_cast<const SueCallbackRecord *>(context), "theclientsuniqueid", &froId)) {
    TE_TRACEF(TE_INFO, "one clientId fetched: %d.", static_cast<int>(froId));
    markUsed(devStateOf<Found>(static_cast<const SueCallbackRecord *>(context)), froId);
  }
  TE_RETURN_TRACE();
}

bool collectUsedIndexes(DbClientEnvironment *dbEnv, Found &found) {
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  TE_TRACE(TE_INFO, "start convert each row!");
  for (const char *table : kManagementTables) {
    char sql[kStatementSize];
    snprintf(sql, sizeof sql, "select * from %s ", table);
    found.queriedTable = table;
    devStartQuery<statements>(dbEnv, sql, eqcSueAddRow, found);
    if (!EqcSue::synchronize(dbEnv)) return false;
  }
  return true;
}

/* The FRO id of the lowest index not in use; false (traced) when all are. */
bool lowestFreeFroId(const Found &found, int32_t *froId) {
  for (int32_t index = 0; index < kDeviceSetIndexes; index++) {
    if (found.usedIndexes[index] == 0) {
      *froId = kDeviceSetFroIdBase + (index << 16);
      return true;
    }
  }
  TE_TRACE(TE_INFO, "Warning: the value for the FroId out of range!");
  return false;
}

bool runStatement(DbClientEnvironment *dbEnv, const char *sql) {
  EqcSue::execute(dbEnv, sql);
  return EqcSue::synchronize(dbEnv);
}

/* The set's row goes first: when its FRO id is held by a set row that has
** no management row, nothing is written. When the management row then can
** not be written, the set's row goes again, so that no half of a set stays. */
bool insertRows(DbClientEnvironment *dbEnv, int32_t froId, int32_t type, int32_t parentFroId, int32_t piuInstanceId) {
  char sql[kStatementSize];
  snprintf(sql, sizeof sql, "insert into %s(theclientsuniqueid, parentFroId, piuInstanceId) values(%d, %d, %d)",
           kSetTable, static_cast<int>(froId), static_cast<int>(parentFroId), static_cast<int>(piuInstanceId));
  TE_TRACEF(TE_INFO, "insert into table1: %s", sql);
  if (!runStatement(dbEnv, sql)) return false;

  snprintf(sql, sizeof sql,
           "insert into %s (theclientsuniqueid, dlattenuation, ultrafficdelay, dltrafficdelay, restype) "
           "values(%d, %d, %d, %d, %d)",
           kNewManagementTable, static_cast<int>(froId), -1, -1, -1, static_cast<int>(type));
  TE_TRACEF(TE_INFO, "insert into table2: %s", sql);
  if (runStatement(dbEnv, sql)) return true;

  TE_TRACEF(TE_ERROR, "Device set %d not added to %s, its row in %s is removed again", static_cast<int>(froId),
            kNewManagementTable, kSetTable);
  snprintf(sql, sizeof sql, "delete from %s where theclientsuniqueid=%d", kSetTable, static_cast<int>(froId));
  dbEnv->error = 0; /* the removal is waited for on its own */
  if (!runStatement(dbEnv, sql))
    TE_TRACEF(TE_ERROR, "Row %d of %s could not be removed", static_cast<int>(froId), kSetTable);
  dbEnv->error = 1;
  return false;
}

}  // namespace

BOOL ecCreateAlmDeviceSet(DbClientEnvironment *dbEnv, int32_t devSetType, int32_t parentFroId,
                          int32_t piuInstanceId, int32_t *setFroId, char *reason) {
  TE_ENTRY_TRACE("ecCreateAlmDeviceSet");
  Found found;
  int32_t newFroId = -1;
  const SueTables tables = sueCheckNeededTables(TE_UNIT, dbEnv, kNeededTables, "Old table '%s' doesn't exist", reason);
  if (tables != SueTables::Present) TE_LEAVE(sueResultWhenNotPresent(tables));
  if (!collectUsedIndexes(dbEnv, found)) TE_LEAVE(failed());
  TE_TRACE(TE_INFO, "All rows passed!");
  if (!lowestFreeFroId(found, &newFroId)) TE_LEAVE(FALSE);
  if (!insertRows(dbEnv, newFroId, devSetType, parentFroId, piuInstanceId)) TE_LEAVE(failed());
  *setFroId = newFroId;
  TE_LEAVE(TRUE);
}
