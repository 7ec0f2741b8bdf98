/*
** The whole CONVERT of a node database against SQLite copying the same
** rows in bulk.
**
**   node_convert_bench [--no-trace] [--steps FILE] [--fail PATTERN] [N ...]
**                                  (default: 1000 3000 10000 rows per table family)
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
** memory is each child's maximum resident set; each child's processor time
** (user and system) is shown beside its time, since on a loaded machine
** the two part (getrusage of the child), and the ratio of the processor
** times beside the ratio of the times: load stretches the times, far less
** the processor times.
**
** Beside the peak, what the widest step's two tables alone need in the
** table library's cells (264 bytes a cell): over every table the CONVERT
** wrote, T_n, the cells of T_n and of the table it was converted from,
** T_(n-1), the one with the most cells.
**
** The node is the node program's: it writes every trace record to a trace
** file and keeps in memory what the node program keeps, so the peak is the
** one a user sees. --no-trace makes it write no trace file and keep no
** record (each is dropped as it is added): the same CONVERT with tracing
** off, against which the trace's cost is measured. When CONVERT does not
** confirm 0, the confirmation's reason, the step that failed and the error
** records before it are printed.
**
** --steps FILE appends, for each CONVERT, the time of every step of the run
** (from its entry to the next step's entry, in ms) and its name, one step a
** line, slowest first after a line naming the run. For that the service's
** entry and return records are enabled, which costs some time of its own:
** the CONVERT time of such a run is not the one to compare.
**
** --fail PATTERN makes every statement that contains the pattern fail (the
** database client's test hook), to see how a failed CONVERT is told.
*/
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <algorithm>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "node.h"
#include "node_database_generator.h"
#include "run_progress.h"
#include "trace_store.h"
#include "upgrade_control.h"
#include "upgrade_triggers.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kErrorGroup = 1;
constexpr uint32_t kEntryGroup = 2;
constexpr uint32_t kReturnGroup = 3;
constexpr size_t kErrorsShown = 8;
constexpr int kConfirmWithinMs = 3600000;

bool no_trace = false;     /* --no-trace: no trace file and no record kept */
std::string steps_file;    /* --steps: where the step times go; empty: not measured */
std::string fail_pattern;  /* --fail: statements that fail; empty: none */

struct ChildResult {
  double ms = -1;       /* what the child measured; -1 when it failed */
  long peak_kib = 0;    /* its maximum resident set */
  double cpu_ms = 0;    /* its processor time, user and system: less at the mercy of a loaded machine */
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
  result.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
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

/* What the trace records of a CONVERT say: the error records last written
** and, when steps are measured, the time each step took. The records are
** followed as they are added. */
class ConvertWatch {
 public:
  explicit ConvertWatch(bool timeSteps) : time_steps_(timeSteps) {}

  void follow(const host::TraceRecord &record) {
    if (record.group == kErrorGroup) {
      errors_.push_back(record.unit + ": " + record.text);
      if (errors_.size() > kErrorsShown) errors_.pop_front();
    }
    if (!time_steps_ || (record.group != kEntryGroup && record.group != kReturnGroup)) return;
    tracker_.feed(record);
    std::optional<host::RunView> run = tracker_.running();
    uint32_t step = run ? run->step : 0;
    if (step == step_) return;
    finish_step();
    step_ = step;
    if (step != 0) steps_.push_back({run->step_name, Clock::now(), 0});
  }

  /* The error records, oldest first. */
  const std::deque<std::string> &errors() const { return errors_; }

  void write_steps(int64_t rows, double total_ms) {
    finish_step();
    FILE *out = fopen(steps_file.c_str(), "a");
    if (out == nullptr) {
      fprintf(stderr, "node_convert_bench: cannot open %s\n", steps_file.c_str());
      return;
    }
    std::vector<Step> sorted = steps_;
    std::sort(sorted.begin(), sorted.end(), [](const Step &a, const Step &b) { return a.ms > b.ms; });
    fprintf(out, "---- CONVERT of %lld rows per family: %.1f ms, %zu steps\n", static_cast<long long>(rows), total_ms,
            sorted.size());
    for (const Step &step : sorted) fprintf(out, "%10.1f %s\n", step.ms, step.name.c_str());
    fclose(out);
  }

 private:
  struct Step {
    std::string name;
    Clock::time_point entered;
    double ms;
  };

  void finish_step() {
    if (step_ != 0 && !steps_.empty())
      steps_.back().ms = std::chrono::duration<double, std::milli>(Clock::now() - steps_.back().entered).count();
    step_ = 0;
  }

