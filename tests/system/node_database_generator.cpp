/*
** The generator of a node database in the previous software's layout (see
** node_database_generator.h): the table of families, the rows each
** family's seeded tables get (one version of each chain), and the SQLite writer.
*/
#include "node_database_generator.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "database_files.h"
#include "upgrade_record.h"
#include "antenna_branch_equipment_tables.h"
#include "antenna_branch_tables.h"
#include "aux_piu_tables.h"
#include "baseband_pool_tables.h"
#include "battery_tables.h"
#include "cable_tables.h"
#include "cem_database_id_tables.h"
#include "climate_tables.h"
#include "cem_zbt_database_id_tables.h"
#include "control_port_tables.h"
#include "device_management_tables.h"
#include "device_set_tables.h"
#include "device_tables.h"
#include "feature_state_tables.h"
#include "group_tables.h"
#include "hs_cell_parameter_tables.h"
#include "hs_scheduler_iub_tables.h"
#include "hs_scheduler_manager_tables.h"
#include "hs_scheduler_node_tables.h"
#include "mpswaue_runs.h"
#include "node_om_data_tables.h"
#include "power_timing_tables.h"
#include "radio_carrier_tables.h"
#include "reference_model_tables.h"
#include "resource_allocation_tables.h"
#include "resource_manager_tables.h"
#include "ret_profile_tables.h"
#include "sector_antenna_tables.h"
#include "sector_tables.h"
#include "slot_data_conversion.h"
#include "sue_step.h"
#include "tma_tables.h"
#include "transport_resource_tables.h"

