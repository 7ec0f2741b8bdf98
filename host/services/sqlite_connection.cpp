/*
** The SQLite side of one client connection (see sqlite_connection.h).
*/
#include "sqlite_connection.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "database_api.h"
#include "database_files.h"
#include "node.h"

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

/* Kept statements of literal inserts per connection; more shapes than this
** (a text that varies in more than its values) start the set afresh. */
constexpr size_t kKeptInserts = 64;

/* The longest integer taken as a parameter: 18 digits always fit 64 bits,
** so the value bound is the one SQLite would read from the text. */
constexpr int kMaxDigits = 18;

/* Characters of literal inserts, told apart without the locale. Blanks are
** those SQLite takes for white space too; anything else a literal insert
** may not hold sends the text the ordinary way. */
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool name_char(char c) { return ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || ascii_digit(c) || c == '_'; }

const char *skip_blanks(const char *p) {
  while (blank(*p)) p++;
  return p;
}

/* The word at p in any case, not followed by a name character. */
bool keyword_at(const char *p, const char *word) {
  for (; *word != '\0'; p++, word++)
    if ((*p | 0x20) != *word) return false;
  return !name_char(*p);
}

/* One value of a values list at p: a string literal, an integer with an
** optional minus, or NULL. Returns the position after it, or null for
** anything else (an expression, a real, a blob, a comment). What follows
** a value is checked by the caller: only blanks, ',' and ')' may. */
const char *literal_value(const char *p, LiteralValue &value, std::string &texts) {
  value = LiteralValue{};
  if (*p == '\'') {
    value.kind = LiteralValue::Text;
    const char *start = p + 1;
    const char *quote = strchr(start, '\'');
    if (quote == nullptr) return nullptr;
    if (quote[1] != '\'') { /* as it stands */
      value.text = start;
      value.length = static_cast<uint32_t>(quote - start);
      return quote + 1;
    }
    value.in_store = true;
    value.offset = texts.size();
    for (;;) {
      texts.append(start, static_cast<size_t>(quote - start));
      if (quote[1] != '\'') break;
      texts.push_back('\''); /* a doubled quote stands for one */
      start = quote + 2;
      if ((quote = strchr(start, '\'')) == nullptr) return nullptr;
    }
    value.length = static_cast<uint32_t>(texts.size() - value.offset);
    return quote + 1;
  }
  if (keyword_at(p, "null")) return p + 4; /* Null */
  bool negative = *p == '-';
  const char *digits = negative ? p + 1 : p;
  int n = 0;
  int64_t number = 0;
  for (; ascii_digit(digits[n]); n++) {
    if (n == kMaxDigits) return nullptr;
    number = number * 10 + (digits[n] - '0');
  }
  if (n == 0) return nullptr;
  value.kind = LiteralValue::Integer;
  value.integer = negative ? -number : number;
  return digits + n;
}

/* Where the head of an insert of literal values ends, the head being
**   insert into T [(c, ...)] values
** (null when the text has none). The head may hold names and punctuation
** only, so nothing in it is a value, a parameter, a comment or a second
** statement. */
const char *insert_head_end(const char *start) {
  if (!keyword_at(start, "insert")) return nullptr;
  const char *p = start;
  for (;;) {
    if (name_char(*p)) {
      const char *word = p;
      while (name_char(*p)) p++;
      if (p - word == 6 && keyword_at(word, "values")) return p;
    } else if (blank(*p) || *p == '(' || *p == ')' || *p == ',') {
      p++;
    } else {
      return nullptr; /* the end of the text, or something other than names */
    }
  }
}

/* The values list after a head, "(v, ...)", each v a value of
** literal_value, with nothing after it but blanks and one ';'. */
bool literal_values(const char *p, std::vector<LiteralValue> &values, std::string &texts) {
  values.clear();
  texts.clear();
  p = skip_blanks(p);
  if (*p != '(') return false;
  for (p++;; p++) {
    LiteralValue &value = values.emplace_back();
    p = literal_value(skip_blanks(p), value, texts);
    if (p == nullptr) return false;
    p = skip_blanks(p);
    if (*p == ')') break;
    if (*p != ',') return false;
  }
  p = skip_blanks(p + 1);
  if (*p == ';') p = skip_blanks(p + 1);
  return *p == '\0';
}

