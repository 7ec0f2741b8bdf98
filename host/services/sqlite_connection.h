/*
** The SQLite side of one database connection of the client library.
**
** A connection opens one database file (journal mode and synchronous level
** from the node settings), offers the platform catalogue "tables" and runs
** client statement texts inside a group transaction that stays open until
** the owner commits it, so several statements issued back to back share one
** commit while a failing one undoes only itself: SQLite undoes a failing
** statement by itself, and a savepoint covers what it would not undo (a
** text of several statements, conflict resolution FAIL in the statement or
** the schema). When SQLite abandons the whole transaction (disk full, I/O
** error) run() says so and the owner fails every statement of the group.
**
** Platform dialect on top of SQLite:
**  - "create table T (persistent, ...)": the leading persistent keyword of a
**    column list is dropped;
**  - tables(name): a temporary view listing every table in lower case;
**    it cannot be created or dropped by client statements;
**  - transaction control (begin, commit, rollback, savepoint, release) is
**    the library's own and is refused in client texts.
**
** Beside the connection: the checks the node program makes of a database
** file before it starts (that it opens, and SQLite's integrity check), and
** the copy of a database through SQLite's online backup, which keeps a
** database before an upgrade and puts it back.
**
** A lock that another program holds on a file is waited for, up to a time
** given by the caller, by every open, statement and copy here, the switch
** of the journal mode included (SQLite refuses that one at once, without
** its own wait, while another connection writes).
**
** An insert of literal values ("insert into T (a, b) values (7, 'x')") is
** not parsed anew each time: its prepared statement is kept by its shape,
** the text with each value a parameter, and runs with the values bound.
**
** This unit knows nothing of processes or handles; database_client.cpp
** drives it under its lock.
*/
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace host::db {

/* The result of a statement, a connect, a commit: error code as in
** database_api.h, native error (SQLite extended code) and text. */
struct Outcome {
  int32_t code = 0;
  int32_t native = 0;
  std::string text;
  bool ok() const { return code == 0; }
  /* Success again, keeping the text's room: outcomes in reused slots. */
  void clear() {
    code = native = 0;
    text.clear();
  }
};

/* One cell of a query result. Texts live in their row set's text store. */
struct Value {
  enum Kind : uint8_t { Null, Integer, Real, Text } kind = Null;
  uint32_t length = 0; /* of a text */
  union {
    int64_t integer = 0;
    double real;
    uint64_t offset; /* of a text in the text store */
  };
};

/* One value of an insert of literal values, as it is bound. A text is
** bound from where it stands in the statement text, or, when doubled
** quotes had to be undone, from the connection's store at an offset (the
** store may move while later values are read). */
struct LiteralValue {
  enum Kind : uint8_t { Null, Integer, Text } kind = Null;
  bool in_store = false;
  uint32_t length = 0; /* of a text */
  union {
    int64_t integer = 0;
    const char *text; /* in the statement text */
    size_t offset;    /* in the store */
  };
};

/* Rows of a query, materialised when it runs: the cells of every row in
** one vector, row after row, and their texts in one string. Cleared, it
** keeps its room for the next query. */
struct RowSet {
  std::vector<std::string> columns;
  bool distinct_columns = false; /* no two names equal without regard to case */
  std::vector<Value> cells;
  std::string texts;
  size_t rows() const { return columns.empty() ? 0 : cells.size() / columns.size(); }
  const Value &cell(size_t row, size_t column) const { return cells[row * columns.size() + column]; }
  std::string_view text(const Value &v) const { return std::string_view(texts).substr(v.offset, v.length); }
  void clear() {
    columns.clear();
    distinct_columns = false;
    cells.clear();
    texts.clear();
  }
};

/* The wait for a lock that another program holds, as the node's settings
** give it when none is set (db.busy_timeout_ms). */
int default_lock_wait_ms();

/* How long a lock that another program holds on a file is waited for, and
** what is done when such a wait begins (once per connection), so that a
** wait is never silent. */
struct LockWait {
  int timeout_ms = default_lock_wait_ms();
  std::function<void()> waiting;
};

/* The journal modes and synchronous levels a connection takes (any case). */
inline const std::vector<const char *> kJournalModes = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
inline const std::vector<const char *> kSynchronousLevels = {"OFF", "NORMAL", "FULL", "EXTRA"};

/* The node's settings give each (db.journal_mode, db.synchronous). */
struct OpenOptions {
  std::string journal_mode;
  std::string synchronous;
  LockWait lock;
};

/* The wait of one connection for a lock held elsewhere (see LockWait). */
class LockWaiter {
 public:
  explicit LockWaiter(LockWait wait) : wait_(std::move(wait)) {}
  void attach(sqlite3 *db);
  /* Whether to try again after the count-th busy answer in a row (0 starts
  ** the clock); sleeps a little first. */
  bool again(int count);
  /* The last wait ran out of time. */
  bool gave_up() const { return gave_up_; }

 private:
  LockWait wait_;
  bool told_ = false;
  bool gave_up_ = false;
  std::chrono::steady_clock::time_point since_;
};

/* What a file is opened for: reading alone, reading and writing, or that
** and making it when it does not exist. */
enum class FileUse { Read, Write, Create };

/* The mode of a file that no one may write by its mode ("0444"; "" for
** any other file, or none): such a file is not written, by root either,
** who passes every permission check and whom SQLite would let write it. */
std::string read_only_mode(const std::string &path);

/* For a failure because another program held a lock past the wait: how
** long it was waited for, who may hold it and how to wait longer, to
** follow the failure's text ("" for any other failure). */
std::string lock_advice(const Outcome &failed, int waited_ms);

/* Whether a file can serve as a database: it opens (for writing too, unless
** it is only read, and then it must be no read-only file) and holds
** SQLite's format (an empty file is an empty database). On failure the
** text names the path and gives SQLite's own message. */
Outcome check_database_file(const std::string &path, FileUse use, const LockWait &lock = {});

/* SQLite's quick check (Quick: every page and record read, no index
** compared with its table) or its full integrity check, on a file opened
** for reading. A damaged file fails with a text that names the path and
** gives SQLite's first finding. tables (when given) tells whether the
** database holds any table. */
enum class Integrity { Quick, Full };
Outcome check_integrity(const std::string &path, Integrity how, bool *tables = nullptr, const LockWait &lock = {});

/* Copies the database in the file from into the file to with SQLite's
** online backup, page by page and in one read transaction of from, so that
** the copy is consistent even while others use from. The file to is
** created when missing, and replaced whole when present; a write-ahead log
** of either file is taken into account. */
Outcome copy_database(const std::string &from, const std::string &to, const LockWait &lock = {});

/* Copies the database in from to a new file to, whole or not at all: the
** pages go to "<to>.partial" (what an interrupted copy left there is
** removed first), which is synced and renamed to to, and the folder is
** synced; an interrupted copy never shows under the name to. A journal or
** write-ahead log beside to belongs to the file it replaces and is removed
** before the rename. midway (a test hook) runs after the first page is
** copied. */
Outcome write_whole_copy(const std::string &from, const std::string &to, const LockWait &lock = {},
                         const std::function<void()> &midway = {});

/* Writes a small text file whole or not at all (temporary name, sync,
** rename, sync of the folder); false with errno set when it failed, and
** failed_path (when given) the path that could not be written: the
** temporary file "<path>.partial", path itself, or its folder. */
bool write_whole_file(const std::string &path, const std::string &text, std::string *failed_path = nullptr);

/* The names of the tables of an open database, by name; false when the
** catalogue could not be read (names then holds what was read). */
bool table_names(sqlite3 *db, std::vector<std::string> *names);

/* The tables of a database file, by name, read through a connection of
** its own that only reads; a lock another program holds is waited for as
** lock says, as the engine's own statements wait. A file whose catalogue
** cannot be read is a failure (tables then empty), never a file without
** tables. */
Outcome tables_in(const std::string &file, std::vector<std::string> *tables, const LockWait &lock = {});

/* The text without the leading persistent keyword of a create-table column
** list; other texts come back unchanged. */
std::string strip_persistent_keyword(const std::string &sql);

class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection(); /* commits an open group transaction, then closes */
  SqliteConnection(const SqliteConnection &) = delete;
  SqliteConnection &operator=(const SqliteConnection &) = delete;

  Outcome open(const std::string &path, const OpenOptions &options);

  /* Runs a client text atomically inside the group transaction (begun when
  ** none is open). Rows of statements that return rows go to rows (when not
  ** null), at most limit of them when limit > 0. abandoned tells that
  ** SQLite rolled back the whole group transaction. */
  Outcome run(const char *sql, RowSet *rows, int64_t limit, bool *abandoned);

  bool in_transaction() const { return in_transaction_; }
  Outcome commit();
  void rollback();

 private:
  sqlite3 *db_ = nullptr;
  std::unique_ptr<LockWaiter> lock_wait_; /* lives as long as db_ */
  sqlite3_stmt *begin_ = nullptr;
  sqlite3_stmt *commit_ = nullptr;
  sqlite3_stmt *rollback_ = nullptr;
  sqlite3_stmt *savepoint_ = nullptr;
  sqlite3_stmt *release_ = nullptr;
  sqlite3_stmt *rollback_to_ = nullptr;
  sqlite3_stmt *schema_version_ = nullptr;
  sqlite3_stmt *fail_in_schema_query_ = nullptr;
  bool in_transaction_ = false;
  bool client_statement_ = false; /* the authorizer refuses transaction control then */
  bool savepoint_taken_ = false;  /* for the text that runs now */
  bool fail_in_schema_ = true;    /* some table or trigger may resolve conflicts with FAIL */
  bool schema_touched_ = true;    /* our own DDL ran since the schema was last looked at */
  int64_t schema_version_seen_ = -1;
  /* A kept literal insert: its statement, its shape (the key it is kept
  ** by), how long its head (the text before its values list) is, how many
  ** values it takes, whether its head spells "fail". */
  struct KeptInsert {
    sqlite3_stmt *stmt = nullptr;
    std::string_view shape;
    size_t head_length = 0;
    size_t values = 0;
    bool mentions_fail = false;
  };
  std::unordered_map<std::string, KeptInsert> kept_inserts_; /* by shape */
  const KeptInsert *last_insert_ = nullptr;                   /* the one run last */
  std::string shape_;          /* of the literal insert that runs now */
  std::vector<LiteralValue> values_; /* its values */
  std::string texts_;                /* the store of texts with quotes undone */

  Outcome failure() const;
  Outcome step_own(sqlite3_stmt *stmt);
  Outcome run_statements(const char *sql, RowSet *rows, int64_t limit);
  Outcome run_one(sqlite3_stmt *stmt, const char *rest, RowSet *rows, bool &collecting, int64_t limit, bool guarded);
  const KeptInsert *kept_insert(const char *sql);
  const KeptInsert *keep_insert(const char *head, const char *head_end);
  void forget_inserts();
  void learn_schema();
  void close();
  static int authorize(void *self, int action, const char *a, const char *b, const char *, const char *);
};

}  // namespace host::db