namespace node_db {

namespace {

/* A column whose value is the FRO id of an object of another kind: row i
** refers to object i / per of that kind (per 2: two rows to each object). */
struct Reference {
  const char *column;
  const char *kind;
  int64_t per = 1;
};

/* What the rows of one seeded table stand for. */
struct TableRows {
  const char *table;          /* null: every seeded table of the family not named in another entry */
  const char *kind;           /* the objects the rows stand for */
  bool onePerNode = false;    /* a node-level table: one row whatever N is */
  std::vector<Reference> references = {};
};

/* One entry per family: the family, what its seeded tables hold, and the
** tables a CONVERT step reads that start a second branch of a chain beside
** the main branch a node of the previous software holds (notHeld).
**
** A chain starts at each old table of a CONVERT step that no step the
** CONVERT run carries out writes (the CONVERT list's steps and the inner
** steps below), but the tables not held. The table seeded for it is the
** oldest version from which the CONVERT run alone carries the chain to its
** newest versions: a link that only a request runs, or that no list runs,
** leaves a gap that the CONVERT run cannot cross, and FINISH would drop
** every version before it. So a node of the previous software holds the
** version after the chain's last gap (the sector chain: version 6). */
struct FamilyEntry {
  const SueFamily *family;
  std::vector<TableRows> tables;
  std::vector<const char *> notHeld = {};
  /* Tables of the previous software that only the traffic application's
  ** requests read after CONVERT (SET_CABLE_DATA), of chains the CONVERT
  ** list does not read. A chain that it reads is held in one version only,
  ** the seeded one: a node holds no older version of it beside that. */
  std::vector<const char *> requestTables = {};
  /* Entries of the CONVERT list that are routines of the family without a
  ** row of their own (they read the family's tables, write none). */
  std::vector<const char *> routines = {};
  /* Steps that a step of the CONVERT list runs within its own work: no
  ** list names them, yet the CONVERT run carries their link. */
  std::vector<const char *> innerSteps = {};
};

/* ---- the kinds of objects and the table of families ---- */

/* Each kind's number gives its FRO ids; a new kind goes at the end, so
** that the FRO ids of the others stay as they are. */
constexpr const char *kKinds[] = {
    "sector",        "carrier",         "rfAccessResMgr",  "antennaBranch", "retProfile",
    "basebandPool",  "controlPort",     "transportResource", "nodeOm",      "hsScheduler",
    "hsSchedulerNode", "hsSchedulerIub", "cemDbId",        "cemZbtDbId",    "sectorAntenna",
    "externalTma",   "auxPiu",          "deviceGroup",     "battery",       "oilCable",
    "rfCable",       "antFeederCable",  "powerTiming",     "featureState",  "systemConstants",
    "deviceSet",     "device",          "referenceModel",  "resourceAllocation", "slot",
    "climate",       "digitalCable",
};


const std::vector<FamilyEntry> &families() {
  static const std::vector<FamilyEntry> entries = {
      /* radio configuration */
      {&sectorFamily, {{nullptr, "sector"}}},
      {&radioCarrierFamily,
       {{nullptr, "carrier", false, {{"sectorFroId", "sector"}, {"carrierFroId", "carrier"}}}}},
      {&resourceManagerFamily, {{nullptr, "rfAccessResMgr", false, {{"sectorFroId", "sector"}}}}},
      {&antennaBranchFamily, {{nullptr, "antennaBranch"}}},
      {&retProfileFamily, {{nullptr, "retProfile"}}},
      {&basebandPoolFamily, {{nullptr, "basebandPool"}}},
      {&controlPortFamily, {{nullptr, "controlPort"}}},
      {&transportResourceFamily, {{nullptr, "transportResource", true}}},
      {&nodeOmDataFamily, {{nullptr, "nodeOm", true}}},
      {&hsSchedulerManagerFamily,
       {{nullptr, "hsScheduler", false, {{"carrierfroid", "carrier"}}}},
       {},
       {},
       {},
       {"Convert_ChcHschMgrC_14_to_ChcHschCarrierMgrC_1"}},
      {&hsSchedulerNodeFamily, {{nullptr, "hsSchedulerNode", true}}},
      {&hsSchedulerIubFamily, {{nullptr, "hsSchedulerIub"}}},
      {&hsCellParameterFamily,
       {{nullptr, "carrier"}},
       {"ChcRrhHsCellParamData_15"},
       {},
       {},
       {"Convert_ChcRrhHsCellParamData_2_tmp_to_ChcRrhHsCellParamData_2"}},
      {&cemDatabaseIdFamily, {{nullptr, "cemDbId", false, {{"cellCarrierFroId", "carrier"}}}}},
      {&cemZbtDatabaseIdFamily, {{nullptr, "cemZbtDbId", true}}},
      /* equipment */
      {&equipmentAntennaBranchFamily, {{nullptr, "antennaBranch", false, {{"sectorfroid", "sector", 2}}}},
       {}},
      {&sectorAntennaFamily, {{nullptr, "sectorAntenna", false, {{"sectorFroId", "sector"}}}}},
      {&externalTmaFamily, {{nullptr, "externalTma", false, {{"sectorfroid", "sector"}}}}},
      {&auxPiuFamily, {{nullptr, "auxPiu"}}},
      {&groupFamily, {{nullptr, "deviceGroup", false, {{"parentfroid", "auxPiu"}}}}},
      {&batteryFamily, {{nullptr, "battery"}}},
      {&cableFamily,
       {{"eqcnproilcabledata_2", "oilCable", false, {{"objectainstanceid", "auxPiu"}, {"objectbinstanceid", "battery"}}},
        {"eqcnprrfcabledata_2", "rfCable", false,
         {{"objectainstanceid", "auxPiu"}, {"objectbinstanceid", "antennaBranch"}}},
        {"eqcnprantfeedcabledata_5", "antFeederCable", false,
         {{"objectAFroId", "externalTma"}, {"antennaBranchRef", "antennaBranch"}}}},
       {},
       {"eqcnprrfcabledata_2"},
       {"ecNprModifyAntFeedCable_5"}},
      {&deviceSetFamily, {{nullptr, "deviceSet", false, {{"parentFroId", "deviceGroup"}}}}},
      {&deviceTableFamily, {{nullptr, "device", false, {{"parentfroid", "deviceSet", 2}}}},
       {}, {}, {"ecRepairDevice"}},
      {&deviceManagementFamily, {{nullptr, "device"}}},
      {&referenceModelFamily, {{nullptr, "referenceModel"}}},
      {&resourceAllocationFamily, {{nullptr, "resourceAllocation"}}},
      {&slotDataFamily, {{nullptr, "slot"}}},
      {&powerTimingFamily, {{nullptr, "powerTiming", true}}},
      {&featureStateFamily, {{nullptr, "featureState", true}}},
      {&climateFamily, {{nullptr, "climate", true}}},
  };
  return entries;
}

constexpr char kSysConstTable[] = "BcNmSysConstHandlerC_1";
/* The node's system constants: the kept keys 1000 to 1009 among others. */
constexpr char kSysConstText[] = "1000:5,17:3,1001:1,136:12,1002:0,1003:2,1004:60,1005:1,1006:abc,1007:7,1008:0,1009:1";
/* The constant that ZBTINITIATE reads (the maximum scheduled rate, in units of 32), for a node that needs it. */
constexpr char kZbtInitiateConstant[] = ",139:100";

bool same_name(const std::string &a, const std::string &b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

std::string lower_case(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), ::tolower);
  return name;
}

bool is_routine(const std::string &step) {
  for (const FamilyEntry &e : families())
    for (const char *routine : e.routines)
      if (step == routine) return true;
  return false;
}

bool not_held(const FamilyEntry &e, const std::string &table) {
  for (const char *t : e.notHeld)
    if (same_name(t, table)) return true;
  return false;
}

/* The row of a CONVERT entry, with its family entry. */
struct Found {
  const FamilyEntry *entry;
  const SueStepRow *row;
};
std::optional<Found> row_named(const std::string &step) {
  for (const FamilyEntry &e : families())
    for (size_t i = 0; i < e.family->rowCount; i++)
      if (step == e.family->rows[i].name) return Found{&e, &e.family->rows[i]};
  return std::nullopt;
}

/* The row of a CONVERT list entry: the list names a few steps without the
** "Ec" their functions carry. */
std::optional<Found> row_of_entry(const SueListEntry &entry) {
  if (std::optional<Found> found = row_named(entry.name)) return found;
  return row_named(std::string("Ec") + entry.name);
}

const TableRows &rows_of(const FamilyEntry &e, const std::string &table) {
  for (const TableRows &t : e.tables)
    if (t.table != nullptr && same_name(t.table, table)) return t;
  for (const TableRows &t : e.tables)
    if (t.table == nullptr) return t;
  return e.tables.front();
}

/* ---- the chains: every step row that converts one table into the next ---- */

/* One link of a chain: a step row with an old and a new table. */
struct Link {
  std::string from, to; /* lower case */
  const FamilyEntry *entry;
  const SueStepRow *row;
  bool inConvertList;   /* a step of the CONVERT list */
  bool inner;           /* run by a step of the CONVERT list within its own work */
};

bool is_inner_step(const FamilyEntry &e, const char *step) {
  for (const char *inner : e.innerSteps)
    if (same_name(inner, step)) return true;
  return false;
}

const std::vector<Link> &links() {
  static const std::vector<Link> all = [] {
    std::set<const SueStepRow *> listed;
    for (const SueListEntry &step : MPSWAUE_convertList)
      if (std::optional<Found> found = row_of_entry(step)) listed.insert(found->row);
    std::vector<Link> made;
    for (const FamilyEntry &e : families())
      for (size_t i = 0; i < e.family->rowCount; i++) {
        const SueStepRow &row = e.family->rows[i];
        if (row.oldTable == nullptr || row.newTable == nullptr) continue;
        made.push_back({lower_case(row.oldTable), lower_case(row.newTable), &e, &row, listed.count(&row) != 0,
                        is_inner_step(e, row.name)});
      }
    return made;
  }();
  return all;
}

/* The tables a CONVERT run writes when the database holds only this one:
** the list's steps in order, each followed by the inner steps it runs. */
std::set<std::string> carried_by_convert(const std::string &table) {
  std::set<std::string> present{table};
  auto run_inner_steps = [&present] {
    for (bool grew = true; grew;) {
      grew = false;
      for (const Link &l : links())
        if (l.inner && present.count(l.from) != 0 && present.insert(l.to).second) grew = true;
    }
  };
  for (const SueListEntry &step : MPSWAUE_convertList) {
    std::optional<Found> found = row_of_entry(step);
    if (!found || found->row->oldTable == nullptr || found->row->newTable == nullptr) continue;
    if (present.count(lower_case(found->row->oldTable)) == 0) continue;
    present.insert(lower_case(found->row->newTable));
    run_inner_steps();
  }
  return present;
}

/* The versions a chain reaches from a table by any of its links, nearest
** first, with the table itself. */
std::vector<std::string> versions_from(const std::string &table) {
  std::vector<std::string> order{table};
  for (size_t next = 0; next < order.size(); next++)
    for (const Link &l : links())
      if (l.from == order[next] && std::find(order.begin(), order.end(), l.to) == order.end()) order.push_back(l.to);
  return order;
}

bool read_by_a_link(const std::string &table) {
  for (const Link &l : links())
    if (l.from == table) return true;
  return false;
}

/* The newest versions of the chain from a table on: those no link converts. */
std::vector<std::string> newest_from(const std::string &table) {
  std::vector<std::string> newest;
  for (const std::string &version : versions_from(table))
    if (!read_by_a_link(version)) newest.push_back(version);
  return newest;
}

/* The newest versions that a CONVERT run does not carry the table to. */
std::vector<std::string> newest_not_carried(const std::string &table) {
  std::set<std::string> carried = carried_by_convert(table);
  std::vector<std::string> missed;
  for (const std::string &newest : newest_from(table))
    if (carried.count(newest) == 0) missed.push_back(newest);
  return missed;
}

/* The version of the chain from a start on that a node of the previous
** software holds: the oldest, from the start on, that is the start or the
** new table of a gap and that the CONVERT run carries to every newest
** version. */
std::string seeded_version(const std::string &start) {
  for (const std::string &version : versions_from(start)) {
    bool afterGap = version == start;
    for (const Link &l : links())
      if (l.to == version && !l.inConvertList && !l.inner) afterGap = true;
    if (afterGap && newest_not_carried(version).empty()) return version;
  }
  return start; /* none: the generator's test names the gap */
}

/* A table as the steps spell it, with the family entry and layout of the
** step that reads it, else of the step that writes it. */
struct Known {
  std::string name;
  const FamilyEntry *entry = nullptr;
  SueTemplate layout = {};
};
Known known_table(const std::string &table) {
  for (bool reading : {true, false})
    for (const Link &l : links())
      if ((reading ? l.from : l.to) == table)
        return {reading ? l.row->oldTable : l.row->newTable, l.entry,
                reading ? l.row->oldColumns : l.row->newColumns};
  return {table};
}

/* A seeded table, with its layout and rows. */
struct Seeded {
  std::string name;
  SueTemplate layout;
  const char *family;
  const TableRows *rows;
  int64_t cap = INT64_MAX; /* the most rows its chain carries */
  std::vector<std::string> newest = {}; /* the chain's newest versions; none for a request table */
};

/* The most rows a step carries: an integer-only table refuses more than
** its limit, so no node holds more (its conversion would fail). */
int64_t rows_carried(const SueStepRow &row) {
  switch (row.style) {
    case SUE_MODIFY_INT_ONLY:
    case SUE_MODIFY_INT_BIG: return BLIB_SUE_INT_MAX_ROWS;
    default: return INT64_MAX;
  }
}

/* The fewest rows any step of the chain from the table on carries. */
int64_t chain_cap(const std::string &table) {
  int64_t cap = INT64_MAX;
  std::vector<std::string> versions = versions_from(lower_case(table));
  for (const Link &l : links())
    if (std::find(versions.begin(), versions.end(), l.from) != versions.end()) cap = std::min(cap, rows_carried(*l.row));
  return cap;
}

/* Tables that the CONVERT run writes: by its list's steps (creations
** among them) and their inner steps. */
std::set<std::string> written_by_convert() {
  std::set<std::string> names;
  for (const SueListEntry &step : MPSWAUE_convertList)
    if (std::optional<Found> found = row_of_entry(step); found && found->row->newTable != nullptr)
      names.insert(lower_case(found->row->newTable));
  for (const Link &l : links())
    if (l.inner) names.insert(l.to);
  return names;
}

/* The chains' starts: the old tables of CONVERT steps that the CONVERT
** run does not write, but those of a second branch. */
std::vector<std::string> chain_starts() {
  std::set<std::string> written = written_by_convert();
  std::vector<std::string> starts;
  for (const SueListEntry &step : MPSWAUE_convertList) {
    std::optional<Found> found = row_of_entry(step);
    if (!found || found->row->oldTable == nullptr || found->row->oldColumns.count == 0) continue;
    std::string lower = lower_case(found->row->oldTable);
    if (written.count(lower) != 0 || not_held(*found->entry, lower)) continue;
    if (std::find(starts.begin(), starts.end(), lower) == starts.end()) starts.push_back(lower);
  }
  return starts;
}

/* The node's digital cables, from its auxiliary plug-in units. No step
** converts their table, but the cable requests give a new cable an FRO id
** above every digital cable's and create none on a node without the table. */
constexpr auto kDigitalCableLayout = sueColumns(sueInt("theclientsuniqueid"), sueInt("objectainstanceid"));
const TableRows kDigitalCableRows{"EqcNprDigCableData_1", "digitalCable", false, {{"objectainstanceid", "auxPiu"}}};

/* The oldest table of the chain that ZBTINITIATE converts: the old table
** of its list's first step. */
std::string zbt_initiate_start() {
  std::optional<Found> first = row_of_entry(MPSWAUE_zbtInitiateList.front());
  return first ? lower_case(first->row->oldTable) : "";
}

/* The version a node of that shape holds where the CONVERT run starts the
** chain at that version: the ZBTINITIATE chain's start before it. */
std::string shaped_version(const std::string &version, const NodeDatabaseShape &shape) {
  if (!shape.zbtInitiateNodeTable) return version;
  const std::string start = zbt_initiate_start();
  std::vector<std::string> later = versions_from(start);
  return std::find(later.begin(), later.end(), version) != later.end() ? start : version;
}

std::vector<Seeded> seeded_tables(const NodeDatabaseShape &shape) {
  std::vector<Seeded> tables;
  std::set<std::string> seen;
  for (const std::string &start : chain_starts()) {
    std::string version = shaped_version(seeded_version(start), shape);
    if (!seen.insert(version).second) continue;
    Known known = known_table(version);
    std::vector<std::string> newest;
    for (const std::string &table : newest_from(version)) newest.push_back(known_table(table).name);
    tables.push_back({known.name, known.layout, known.entry->family->name, &rows_of(*known.entry, known.name),
                      chain_cap(version), newest});
  }
  for (const FamilyEntry &e : families())
    for (const char *table : e.requestTables)
      if (seen.insert(lower_case(table)).second)
        tables.push_back({table, sueLayoutOf(*e.family, table), e.family->name, &rows_of(e, table), chain_cap(table)});
  tables.push_back({kDigitalCableRows.table, kDigitalCableLayout, "digital cable", &kDigitalCableRows});
  return tables;
}

int64_t row_count(const Seeded &t, int64_t n) { return t.rows->onePerNode ? 1 : std::min(n, t.cap); }

std::string sql_text(const std::string &text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

std::string default_sql(const BlibSueColumn &column) {
  switch (column.defaultValue.type) {
    case BLIB_SUE_INT: return std::to_string(column.defaultValue.data.i_value);
    case BLIB_SUE_STRING: return sql_text(column.defaultValue.data.s_value);
    default: return "NULL";
  }
}

std::string create_statement(const Seeded &t) {
  std::string sql = "create table " + t.name + " (";
  for (int32_t j = 0; j < t.layout.count; j++) {
    const BlibSueColumn &column = t.layout.columns[j];
    sql += std::string(j > 0 ? ", " : "") + column.name +
           (j == 0 ? " integer primary key" : column.sqlType == BLIB_SUE_SQL_VARCHAR ? " varchar(90)" : " integer");
  }
  return sql + ")";
}

/* The statement that inserts one row, with ? for theclientsuniqueid and
** for each reference column, in column order. */
std::string insert_statement(const Seeded &t, std::vector<const Reference *> &bound) {
  std::string names, values;
  for (int32_t j = 0; j < t.layout.count; j++) {
    const BlibSueColumn &column = t.layout.columns[j];
    names += std::string(j > 0 ? "," : "") + column.name;
    const Reference *reference = nullptr;
    for (const Reference &r : t.rows->references)
      if (same_name(r.column, column.name)) reference = &r;
    bool parameter = j == 0 || reference != nullptr;
    if (parameter) bound.push_back(reference);
    values += std::string(j > 0 ? "," : "") + (parameter ? "?" : default_sql(column));
  }
  return "insert into " + t.name + " (" + names + ") values (" + values + ")";
}

bool exec(sqlite3 *db, const std::string &sql, std::string &error) {
  char *message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = std::string(message != nullptr ? message : "error") + " in: " + sql;
  sqlite3_free(message);
  return false;
}

bool write_rows(sqlite3 *db, const Seeded &t, int64_t n, std::string &error) {
  std::vector<const Reference *> bound;
  std::string sql = insert_statement(t, bound);
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    error = std::string(sqlite3_errmsg(db)) + " in: " + sql;
    return false;
  }
  bool good = true;
  for (int64_t i = 0; good && i < row_count(t, n); i++) {
    for (size_t p = 0; p < bound.size(); p++) {
      const Reference *r = bound[p];
      int32_t value = r == nullptr ? fro_id(t.rows->kind, i) : fro_id(r->kind, i / r->per);
      sqlite3_bind_int(stmt, static_cast<int>(p + 1), value);
    }
    good = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
  }
  if (!good) error = std::string(sqlite3_errmsg(db)) + " in: " + sql;
  sqlite3_finalize(stmt);
  return good;
}

}  // namespace

