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

bool blank_text(const std::string &s) { return skip_space(s, 0) == s.size(); }

}  // namespace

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
  for (sqlite3_stmt *s : {begin_, commit_, rollback_, savepoint_, release_, rollback_to_}) sqlite3_finalize(s);
  begin_ = commit_ = rollback_ = savepoint_ = release_ = rollback_to_ = nullptr;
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

  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    Outcome o = db_ ? failure() : Outcome{DBI_ERR_SQL, rc, sqlite3_errstr(rc)};
    o.text = "cannot open " + path + ": " + o.text;
    close();
    return o;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, options.busy_timeout_ms);
  std::string pragmas = "pragma journal_mode = " + options.journal_mode + "; pragma synchronous = " +
                        options.synchronous + ";";
  const char *own[] = {"begin immediate", "commit", "rollback", "savepoint dbi_statement",
                       "release dbi_statement", "rollback to dbi_statement"};
  sqlite3_stmt **slots[] = {&begin_, &commit_, &rollback_, &savepoint_, &release_, &rollback_to_};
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
  if (!static_cast<SqliteConnection *>(self)->client_statement_) return SQLITE_OK;
  switch (action) {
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
      return a != nullptr && strcasecmp(a, "tables") == 0 ? SQLITE_DENY : SQLITE_OK;
    default:
      return SQLITE_OK;
  }
}

Outcome SqliteConnection::step_own(sqlite3_stmt *stmt) {
  int rc = sqlite3_step(stmt);
  Outcome o = rc == SQLITE_DONE || rc == SQLITE_ROW ? Outcome{} : failure();
  sqlite3_reset(stmt);
  return o;
}

Outcome SqliteConnection::run(const std::string &sql, RowSet *rows, int64_t limit, bool *abandoned) {
  *abandoned = false;
  if (db_ == nullptr) return Outcome{DBI_ERR_NOT_CONNECTED, 0, "database not open"};
  if (!in_transaction_) {
    Outcome begun = step_own(begin_);
    if (!begun.ok()) return begun;
    in_transaction_ = true;
  }
  Outcome o = step_own(savepoint_);
  if (!o.ok()) return o;
  o = run_statements(sql, rows, limit);
  if (o.ok()) {
    o = step_own(release_);
  } else if (sqlite3_get_autocommit(db_)) {
    in_transaction_ = false; /* SQLite rolled back the whole group */
    *abandoned = true;
  } else {
    step_own(rollback_to_);
    step_own(release_);
  }
  if (!o.ok() && rows != nullptr) rows->rows.clear();
  return o;
}

/* Each statement of the text in turn; rows come from the first statement
** that returns columns. */
Outcome SqliteConnection::run_statements(const std::string &sql, RowSet *rows, int64_t limit) {
  struct ClientMode {
    bool &flag;
    explicit ClientMode(bool &f) : flag(f) { flag = true; }
    ~ClientMode() { flag = false; }
  } client_mode(client_statement_);
  bool collecting = rows != nullptr;
  std::string pending = sql;
  while (!blank_text(pending)) {
    pending = strip_persistent_keyword(pending);
    sqlite3_stmt *stmt = nullptr;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(db_, pending.c_str(), static_cast<int>(pending.size()), &stmt, &tail) != SQLITE_OK)
      return failure();
    size_t consumed = static_cast<size_t>(tail - pending.c_str());
    if (stmt == nullptr) { /* only a comment was left */
      pending.erase(0, consumed);
      continue;
    }
    int columns = sqlite3_column_count(stmt);
    bool keep = collecting && columns > 0;
    if (keep) {
      collecting = false;
      for (int c = 0; c < columns; c++) rows->columns.emplace_back(sqlite3_column_name(stmt, c));
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      if (!keep) continue;
      if (limit > 0 && static_cast<int64_t>(rows->rows.size()) >= limit) {
        if (sqlite3_stmt_readonly(stmt)) break; /* a plain query need not run to its end */
        continue;
      }
      std::vector<Value> &row = rows->rows.emplace_back(static_cast<size_t>(columns));
      for (int c = 0; c < columns; c++) {
        Value &v = row[static_cast<size_t>(c)];
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: v.kind = Value::Integer; v.integer = sqlite3_column_int64(stmt, c); break;
          case SQLITE_FLOAT: v.kind = Value::Real; v.real = sqlite3_column_double(stmt, c); break;
          case SQLITE_NULL: v.kind = Value::Null; break;
          default: {
            v.kind = Value::Text;
            const unsigned char *text = sqlite3_column_text(stmt, c);
            v.text.assign(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
          }
        }
      }
    }
    Outcome o = rc == SQLITE_DONE || rc == SQLITE_ROW ? Outcome{} : failure();
    sqlite3_finalize(stmt);
    if (!o.ok()) return o;
    pending.erase(0, consumed);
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
