/*
** The request workers of the auxiliary plug-in unit tables (see
** aux_piu_requests.h). Each is a unit of its own, with its trace unit and
** its own counted statement set.
*/
#include "aux_piu_requests.h"

#include <cstdio>

#include "aux_piu_tables.h"
#include "database_access.h"
#include "table_checks.h"
#include "device_queries.h"
#include "request_rows.h"
#include "sue_statements.h"
#include "te_handlers.h"

namespace {

constexpr size_t kStatementSize = 1024;

}  // namespace

/* ---- ecCreateAuxPiu ---- */

namespace aux_piu_creation {
namespace {

constexpr char TE_UNIT[] = "ecCreateAuxPiu";

/* The tables a new unit goes into: EcXpuAuxPiuData_8 and
** EcXpuPiuMgtData_1, or the newer versions of them that the family's steps
** make and the database holds. */
const SueRequestTable &unitTables() {
  static const SueRequestTable tables(auxPiuFamily, "EcXpuAuxPiuData_8");
  return tables;
}
const SueRequestTable &managementTables() {
  static const SueRequestTable tables(auxPiuFamily, "EcXpuPiuMgtData_1");
  return tables;
}

/* The restype of an AUX PIU in the management table. */
constexpr int32_t kAuxPiuRestype = 1;

SueStatementSet statements{TE_UNIT, &SueTexts_eqcSue, DEV_STATE_BYTES, 0};
using EqcSue = SueStatements<statements>;

/* What one call has found so far, its own: the records of its queries
** carry its address to their row callbacks. */
struct Creation {
  const SueTableVersion *unitTable = nullptr; /* the versions it works on */
  const SueTableVersion *managementTable = nullptr;
  int32_t newFroId = -1;     /* -1 until composed */
  bool firstRowTaken = false; /* the first delivered row was read */
  bool rowFound = false;      /* a row of the requested type was delivered */
  int32_t highestFroId = 0;  /* the FRO id of that first row */
};

Creation ecSueClearGlobalData() {
  TE_ENTRY_TRACE("ecSueClearGlobalData");
  const Creation fresh;
  TE_RETURN_TRACE();
  return fresh;
}

/* Both queries sort downwards: the first row delivered holds the highest FRO id (unreadable, it fails the wait). */
void takeFirstRow(void *context) {
  Creation &creation = devStateOf<Creation>(static_cast<const SueCallbackRecord *>(context));
  if (creation.firstRowTaken) return;
  creation.firstRowTaken = true;
  sueReadIntColumn(TE_UNIT, static_cast<const SueCallbackRecord *>(context), "theclientsuniqueid",
                   &creation.highestFroId);
}

/* Row callback of the query for the requested type. */
void eqcSueAddRow(void *context) {
  TE_ENTRY_TRACE("eqcSueAddRow");
  devStateOf<Creation>(static_cast<const SueCallbackRecord *>(context)).rowFound = true;
  takeFirstRow(context);
  TE_RETURN_TRACE();
}

/* Row callback of the query over the whole table. */
void ecSueAddFirstRow(void *context) {
  TE_ENTRY_TRACE("ecSueAddFirstRow");
  takeFirstRow(context);
  TE_RETURN_TRACE();
}

/* Runs the query for the call and waits for it and its row callbacks. */
BOOL queryFirstRow(DbClientEnvironment *dbEnv, Creation &creation, const char *sql, DbiCallback rowCallback) {
  devStartQuery<statements>(dbEnv, sql, rowCallback, creation);
  return EqcSue::synchronize(dbEnv);
}

/* The FRO id after the highest one; false (traced) when there is none. */
bool nextFroId(const Creation &creation, int32_t *froId) {
  if (sueFroIdAbove(creation.highestFroId, froId)) return true;
  TE_TRACEF(TE_ERROR, "No FRO id left above %d in table %s", static_cast<int>(creation.highestFroId),
            creation.unitTable->name);
  return false;
}

/* The FRO ids of this node's AUX PIUs carry no port index: the new id
** composes from the highest one alone. */
void ecSueAuxfroId2portIndex() {
  TE_ENTRY_TRACE("ecSueAuxfroId2portIndex");
  TE_RETURN_TRACE();
}

bool ecSueComposeAuxPiuFroId(const Creation &creation, int32_t *froId) {
  TE_ENTRY_TRACE("ecSueComposeAuxPiuFroId");
  ecSueAuxfroId2portIndex();
  TE_LEAVE(nextFroId(creation, froId));
}

BOOL runStatement(DbClientEnvironment *dbEnv, const char *sql) {
  EqcSue::execute(dbEnv, sql);
  return EqcSue::synchronize(dbEnv);
}

/* Runs the new row's insert in the table's version, awaited. */
BOOL insertRow(DbClientEnvironment *dbEnv, const SueTableVersion &table, std::span<const SueRowValue> given) {
  char sql[kStatementSize];
  if (!sueNewRowStatement(TE_UNIT, dbEnv, sql, sizeof sql, table, given)) return FALSE;
  return runStatement(dbEnv, sql);
}

/* The management row first, then the unit's row, each awaited: when the
** unit's row can not be written (its FRO id taken by another unit), the
** management row goes again, so that no half of a unit stays. A column
** that neither row is given a value for holds its layout's default
** (isSharedWithExternalMe -1, as every converted row of the unit table). */
BOOL insertRows(DbClientEnvironment *dbEnv, const Creation &creation, int32_t type, int32_t piuFroId) {
  const int32_t froId = creation.newFroId; /* the FRO id the call composed */
  const SueRowValue management[] = {{"theclientsuniqueid", froId}, {"restype", kAuxPiuRestype}};
  if (!insertRow(dbEnv, *creation.managementTable, management)) return FALSE;
  const SueRowValue unit[] = {{"theclientsuniqueid", froId}, {"auxpiutype", type},      {"piufroid1", piuFroId},
                              {"piufroid2", -1},             {"additionalinfo", -1},    {"hdlcaddress", 255},
                              {"adminstate", 1},             {"creationorder", 0},      {"hubposition", "NA"},
                              {"externalantenna", 0},        {"uniquehwid", ""},        {"uniquehwidlength", 0},
                              {"sectorantennafroid", -1},    {"yubpiufroid", -1}};
  if (insertRow(dbEnv, *creation.unitTable, unit)) return TRUE;
  TE_TRACEF(TE_ERROR, "AUX PIU with froid %d not added to %s, its row in %s is removed again",
            static_cast<int>(froId), creation.unitTable->name, creation.managementTable->name);
  char sql[kStatementSize];
  snprintf(sql, sizeof sql, "delete from %s where theclientsuniqueid=%d", creation.managementTable->name,
           static_cast<int>(froId));
  runStatement(dbEnv, sql);
  return FALSE;
}

/* A unit of a type the table already holds. */
BOOL ecSueInsertAuxPiu(DbClientEnvironment *dbEnv, Creation &creation, int32_t type, int32_t piuFroId) {
  if (!nextFroId(creation, &creation.newFroId)) return FALSE;
  TE_TRACEF(TE_INFO, "Adding row for the new auxPiu (froid=%d)", static_cast<int>(creation.newFroId));
  return insertRows(dbEnv, creation, type, piuFroId);
}

/* The first unit of its type. */
BOOL ecSueInsertFirstAuxPiu(DbClientEnvironment *dbEnv, Creation &creation, int32_t type, int32_t piuFroId) {
  if (!ecSueComposeAuxPiuFroId(creation, &creation.newFroId)) return FALSE;
  TE_TRACEF(TE_INFO, "Adding first row for the new device (froid=%d)", static_cast<int>(creation.newFroId));
  return insertRows(dbEnv, creation, type, piuFroId);
}

/* Finds the highest FRO id of the type, else of the table, and adds the
** unit after it; an empty table gets none. */
BOOL createAuxPiu(DbClientEnvironment *dbEnv, Creation &creation, int32_t type, int32_t piuFroId) {
  devClearForBatch(dbEnv);
  char sql[kStatementSize];
  snprintf(sql, sizeof sql, "select * from %s where auxpiutype=%d order by theclientsuniqueid DESC",
           creation.unitTable->name, static_cast<int>(type));
  if (!queryFirstRow(dbEnv, creation, sql, eqcSueAddRow)) return FALSE;
  if (!creation.rowFound) {
    snprintf(sql, sizeof sql, "select * from %s order by theclientsuniqueid DESC", creation.unitTable->name);
    if (!queryFirstRow(dbEnv, creation, sql, ecSueAddFirstRow)) return FALSE;
  }
  if (!creation.firstRowTaken) return TRUE; /* an empty table: no unit to count from */
  return creation.rowFound ? ecSueInsertAuxPiu(dbEnv, creation, type, piuFroId)
                           : ecSueInsertFirstAuxPiu(dbEnv, creation, type, piuFroId);
}

}  // namespace
}  // namespace aux_piu_creation

