/*
** What the system tests share: the node program, db_tool and
** make_node_database run as child processes with their output read into
** strings, files read and written, a database file looked at through
** SQLite, and what a node's output names (the copy, the requests' lines).
*/
#pragma once

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sqlite_connection.h"
#include "testkit.h"

namespace system_test {

constexpr int kDeadlineMs = 180000; /* a generous bound on any one run: no ordering depends on it */
constexpr uid_t kSameUser = static_cast<uid_t>(-1);
constexpr uid_t kNobody = 65534;

/* A child process with its stdout and stderr read into strings. A given
** temporary folder becomes the child's TMPDIR, so that what a killed
** program leaves there goes with the test's folder. */
class Program {
 public:
  Program(const std::vector<std::string> &args, const std::string &cwd = "", uid_t user = kSameUser,
          const std::string &tmpdir = "") {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment = child_environment(tmpdir);
    std::vector<char *> envp;
    for (auto &e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) { /* only async-signal-safe calls until exec */
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
      if (user != kSameUser && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }
  ~Program() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : fds_)
      if (fd >= 0) close(fd);
  }

  /* Reads until stderr holds the text; false when the program ends first. */
  bool await_stderr(const std::string &text) {
    while (err.find(text) == std::string::npos)
      if (!pump()) return false;
    return true;
  }
  /* The same for stdout. */
  bool await_stdout(const std::string &text) {
    while (out.find(text) == std::string::npos)
      if (!pump()) return false;
    return true;
  }

  /* Reads for ms milliseconds at most; true when the program closed its
  ** output (ended) within them. For what must not happen in that time. */
  bool ends_within(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      if (!pump(static_cast<int>(left.count()))) return true;
    }
  }

  void kill_hard() { ::kill(pid_, SIGKILL); } /* pid_ > 0: the constructor throws otherwise */
  void interrupt() { ::kill(pid_, SIGINT); }  /* as Ctrl-C does */
  void hang_up() { ::kill(pid_, SIGHUP); }    /* as a terminal that closes does */