int32_t fro_id(const std::string &kind, int64_t index) {
  for (size_t number = 0; number < std::size(kKinds); number++)
    if (kind == kKinds[number]) return static_cast<int32_t>((static_cast<int64_t>(number + 1) << 16) + index + 1);
  return -1;
}

bool known_kind(const std::string &kind) { return fro_id(kind, 0) != -1; }

std::vector<std::string> kinds() { return {std::begin(kKinds), std::end(kKinds)}; }

std::vector<GeneratedTable> node_tables(int64_t n, NodeDatabaseShape shape) {
  std::vector<GeneratedTable> tables;
  tables.push_back(
      {kSysConstTable, "system constants", "systemConstants", 1, true, {"theclientsuniqueid", "systemConstants"}, {}});
  for (const Seeded &t : seeded_tables(shape)) {
    GeneratedTable g{t.name, t.family, t.rows->kind, row_count(t, n), t.rows->onePerNode, {}, {}, t.newest};
    for (int32_t j = 0; j < t.layout.count; j++) g.columns.emplace_back(t.layout.columns[j].name);
    for (const Reference &r : t.rows->references) g.references.emplace_back(r.column, r.kind);
    tables.push_back(g);
  }
  return tables;
}

std::vector<std::string> seeding_faults() {
  std::vector<std::string> faults;
  std::vector<Seeded> tables = seeded_tables({});
  for (const Seeded &t : tables) {
    if (!t.newest.empty())
      for (const std::string &missed : newest_not_carried(lower_case(t.name)))
        faults.push_back(t.name + " does not reach " + known_table(missed).name);
    std::vector<std::string> later = versions_from(lower_case(t.name));
    for (const Seeded &other : tables)
      if (&other != &t && std::find(later.begin(), later.end(), lower_case(other.name)) != later.end())
        faults.push_back(t.name + " and " + other.name + " are versions of one chain");
  }
  return faults;
}