/* Whether the text (up to end, when given) spells "fail" in any case (a
** FAIL conflict clause is in it, perhaps). */
bool mentions_fail(const char *sql, const char *end = nullptr) {
  for (const char *p = sql; *p != '\0' && p != end; p++)
    if ((p[0] | 0x20) == 'f' && (p[1] | 0x20) == 'a' && (p[2] | 0x20) == 'i' && (p[3] | 0x20) == 'l') return true;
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
** first reads it. A lock held elsewhere is waited for as waiter says. A
** folder is said to be one (SQLite would call it a disk I/O error, or an
** open that failed). */
Outcome open_database(const std::string &path, FileUse use, sqlite3 **db, LockWaiter &waiter) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    *db = nullptr;
    return Outcome{DBI_ERR_SQL, SQLITE_CANTOPEN, "cannot open " + path + ": it is a folder, not a database file"};
  }
  if (std::string mode = read_only_mode(path); use != FileUse::Read && !mode.empty()) {
    *db = nullptr;
    bool readable = (std::stoi(mode, nullptr, 8) & 0444) != 0;
    return Outcome{DBI_ERR_SQL, SQLITE_READONLY,
                   "cannot open " + path + (readable ? ": it is read-only (mode " + mode + "; chmod u+w lets it be written)"
                                                     : ": its mode lets no one read or write it (mode " + mode +
                                                           "; chmod u+rw lets it be used)")};
  }
  int flags = SQLITE_OPEN_NOMUTEX | (use == FileUse::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
              (use == FileUse::Create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), db, flags, nullptr);
  Outcome o;
  if (rc == SQLITE_OK) waiter.attach(*db);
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

/* Runs a text of the library's own, trying again while another connection
** holds a lock that SQLite does not wait for by itself. */
int exec_waiting(sqlite3 *db, const char *sql, LockWaiter &waiter) {
  int rc;
  for (int tries = 0; (rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr)) == SQLITE_BUSY && !waiter.gave_up() &&
                      waiter.again(tries);
       tries++) {
  }
  return rc;
}

/* fsync of a file or folder by its path. */
bool sync_path(const std::string &path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  int saved = errno;
  ::close(fd);
  errno = saved;
  return synced;
}

std::string folder_of(const std::string &path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  return folder.empty() ? "." : folder;
}

/* A file with what SQLite keeps beside it. */
void remove_with_journals(const std::string &path) {
  for (const char *suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
}

}  // namespace

void LockWaiter::attach(sqlite3 *db) {
  sqlite3_busy_handler(db, [](void *self, int count) { return static_cast<LockWaiter *>(self)->again(count) ? 1 : 0; },
                       this);
}

bool LockWaiter::again(int count) {
  auto now = std::chrono::steady_clock::now();
  if (count == 0) {
    since_ = now;
    gave_up_ = false;
  }
  if (now - since_ >= std::chrono::milliseconds(wait_.timeout_ms)) {
    gave_up_ = true;
    return false;
  }
  if (!told_) {
    told_ = true;
    if (wait_.waiting) wait_.waiting();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min(count + 1, 20)));
  return true;
}

bool table_names(sqlite3 *db, std::vector<std::string> *names) {
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, "select name from main.sqlite_master where type = 'table' order by name", -1, &stmt,
                         nullptr) != SQLITE_OK)
    return false;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
    names->emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  return step == SQLITE_DONE;
}

Outcome tables_in(const std::string &file, std::vector<std::string> *tables, const LockWait &lock) {
  tables->clear();
  sqlite3 *db = nullptr;
  LockWaiter waiter(lock);
  Outcome o = open_database(file, FileUse::Read, &db, waiter);
  if (!o.ok()) return o;
  if (!table_names(db, tables)) {
    o = Outcome{DBI_ERR_SQL, sqlite3_extended_errcode(db),
                "the tables of database " + file + " cannot be read: " + sqlite3_errmsg(db)};
    tables->clear();
  }
  sqlite3_close_v2(db);
  return o;
}

std::string read_only_mode(const std::string &path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || (st.st_mode & 0222) != 0) return "";
  char mode[8];
  snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
  return mode;
}

std::string lock_advice(const Outcome &failed, int waited_ms) {
  if ((failed.native & 0xff) != SQLITE_BUSY) return "";
  return " after " + std::to_string(waited_ms) + " ms (another program holds a lock on the file: a db_tool, an "
         "sqlite3 shell or a program in a transaction on it; once it is done run again, or wait longer with --set "
         "db.busy_timeout_ms=MS)";
}

int default_lock_wait_ms() {
  static const int ms = static_cast<int>(setting_number({}, "db.busy_timeout_ms"));
  return ms;
}

Outcome check_database_file(const std::string &path, FileUse use, const LockWait &lock) {
  sqlite3 *db = nullptr;
  LockWaiter waiter(lock);
  Outcome o = open_database(path, use, &db, waiter);
  if (db != nullptr) sqlite3_close_v2(db);
  return o;
}