  bool time_steps_;
  host::RunTracker tracker_;
  uint32_t step_ = 0;
  std::vector<Step> steps_;
  std::deque<std::string> errors_;
};

/* Why a CONVERT did not confirm 0, on stderr. */
void report_failure(int64_t rows, const host::UcConfirmationInd *confirmation, const ConvertWatch &watch) {
  fprintf(stderr, "node_convert_bench: CONVERT of %lld rows per family did not succeed: ", static_cast<long long>(rows));
  if (confirmation == nullptr)
    fprintf(stderr, "no confirmation within %d s\n", kConfirmWithinMs / 1000);
  else
    fprintf(stderr, "result %u, reason \"%.*s\"\n", static_cast<unsigned>(confirmation->result),
            static_cast<int>(sizeof confirmation->reason), confirmation->reason);
  for (const std::string &error : watch.errors()) fprintf(stderr, "  %s\n", error.c_str());
}

/* CONVERT through Vesmar's service in a node of this process: ms from the
** trigger to the confirmation, negative when it did not confirm 0. */
double convert(const std::string &root, const std::string &file, int64_t rows) {
  host::NodeConfig config;
  config.root = root;
  config.virtual_time = false;
  if (!no_trace) config.trace_file = root + "/node.trace";
  config.settings["db.default"] = file;
  config.settings["uc.backup"] = "0"; /* the copy kept before CONVERT is not the conversion's cost */
  if (!fail_pattern.empty()) config.settings["db.fail_statements"] = fail_pattern;
  bool timeSteps = !steps_file.empty();
  if (timeSteps)
    config.trace_masks["MPSWAUE_main"] = host::TraceStore::kDefaultMask | (1u << kEntryGroup) | (1u << kReturnGroup);
  host::Node node(config);
  ConvertWatch watch(timeSteps);
  node.traces().set_follower([&watch](const host::TraceRecord &record) {
    watch.follow(record);
    return !no_trace;
  });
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
  host::uc_send_trigger(server, "MpSwAUE", host::trigger_name(host::TriggerWord::Convert));
  const SIGSELECT confirmed[] = {1, host::UC_CONFIRMATION_IND};
  s = receive_w_tmo(kConfirmWithinMs, confirmed);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  auto *confirmation = reinterpret_cast<host::UcConfirmationInd *>(s);
  bool good = confirmation != nullptr && confirmation->result == 0;
  if (!good) report_failure(rows, confirmation, watch);
  if (timeSteps) watch.write_steps(rows, ms);
  if (s != nullptr) free_buf(&s);
  k.release_thread();
  node.traces().set_follower(nullptr);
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

/* Cells of a table: rows times columns. */
int64_t cells_of(sqlite3 *db, const std::string &table) {
  sqlite3_stmt *stmt = nullptr;
  int64_t columns = 0;
  std::string sql = "select count(*) from pragma_table_info('" + table + "')";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
    columns = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return columns * rows_in(db, table);
}

/* The table a chain's version was converted from: T_(n-1) of T_n, "" when
** the name has no version or that table is not in the file. */
std::string previous_version(const std::string &table, const std::set<std::string> &tables) {
  size_t bar = table.rfind('_');
  if (bar == std::string::npos || bar + 1 == table.size()) return "";
  long version = strtol(table.c_str() + bar + 1, nullptr, 10);
  std::string previous = table.substr(0, bar + 1) + std::to_string(version - 1);
  return version > 0 && tables.count(previous) != 0 ? previous : "";
}

/* MiB of the table library's cells for the widest step's old and new table. */
double widest_step_mib(sqlite3 *db, const std::vector<std::string> &written, const std::set<std::string> &tables) {
  constexpr double kCellBytes = 264;
  int64_t widest = 0;
  for (const std::string &t : written) {
    std::string old = previous_version(t, tables);
    widest = std::max(widest, cells_of(db, t) + (old.empty() ? 0 : cells_of(db, old)));
  }
  return widest * kCellBytes / (1024.0 * 1024.0);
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

  ChildResult converted = in_child([&] { return convert(root, file, n); });
  if (converted.ms < 0) {
    std::filesystem::remove_all(root);
    return 1; /* the child said why */
  }
  std::vector<std::string> written;
  std::set<std::string> after = tables_of(file);
  for (const std::string &t : after)
    if (before.count(t) == 0) written.push_back(t);
  sqlite3 *db = nullptr;
  sqlite3_open(file.c_str(), &db);
  int64_t rows = 0;
  for (const std::string &t : written) rows += rows_in(db, t);
  double widest_mib = widest_step_mib(db, written, after);
  sqlite3_exec(db, ("vacuum into '" + copy + "'").c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);

  ChildResult bulk = in_child([&] { return bulk_copy(copy, written); });
  printf("%8lld %6zu %6zu %9lld %10.1f %10.1f %10.1f %7.1fx %9.1f %9.1f %8.1fx %9.1f %9.1f %9.1f %7.2f\n",
         static_cast<long long>(n), before.size(), written.size(), static_cast<long long>(rows), make_ms,
         converted.ms, bulk.ms, bulk.ms > 0 ? converted.ms / bulk.ms : 0.0, converted.cpu_ms, bulk.cpu_ms,
         bulk.cpu_ms > 0 ? converted.cpu_ms / bulk.cpu_ms : 0.0, converted.peak_kib / 1024.0, widest_mib,
         bulk.peak_kib / 1024.0, rows > 0 ? 1000 * converted.cpu_ms / static_cast<double>(rows) : 0.0);
  fflush(stdout);
  std::filesystem::remove_all(root);
  return bulk.ms > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<int64_t> sizes;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--no-trace")
      no_trace = true;
    else if (arg == "--steps" && i + 1 < argc)
      steps_file = argv[++i];
    else if (arg == "--fail" && i + 1 < argc)
      fail_pattern = argv[++i];
    else if (atoll(argv[i]) > 0)
      sizes.push_back(atoll(argv[i]));
    else {
      fprintf(stderr, "usage: node_convert_bench [--no-trace] [--steps FILE] [--fail PATTERN] [ROWS ...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {1000, 3000, 10000};
  printf("rows/fam  tables written      rows    make ms CONVERT ms    bulk ms    ratio    cpu ms  bulk cpu"
         " cpu ratio  peak MiB widest MiB bulk MiB  cpu us/row\n");
  int status = 0;
  for (int64_t n : sizes) status |= bench(n);
  return status;
}
