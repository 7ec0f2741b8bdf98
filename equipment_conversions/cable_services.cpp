/*
** Cable table services (see cable_services.h). Each service is a unit of
** its own, with its trace unit, its module data and its own counted
** statement set; what the two request workers share (the presence checks
** of the cable tables, the query over a table's FRO ids, the next FRO id)
** comes first.
*/
#include "cable_services.h"

#include <cassert>
#include <cstdint>
#include <cstdio>

#include "cable_tables.h"
#include "request_rows.h"
#include "sql_text.h"
#include "sue_queries.h"
#include "sue_statements.h"
#include "table_checks.h"
#include "te_handlers.h"

namespace {

/* The cable tables that share one FRO id space. */
constexpr char kFeederTable[] = "EqcNprAntFeedCableData_5";
constexpr char kDigitalTable[] = "EqcNprDigCableData_1";
constexpr char kRfTable[] = "EcNprRfCableData_1";
constexpr char kNujTable[] = "EcNprNujCableData_1";
/* The layout of EcNprNujCableData_1, as its create statement below makes it. */
constexpr auto kNujCableData_1 = sueColumns(sueInt("theclientsuniqueid"), sueInt("guxPiuInstanceId"),
                                            sueInt("objectAConnectorId"), sueInt("xubPiuInstanceId"));
static_assert(kNujCableData_1.size() == 4);
/* The tables without which the request workers have nothing to do. */
constexpr const char *kNeededTables[] = {kFeederTable, kDigitalTable};

constexpr char kSourceAbsent[] = "Source table '%s' not present in DB, conversion not needed";
constexpr char kFroIdColumn[] = "theclientsuniqueid";
constexpr size_t kQuerySize = 256;

/* The checks both request workers start with: without the feeder or the
** digital cable table there is nothing to do; the RF cable table may be
** missing, its ids then count for nothing. */
struct CableTables {
  SueTables status;
  bool rfPresent;
};

CableTables checkCableTables(const char *unit, DbClientEnvironment *dbEnv) {
  const SueTables needed = sueCheckNeededTables(unit, dbEnv, kNeededTables, kSourceAbsent);
  if (needed != SueTables::Present) return {needed, false};
  const SueTables rf = sueCheckNeededTable(unit, dbEnv, kRfTable, kSourceAbsent);
  if (rf == SueTables::Failed) return {rf, false};
  return {SueTables::Present, rf == SueTables::Present};
}

/* The radio-unit cable table: EcNprNujCableData_1 (in the layout above
** while no step of the cable family knows it), or the newer version of it
** that the family's steps make, once CONVERT has made it. */
const SueRequestTable &nujTables() {
  static const SueRequestTable tables(cableFamily, kNujTable, kNujCableData_1);
  return tables;
}

/* The newest version of the radio-unit cable table that the database
** holds (Present), EcNprNujCableData_1 when it holds none (Absent); Failed
** when a check failed (the error flag set). */
SueTables newestNujTable(DbClientEnvironment *dbEnv, const SueTableVersion **version) {
  const SueTables newer = nujTables().held(dbEnv, version);
  return newer == SueTables::Absent ? suePresenceOf(dbEnv, (*version)->name) : newer;
}

/* Runs "select * from <table> order by theclientsuniqueid DESC" with the
** row callback on the unit's statement set and waits for it; TRUE when the
** error flag is clear. */
template <SueStatementSet &Set>
BOOL queryFroIdsDescending(DbClientEnvironment *dbEnv, const char *table, DbiCallback row) {
  char sql[kQuerySize];
  snprintf(sql, sizeof sql, "select * from %s order by theclientsuniqueid DESC", table);
  sueStartQuery<Set>(dbEnv, sql, row);
  return SueStatements<Set>::synchronize(dbEnv);
}

/* Runs one statement on the unit's statement set and waits for it. */
template <SueStatementSet &Set>
BOOL executeAndWait(DbClientEnvironment *dbEnv, const char *sql) {
  SueStatements<Set>::execute(dbEnv, sql);
  return SueStatements<Set>::synchronize(dbEnv);
}

/* The FRO id after the highest one. When there is none left, the error
** flag is set (so the caller's wait fails) and false is returned. */
bool nextCableFroId(const char *unit, DbClientEnvironment *dbEnv, int32_t highest, int32_t *froId) {
  if (sueFroIdAbove(highest, froId)) return true;
  TE_UNIT_TRACEF(unit, TE_ERROR, "No cable FRO id left above %d", static_cast<int>(highest));
  dbEnv->error = 1;
  return false;
}

}  // namespace

