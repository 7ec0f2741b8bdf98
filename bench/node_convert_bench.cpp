/*
** The whole CONVERT of a node database against SQLite copying the same
** rows in bulk.
**
**   node_convert_bench [N ...]     (default: 1000 10000 rows per table family)
**
** For each N a node database in the previous software's layout is made
** (make_node_database's generator), then, each in a child process of its
** own so that each has its own peak memory:
**  - CONVERT: a node with Vesmar in the child, real time; the time from the
**    trigger to its confirmation;
**  - the bulk copy: on a copy of the converted database, SQLite on its own
**    connection copies every table the CONVERT wrote, as many rows as it
**    holds, with one "create table" and one "insert into ... select * from"
**    per table, all in one transaction.
** Both therefore write the same tables with the same rows; the ratio is
** CONVERT's time over the bulk copy's, measured in the same run. Peak
** memory is each child's maximum resident set (getrusage of the child).
*/
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "node.h"
#include "node_database_generator.h"
#include "upgrade_control.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ChildResult {
  double ms = -1;       /* what the child measured; -1 when it failed */
  long peak_kib = 0;    /* its maximum resident set */
};

/* Runs work in a child; it returns its time in ms (negative: failed). */
template <class Work>
ChildResult in_child(Work work) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    double ms = work();
    if (write(pipe_fds[1], &ms, sizeof ms) != sizeof ms) _exit(1);
    _exit(0);
  }
  close(pipe_fds[1]);
  ChildResult result;
  if (read(pipe_fds[0], &result.ms, sizeof result.ms) != sizeof result.ms) result.ms = -1;
  close(pipe_fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  result.peak_kib = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result.ms = -1;
  return result;
}

std::set<std::string> tables_of(const std::string &file) {
  std::set<std::string> names;
  sqlite3 *db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table'", -1, &stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(stmt) == SQLITE_ROW) names.insert(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return names;
}

int64_t rows_in(sqlite3 *db, const std::string &table) {
  sqlite3_stmt *stmt = nullptr;
  int64_t rows = 0;
  std::string sql = "select count(*) from \"" + table + "\"";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    rows = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return rows;
}

/* CONVERT through Vesmar's service in a node of this process: ms from the
** trigger to the confirmation, negative when it did not confirm 0. */
double convert(const std::string &root, const std::string &file) {
  host::NodeConfig config;
  config.root = root;
  config.virtual_time = false;
  config.settings["db.default"] = file;
  config.settings["uc.backup"] = "0"; /* the copy kept before CONVERT is not the conversion's cost */
  host::Node node(config);
  host::Kernel &k = node.kernel();
  k.adopt_thread(k.new_block("bench"), "bench", 20);
  PROCESS server = hunt_w_tmo("Osa_upgradeControl_proc", 10000);
  host::uc_watch(server);
  node.load_module(std::string(BENCH_MODULE_DIR) + "/vesmar.so");
  const SIGSELECT subscribed[] = {1, host::UC_SUBSCRIBER_IND};
  SIGNAL *s = receive_w_tmo(10000, subscribed);
  if (s == nullptr) return -1;
  free_buf(&s);
  auto start = Clock::now();
  host::uc_send_trigger(server, "MpSwAUE", "CONVERT");
  const SIGSELECT confirmed[] = {1, host::UC_CONFIRMATION_IND};
  s = receive_w_tmo(3600000, confirmed);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  bool good = s != nullptr && reinterpret_cast<host::UcConfirmationInd *>(s)->result == 0;
  if (s != nullptr) free_buf(&s);
  k.release_thread();
  return good ? ms : -1;
}

/* The bulk copy of the tables in one transaction; ms, negative on failure. */
double bulk_copy(const std::string &file, const std::vector<std::string> &tables) {
  sqlite3 *db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return -1;
  sqlite3_exec(db, "pragma journal_mode = wal; pragma synchronous = normal", nullptr, nullptr, nullptr);
  auto start = Clock::now();
  std::string sql = "begin;";
  for (size_t i = 0; i < tables.size(); i++) {
    std::string copy = "bulk_copy_" + std::to_string(i);
    sql += "create table " + copy + " as select * from \"" + tables[i] + "\" where 0;";
    sql += "insert into " + copy + " select * from \"" + tables[i] + "\";";
  }
  sql += "commit;";
  bool good = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  sqlite3_close(db);
  return good ? ms : -1;
}

int bench(int64_t n) {
  std::string root = std::filesystem::temp_directory_path() / ("node_convert_bench_" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  std::string file = root + "/config.db", copy = root + "/bulk.db";
  std::string error;
  auto made = Clock::now();
  if (!node_db::write_node_database(file, n, error)) {
    fprintf(stderr, "node_convert_bench: %s\n", error.c_str());
    return 1;
  }
  double make_ms = std::chrono::duration<double, std::milli>(Clock::now() - made).count();
  std::set<std::string> before = tables_of(file);

  ChildResult converted = in_child([&] { return convert(root, file); });
  if (converted.ms < 0) {
    fprintf(stderr, "node_convert_bench: CONVERT of %lld rows per family did not succeed\n",
            static_cast<long long>(n));
    return 1;
  }
  std::vector<std::string> written;
  for (const std::string &t : tables_of(file))
    if (before.count(t) == 0) written.push_back(t);
  sqlite3 *db = nullptr;
  sqlite3_open(file.c_str(), &db);
  int64_t rows = 0;
  for (const std::string &t : written) rows += rows_in(db, t);
  sqlite3_exec(db, ("vacuum into '" + copy + "'").c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);

  ChildResult bulk = in_child([&] { return bulk_copy(copy, written); });
  printf("%8lld %6zu %6zu %9lld %10.1f %10.1f %10.1f %7.1fx %9.1f %9.1f\n", static_cast<long long>(n),
         before.size(), written.size(), static_cast<long long>(rows), make_ms, converted.ms, bulk.ms,
         bulk.ms > 0 ? converted.ms / bulk.ms : 0.0, converted.peak_kib / 1024.0, bulk.peak_kib / 1024.0);
  fflush(stdout);
  std::filesystem::remove_all(root);
  return bulk.ms > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int64_t> sizes;
  for (int i = 1; i < argc; i++) sizes.push_back(atoll(argv[i]));
  if (sizes.empty()) sizes = {1000, 10000};
  printf("rows/fam  tables written      rows    make ms CONVERT ms    bulk ms    ratio  peak MiB  bulk MiB\n");
  int status = 0;
  for (int64_t n : sizes) status |= bench(n);
  return status;
}
