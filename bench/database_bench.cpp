/*
** What the database client costs over SQLite used directly.
**
**   database_bench [N] [ROUNDS]     (defaults 10000 and 9)
**
** One workload, N inserts into a fresh table and then one query reading
** every row's columns, run three ways on fresh files in WAL mode with
** synchronous NORMAL:
**  - through the client table as the modules use it: every insert issued
**    with dbiExecute, then one wait loop (receive DBI_SIGNO, dbiDispatch)
**    until all completed, then dbiQuery reading each column with
**    dbiGetColumn;
**  - one prepared insert bound with each row's values, in one transaction,
**    and the query read with SQLite's column calls: the floor, what a
**    program using SQLite directly would do;
**  - the same statements with sqlite3_exec in one transaction;
**  - the same statements with sqlite3_exec, each committing alone.
** Also shown: the client waiting for each insert before the next (each
** then commits alone). Times are processor time of the program (the client
** does its work in the calling thread, SQLite too). Each round runs all
** five one after the other; the best time of each over ROUNDS rounds is
** shown, and the client's ratios are the medians of the ratios within each
** round (the machine's load drifts less within a round than across
** rounds).
*/
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "database_client.h"
#include "node.h"
#include "one_cpu_floor.h"

namespace {

const char kCreate[] = "create table t (persistent, id integer primary key, name varchar(90), value integer)";

std::string insert_text(int i) {
  char sql[160];
  snprintf(sql, sizeof sql, "insert into t (id, name, value) values (%d, 'device name %d', %d)", i, i, i * 7);
  return sql;
}

double now_ms() { return bench_floor::cpu_seconds() * 1000; }

struct Timing {
  double inserts = 1e18;
  double query = 1e18;
  double total() const { return inserts + query; }
  void keep_best(const Timing &t) {
    if (t.total() < total()) *this = t;
  }
};

/* ---- through the client table ---- */

struct Pending {
  const VirtaDbApi *api;
  DbiHandle connection;
  int outstanding = 0;
  int failures = 0;
  long rows = 0;
  long checksum = 0;
  DbiHandle query = 0;
};

void statement_done(void *context) {
  auto *p = static_cast<Pending *>(context);
  p->outstanding--;
  if (p->api->dbiGetError(p->connection, nullptr, 0, nullptr) != 0) p->failures++;
}

void row(void *context) {
  auto *p = static_cast<Pending *>(context);
  int32_t id = 0, value = 0;
  char name[255];
  p->api->dbiGetColumn(p->query, "id", &id, 4);
  p->api->dbiGetColumn(p->query, "name", name, sizeof name);
  p->api->dbiGetColumn(p->query, "value", &value, 4);
  p->rows++;
  p->checksum += id + value + static_cast<long>(strlen(name));
}

void wait_all(const VirtaDbApi &api, DbiHandle client, Pending &p) {
  static const SIGSELECT sel[] = {1, DBI_SIGNO};
  while (p.outstanding > 0) {
    SIGNAL *sig = receive(sel);
    api.dbiDispatch(client, &sig);
  }
}

Timing run_client(const VirtaDbApi &api, DbiHandle client, const char *database, int n, bool one_by_one) {
  Pending p{&api, 0};
  p.outstanding = 1;
  p.connection = api.dbiConnect(client, database, statement_done, &p, nullptr, nullptr, 0, 0);
  wait_all(api, client, p);
  p.outstanding = 1;
  api.dbiExecute(p.connection, kCreate, statement_done, &p, 0);
  wait_all(api, client, p);

  Timing t;
  double start = now_ms();
  for (int i = 1; i <= n; i++) {
    std::string sql = insert_text(i);
    p.outstanding++;
    api.dbiExecute(p.connection, sql.c_str(), statement_done, &p, 0);
    if (one_by_one) wait_all(api, client, p);
  }
  wait_all(api, client, p);
  double inserted = now_ms();
  p.outstanding = 1;
  p.query = api.dbiQuery(p.connection, "select * from t", row, statement_done, &p, -1);
  wait_all(api, client, p);
  double queried = now_ms();
  t.inserts = inserted - start;
  t.query = queried - inserted;
  if (p.failures != 0 || p.rows != n) fprintf(stderr, "client run: %d failures, %ld rows\n", p.failures, p.rows);
  p.outstanding = 1;
  api.dbiDisconnect(p.connection, statement_done, &p);
  wait_all(api, client, p);
  return t;
}

/* ---- SQLite directly ---- */

void exec(sqlite3 *db, const char *sql) {
  char *message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    fprintf(stderr, "%s: %s\n", sql, message);
    sqlite3_free(message);
    exit(1);
  }
}

/* Times the inserts since start, then reads every row back as the client
** run does (the query's time), checks the count and closes the database. */
void finish_with_query(sqlite3 *db, int n, const char *run, double start, Timing *t) {
  double inserted = now_ms();
  sqlite3_stmt *stmt = nullptr;
  sqlite3_prepare_v2(db, "select * from t", -1, &stmt, nullptr);
  long rows = 0, checksum = 0;
  char name[255];
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    int id = sqlite3_column_int(stmt, 0);
    snprintf(name, sizeof name, "%s", reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
    int value = sqlite3_column_int(stmt, 2);
    rows++;
    checksum += id + value + static_cast<long>(strlen(name));
  }
  sqlite3_finalize(stmt);
  t->inserts = inserted - start;
  t->query = now_ms() - inserted;
  if (rows != n) fprintf(stderr, "%s run: %ld rows (checksum %ld)\n", run, rows, checksum);
  sqlite3_close(db);
}