Outcome check_integrity(const std::string &path, Integrity how, bool *tables, const LockWait &lock) {
  sqlite3 *db = nullptr;
  LockWaiter waiter(lock);
  Outcome o = open_database(path, FileUse::Read, &db, waiter);
  if (!o.ok()) return o;
  const char *sql = how == Integrity::Quick ? "pragma quick_check(1)" : "pragma integrity_check(1)";
  sqlite3_stmt *stmt = nullptr;
  std::string finding;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) finding = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    else finding = sqlite3_errmsg(db);
  } else {
    finding = sqlite3_errmsg(db);
  }
  sqlite3_finalize(stmt);
  if (finding != "ok") {
    o = Outcome{DBI_ERR_SQL, SQLITE_CORRUPT, "database " + path + " is damaged: " + finding};
  } else if (tables != nullptr) {
    *tables = sqlite3_exec(db, "select 1 from main.sqlite_master where type = 'table' limit 1",
                           [](void *, int, char **, char **) { return 1; }, nullptr, nullptr) == SQLITE_ABORT;
  }
  sqlite3_close_v2(db);
  return o;
}

namespace {

/* Copies every page at once, or one page and then the rest when midway is
** given; a writer of either file may hold its lock for a while, so a busy
** step is tried again for some seconds. */
int backup_pages(sqlite3 *source, sqlite3 *target, const std::function<void()> &midway) {
  /* A process killed while midway waits unwinds through here: the backup
  ** is finished on that way out too. */
  std::unique_ptr<sqlite3_backup, int (*)(sqlite3_backup *)> backup(
      sqlite3_backup_init(target, "main", source, "main"), sqlite3_backup_finish);
  if (backup == nullptr) return sqlite3_extended_errcode(target);
  int rc = SQLITE_OK;
  if (midway) {
    rc = sqlite3_backup_step(backup.get(), 1);
    if (rc == SQLITE_OK) midway();
  }
  for (int attempt = 0; attempt < 100 && (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED); attempt++) {
    if (rc != SQLITE_OK) sqlite3_sleep(50);
    rc = sqlite3_backup_step(backup.get(), -1);
  }
  int finished = sqlite3_backup_finish(backup.release());
  return rc != SQLITE_DONE ? rc : finished;
}

/* Closes the connections a copy opened on every way out, the unwinding of
** a killed process included. */
struct CopyConnections {
  sqlite3 *source = nullptr, *target = nullptr;
  ~CopyConnections() {
    if (source != nullptr) sqlite3_close_v2(source);
    if (target != nullptr) sqlite3_close_v2(target);
  }
};

Outcome copy_pages(const std::string &from, const std::string &to, const LockWait &lock,
                   const std::function<void()> &midway) {
  CopyConnections c;
  LockWaiter source_wait(lock), target_wait(lock);
  Outcome o = open_database(from, FileUse::Read, &c.source, source_wait);
  if (o.ok()) o = open_database(to, FileUse::Create, &c.target, target_wait);
  if (o.ok()) {
    int rc = backup_pages(c.source, c.target, midway);
    if (rc != SQLITE_OK) o = Outcome{DBI_ERR_SQL, rc, "cannot copy " + from + " to " + to + ": " + sqlite3_errstr(rc)};
  }
  return o;
}

Outcome system_failure(const std::string &what, const std::string &path) {
  return Outcome{DBI_ERR_SQL, SQLITE_IOERR, "cannot " + what + " " + path + ": " + strerror(errno)};
}

}  // namespace

Outcome copy_database(const std::string &from, const std::string &to, const LockWait &lock) {
  return copy_pages(from, to, lock, {});
}

Outcome write_whole_copy(const std::string &from, const std::string &to, const LockWait &lock,
                         const std::function<void()> &midway) {
  std::string partial = to + ".partial";
  remove_with_journals(partial);
  /* SQLite would say no more than "unable to open database file" of the partial copy */
  if (std::string refusal = folder_refusal(partial, FolderUse::Write, "mkdir -p makes it"); !refusal.empty())
    return Outcome{DBI_ERR_SQL, SQLITE_CANTOPEN, "cannot write the copy " + to + ": " + refusal + ", and the copy "
                   "needs it (it is written there whole, then renamed)"};
  Outcome o = copy_pages(from, partial, lock, midway);
  if (o.ok() && !sync_path(partial, false)) o = system_failure("sync", partial);
  if (o.ok()) {
    for (const char *suffix : {"-journal", "-wal", "-shm"}) unlink((to + suffix).c_str());
    if (rename(partial.c_str(), to.c_str()) != 0) o = system_failure("rename " + partial + " to", to);
  }
  if (o.ok() && !sync_path(folder_of(to), true)) o = system_failure("sync the folder of", to);
  if (!o.ok()) remove_with_journals(partial);
  return o;
}

