/*
** What a whole-table conversion costs through the table library.
**
**   table_conversion_bench [ROWS] [ROUNDS]     (defaults 1000 and 5)
**
** A node with its database and the platform clients a conversion module
** starts; one process converts a table of ROWS rows and 10 columns (an
** integer key, 6 integers, 3 texts) into a new layout with two added
** columns, ROUNDS times, each into a new table: with BlibSueModifyTable
** (cell tables, every insert outstanding at once) and with
** BlibSueModifyTableIntOnly (at most 50 inserts outstanding). The best
** round of each is shown.
*/
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "database_access.h"
#include "node.h"
#include "table_conversion.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace {

const BlibSueColumn kOld[] = {
    {"theclientsuniqueid", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"a", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"b", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"c", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"d", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"e", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"f", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {0, ""}}, nullptr},
    {"label", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, nullptr},
    {"owner", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, nullptr},
    {"note", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, ""}}, nullptr},
};
BlibSueColumn kNew[12];

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void seed(const std::string &file, int rows) {
  sqlite3 *db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string sql = "pragma journal_mode = WAL; begin; create table Old_1 (theclientsuniqueid integer primary key, "
                    "a integer, b integer, c integer, d integer, e integer, f integer, label varchar(90), "
                    "owner varchar(90), note varchar(90));";
  for (int i = 1; i <= rows; i++) {
    char row[256];
    snprintf(row, sizeof row, "insert into Old_1 values (%d,%d,%d,%d,%d,%d,%d,'label %d','owner''s %d',NULL);", i,
             i, i * 2, i * 3, i * 4, i * 5, i * 6, i, i);
    sql += row;
  }
  sql += "commit;";
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char **argv) {
  int rows = argc > 1 ? atoi(argv[1]) : 1000;
  int rounds = argc > 2 ? atoi(argv[2]) : 5;
  char folder[] = "/tmp/tablebenchXXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  std::string dir = folder;
  std::string file = dir + "/rtrdb.db";
  seed(file, rows);
  for (int j = 0; j < 10; j++) kNew[j] = kOld[j];
  kNew[10] = {"added", BLIB_SUE_SQL_INTEGER, {BLIB_SUE_INT, {5, ""}}, nullptr};
  kNew[11] = {"addedText", BLIB_SUE_SQL_VARCHAR, {BLIB_SUE_STRING, {0, "none"}}, nullptr};

  host::NodeConfig config;
  config.root = dir;
  config.settings["db.ose/rtrdb"] = file;
  double bestCells = 1e18, bestInts = 1e18;
  bool ok = true;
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
    char reason[256] = "";
    ok = BlibSueConnectToDb(&env);
    for (int round = 0; round < rounds && ok; round++) {
      std::string cells = "Cells_" + std::to_string(round), ints = "Ints_" + std::to_string(round);
      double start = now_ms();
      ok = BlibSueModifyTable("Old_1", kOld, 10, cells.c_str(), kNew, 12, &env, reason);
      double middle = now_ms();
      bool intsOk = rows <= BLIB_SUE_INT_MAX_ROWS;
      if (intsOk) ok = ok && BlibSueModifyTableIntOnly("Old_1", kOld, 7, ints.c_str(), kNew, 7, &env, reason);
      double end = now_ms();
      bestCells = std::min(bestCells, middle - start);
      if (intsOk) bestInts = std::min(bestInts, end - middle);
    }
    if (ok) BlibSueDisConnectFromDb(&env);
    k.release_thread();
  }
  std::filesystem::remove_all(dir);
  if (!ok) {
    fprintf(stderr, "conversion failed\n");
    return 1;
  }
  printf("BlibSueModifyTable         %6d rows %9.2f ms (%.2f us per row)\n", rows, bestCells, 1000 * bestCells / rows);
  if (bestInts < 1e18)
    printf("BlibSueModifyTableIntOnly  %6d rows %9.2f ms (%.2f us per row)\n", rows, bestInts, 1000 * bestInts / rows);
  return 0;
}