/* The file opened as the node opens its database, with the bench's table. */
sqlite3 *open_with_table(const std::string &file) {
  sqlite3 *db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "pragma journal_mode = WAL; pragma synchronous = NORMAL");
  exec(db, "create table t (id integer primary key, name varchar(90), value integer)");
  return db;
}

Timing run_direct(const std::string &file, int n, bool one_transaction) {
  sqlite3 *db = open_with_table(file);
  Timing t;
  double start = now_ms();
  if (one_transaction) exec(db, "begin");
  for (int i = 1; i <= n; i++) exec(db, insert_text(i).c_str());
  if (one_transaction) exec(db, "commit");
  finish_with_query(db, n, "direct", start, &t);
  return t;
}

/* The floor: one prepared insert bound per row, in one transaction. */
Timing run_prepared(const std::string &file, int n) {
  sqlite3 *db = open_with_table(file);
  Timing t;
  double start = now_ms();
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(db, "insert into t (id, name, value) values (?, ?, ?)", -1, &insert, nullptr);
  exec(db, "begin");
  char name[64];
  for (int i = 1; i <= n; i++) {
    int length = snprintf(name, sizeof name, "device name %d", i);
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_text(insert, 2, name, length, SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, i * 7);
    if (sqlite3_step(insert) != SQLITE_DONE) fprintf(stderr, "prepared insert %d failed\n", i);
    sqlite3_reset(insert);
  }
  exec(db, "commit");
  sqlite3_finalize(insert);
  finish_with_query(db, n, "prepared", start, &t);
  return t;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print(const char *what, const Timing &t, int n) {
  printf("%-44s %9.2f ms inserts %8.2f ms query %9.2f ms total (%.2f us per insert)\n", what, t.inserts, t.query,
         t.total(), 1000.0 * t.inserts / n);
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? atoi(argv[1]) : 10000;
  int rounds = argc > 2 ? atoi(argv[2]) : 9;
  char folder[] = "/tmp/dbbenchXXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  std::string dir = folder;

  host::NodeConfig config;
  config.root = dir;
  config.settings["db.default"] = dir + "/unused.db";
  Timing client, one_by_one, prepared, transaction, autocommit;
  std::vector<double> to_prepared, to_transaction, inserts_to_transaction, query_to_transaction, to_autocommit, single_to_autocommit;
  {
    host::Node node(config);
    host::Kernel &k = node.kernel();
    k.adopt_thread(k.new_block("bench"), "bench", 0);
    const VirtaDbApi &api = host::DatabaseService::api();
    api.dbiInit();
    DbiHandle handle = api.dbiGetClient();
    for (int r = 0; r < rounds; r++) {
      std::string name = "ose/client" + std::to_string(r);
      node.set_setting("db." + name, dir + "/client" + std::to_string(r) + ".db");
      Timing c = run_client(api, handle, name.c_str(), n, false);
      name = "ose/single" + std::to_string(r);
      node.set_setting("db." + name, dir + "/single" + std::to_string(r) + ".db");
      Timing s = run_client(api, handle, name.c_str(), n, true);
      Timing f = run_prepared(dir + "/prepared" + std::to_string(r) + ".db", n);
      Timing t = run_direct(dir + "/txn" + std::to_string(r) + ".db", n, true);
      Timing a = run_direct(dir + "/auto" + std::to_string(r) + ".db", n, false);
      client.keep_best(c);
      one_by_one.keep_best(s);
      prepared.keep_best(f);
      to_prepared.push_back(c.total() / f.total());
      transaction.keep_best(t);
      autocommit.keep_best(a);
      to_transaction.push_back(c.total() / t.total());
      inserts_to_transaction.push_back(c.inserts / t.inserts);
      query_to_transaction.push_back(c.query / t.query);
      to_autocommit.push_back(c.total() / a.total());
      single_to_autocommit.push_back(s.total() / a.total());
    }
    k.release_thread();
  }
  std::filesystem::remove_all(dir);

  printf("%d inserts and one query of every row, best of %d rounds\n", n, rounds);
  print("client: issue all, wait, dispatch", client, n);
  print("client: wait for each insert", one_by_one, n);
  print("sqlite3 prepared insert, one transaction", prepared, n);
  print("sqlite3 directly, one transaction", transaction, n);
  print("sqlite3 directly, autocommit", autocommit, n);
  printf("client / prepared insert, one transaction: %.2fx\n", median(to_prepared));
  printf("client / one transaction: %.2fx (inserts %.2fx, query %.2fx)\n", median(to_transaction),
         median(inserts_to_transaction), median(query_to_transaction));
  printf("client / autocommit:      %.2fx\n", median(to_autocommit));
  printf("client waiting for each insert / autocommit: %.2fx\n", median(single_to_autocommit));
  return 0;
}