bool write_whole_file(const std::string &path, const std::string &text, std::string *failed_path) {
  std::string partial = path + ".partial", ignored;
  std::string &failed = failed_path != nullptr ? *failed_path : ignored;
  failed = partial;
  int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  int saved = errno;
  ::close(fd);
  /* The folder is synced too: only then does the rename survive a crash. A
  ** record that a power cut took back to its earlier text would call a
  ** restored database converted, or an ended upgrade under way; no test
  ** short of cutting the power sees the difference, hence this note. */
  if (written) {
    failed = path;
    if (rename(partial.c_str(), path.c_str()) == 0) {
      failed = folder_of(path);
      if (sync_path(failed, true)) return true;
    }
    saved = errno;
  }
  unlink(partial.c_str());
  errno = saved;
  return false;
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
  forget_inserts();
  for (sqlite3_stmt *s : {begin_, commit_, rollback_, savepoint_, release_, rollback_to_, schema_version_,
                          fail_in_schema_query_})
    sqlite3_finalize(s);
  begin_ = commit_ = rollback_ = savepoint_ = release_ = rollback_to_ = schema_version_ = fail_in_schema_query_ =
      nullptr;
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
  lock_wait_.reset();
}

Outcome SqliteConnection::failure() const {
  return Outcome{DBI_ERR_SQL, sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
}

Outcome SqliteConnection::open(const std::string &path, const OpenOptions &options) {
  auto listed = [](const std::string &value, auto &list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char *v) { return strcasecmp(v, value.c_str()) == 0; });
  };
  if (!listed(options.journal_mode, kJournalModes))
    return Outcome{DBI_ERR_BAD_ARGUMENT, 0, "unknown journal mode '" + options.journal_mode + "'"};
  if (!listed(options.synchronous, kSynchronousLevels))
    return Outcome{DBI_ERR_BAD_ARGUMENT, 0, "unknown synchronous level '" + options.synchronous + "'"};

  lock_wait_ = std::make_unique<LockWaiter>(options.lock);
  Outcome opened = open_database(path, FileUse::Create, &db_, *lock_wait_);
  if (!opened.ok()) {
    opened.text += lock_advice(opened, options.lock.timeout_ms);
    return opened;
  }
  sqlite3_extended_result_codes(db_, 1);
  std::string pragmas = "pragma journal_mode = " + options.journal_mode + "; pragma synchronous = " +
                        options.synchronous + ";";
  const char *own[] = {"begin immediate", "commit", "rollback", "savepoint dbi_statement",
                       "release dbi_statement", "rollback to dbi_statement", "pragma schema_version",
                       ("select 1 from main.sqlite_master where sql like '%fail%' union all "
                        "select 1 from temp.sqlite_master where sql like '%fail%'")};
  sqlite3_stmt **slots[] = {&begin_,   &commit_,      &rollback_,      &savepoint_,
                            &release_, &rollback_to_, &schema_version_, &fail_in_schema_query_};
  bool good = exec_waiting(db_, pragmas.c_str(), *lock_wait_) == SQLITE_OK &&
              sqlite3_exec(db_, kCatalogue, nullptr, nullptr, nullptr) == SQLITE_OK;
  for (size_t i = 0; good && i < std::size(own); i++)
    good = sqlite3_prepare_v2(db_, own[i], -1, slots[i], nullptr) == SQLITE_OK;
  if (!good) {
    Outcome o = failure();
    o.text = "cannot prepare " + path + ": " + o.text + lock_advice(o, options.lock.timeout_ms);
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
  Outcome o = run_statements(sql, rows, limit);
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
Outcome SqliteConnection::run_statements(const char *sql, RowSet *rows, int64_t limit) {
  struct ClientMode {
    bool &flag;
    explicit ClientMode(bool &f) : flag(f) { flag = true; }
    ~ClientMode() { flag = false; }
  } client_mode(client_statement_);
  bool collecting = rows != nullptr;
  if (const KeptInsert *kept = kept_insert(sql)) {
    /* Only its head can ask for FAIL: its values are literals. */
    Outcome o = run_one(kept->stmt, "", rows, collecting, limit, fail_in_schema_ || kept->mentions_fail);
    sqlite3_reset(kept->stmt);
    sqlite3_clear_bindings(kept->stmt); /* the texts bound lie in the caller's statement text */
    return o;
  }
  bool guarded = fail_in_schema_ || mentions_fail(sql);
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
    Outcome o = run_one(stmt, next, rows, collecting, limit, guarded);
    sqlite3_finalize(stmt);
    if (!o.ok()) return o;
  }
  return {};
}