/* ---- ecCreateCable: copies of antenna feeder cables ---- */

namespace feeder_cable_copy {
namespace {

constexpr char TE_UNIT[] = "ecNprCreateAntFeedCable_5";

/* The connector of a copied feeder cable. */
constexpr int32_t kCopyConnector = 90;
/* Attenuations and delays per cable: 15 of each direction. */
constexpr int kSeriesLength = 15;
/* The copy's insert names 65 columns. */
constexpr size_t kInsertSize = 4096;

SueStatementSet statements{TE_UNIT, &SueTexts_eqcSue, 0, 0};
using EqcSue = SueStatements<statements>;

/* Module state by design: the highest cable FRO id this load of the
** module has seen or given; it only rises, so that a new id never repeats
** one given earlier, even when that cable has been removed since. */
int32_t highestFroId = 0;

/* The copy query of one listed cable: whether it delivered its row, and
** the FRO id the copy got. */
struct CopyQuery {
  bool rowDelivered;
  int32_t newFroId;
};
CopyQuery copyQuery;

/* Maximum row callback: every row's FRO id raises the highest. */
void ecSueRaiseHighestFroId(void *context) {
  int32_t froId = 0;
  if (sueReadIntColumn(TE_UNIT, static_cast<const SueCallbackRecord *>(context), kFroIdColumn, &froId) &&
      froId > highestFroId)
    highestFroId = froId;
}

/* The values of the feeder cable that its copy keeps. */
struct KeptValues {
  int32_t objectAFroId;
  int32_t antennaBranchRef;
  int32_t abConnectorId;
  int32_t ulAttenuation[kSeriesLength];
  int32_t electricalUlDelay[kSeriesLength];
};

bool readSeries(const SueCallbackRecord *record, const char *prefix, int32_t *values) {
  for (int i = 0; i < kSeriesLength; i++) {
    char column[32];
    snprintf(column, sizeof column, "%s%d", prefix, i + 1);
    if (!sueReadIntColumn(TE_UNIT, record, column, &values[i])) return false;
  }
  return true;
}

/* In this order; the first column that cannot be read (NULL included) is
** traced and sets the error flag. */
bool readKeptValues(const SueCallbackRecord *record, KeptValues *kept) {
  return sueReadIntColumn(TE_UNIT, record, "objectafroid", &kept->objectAFroId) &&
         sueReadIntColumn(TE_UNIT, record, "antennabranchref", &kept->antennaBranchRef) &&
         sueReadIntColumn(TE_UNIT, record, "abconnectorid", &kept->abConnectorId) &&
         readSeries(record, "ulattenuation", kept->ulAttenuation) &&
         readSeries(record, "electricaluldelay", kept->electricalUlDelay);
}

void appendSeriesNames(SqlText *sql, const char *prefix) {
  for (int i = 1; i <= kSeriesLength; i++) sqlAppend(sql, ", %s%d", prefix, i);
}

void appendSeriesValues(SqlText *sql, const int32_t *values) {
  for (int i = 0; i < kSeriesLength; i++) sqlAppend(sql, ", %d", static_cast<int>(values != nullptr ? values[i] : -1));
}

/* The copy's insert: the kept values, the new FRO id, connector 90 and -1
** for every downlink attenuation and delay. */
bool buildCopyInsert(SqlText *sql, int32_t froId, const KeptValues &kept) {
  sqlAppend(sql, "insert into %s (theclientsuniqueid, objectafroid, objectaconnectorid, abconnectorid, "
                 "antennabranchref", kFeederTable);
  appendSeriesNames(sql, "dlattenuation");
  appendSeriesNames(sql, "ulattenuation");
  appendSeriesNames(sql, "electricaldldelay");
  appendSeriesNames(sql, "electricaluldelay");
  sqlAppend(sql, ") values(%d, %d, %d, %d, %d", static_cast<int>(froId), static_cast<int>(kept.objectAFroId),
            static_cast<int>(kCopyConnector), static_cast<int>(kept.abConnectorId),
            static_cast<int>(kept.antennaBranchRef));
  appendSeriesValues(sql, nullptr);
  appendSeriesValues(sql, kept.ulAttenuation);
  appendSeriesValues(sql, nullptr);
  appendSeriesValues(sql, kept.electricalUlDelay);
  sqlAppend(sql, ")");
  return !sql->overflow;
}

/* Copies the row the query delivered: reads what the copy keeps, gives it
** the next FRO id and starts its insert, which the caller's wait awaits. */
void copyDeliveredRow(const SueCallbackRecord *record) {
  KeptValues kept{};
  int32_t froId = 0;
  if (!readKeptValues(record, &kept) || !nextCableFroId(TE_UNIT, record->dbEnv, highestFroId, &froId)) return;
  highestFroId = froId;
  TE_TRACEF(TE_INFO, "Adding row for the new cable (froid=%d)", static_cast<int>(froId));
  char buffer[kInsertSize];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  [[maybe_unused]] const bool built = buildCopyInsert(&sql, froId, kept);
  assert(built); /* numbers and fixed names only: the buffer holds them */
  EqcSue::execute(record->dbEnv, buffer);
  copyQuery.newFroId = froId;
}

/* Copy row callback. A cable id is its table's key, so a second row under
** the listed id would be a second cable of that id: it gets no copy, as the
** pair can report only one. */
void eqcSueAddRow(void *context) {
  TE_ENTRY_TRACE("eqcSueAddRow");
  if (!copyQuery.rowDelivered) {
    copyQuery.rowDelivered = true;
    copyDeliveredRow(static_cast<const SueCallbackRecord *>(context));
  }
  TE_RETURN_TRACE();
}

/* The highest FRO id of every cable table there is. */
BOOL raiseHighestFroId(DbClientEnvironment *dbEnv, bool rfPresent) {
  const SueTableVersion *nujTable = nullptr;
  const SueTables nuj = newestNujTable(dbEnv, &nujTable);
  if (nuj == SueTables::Failed) return FALSE;
  for (const char *table : {kFeederTable, kDigitalTable, kRfTable, nujTable->name}) {
    if ((table == kRfTable && !rfPresent) || (table == nujTable->name && nuj != SueTables::Present)) continue;
    if (!queryFroIdsDescending<statements>(dbEnv, table, ecSueRaiseHighestFroId)) return FALSE;
  }
  return TRUE;
}

/* Copies the listed cable; *copied tells whether it had a row. */
BOOL copyFeederCable(DbClientEnvironment *dbEnv, int32_t feederFroId, bool *copied, int32_t *newFroId) {
  copyQuery = {false, -1};
  char sql[kQuerySize];
  snprintf(sql, sizeof sql, "select * from %s where theclientsuniqueid=%d", kFeederTable,
           static_cast<int>(feederFroId));
  sueStartQuery<statements>(dbEnv, sql, eqcSueAddRow);
  if (!EqcSue::synchronize(dbEnv)) return FALSE;
  *copied = copyQuery.rowDelivered;
  *newFroId = copyQuery.newFroId;
  return TRUE;
}

/* Copies the cable of each pair in order and moves the pairs of the copies
** made to the front; *created counts them as they are made. */
BOOL copyListedCables(DbClientEnvironment *dbEnv, int32_t *pairs, int32_t listed, int32_t *created) {
  assert(pairs != nullptr || listed == 0); /* the request frame gives a pair for each listed cable */
  for (int32_t i = 0; i < listed; i++) {
    const int32_t feederFroId = pairs[2 * i];
    bool copied = false;
    int32_t newFroId = -1;
    if (!copyFeederCable(dbEnv, feederFroId, &copied, &newFroId)) return FALSE;
    if (!copied) {
      TE_TRACEF(TE_ERROR, "Antenna feeder cable %d not found in %s, no copy made", static_cast<int>(feederFroId),
                kFeederTable);
      continue;
    }
    pairs[2 * *created] = feederFroId;
    pairs[2 * *created + 1] = newFroId;
    ++*created;
  }
  return TRUE;
}

}  // namespace
}  // namespace feeder_cable_copy

