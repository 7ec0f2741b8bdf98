/*
** The SQLite side of one client connection (see sqlite_connection.h).
*/
#include "sqlite_connection.h"

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "database_api.h"

namespace host::db {
namespace {

/* The platform catalogue: every table of the file, by lower-case name. As a
** temporary view it lives only in this connection and never in the file. */
const char kCatalogue[] =
    "create temp view tables as select lower(name) as name from main.sqlite_master "
    "where type = 'table' and name not like 'sqlite\\_%' escape '\\' and lower(name) <> 'tables'";

size_t skip_space(const std::string &s, size_t i) {
  while (i < s.size() && isspace(static_cast<unsigned char>(s[i]))) i++;
  return i;
}

bool identifier_char(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

/* A whole word at i, without regard to case. */
bool word_at(const std::string &s, size_t i, const char *word) {
  size_t n = strlen(word);
  if (i + n > s.size() || strncasecmp(s.c_str() + i, word, n) != 0) return false;
  return i + n == s.size() || !identifier_char(s[i + n]);
}

bool word_at(const char *s, const char *word) {
  size_t n = strlen(word);
  return strncasecmp(s, word, n) == 0 && !identifier_char(s[n]);
}

/* Position after "create [temp|temporary] table", or npos. */
size_t after_create_table(const std::string &sql) {
  size_t i = skip_space(sql, 0);
  if (!word_at(sql, i, "create")) return std::string::npos;
  i = skip_space(sql, i + 6);
  if (word_at(sql, i, "temporary")) i = skip_space(sql, i + 9);
  else if (word_at(sql, i, "temp")) i = skip_space(sql, i + 4);
  if (!word_at(sql, i, "table")) return std::string::npos;
  return i + 5;
}

/* "create table T as select (...)" has no column list. */
bool has_as_keyword(const std::string &s, size_t from, size_t to) {
  for (size_t i = from; i < to; i++)
    if ((i == 0 || !identifier_char(s[i - 1])) && word_at(s, i, "as")) return true;
  return false;
}

Outcome open_failure(sqlite3 *db, int rc, const std::string &path) {
  int native = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  const char *message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  return Outcome{DBI_ERR_SQL, native, "cannot open " + path + ": " + message};
}

/* Opens a database file and makes sure that it is one and, unless it is
** only read, that it can be written: SQLite falls back to reading alone
** when it may not write, and finds a file that is no database only when it
** first reads it. */
Outcome open_database(const std::string &path, FileUse use, sqlite3 **db) {
  int flags = SQLITE_OPEN_NOMUTEX | (use == FileUse::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
              (use == FileUse::Create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), db, flags, nullptr);
  Outcome o;
  if (rc != SQLITE_OK) {
    o = open_failure(*db, rc, path);
  } else if (use != FileUse::Read && sqlite3_db_readonly(*db, "main") == 1) {
    o = Outcome{DBI_ERR_SQL, SQLITE_READONLY, "cannot open " + path + ": " + sqlite3_errstr(SQLITE_READONLY)};
  } else if (sqlite3_exec(*db, "select count(*) from main.sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
    o = open_failure(*db, SQLITE_ERROR, path);
  }
  if (!o.ok()) {
    sqlite3_close_v2(*db);
    *db = nullptr;
  }
  return o;
}

}  // namespace

Outcome check_database_file(const std::string &path, FileUse use) {
  sqlite3 *db = nullptr;
  Outcome o = open_database(path, use, &db);
  if (db != nullptr) sqlite3_close_v2(db);
  return o;
}

/* Copies every page at once; a writer of either file may hold its lock for
** a while, so a busy step is tried again for some seconds. */
int backup_pages(sqlite3 *source, sqlite3 *target) {
  sqlite3_backup *backup = sqlite3_backup_init(target, "main", source, "main");
  if (backup == nullptr) return sqlite3_extended_errcode(target);
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < 100; attempt++) {
    rc = sqlite3_backup_step(backup, -1);
    if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
    sqlite3_sleep(50);
  }
  int finished = sqlite3_backup_finish(backup);
  return rc != SQLITE_DONE ? rc : finished;
}

Outcome copy_database(const std::string &from, const std::string &to) {
  sqlite3 *source = nullptr, *target = nullptr;
  Outcome o = open_database(from, FileUse::Read, &source);
  if (o.ok()) o = open_database(to, FileUse::Create, &target);
  if (o.ok()) {
    sqlite3_busy_timeout(target, 5000);
    int rc = backup_pages(source, target);
    if (rc != SQLITE_OK) o = Outcome{DBI_ERR_SQL, rc, "cannot copy " + from + " to " + to + ": " + sqlite3_errstr(rc)};
  }
  if (source != nullptr) sqlite3_close_v2(source);
  if (target != nullptr) sqlite3_close_v2(target);
  return o;
}

std::string strip_persistent_keyword(const std::string &sql) {
  size_t name = after_create_table(sql);
  if (name == std::string::npos) return sql;
  size_t open = sql.find('(', name);
  if (open == std::string::npos || has_as_keyword(sql, name, open)) return sql;
  size_t keyword = skip_space(sql, open + 1);
  if (!word_at(sql, keyword, "persistent")) return sql;
  size_t rest = skip_space(sql, keyword + strlen("persistent"));
  if (rest < sql.size() && sql[rest] == ',') rest++;
  return sql.substr(0, open + 1) + sql.substr(rest);
}

SqliteConnection::~SqliteConnection() {
  if (in_transaction_) commit();
  close();
}

void SqliteConnection::close() {
  for (sqlite3_stmt *s : {begin_, commit_, rollback_, savepoint_, release_, rollback_to_, schema_version_,
                          fail_in_schema_query_})
    sqlite3_finalize(s);
  begin_ = commit_ = rollback_ = savepoint_ = release_ = rollback_to_ = schema_version_ = fail_in_schema_query_ =
      nullptr;
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Outcome SqliteConnection::failure() const {
  return Outcome{DBI_ERR_SQL, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

Outcome SqliteConnection::open(const std::string &path, const OpenOptions &options) {
  static const char *const journal_modes[] = {"DELETE", "TRUNCATE", "PERSIST", "MEMORY", "WAL", "OFF"};
  static const char *const sync_levels[] = {"OFF", "NORMAL", "FULL", "EXTRA"};
  auto listed = [](const std::string &value, auto &list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char *v) { return strcasecmp(v, value.c_str()) == 0; });
  };
  if (!listed(options.journal_mode, journal_modes))
    return Outcome{DBI_ERR_BAD_ARGUMENT, 0, "unknown journal mode '" + options.journal_mode + "'"};
  if (!listed(options.synchronous, sync_levels))
    return Outcome{DBI_ERR_BAD_ARGUMENT, 0, "unknown synchronous level '" + options.synchronous + "'"};

  Outcome opened = open_database(path, FileUse::Create, &db_);
  if (!opened.ok()) return opened;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, options.busy_timeout_ms);
  std::string pragmas = "pragma journal_mode = " + options.journal_mode + "; pragma synchronous = " +
                        options.synchronous + ";";
  const char *own[] = {"begin immediate", "commit", "rollback", "savepoint dbi_statement",
                       "release dbi_statement", "rollback to dbi_statement", "pragma schema_version",
                       "select 1 from main.sqlite_master where sql like '%fail%' union all "
                       "select 1 from temp.sqlite_master where sql like '%fail%'"};
  sqlite3_stmt **slots[] = {&begin_,   &commit_,      &rollback_,      &savepoint_,
                            &release_, &rollback_to_, &schema_version_, &fail_in_schema_query_};
  bool good = sqlite3_exec(db_, pragmas.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_exec(db_, kCatalogue, nullptr, nullptr, nullptr) == SQLITE_OK;
  for (size_t i = 0; good && i < std::size(own); i++)
    good = sqlite3_prepare_v2(db_, own[i], -1, slots[i], nullptr) == SQLITE_OK;
  if (!good) {
    Outcome o = failure();
    o.text = "cannot prepare " + path + ": " + o.text;
    close();
    return o;
  }
  sqlite3_set_authorizer(db_, &SqliteConnection::authorize, this);
  return {};
}

int SqliteConnection::authorize(void *self, int action, const char *a, const char *, const char *, const char *) {
  auto *c = static_cast<SqliteConnection *>(self);
  if (!c->client_statement_) return SQLITE_OK;
  switch (action) {
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_TEMP_TRIGGER:
    case SQLITE_ALTER_TABLE:
      c->schema_touched_ = true;
      return SQLITE_OK;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return SQLITE_DENY; /* the group transaction is the library's */
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TEMP_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TEMP_VIEW:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
      c->schema_touched_ = true;
      return a != nullptr && strcasecmp(a, "tables") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

Outcome SqliteConnection::step_own(sqlite3_stmt *stmt) {
  bool client = client_statement_; /* a re-prepare of our own statement is no client's */
  client_statement_ = false;
  int rc = sqlite3_step(stmt);
  Outcome o = rc == SQLITE_DONE || rc == SQLITE_ROW ? Outcome{} : failure();
  sqlite3_reset(stmt);
  client_statement_ = client;
  return o;
}

/* Whether any table or trigger may resolve a conflict with FAIL, which
** keeps what a failing statement did before it failed. Nobody else can
** change the schema while the group transaction holds the write lock, so
** this is asked at the start of each group and after our own DDL. */
void SqliteConnection::learn_schema() {
  sqlite3_int64 version = -1;
  if (sqlite3_step(schema_version_) == SQLITE_ROW) version = sqlite3_column_int64(schema_version_, 0);
  sqlite3_reset(schema_version_);
  if (version == schema_version_seen_ && !schema_touched_) return;
  fail_in_schema_ = sqlite3_step(fail_in_schema_query_) != SQLITE_DONE;
  sqlite3_reset(fail_in_schema_query_);
  schema_version_seen_ = version;
  schema_touched_ = false;
}

Outcome SqliteConnection::run(const char *sql, RowSet *rows, int64_t limit, bool *abandoned) {
  *abandoned = false;
  if (db_ == nullptr) return Outcome{DBI_ERR_NOT_CONNECTED, 0, "database not open"};
  if (!in_transaction_) {
    Outcome begun = step_own(begin_);
    if (!begun.ok()) return begun;
    in_transaction_ = true;
    learn_schema();
  } else if (schema_touched_) {
    learn_schema();
  }
  /* SQLite undoes a failing statement by itself unless it fails with FAIL;
  ** a savepoint makes every other case atomic, texts of several statements
  ** included (run_statements takes it then). */
  savepoint_taken_ = false;
  bool guarded = fail_in_schema_ || strcasestr(sql, "fail") != nullptr;
  Outcome o = run_statements(sql, rows, limit, guarded);
  if (o.ok()) {
    if (savepoint_taken_) o = step_own(release_);
  } else if (sqlite3_get_autocommit(db_)) {
    in_transaction_ = false; /* SQLite rolled back the whole group */
    *abandoned = true;
  } else if (savepoint_taken_) {
    step_own(rollback_to_);
    step_own(release_);
  }
  if (!o.ok() && rows != nullptr) rows->clear();
  return o;
}

/* Each statement of the text in turn; rows come from the first statement
** that returns columns. The text is copied only when a create-table
** statement has its persistent keyword removed. */
Outcome SqliteConnection::run_statements(const char *sql, RowSet *rows, int64_t limit, bool guarded) {
  struct ClientMode {
    bool &flag;
    explicit ClientMode(bool &f) : flag(f) { flag = true; }
    ~ClientMode() { flag = false; }
  } client_mode(client_statement_);
  bool collecting = rows != nullptr;
  std::string rewritten;
  const char *next = sql;
  for (;;) {
    while (isspace(static_cast<unsigned char>(*next))) next++;
    if (*next == '\0') break;
    if (word_at(next, "create")) {
      rewritten = strip_persistent_keyword(next);
      next = rewritten.c_str();
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db_, next, -1, &stmt, &next) != SQLITE_OK) return failure();
    if (stmt == nullptr) continue; /* only a comment was left */
    if (!savepoint_taken_ && (guarded || *next != '\0')) {
      Outcome o = step_own(savepoint_);
      if (!o.ok()) {
        sqlite3_finalize(stmt);
        return o;
      }
      savepoint_taken_ = true;
    }
    int columns = sqlite3_column_count(stmt);
    bool keep = collecting && columns > 0;
    if (keep) {
      collecting = false;
      for (int c = 0; c < columns; c++) rows->columns.emplace_back(sqlite3_column_name(stmt, c));
    }
    int rc;
    int64_t kept = 0;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!keep) continue;
      if (limit > 0 && kept >= limit) {
        if (sqlite3_stmt_readonly(stmt)) break; /* a plain query need not run to its end */
        continue;
      }
      kept++;
      for (int c = 0; c < columns; c++) {
        Value &v = rows->cells.emplace_back();
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: v.kind = Value::Integer; v.integer = sqlite3_column_int64(stmt, c); break;
          case SQLITE_FLOAT: v.kind = Value::Real; v.real = sqlite3_column_double(stmt, c); break;
          case SQLITE_NULL: v.kind = Value::Null; break;
          default: {
            v.kind = Value::Text;
            const unsigned char *text = sqlite3_column_text(stmt, c);
            v.offset = rows->texts.size();
            v.length = static_cast<uint32_t>(sqlite3_column_bytes(stmt, c));
            rows->texts.append(reinterpret_cast<const char *>(text), v.length);
          }
        }
      }
    }
    Outcome o = rc == SQLITE_DONE || rc == SQLITE_ROW ? Outcome{} : failure();
    sqlite3_finalize(stmt);
    if (!o.ok()) return o;
  }
  return {};
}

Outcome SqliteConnection::commit() {
  if (!in_transaction_) return {};
  Outcome o = step_own(commit_);
  if (!o.ok() && !sqlite3_get_autocommit(db_)) step_own(rollback_);
  in_transaction_ = false;
  return o;
}

void SqliteConnection::rollback() {
  if (!in_transaction_) return;
  step_own(rollback_);
  in_transaction_ = false;
}

}  // namespace host::db