  /* Reads everything and waits for the end: the exit status, or 128 + the signal. */
  int wait() {
    while (pump()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string out, err;

 private:
  pid_t pid_ = -1;
  int fds_[2] = {-1, -1};
  bool ended_ = false;

  static std::vector<std::string> child_environment(const std::string &tmpdir) {
    std::vector<std::string> environment;
    for (char **e = environ; *e != nullptr; e++)
      if (tmpdir.empty() || strncmp(*e, "TMPDIR=", 7) != 0) environment.emplace_back(*e);
    if (!tmpdir.empty()) environment.push_back("TMPDIR=" + tmpdir);
    return environment;
  }

  /* One read from whichever pipe has data; false once both are closed.
  ** Nothing to read within the deadline is a failure of the test, unless
  ** a shorter wait was asked for. */
  bool pump(int wait_ms = kDeadlineMs) {
    pollfd polls[2];
    int which[2];
    int open = 0;
    for (int i = 0; i < 2; i++)
      if (fds_[i] >= 0) {
        polls[open] = pollfd{fds_[i], POLLIN, 0};
        which[open++] = i;
      }
    if (open == 0) return false;
    int ready = poll(polls, static_cast<nfds_t>(open), wait_ms);
    if (ready == 0 && wait_ms == kDeadlineMs) {
      ADD_FAILURE() << "the program did not end within " << kDeadlineMs << " ms; stderr so far: " << err;
      ::kill(pid_, SIGKILL);
    }
    for (int j = 0; ready > 0 && j < open; j++) {
      if (polls[j].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(polls[j].fd, buffer, sizeof buffer);
      int i = which[j];
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds_[i]);
        fds_[i] = -1;
      }
    }
    return true;
  }
};

struct Ran {
  int status;
  std::string out, err;
};

inline Ran run(const std::vector<std::string> &args, const std::string &cwd = "", uid_t user = kSameUser) {
  Program p(args, cwd, user);
  int status = p.wait();
  return Ran{status, p.out, p.err};
}

inline std::string read_file(const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const std::string &file, const std::string &text) { std::ofstream(file, std::ios::binary) << text; }

inline bool exists(const std::string &file) { return access(file.c_str(), F_OK) == 0; }

/* The node's way back after a restore, as it says it (the redo of its
** trigger table): CONVERT and the requests again, or the whole upgrade. */
inline const std::string kRedoConvert =
    "run CONVERT again (ZBTINITIATE before it where the upgrade began with it or a service's reason names a table "
    "ZBTINITIATE converts), then send again any table request sent since CONVERT (the restore undid it)";
inline const std::string kRedoUpgrade =
    "run CONVERT (ZBTINITIATE before it where the upgrade began with it or a service's reason names a table "
    "ZBTINITIATE converts), send again any table request sent since CONVERT (the restore undid it), then FINISH and "
    "CONFIRMED in a run after it";
/* Where the node kept no copy. */
inline const std::string kOwnCopy =
    "put back your own copy of the database made before the upgrade (without its old -wal and -shm files)";

/* The tables of a database file; none when it cannot be read. */
inline std::vector<std::string> tables_of(const std::string &file) {
  std::vector<std::string> tables;
  host::db::tables_in(file, &tables);
  return tables;
}

/* The number of rows of a table, -1 when there is no such table. */
inline int64_t rows_in(const std::string &file, const std::string &table) {
  int64_t rows = -1;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    std::string sql = "select count(*) from \"" + table + "\"";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      rows = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

inline bool has_table(const std::string &file, const std::string &table) {
  auto names = tables_of(file);
  return std::find(names.begin(), names.end(), table) != names.end();
}

inline size_t count_of(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

/* The lines a node run prints for its requests (--request), from the first
** request to the end: the module lines come before, once the modules
** started. */
inline std::string requests_part(const std::string &out) {
  size_t from = out.find("request ");
  return from == std::string::npos ? "" : out.substr(from);
}

/* The database as SQLite writes it out whole (its write-ahead log taken
** in), with the header words blanked that SQLite itself rewrites on every
** write and on a copy: the journal mode (bytes 18-19), the change counter
** (24-27), the schema cookie (40-43) and the version of the last writer
** (92-95). Every other byte, of every page, is compared. */
inline std::string database_image(const std::string &file) {
  sqlite3 *db = nullptr;
  std::string image;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_int64 size = 0;
    if (unsigned char *data = sqlite3_serialize(db, "main", &size, 0)) {
      image.assign(reinterpret_cast<char *>(data), static_cast<size_t>(size));
      sqlite3_free(data);
    }
  }
  sqlite3_close(db);
  for (auto [from, to] : {std::pair{18, 20}, {24, 28}, {40, 44}, {92, 96}})
    for (int i = from; i < to && static_cast<size_t>(i) < image.size(); i++) image[static_cast<size_t>(i)] = 0;
  return image;
}

/* Where two images first differ ("none" when they are equal). */
inline std::string first_difference(const std::string &a, const std::string &b) {
  if (a == b) return "none";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
  return "byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

/* The copy named by the node's line "database F kept as C; restore it
** with: DB_TOOL F --restore C" ("" when there is none). */
inline std::string copy_named_in(const std::string &out, const std::string &file) {
  std::string start = "database " + file + " kept as ";
  size_t at = out.find(start);
  if (at == std::string::npos) return "";
  size_t from = at + start.size();
  std::string copy = out.substr(from, out.find(';', from) - from);
  std::string line = start + copy + "; restore it with: " + DB_TOOL + " " + file + " --restore " + copy + "\n";
  return out.compare(at, line.size(), line) == 0 ? copy : "";
}

/* A database made by make_node_database in a folder of its own, and its
** bytes as made, so that a test shows what a run changed. */
struct SeededDatabaseTest : ::testing::Test {
  testkit::TempDir dir;
  std::string db = dir.file("config.db");
  std::string before;

  void SetUp() override {
    Ran made = run({MAKE_NODE_DATABASE, db, "5"});
    ASSERT_EQ(made.status, 0) << made.err;
    before = database_image(db);
    ASSERT_FALSE(before.empty());
  }

  /* The copy the nth CONVERT of an upgrade keeps beside the database. */
  std::string copy(int n) const { return db + ".before-convert-" + std::to_string(n); }
};

}  // namespace system_test