BOOL ecCreateCable(DbClientEnvironment *dbEnv, int32_t *pairs, int32_t *numOfElems) {
  using namespace feeder_cable_copy;
  TE_ENTRY_TRACE("ecCreateCable");
  const int32_t listed = *numOfElems > 0 ? *numOfElems : 0;
  /* The count says what exists on every return, so that a response never
  ** lists a cable that was not copied. */
  int32_t created = 0;
  *numOfElems = 0;
  const CableTables tables = checkCableTables(TE_UNIT, dbEnv);
  if (tables.status != SueTables::Present) TE_LEAVE(sueResultWhenNotPresent(tables.status));
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  if (!raiseHighestFroId(dbEnv, tables.rfPresent)) TE_LEAVE(FALSE);
  const BOOL result = copyListedCables(dbEnv, pairs, listed, &created);
  *numOfElems = created;
  TE_LEAVE(result);
}

/* ---- ecCreateNujCable: a cable between two radio units ---- */

namespace radio_unit_cable_creation {
namespace {

constexpr char TE_UNIT[] = "ecNprCreateNujCable";
/* The cable's insert, with room for the columns of newer versions. */
constexpr size_t kInsertSize = 1024;

SueStatementSet statements{TE_UNIT, &SueTexts_eqcSue, 0, 0};
using EqcSue = SueStatements<statements>;

constexpr char kCreateNujTable[] =
    "CREATE TABLE EcNprNujCableData_1 (persistent, theclientsuniqueid integer primary key, guxPiuInstanceId "
    "integer, objectAConnectorId integer, xubPiuInstanceId integer)";

/* What one call has found; reset by each call. */
struct Creation {
  int32_t highestFroId; /* 0 until a table delivers a higher one */
  int32_t newFroId;     /* -1 until the cable is added */
  bool firstRowTaken;   /* the query under way has delivered its first row */
};
Creation creation;

void ecSueClearGlobalData() {
  TE_ENTRY_TRACE("ecSueClearGlobalData");
  creation = {0, -1, false};
  TE_RETURN_TRACE();
}

/* The queries sort by FRO id downwards: only the first row counts. */
void ecSueTakeFirstFroId(void *context) {
  if (creation.firstRowTaken) return;
  creation.firstRowTaken = true;
  int32_t froId = 0;
  if (sueReadIntColumn(TE_UNIT, static_cast<const SueCallbackRecord *>(context), kFroIdColumn, &froId) &&
      froId > creation.highestFroId)
    creation.highestFroId = froId;
}

/* The version of the cable table the cable goes into: the newest the
** database holds, else EcNprNujCableData_1, created; FALSE when a check or
** the creation failed. */
BOOL ensureNujTable(DbClientEnvironment *dbEnv, const SueTableVersion **version) {
  const SueTables nuj = newestNujTable(dbEnv, version);
  if (nuj != SueTables::Absent) return nuj == SueTables::Present ? TRUE : FALSE;
  TE_TRACE(TE_INFO, "Target table 'EcNprNujCableData_1' not present in DB, conversion need create it");
  TE_TRACEF(TE_DETAIL9, "ecNprCreateNujCable:: Running query: %s", kCreateNujTable);
  return executeAndWait<statements>(dbEnv, kCreateNujTable);
}

BOOL findHighestFroId(DbClientEnvironment *dbEnv, bool rfPresent, const SueTableVersion &nujTable) {
  for (const char *table : {kFeederTable, kDigitalTable, kRfTable, nujTable.name}) {
    if (table == kRfTable && !rfPresent) continue;
    creation.firstRowTaken = false;
    if (!queryFroIdsDescending<statements>(dbEnv, table, ecSueTakeFirstFroId)) return FALSE;
  }
  return TRUE;
}

/* The cable's row; a column it is given no value for holds its layout's
** default. */
BOOL addCable(DbClientEnvironment *dbEnv, const SueTableVersion &nujTable, int32_t objectAFroId,
              int32_t objectAConnectorId, int32_t objectBFroId) {
  int32_t froId = 0;
  if (!nextCableFroId(TE_UNIT, dbEnv, creation.highestFroId, &froId)) return FALSE;
  TE_TRACEF(TE_INFO, "Adding row for the new nujCable (froid=%d)", static_cast<int>(froId));
  const SueRowValue given[] = {{"theclientsuniqueid", froId},
                               {"guxPiuInstanceId", objectAFroId},
                               {"objectAConnectorId", objectAConnectorId},
                               {"xubPiuInstanceId", objectBFroId}};
  char sql[kInsertSize];
  if (!sueNewRowStatement(TE_UNIT, dbEnv, sql, sizeof sql, nujTable, given) ||
      !executeAndWait<statements>(dbEnv, sql))
    return FALSE;
  creation.newFroId = froId;
  return TRUE;
}

}  // namespace
}  // namespace radio_unit_cable_creation

