/*
** What FINISH may drop (see finish_guard.h): the tables FINISH drops by
** design, the table of each Finish step and the versions of its chain, and
** the check of the database before the first Finish step.
*/
#include "finish_guard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sue_lists.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ZbtTASwAueU";

/* Rows that only a request of the traffic application carries on, after
** CONVERT, with what it sends: FINISH drops those no request asked for. */
constexpr char kOnlyARequest[] = "only a request carries its rows on, after CONVERT";

const MpSwAueDroppedByDesign kDroppedByDesign[] = {
    {"EcNehCabinetPidParams_1", nullptr,
     "the cabinet marker: while it exists CONVERT's cabinet clean-up runs; no newer version of it exists"},
    {"SccCemZbtDbId_1", nullptr,
     "no step converts it: CONVERT makes version 2 anew, with its one row, only where no version exists"},
    {"EcNehSupportSysData_1", nullptr,
     "CREATE_SUPPORT_SYSTEM_AVAILABLE makes its row after CONVERT where CONVERT made none, and no step carries "
     "that row to version 2"},
    {"EqcNprAntennaBranchData_2", &MPSWAUE_SET_PARENTID_AB, kOnlyARequest},
    {"EqcNehDeviceData_2", &MPSWAUE_SET_OUTPUTPOWER, kOnlyARequest},
    {"EcNehAuxPiuData_8", &MPSWAUE_SET_AUTYPE_KWTR, kOnlyARequest},
    {"EcNprSectorData_2", &MPSWAUE_SET_SECTOR_ID, kOnlyARequest},
    {"EqcNprRfCableData_2", &MPSWAUE_SET_CABLE_DATA, kOnlyARequest},
    {"EcNprSectorAntennaData_1", &MPSWAUE_SET_ANTENNA_DATA, kOnlyARequest},
    {"EcDevDeviceData_1", &MPSWAUE_SET_DEVICE_DATA, kOnlyARequest},
    {"EcNprSectorData_5", &MPSWAUE_SET_SECTOR_ID_2, kOnlyARequest},
    {"EcGrpResMgrQnivData_1", &MPSWAUE_SET_QNIV_CONF_GROUP, kOnlyARequest},
    {"EcNprSectorAntennaData_2", &MPSWAUE_SET_QEB, kOnlyARequest},
    {"EcDevDeviceData_3", &MPSWAUE_ADD_WUSK_TPA_DEV, kOnlyARequest},
    {"EcDevMgtData_1", &MPSWAUE_ADD_WUSK_TPA_DEV, kOnlyARequest},
    {"EcDevDeviceData_4", &MPSWAUE_CREATE_DEVICE_CONVERT, kOnlyARequest},
    {"EcDevDeviceData_5", &MPSWAUE_CREATE_DEVICE_CONVERT, kOnlyARequest},
    {"EqcNehDevMgtData_1", &MPSWAUE_SET_DEVICE_DATA,
     "CONVERT carries its rows on only along with EcDevDeviceData_2, whose clean-up reads them; without that table "
     "only a request carries them on, after CONVERT",
     "EcConvert_EqcNehDevMgtData_1_to_EcDevMgtData_1"},
    {"EqcClimCabinetParams_3", nullptr,
     "CONVERT carries its rows on only where a group table (EqcGrpResMgrData_5 or _4) tells the node's subrack "
     "layout; without one no step does (SET_ZBT_TYPE makes version 4 anew, with its type's defaults)",
     "ecConvert_EqcClimCabinetParams_3_to_EqcClimCabinetParams_4"},
};

/* Table names compare without regard to case, as the catalogue lists them in lower case. */
bool sameTable(const char *a, const char *b) { return sueSameName(a, b); }

bool droppedByDesign(const char *table) {
  return std::any_of(std::begin(kDroppedByDesign), std::end(kDroppedByDesign),
                     [table](const MpSwAueDroppedByDesign &d) { return sameTable(d.table, table); });
}

/* The row of that name in any family, or null. */
const SueStepRow *rowNamed(const char *name) {
  for (const SueFamily *family : MPSWAUE_families)
    for (size_t i = 0; i < family->rowCount; i++)
      if (strcmp(family->rows[i].name, name) == 0) return &family->rows[i];
  return nullptr;
}

const SueStepRow *rowOf(const SueListEntry &entry) {
  return rowNamed(entry.rowName != nullptr ? entry.rowName : entry.name);
}

bool present(const std::vector<std::string> &tables, const char *table) {
  return std::any_of(tables.begin(), tables.end(), [table](const std::string &t) { return sameTable(t.c_str(), table); });
}

/* A newer version of the table's chain is among the tables. */
bool followedByANewerVersion(const std::vector<std::string> &tables, const char *table) {
  for (const std::string &newer : MPSWAUE_newerVersionsOf(table))
    if (present(tables, newer.c_str())) return true;
  return false;
}

/* What a reason adds to a table of the chain that ZBTINITIATE converts,
** so that the node's way back sends ZBTINITIATE before CONVERT; the way
** back itself is the node's to say (the restore, the triggers and the
** requests to send again), not the service's. */
std::string ofZbtInitiate(const char *table, const char *what) {
  return table != nullptr && MPSWAUE_inZbtInitiateChain(table) ? std::string(", ") + what + " ZBTINITIATE converts,"
                                                               : std::string("");
}