BOOL ecCreateAuxPiu(DbClientEnvironment *dbEnv, int32_t auxPiuType, int32_t piuFroId, int32_t *auxPiuFroId) {
  using namespace aux_piu_creation;
  TE_ENTRY_TRACE("ecCreateAuxPiu");
  Creation creation = ecSueClearGlobalData();
  if (unitTables().held(dbEnv, &creation.unitTable) == SueTables::Failed ||
      managementTables().held(dbEnv, &creation.managementTable) == SueTables::Failed)
    TE_LEAVE(FALSE);
  const char *const creationTables[] = {creation.unitTable->name, creation.managementTable->name}; /* in order */
  const SueTables tables = sueCheckNeededTables(TE_UNIT, dbEnv, creationTables,
                                                "Source table '%s' not present in DB, conversion not needed");
  if (tables != SueTables::Present) TE_LEAVE(sueResultWhenNotPresent(tables));
  if (!createAuxPiu(dbEnv, creation, auxPiuType, piuFroId)) TE_LEAVE(FALSE);
  *auxPiuFroId = creation.newFroId;
  TE_LEAVE(TRUE);
}

/* ---- ecUpdateAuxPiuType ---- */

namespace aux_piu_type_update {
namespace {

constexpr char TE_UNIT[] = "ecUpdateAuxPiuType";

SueStatementSet statements{TE_UNIT, &SueTexts_eqcSue, 0, 0};
using EqcSue = SueStatements<statements>;

/* The converted tables the update may meet, newest first. */
constexpr const char *kUpdateTables[] = {"EcXpuAuxPiuData_4", "EcXpuAuxPiuData_3"};

/* The newest of them in the database (null: neither); false when a check failed. */
bool tableToUpdate(DbClientEnvironment *dbEnv, const char **table) {
  *table = nullptr;
  for (const char *candidate : kUpdateTables) {
    uint32_t present = 0;
    if (!BlibSueCheckTable(dbEnv, candidate, &present, nullptr)) {
      dbEnv->error = 1;
      TE_TRACEF(TE_ERROR, "Fail access to %s", candidate);
      return false;
    }
    if (present != 0) {
      *table = candidate;
      return true;
    }
  }
  return true;
}

/* The request's list; an empty one when it holds no elements. */
MpSwAueElementList listOrNone(const MpSwAueElementList *list) {
  if (list == nullptr || list->elements == nullptr || list->numberOfElements <= 0) return {0, nullptr};
  return *list;
}

/* One update per listed unit, all started before the wait; a unit that is
** missing or no longer an RRU stays as it is. */
BOOL updateListed(DbClientEnvironment *dbEnv, const char *table, const MpSwAueElementList &list) {
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  for (int32_t i = 0; i < list.numberOfElements; i++) {
    const int32_t froId = list.elements[i];
    TE_TRACEF(TE_INFO, "Update aux %d with froId:%d from RRU(%d) to KWTR(%d) in '%s'", static_cast<int>(i),
              static_cast<int>(froId), static_cast<int>(AUX_PIU_TYPE_RRU), static_cast<int>(AUX_PIU_TYPE_KWTR),
              table);
    char sql[kStatementSize];
    snprintf(sql, sizeof sql, "update %s set auxpiutype=%d where theclientsuniqueid=%d and auxpiutype=%d", table,
             static_cast<int>(AUX_PIU_TYPE_KWTR), static_cast<int>(froId), static_cast<int>(AUX_PIU_TYPE_RRU));
    EqcSue::execute(dbEnv, sql);
  }
  return EqcSue::synchronize(dbEnv);
}

}  // namespace
}  // namespace aux_piu_type_update

BOOL ecUpdateAuxPiuType(DbClientEnvironment *dbEnv, char *, MpSwAueElementList *list, BOOL *tablesHandled) {
  using namespace aux_piu_type_update;
  TE_ENTRY_TRACE("ecUpdateAuxPiuType");
  if (tablesHandled != nullptr) *tablesHandled = FALSE;
  const MpSwAueElementList listed = listOrNone(list);
  const char *table = nullptr;
  if (!tableToUpdate(dbEnv, &table)) TE_LEAVE(FALSE);
  if (table == nullptr) {
    TE_TRACEF(TE_INFO,
              "Tables 'EcXpuAuxPiuData_4' or  'EcXpuAuxPiuData_3' not present, update not possible (numKwtr=%d)",
              static_cast<int>(listed.numberOfElements));
    TE_LEAVE(TRUE);
  }
  if (tablesHandled != nullptr) *tablesHandled = TRUE;
  if (listed.numberOfElements == 0) {
    TE_TRACEF(TE_INFO, "Table '%s' present, but B-AUE sent zero radios!", table);
    TE_LEAVE(TRUE);
  }
  TE_LEAVE(updateListed(dbEnv, table, listed));
}