BOOL ecCreateNujCable(DbClientEnvironment *dbEnv, int32_t objectAFroId, int32_t objectAConnectorId,
                      int32_t objectBFroId, int32_t *cableFroId) {
  using namespace radio_unit_cable_creation;
  TE_ENTRY_TRACE("ecCreateNujCable");
  ecSueClearGlobalData();
  const CableTables tables = checkCableTables(TE_UNIT, dbEnv);
  if (tables.status != SueTables::Present) TE_LEAVE(sueResultWhenNotPresent(tables.status));
  const SueTableVersion *nujTable = nullptr;
  if (!ensureNujTable(dbEnv, &nujTable)) TE_LEAVE(FALSE);
  dbEnv->done = 0;
  dbEnv->statementBatch = 0;
  if (!findHighestFroId(dbEnv, tables.rfPresent, *nujTable)) TE_LEAVE(FALSE);
  /* Every cable table empty: no id to count from, no cable. */
  if (creation.highestFroId > 0 && !addCable(dbEnv, *nujTable, objectAFroId, objectAConnectorId, objectBFroId))
    TE_LEAVE(FALSE);
  *cableFroId = creation.newFroId;
  TE_LEAVE(TRUE);
}

/* ---- ecModifyCable: connector 92 for the feeder cables of branch 1 ---- */

