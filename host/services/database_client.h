/*
** The database client library of a node, host side: the per-node state
** behind the VirtaDbApi words (database_api.h) and what tests and the node
** program do with it.
**
** The words run in the calling module process and find the library state of
** that process's node (one DatabaseService per node, added with the other
** platform services). Database names map to files through node settings
** (the defaults of the others are the settings table's, node.cpp):
**   db.<name>        file of database <name>, e.g. "db.ose/rtrdb" = /x/r.db
**                    (the node program sets it from --db, never from --set)
**   db.default       file of every name without a setting of its own
**   db.journal_mode  SQLite journal mode
**   db.synchronous   SQLite synchronous level
**   db.statement_log "1": keep the statement log from the start (it costs
**                    time and memory, so it is off unless asked for)
**   db.busy_timeout_ms how long a lock that another program holds on a file
**                    is waited for; a wait that begins is
**                    traced and told on stderr
** A relative file name is taken from the working directory of the program,
** as the shell gave it. A connect that fails is traced with its cause (the
** path and SQLite's message), which dbiGetError also returns, and kept with
** the disconnects that failed (connection_failures): a service that meets
** one never confirms its trigger, so the node program stops waiting.
**
** Test hooks: a log of the statements of every connection, failing the
** statements that contain a pattern or the n-th one from now, refusing
** connects, dropping connections (later calls fail, the abnormal-disconnect
** callback runs, an SQL-CLI environment with asynchronous events gets
** event 9). A node program reaches two of them through settings:
**   db.fail_statements  PATTERN: statements that contain it fail
**   db.hold_statements  PATTERN: the node stops for good at the first
**                       statement that contains it (after a trace and a
**                       line on stderr), to be killed there
*/
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "database_api.h"
#include "node.h"
#include "sqlite_connection.h"

namespace host {

/* Whether "db.<word>" is one of the settings above rather than the file of
** a database named <word>. */
bool is_database_stand_in_setting(const std::string &key);

class DatabaseService : public Service {
 public:
  explicit DatabaseService(Node &node);
  ~DatabaseService() override;

  /* The library of the node, or null when the node runs none. */
  static DatabaseService *of(Node &node);
  /* The 107-word table the agent hands out. */
  static const VirtaDbApi &api();

  /* The file a database name maps to ("" when none). */
  std::string file_of(const std::string &database) const;
  /* Every file that the settings map a database name to, once each. */
  std::vector<std::string> database_files() const;

  struct ConnectionLog {
    DbiHandle handle;
    PROCESS owner;
    std::string database;
    std::string file;
    bool open;
    std::vector<std::string> statements; /* every text issued, in order */
  };
  /* Every connection made since the node started, closed ones included;
  ** statements only while the log is kept. */
  std::vector<ConnectionLog> connection_logs();
  void keep_statement_log(bool keep);

  /* Statements whose text contains the pattern (without regard to case)
  ** fail with DBI_ERR_SQL and SQLite's generic error code, without running.
  ** An empty pattern ends this. */
  void fail_statements(const std::string &pattern);
  /* The n-th statement issued from now on (1: the next one), counted over
  ** every connection of the node, fails the same way; later ones run.
  ** 0 ends this. */
  void fail_nth_statement(uint32_t n);
  /* How many statement texts the node's connections were given since it
  ** started (every one the log would keep); it takes no lock, so a module
  ** process may ask it in the middle of its work. */
  uint32_t statements_issued() const;
  void refuse_connects(bool refuse);
  /* Drops the open connections to a database ("" every database); returns
  ** how many were dropped. */
  int drop_connections(const std::string &database = "");
  /* Commits every group transaction still open, so that a test may read or
  ** write a database file directly. */
  void commit_open_transactions();

  /* The connects and disconnects that failed since the node started, each
  ** as traced, with its cause. */
  std::vector<std::string> connection_failures();
  /* The statements of the node's connections that failed since it started:
  ** the database's own words, and the statement (cut to 60 characters). */
  struct StatementFailure {
    std::string text;
    std::string statement;
  };
  std::vector<StatementFailure> statement_failures();
  /* How the node waits for a lock that another program holds on file
  ** (db.busy_timeout_ms), telling when a wait begins. */
  db::LockWait lock_wait(const std::string &file);

  struct Impl;
  Impl &impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