/* FINISH drops nothing: the reason confirmed with 1 and traced. */
BOOL refuse(MpSwAueSelf *self_p, SIGNAL *trigger) {
  TE_TRACE_CURRENTF(TE_ERROR, "%s", self_p->reason);
  MPSWAUE_confirm(self_p, trigger, 1, self_p->reason);
  return FALSE;
}

/* Work that did not end: what it wrote is no converted table. */
BOOL refuseUnderWay(MpSwAueSelf *self_p, SIGNAL *trigger, const std::string &marker) {
  MPSWAUE_finishUnderWayReason(self_p->reason, marker);
  return refuse(self_p, trigger);
}

BOOL refuseUnread(MpSwAueSelf *self_p, SIGNAL *trigger, const char *what) {
  sueSetReason(self_p->reason, std::string("FINISH drops nothing: ") + what + " could not be read");
  return refuse(self_p, trigger);
}

}  // namespace

const std::span<const MpSwAueDroppedByDesign> MPSWAUE_droppedByDesign = kDroppedByDesign;

std::vector<const char *> MPSWAUE_tablesDroppedBy(const SueListEntry &entry) {
  const SueStepRow *row = rowOf(entry);
  return row != nullptr ? sueTablesDroppedBy(*row) : std::vector<const char *>{};
}

std::vector<std::string> MPSWAUE_newerVersionsOf(const char *table) {
  std::vector<std::string> newer;
  std::vector<std::string> from{table};
  for (size_t next = 0; next < from.size(); next++)
    for (const SueFamily *family : MPSWAUE_families)
      for (const SueTableVersion &version : sueChainFrom(*family, from[next].c_str())) {
        if (sameTable(version.name, table) || present(newer, version.name)) continue;
        newer.emplace_back(version.name);
        from.emplace_back(version.name); /* a chain that goes on in another family */
      }
  return newer;
}

bool MPSWAUE_inZbtInitiateChain(const char *table) {
  for (const SueListEntry &entry : MPSWAUE_zbtInitiateList)
    if (const SueStepRow *row = rowOf(entry)) {
      if (row->oldTable != nullptr && sameTable(row->oldTable, table)) return true;
      if (row->newTable != nullptr && sameTable(row->newTable, table)) return true;
    }
  return false;
}

size_t MPSWAUE_finishLossReason(char *reason, const char *table) {
  const std::string text = std::string("FINISH drops nothing: table ") + table + ofZbtInitiate(table, "which") +
                           " holds rows that no newer version of it holds (not converted, or the database was "
                           "replaced since)";
  sueSetReason(reason, text);
  return text.size();
}

std::string MPSWAUE_workMarkedBy(const std::string &marker) {
  for (const SueFamily *family : MPSWAUE_families)
    for (size_t i = 0; i < family->rowCount; i++)
      if (sameTable(sueUnderWayMarker(family->rows[i].name).c_str(), marker.c_str()))
        return std::string("step ") + family->rows[i].name + ofZbtInitiate(family->rows[i].oldTable, "whose table");
  for (const MpSwAueRequestDescriptor *row = mpswAueRequestTable; row->kind != nullptr; row++)
    if (sameTable(sueUnderWayMarker(row->kind->name).c_str(), marker.c_str()))
      return std::string("request ") + row->kind->name;
  return stepMarkedUnderWay(marker.c_str());
}

size_t MPSWAUE_finishUnderWayReason(char *reason, const std::string &marker) {
  const std::string text = "FINISH drops nothing: " + sueDidNotEnd(MPSWAUE_workMarkedBy(marker));
  sueSetReason(reason, text);
  return text.size();
}

BOOL MPSWAUE_finishKeepsEveryRow(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list) {
  std::vector<const char *> dropped;
  for (const SueListEntry &entry : list)
    for (const char *table : MPSWAUE_tablesDroppedBy(entry)) dropped.push_back(table);
  if (dropped.empty()) return TRUE;

  MPSWAUE_resetDbClientEnvironment(self_p);
  DbClientEnvironment *dbEnv = self_p->dbEnv;
  std::vector<std::string> tables;
  if (!sueReadTableNames(dbEnv, &tables)) return refuseUnread(self_p, trigger, "the tables of the database");
  for (const std::string &table : tables)
    if (sueIsUnderWayMarker(table)) return refuseUnderWay(self_p, trigger, table);
  for (const char *table : dropped) {
    if (!present(tables, table) || droppedByDesign(table) || followedByANewerVersion(tables, table)) continue;
    bool holdsRows = false;
    if (!sueTableHoldsRows(dbEnv, table, &holdsRows)) {
      const std::string what = std::string("table ") + table;
      return refuseUnread(self_p, trigger, what.c_str());
    }
    if (!holdsRows) continue;
    MPSWAUE_finishLossReason(self_p->reason, table);
    return refuse(self_p, trigger);
  }
  return TRUE;
}