namespace feeder_connector_repair {
namespace {

constexpr char TE_UNIT[] = "ecNprModifyAntFeedCable_5";

constexpr char kBranchTable[] = "EcNprAntennaBranchData_5";
/* The radio building blocks whose sectors are repaired, as the query names them. */
constexpr int32_t kFirstBlock = 7;
constexpr int32_t kSecondBlock = 6;
/* The branch whose feeder cables are repaired. */
constexpr int32_t kRepairedBranch = 1;
/* The connector the repair sets. */
constexpr int32_t kRepairedConnector = 92;
/* The most FRO ids each list of a run holds. */
constexpr int32_t kListCapacity = 12;

SueStatementSet statements{TE_UNIT, &SueTexts_eqcSue, 0, 0};
using EqcSue = SueStatements<statements>;

struct FroIdList {
  const char *name;
  int32_t count;
  int32_t ids[kListCapacity];
};

/* The step's lists: module state by design (the row callbacks of its
** queries fill them), emptied at the start of each run so that a run
** handles only what it found itself. */
FroIdList sectors = {"sectors", 0, {}};
FroIdList branches = {"antenna branches", 0, {}};
FroIdList cables = {"antenna feeder cables", 0, {}};

void emptyLists() {
  for (FroIdList *list : {&sectors, &branches, &cables}) list->count = 0;
}

/* Appends the row's FRO id; a full list ignores further rows (traced). */
void appendFroId(void *context, FroIdList &list) {
  int32_t froId = 0;
  if (!sueReadIntColumn(TE_UNIT, static_cast<const SueCallbackRecord *>(context), kFroIdColumn, &froId)) return;
  if (list.count == kListCapacity) {
    TE_TRACEF(TE_INFO, "The list of %s is full (%d), froid %d is not handled", list.name,
              static_cast<int>(kListCapacity), static_cast<int>(froId));
    return;
  }
  list.ids[list.count++] = froId;
}

void getSectorFroId(void *context) {
  TE_ENTRY_TRACE("getSectorFroId");
  appendFroId(context, sectors);
  TE_RETURN_TRACE();
}

void getAntennaBranchFroId(void *context) {
  TE_ENTRY_TRACE("getAntennaBranchFroId");
  appendFroId(context, branches);
  TE_RETURN_TRACE();
}

void getAntennaFeedCableFroId(void *context) {
  TE_ENTRY_TRACE("getAntennaFeedCableFroId");
  appendFroId(context, cables);
  TE_RETURN_TRACE();
}

BOOL queryAndWait(DbClientEnvironment *dbEnv, const char *sql, DbiCallback row) {
  sueStartQuery<statements>(dbEnv, sql, row);
  return EqcSue::synchronize(dbEnv);
}

/* The sector table to read: version 8, else version 9; null when neither
** is there. False when a check failed. */
bool findSectorTable(DbClientEnvironment *dbEnv, const char **table) {
  *table = nullptr;
  const SueTables eight = suePresenceOf(dbEnv, "EcNprSectorData_8");
  if (eight == SueTables::Failed) return false;
  if (eight == SueTables::Present) {
    *table = "EcNprSectorData_8";
    return true;
  }
  TE_TRACE(TE_INFO, "Source table 'EcNprSectorData_8' not present in DB, check source table 'EcNprSectorData_9' ");
  const SueTables nine = suePresenceOf(dbEnv, "EcNprSectorData_9");
  if (nine == SueTables::Failed) return false;
  if (nine == SueTables::Present)
    *table = "EcNprSectorData_9";
  else
    TE_TRACE(TE_INFO, "Source table 'EcNprSectorData_9' not present in DB, conversion not needed");
  return true;
}

BOOL listSectors(DbClientEnvironment *dbEnv, const char *sectorTable) {
  char sql[kQuerySize];
  snprintf(sql, sizeof sql, "select * from %s where radiobuildingblock=%d or radiobuildingblock=%d", sectorTable,
           static_cast<int>(kFirstBlock), static_cast<int>(kSecondBlock));
  return queryAndWait(dbEnv, sql, getSectorFroId);
}

BOOL listBranches(DbClientEnvironment *dbEnv) {
  for (int32_t i = 0; i < sectors.count; i++) {
    char sql[kQuerySize];
    snprintf(sql, sizeof sql, "select * from %s where sectorfroid=%d and branchname=%d", kBranchTable,
             static_cast<int>(sectors.ids[i]), static_cast<int>(kRepairedBranch));
    if (!queryAndWait(dbEnv, sql, getAntennaBranchFroId)) return FALSE;
  }
  return TRUE;
}

/* Cables already on connector 92 are not listed. */
BOOL listCables(DbClientEnvironment *dbEnv) {
  for (int32_t i = 0; i < branches.count; i++) {
    char sql[kQuerySize];
    snprintf(sql, sizeof sql, "select * from %s where antennabranchref=%d and objectaconnectorid<>%d", kFeederTable,
             static_cast<int>(branches.ids[i]), static_cast<int>(kRepairedConnector));
    if (!queryAndWait(dbEnv, sql, getAntennaFeedCableFroId)) return FALSE;
  }
  return TRUE;
}

BOOL eqcSueModifyRow(DbClientEnvironment *dbEnv, int32_t cableFroId) {
  TE_ENTRY_TRACE("eqcSueModifyRow");
  char sql[kQuerySize];
  snprintf(sql, sizeof sql, "update EqcNprAntFeedCableData_5 set objectaconnectorid = %d where theclientsuniqueid=%d",
           static_cast<int>(kRepairedConnector), static_cast<int>(cableFroId));
  TE_LEAVE(executeAndWait<statements>(dbEnv, sql));
}

BOOL repairListedCables(DbClientEnvironment *dbEnv) {
  for (int32_t i = 0; i < cables.count; i++)
    if (!eqcSueModifyRow(dbEnv, cables.ids[i])) return FALSE;
  return TRUE;
}

}  // namespace
}  // namespace feeder_connector_repair

BOOL ecRepairFeederConnectors(SueStepContext &step) {
  using namespace feeder_connector_repair;
  DbClientEnvironment *stepDbEnv = step.dbEnv;
  emptyLists();
  const char *sectorTable = nullptr;
  if (!findSectorTable(stepDbEnv, &sectorTable)) return FALSE;
  if (sectorTable == nullptr) return TRUE;
  const SueTables branchTable = sueCheckNeededTable(TE_UNIT, stepDbEnv, kBranchTable, kSourceAbsent);
  if (branchTable != SueTables::Present) return sueResultWhenNotPresent(branchTable);
  stepDbEnv->done = 0;
  stepDbEnv->statementBatch = 0;
  return listSectors(stepDbEnv, sectorTable) && listBranches(stepDbEnv) && listCables(stepDbEnv) &&
                 repairListedCables(stepDbEnv)
             ? TRUE
             : FALSE;
}

void ecCableServicesLoaded() { feeder_cable_copy::highestFroId = 0; }