/* One prepared statement of a text; rest is what of the text follows it.
** The savepoint is taken before the first statement that needs it. */
Outcome SqliteConnection::run_one(sqlite3_stmt *stmt, const char *rest, RowSet *rows, bool &collecting,
                                  int64_t limit, bool guarded) {
  if (!savepoint_taken_ && (guarded || *rest != '\0')) {
    Outcome o = step_own(savepoint_);
    if (!o.ok()) return o;
    savepoint_taken_ = true;
  }
  int columns = sqlite3_column_count(stmt);
  bool keep = collecting && columns > 0;
  if (keep) {
    collecting = false;
    for (int c = 0; c < columns; c++) rows->columns.emplace_back(sqlite3_column_name(stmt, c));
    rows->distinct_columns = true;
    for (int c = 0; c < columns && rows->distinct_columns; c++)
      for (int d = 0; d < c && rows->distinct_columns; d++)
        rows->distinct_columns = strcasecmp(rows->columns[c].c_str(), rows->columns[d].c_str()) != 0;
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
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? Outcome{} : failure();
}

/* The kept statement of a literal insert with the text's values bound, or
** null when the text is no literal insert or its shape does not prepare:
** the text then runs as it is, and a failure is told in SQLite's words for
** that text. A kept statement follows schema changes by itself (SQLite
** prepares it again when a table it names changed). Inserts come in runs
** of one head, so the head of the insert run last is tried first. */
const SqliteConnection::KeptInsert *SqliteConnection::kept_insert(const char *sql) {
  const char *start = skip_blanks(sql);
  const KeptInsert *kept = nullptr;
  const char *head_end = nullptr;
  if (last_insert_ != nullptr) {
    size_t length = last_insert_->head_length;
    if (strncmp(start, last_insert_->shape.data(), length) == 0 && !name_char(start[length])) {
      kept = last_insert_;
      head_end = start + length;
    }
  }
  if (kept == nullptr && (head_end = insert_head_end(start)) == nullptr) return nullptr;
  if (!literal_values(head_end, values_, texts_)) return nullptr;
  if (kept == nullptr || kept->values != values_.size()) kept = keep_insert(start, head_end);
  if (kept == nullptr) return nullptr;
  last_insert_ = kept;
  int rc = SQLITE_OK;
  for (size_t i = 0; i < values_.size() && rc == SQLITE_OK; i++) {
    const LiteralValue &v = values_[i];
    int parameter = static_cast<int>(i) + 1;
    if (v.kind == LiteralValue::Integer) {
      rc = sqlite3_bind_int64(kept->stmt, parameter, v.integer);
    } else if (v.kind == LiteralValue::Text) {
      const char *text = v.in_store ? texts_.data() + v.offset : v.text;
      rc = sqlite3_bind_text(kept->stmt, parameter, text, static_cast<int>(v.length), SQLITE_STATIC);
    } else {
      rc = sqlite3_bind_null(kept->stmt, parameter);
    }
  }
  if (rc != SQLITE_OK) {
    sqlite3_clear_bindings(kept->stmt);
    return nullptr;
  }
  return kept;
}

/* The kept insert of a head with as many parameters as values_ holds,
** prepared when it is not kept yet; null when it does not prepare. */
const SqliteConnection::KeptInsert *SqliteConnection::keep_insert(const char *head, const char *head_end) {
  shape_.assign(head, static_cast<size_t>(head_end - head));
  shape_ += " (";
  for (size_t i = 0; i < values_.size(); i++) shape_ += i == 0 ? "?" : ",?";
  shape_ += ')';
  auto found = kept_inserts_.find(shape_);
  if (found != kept_inserts_.end()) return &found->second;
  if (kept_inserts_.size() >= kKeptInserts) forget_inserts();
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v3(db_, shape_.c_str(), static_cast<int>(shape_.size()) + 1, SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK ||
      stmt == nullptr || sqlite3_bind_parameter_count(stmt) != static_cast<int>(values_.size())) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  auto &[shape, kept] = *kept_inserts_.emplace(shape_, KeptInsert{}).first;
  kept = KeptInsert{stmt, shape, static_cast<size_t>(head_end - head), values_.size(), mentions_fail(head, head_end)};
  return &kept;
}

void SqliteConnection::forget_inserts() {
  for (auto &[shape, kept] : kept_inserts_) sqlite3_finalize(kept.stmt);
  kept_inserts_.clear();
  last_insert_ = nullptr;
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
