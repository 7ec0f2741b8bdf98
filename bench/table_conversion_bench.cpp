/*
** What a whole-table conversion costs through the table library, against
** SQLite doing the same conversion itself.
**
**   table_conversion_bench [ROWS] [ROUNDS]     (defaults 1000 and 21)
**
** A node with its database and the platform clients a conversion module
** starts; one process converts a table of ROWS rows and 10 columns (an
** integer key, 6 integers, 3 texts, one of them NULL in every row) into a
** new table, ROUNDS times, each into tables of their own:
**  - the cell path: BlibSueModifyTable into a layout with two added columns
**    (an integer and a text default);
**  - the integer-only path: BlibSueModifyTableIntOnly of the 7 integer
**    columns;
**  - and for each, SQLite on its own connection to the same file doing the
**    same conversion as one "create table" and one "insert into new select
**    ... from old" in one transaction.
** Each round runs all four one after the other, then drops the tables it
** made (but those of the first round), so that every round meets the same
** schema. A path's ratio is its best time against SQLite's best: the other
** load of the machine can only add to a time, so the best of many rounds is
** the nearest to the cost itself. Times are processor time. The median of the ratios within each
** round is shown beside it (on a loaded machine it runs high: the longer of
** two windows is the likelier to be interrupted). The library's tables are
** checked against SQLite's at the end.
*/
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database_access.h"
#include "node.h"
#include "one_cpu_floor.h"
#include "sqlite_connection.h"
#include "table_conversion.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace {

const BlibSueColumn kOld[] = {
    {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"a", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"b", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"c", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"d", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"e", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"f", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, {nullptr}},
    {"label", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
    {"owner", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
    {"note", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, {nullptr}},
};
constexpr int kIntColumns = 7;
BlibSueColumn kNew[12];

/* SQLite's own version of each conversion: the same new table, filled by
** one insert-select. */
const char kCellsBySqlite[] =
    "begin; create table %s (theclientsuniqueid integer primary key, a integer, b integer, c integer, d integer, "
    "e integer, f integer, label varchar(90), owner varchar(90), note varchar(90), added integer, "
    "addedText varchar(90)); insert into %s (theclientsuniqueid, a, b, c, d, e, f, label, owner, note, added, "
    "addedText) select theclientsuniqueid, a, b, c, d, e, f, label, owner, note, 5, 'none' from Old_1; commit;";
const char kIntsBySqlite[] =
    "begin; create table %s (theclientsuniqueid integer primary key, a integer, b integer, c integer, d integer, "
    "e integer, f integer); insert into %s (theclientsuniqueid, a, b, c, d, e, f) select theclientsuniqueid, a, b, "
    "c, d, e, f from Old_1; commit;";

/* Processor time: the library and SQLite both work in this thread, and
** the machine's other load does not stretch it. */
double now_ms() { return bench_floor::cpu_seconds() * 1000; }

sqlite3 *open_file(const std::string &file) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return nullptr;
  sqlite3_busy_timeout(db, host::db::default_lock_wait_ms());
  std::string pragmas = "pragma journal_mode = " + host::setting_value({}, "db.journal_mode") +
                        "; pragma synchronous = " + host::setting_value({}, "db.synchronous") + ";";
  sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
  return db;
}

bool seed(const std::string &file, int rows) {
  sqlite3 *db = open_file(file);
  if (db == nullptr) return false;
  std::string sql = "begin; create table Old_1 (theclientsuniqueid integer primary key, "
                    "a integer, b integer, c integer, d integer, e integer, f integer, label varchar(90), "
                    "owner varchar(90), note varchar(90));";
  for (int i = 1; i <= rows; i++) {
    char row[256];
    snprintf(row, sizeof row, "insert into Old_1 values (%d,%d,%d,%d,%d,%d,%d,'label %d','owner''s %d',NULL);", i,
             i, i * 2, i * 3, i * 4, i * 5, i * 6, i, i);
    sql += row;
  }
  sql += "commit;";
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

/* The time SQLite takes for one conversion text; negative on failure. */
double convert_by_sqlite(sqlite3 *db, const char *format, const std::string &table) {
  std::vector<char> sql(static_cast<size_t>(snprintf(nullptr, 0, format, table.c_str(), table.c_str())) + 1);
  snprintf(sql.data(), sql.size(), format, table.c_str(), table.c_str());
  double start = now_ms();
  bool ok = sqlite3_exec(db, sql.data(), nullptr, nullptr, nullptr) == SQLITE_OK;
  return ok ? now_ms() - start : -1;
}

/* Rows of a that b lacks or b that a lacks; -1 when the query fails. */
long rows_differing(sqlite3 *db, const std::string &a, const std::string &b) {
  std::string sql = "select (select count(*) from (select * from " + a + " except select * from " + b +
                    ")) + (select count(*) from (select * from " + b + " except select * from " + a + "))";
  sqlite3_stmt *stmt = nullptr;
  long differing = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    differing = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return differing;
}

long row_count(sqlite3 *db, const std::string &table) {
  std::string sql = "select count(*) from " + table;
  sqlite3_stmt *stmt = nullptr;
  long rows = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    rows = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return rows;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/* The times of one path over the rounds. */
struct Path {
  explicit Path(const char *n) : name(n) {}
  const char *name;
  double best = 1e18;
  double bestSqlite = 1e18;
  std::vector<double> ratios;
  void add(double library, double sqlite) {
    best = std::min(best, library);
    bestSqlite = std::min(bestSqlite, sqlite);
    ratios.push_back(library / sqlite);
  }
  void print(int rows, double goal) const {
    if (ratios.empty()) return;
    printf("%-27s %6d rows %9.2f ms (%.2f us per row)\n", name, rows, best, 1000 * best / rows);
    printf("  sqlite3 insert-select      %6d rows %9.2f ms\n", rows, bestSqlite);
    printf("  ratio %.1fx, goal within %.0fx (best of %zu rounds; median ratio within a round %.1fx)\n",
           best / bestSqlite, goal, ratios.size(), median(ratios));
  }
};

}  // namespace

int main(int argc, char **argv) {
  int rows = argc > 1 ? atoi(argv[1]) : 1000;
  int rounds = argc > 2 ? atoi(argv[2]) : 21;
  char folder[] = "/tmp/tablebenchXXXXXX";
  if (rows < 1 || rounds < 1 || mkdtemp(folder) == nullptr) return 1;
  std::string dir = folder;
  std::string file = dir + "/rtrdb.db";
  sqlite3 *db = nullptr;
  bool ok = seed(file, rows) && (db = open_file(file)) != nullptr;
  for (int j = 0; j < 10; j++) kNew[j] = kOld[j];
  kNew[10] = {"added", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {5, ""}}, {nullptr}};
  kNew[11] = {"addedText", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, "none"}}, {nullptr}};
  bool intsPossible = rows <= BLIB_SUE_INT_MAX_ROWS;

  host::NodeConfig config;
  config.root = dir;
  config.settings["db.ose/rtrdb"] = file;
  Path cells("BlibSueModifyTable"), ints("BlibSueModifyTableIntOnly");
  {
    host::Node node(config);
    host::Kernel &k = node.kernel();
    k.adopt_thread(k.new_block("bench"), "bench", 0);
    teInit();
    teRegisterProcess();
    node.start_platform_process("VsDb_name_proc", [] {
      teInit();
      VsDb_name_proc();
    });
    VirtaDbAgent_fetchApi();
    virtaDbApi.dbiInit();
    DbClientEnvironment env{};
    env.clientHandle = virtaDbApi.dbiGetClient();
    char reason[SUE_REASON_SIZE] = "";
    ok = ok && BlibSueConnectToDb(&env);
    for (int round = 0; round < rounds && ok; round++) {
      std::string n = std::to_string(round);
      std::vector<std::string> made = {"Cells_" + n, "CellsBySqlite_" + n};
      double start = now_ms();
      ok = BlibSueModifyTable("Old_1", kOld, 10, made[0].c_str(), kNew, 12, &env, reason);
      double library = now_ms() - start;
      double sqlite = convert_by_sqlite(db, kCellsBySqlite, made[1]);
      ok = ok && sqlite >= 0;
      if (ok) cells.add(library, sqlite);
      if (ok && intsPossible) {
        made.insert(made.end(), {"Ints_" + n, "IntsBySqlite_" + n});
        start = now_ms();
        ok = BlibSueModifyTableIntOnly("Old_1", kOld, kIntColumns, made[2].c_str(), kNew, kIntColumns, &env,
                                       reason);
        library = now_ms() - start;
        sqlite = convert_by_sqlite(db, kIntsBySqlite, made[3]);
        ok = ok && sqlite >= 0;
        if (ok) ints.add(library, sqlite);
      }
      /* Every round meets the schema of the first: the tables of later
      ** rounds go (those of the first stay to be checked). */
      for (size_t i = 0; ok && round > 0 && i < made.size(); i++)
        ok = sqlite3_exec(db, ("drop table " + made[i]).c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    if (env.connected) BlibSueDisConnectFromDb(&env);
    k.release_thread();
  }
  if (ok) {
    /* The library's tables hold what SQLite's do. */
    ok = row_count(db, "Cells_0") == rows && rows_differing(db, "Cells_0", "CellsBySqlite_0") == 0;
    if (ok && intsPossible)
      ok = row_count(db, "Ints_0") == rows && rows_differing(db, "Ints_0", "IntsBySqlite_0") == 0;
    if (!ok) fprintf(stderr, "the library's tables differ from SQLite's\n");
  } else {
    fprintf(stderr, "conversion failed\n");
  }
  if (db != nullptr) sqlite3_close(db);
  std::filesystem::remove_all(dir);
  if (!ok) return 1;
  cells.print(rows, 4);
  ints.print(rows, 4);
  return 0;
}