bool is_old_version(const std::string &table) { return read_by_a_link(lower_case(table)); }

std::vector<std::string> newest_versions(const std::string &table) {
  std::vector<std::string> newest;
  for (const std::string &version : newest_from(lower_case(table))) newest.push_back(known_table(version).name);
  return newest;
}

std::vector<std::string> uncovered_convert_steps() {
  std::vector<std::string> steps;
  for (const SueListEntry &step : MPSWAUE_convertList)
    if (!row_of_entry(step) && !is_routine(step.name)) steps.emplace_back(step.name);
  return steps;
}

/* A node converting the file would go on in a new database under its
** hands; an upgrade's record and copies beside it belong to the database
** that is there, and would take a new one for that database half way
** through its upgrade (FINISH would drop tables never converted); a kept
** copy, a record or a journal is another file's. */
std::string write_refusal(const std::string &given, bool overwrite) {
  std::string file = host::resolved_database_path(std::filesystem::absolute(given).string());
  host::PathKind kind = host::what_is_at(file);
  switch (kind.kind) {
    case host::PathKind::Nothing: return "";
    case host::PathKind::Database:
    case host::PathKind::EmptyFile:
    case host::PathKind::OtherFile: break;
    default: return host::what_is_at_text(file, kind) + "; name another FILE";
  }
  if (host::take_node_lock(file) == host::NodeLock::Held)
    return "database " + file + " is in use by a node program: end it, or name another FILE";
  std::error_code ignored;
  std::string beside;
  if (std::filesystem::exists(host::upgrade_record_of(file), ignored)) beside = host::upgrade_record_of(file);
  for (const std::string &copy : host::copies_beside(file)) beside += (beside.empty() ? "" : ", ") + copy;
  if (!beside.empty())
    return "database " + file + " has the record or copies of an upgrade beside it (" + beside +
           "), which would then describe another database; move them away with it, or name another FILE";
  if (!overwrite)
    return host::what_is_at_text(file, kind) + ": make_node_database writes a FILE that does not exist, and an "
           "existing database or file only with --overwrite (make_node_database --overwrite FILE ROWS)";
  return "";
}

bool write_node_database(const std::string &file, int64_t n, std::string &error, NodeDatabaseShape shape) {
  if (std::string refusal = write_refusal(file, true); !refusal.empty()) {
    error = refusal;
    return false;
  }
  unlink(file.c_str()); /* a file only: remove() would take an empty folder too */
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
    error = "cannot open " + file + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return false;
  }
  bool good = exec(db, "begin", error) &&
              exec(db, std::string("create table ") + kSysConstTable +
                           " (theclientsuniqueid integer primary key, systemConstants varchar(90))",
                   error) &&
              exec(db, std::string("insert into ") + kSysConstTable + " values (1, " +
                           sql_text(std::string(kSysConstText) + (shape.zbtInitiateNodeTable ? kZbtInitiateConstant : "")) +
                           ")",
                   error);
  for (const Seeded &t : seeded_tables(shape)) {
    if (!good) break;
    good = exec(db, create_statement(t), error) && write_rows(db, t, n, error);
  }
  good = good && exec(db, "commit", error);
  sqlite3_close(db);
  return good;
}

}  // namespace node_db
