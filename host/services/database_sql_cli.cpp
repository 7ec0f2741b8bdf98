/*
** The synchronous SQL-CLI words of the database client library: handles
** for environments, connections and statements, statements that run and
** commit at once, fetch, diagnostics with SQLSTATE, and the asynchronous
** events of an environment (a lost connection). State in
** database_library.h.
*/
#include "database_library.h"

namespace host::dblib {
namespace {

/* SQLSTATE of an outcome, for the SQL-CLI diagnostics. */
const char *sql_state(const Outcome &o) {
  // Maps an outcome to the SQLSTATE of its diagnostic record; any code not listed, and any SQL
  // failure that is neither a constraint nor the plain generic error, gives HY000.
  switch (o.code) {
    case DBI_ERR_CONNECTION_LOST: return "08S01";
    case DBI_ERR_NOT_CONNECTED: return "08003";
    case DBI_ERR_CONNECT_REFUSED: return "08004";
    case DBI_ERR_UNKNOWN_DATABASE: return "08001";
    case DBI_ERR_SQL:
      // The low byte of an extended SQLite result code is its primary code, so every constraint
      // variant lands here: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff is 19,
      // SQLITE_CONSTRAINT.
      if ((o.native & 0xff) == SQLITE_CONSTRAINT) return "23000";
      // Only the plain generic code matches, not its extended forms; statements failed by the test
      // hooks carry it, so they report 42000.
      if (o.native == SQLITE_ERROR) return "42000";
      return "HY000";
    default: return "HY000";
  }
}

/* Every call starts a handle's diagnostics afresh. */
std::vector<Diagnostic> &fresh_diagnostics(DatabaseService::Impl &lib, uint32_t handle) {
  // operator[] makes an empty list for a handle seen for the first time; sql_free_handle erases it
  // again.
  auto &d = lib.diagnostics[handle];
  d.clear();
  return d;
}

SQLRETURN diagnose(DatabaseService::Impl &lib, uint32_t handle, const Outcome &o) {
  // Every caller has just cleared the list, so a handle holds at most one record; returning
  // SQL_ERROR lets callers return this call directly.
  lib.diagnostics[handle].push_back(Diagnostic{sql_state(o), o.native, o.text});
  return SQL_ERROR;
}

// Diagnostics go to the input handle, and only where that handle is a connection. An unknown
// handle or type gives SQL_ERROR with no record.
SQLRETURN sql_alloc_handle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output) {
  auto *lib = library();
  if (lib == nullptr || output == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  switch (type) {
    case SQL_HANDLE_ENV: {
      // Allocating an environment is where the SQL-CLI words clear out what dead processes left
      // behind.
      lib->sweep_dead_processes();
      Environment e;
      e.handle = lib->new_handle();
      e.owner = current_process();
      lib->environments[e.handle] = e;
      *output = e.handle;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_DBC: {
      auto e = lib->environments.find(input);
      if (e == lib->environments.end()) return SQL_ERROR;
      // The connection belongs to the environment's owner, not the caller, and has no database
      // name until SQLConnect gives one.
      Connection &c = lib->new_connection("", e->second.owner);
      c.environment = input;
      *output = c.handle;
      return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: {
      Connection *c = lib->connection(input);
      // A dbi connection has environment 0, so its handle cannot carry SQL-CLI statements.
      if (c == nullptr || c->environment == 0) return SQL_ERROR;
      fresh_diagnostics(*lib, input);
      if (c->state != ConnState::Open) return diagnose(*lib, input, fault(DBI_ERR_NOT_CONNECTED, "not connected"));
      Statement s;
      s.handle = lib->new_handle();
      s.connection = input;
      lib->statements[s.handle] = s;
      *output = s.handle;
      return SQL_SUCCESS;
    }
    default:
      return SQL_ERROR;
  }
}

// Only the asynchronous-events attribute is known: any non-null value turns the events on, null
// turns them off.
SQLRETURN sql_set_env_attr(SQLHANDLE environment, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  auto e = lib->environments.find(environment);
  if (e == lib->environments.end()) return SQL_ERROR;
  fresh_diagnostics(*lib, environment);
  if (attribute != DBI_ATTR_ASYNC_EVENTS)
    return diagnose(*lib, environment, fault(DBI_ERR_NOT_SUPPORTED, "attribute not supported"));
  e->second.async_events = value != nullptr;
  return SQL_SUCCESS;
}

// With SQL_NTS or a negative length the text runs to its NUL; otherwise at most length bytes are
// taken, stopping early at a NUL: ("abc\0de", 6) gives "abc".
std::string cli_text(const char *text, SQLINTEGER length) {
  if (text == nullptr) return {};
  if (length == SQL_NTS || length < 0) return text;
  return std::string(text, strnlen(text, static_cast<size_t>(length)));
}

Connection *cli_connection(DatabaseService::Impl &lib, SQLHANDLE handle) {
  Connection *c = lib.connection(handle);
  return c != nullptr && c->environment != 0 ? c : nullptr;
}

// The user and password arguments are ignored. A connection that failed or was closed may connect
// again, under a new name.
SQLRETURN sql_connect(SQLHANDLE connection, const char *server, SQLSMALLINT length, const char *, SQLSMALLINT,
                      const char *, SQLSMALLINT) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  Connection *c = cli_connection(*lib, connection);
  if (c == nullptr) return SQL_ERROR;
  fresh_diagnostics(*lib, connection);
  if (c->state == ConnState::Open) return diagnose(*lib, connection, fault(DBI_ERR_BAD_ARGUMENT, "already connected"));
  c->database = cli_text(server, length);
  // The log entry is updated too, so that connection_logs names the database this connection was
  // finally given.
  lib->logs[c->log].database = c->database;
  Outcome o = lib->open(*c);
  return o.ok() ? SQL_SUCCESS : diagnose(*lib, connection, o);
}

SQLRETURN sql_disconnect(SQLHANDLE connection) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  Connection *c = cli_connection(*lib, connection);
  if (c == nullptr) return SQL_ERROR;
  fresh_diagnostics(*lib, connection);
  if (c->state != ConnState::Open)
    return diagnose(*lib, connection, fault(DBI_ERR_NOT_CONNECTED, "connection is not open"));
  // The group transaction is committed before the close; its result is not looked at here.
  lib->commit_group(*c);
  lib->close(*c, ConnState::Closed);
  // The connection's statement handles go with it; later calls on them return SQL_ERROR with no
  // record.
  for (auto s = lib->statements.begin(); s != lib->statements.end();)
    s = s->second.connection == connection ? lib->statements.erase(s) : std::next(s);
  return SQL_SUCCESS;
}

// A handle's diagnostics are dropped only once it is actually freed; a refused free leaves its
// record to be read.
SQLRETURN sql_free_handle(SQLSMALLINT type, SQLHANDLE handle) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  switch (type) {
    case SQL_HANDLE_ENV: {
      if (lib->environments.count(handle) == 0) return SQL_ERROR;
      for (auto &[h, c] : lib->connections)
        if (c->environment == handle) return diagnose(*lib, handle, fault(DBI_ERR_BAD_ARGUMENT, "connections remain"));
      lib->environments.erase(handle);
      break;
    }
    case SQL_HANDLE_DBC: {
      Connection *c = cli_connection(*lib, handle);
      if (c == nullptr) return SQL_ERROR;
      if (c->state == ConnState::Open) return diagnose(*lib, handle, fault(DBI_ERR_BAD_ARGUMENT, "still connected"));
      lib->connections.erase(handle);
      break;
    }
    case SQL_HANDLE_STMT:
      if (lib->statements.erase(handle) == 0) return SQL_ERROR;
      break;
    default:
      return SQL_ERROR;
  }
  lib->diagnostics.erase(handle);
  return SQL_SUCCESS;
}

// Each text runs on its own and is committed at once. Dropping the file's entry in open_group
// leaves the file free for another connection's group transaction.
SQLRETURN sql_exec_direct(SQLHANDLE statement, const char *sql, SQLINTEGER length) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  auto s = lib->statements.find(statement);
  if (s == lib->statements.end()) return SQL_ERROR;
  fresh_diagnostics(*lib, statement);
  Connection *c = cli_connection(*lib, s->second.connection);
  if (c == nullptr) return diagnose(*lib, statement, fault(DBI_ERR_NOT_CONNECTED, "not connected"));
  if (sql == nullptr) return diagnose(*lib, statement, fault(DBI_ERR_BAD_ARGUMENT, "no statement text"));
  std::string text = cli_text(sql, length);
  db::RowSet rows;
  Outcome o = lib->run(*c, nullptr, text.c_str(), &rows, -1);
  // The SQLite connection may be gone after run, for example when the connection was dropped; then
  // there is nothing to commit.
  if (c->sql) {
    Outcome committed = c->sql->in_transaction() ? c->sql->commit() : Outcome{};
    lib->open_group.erase(c->file);
    // A failed commit replaces only a success, so the statement's own error, when it has one, is
    // the one reported.
    if (o.ok() && !committed.ok()) o = committed;
  }
  if (!o.ok()) return diagnose(*lib, statement, o);
  // A statement that returns no columns, such as an INSERT, opens no cursor, so SQLFetch on it
  // reports "no open cursor".
  s->second.open_cursor = !rows.columns.empty();
  s->second.result = std::move(rows);
  s->second.next = 0;
  return SQL_SUCCESS;
}

// Only advances the row position: with two rows, two calls succeed (next goes 0 to 1, then 1 to 2)
// and the third returns SQL_NO_DATA.
SQLRETURN sql_fetch(SQLHANDLE statement) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  auto s = lib->statements.find(statement);
  if (s == lib->statements.end()) return SQL_ERROR;
  fresh_diagnostics(*lib, statement);
  if (!s->second.open_cursor) return diagnose(*lib, statement, fault(DBI_ERR_BAD_ARGUMENT, "no open cursor"));
  if (s->second.next >= s->second.result.rows()) return SQL_NO_DATA;
  s->second.next++;
  return SQL_SUCCESS;
}

// Succeeds on any known statement, with or without an open cursor, and leaves its diagnostics as
// they are.
SQLRETURN sql_close_cursor(SQLHANDLE statement) {
  auto *lib = library();
  if (lib == nullptr) return SQL_ERROR;
  Lock lock(lib->mutex);
  auto s = lib->statements.find(statement);
  if (s == lib->statements.end()) return SQL_ERROR;
  s->second.open_cursor = false;
  s->second.result = {};
  s->second.next = 0;
  return SQL_SUCCESS;
}

// Records count from 1: a record below 1 is SQL_ERROR, one past the end SQL_NO_DATA. The state
// buffer is taken to hold six bytes, five characters and the NUL.
SQLRETURN sql_get_diag_rec(SQLSMALLINT, SQLHANDLE handle, SQLSMALLINT record, char *state, SQLINTEGER *native,
                           char *message, SQLSMALLINT size, SQLSMALLINT *length) {
  auto *lib = library();
  if (lib == nullptr || record < 1) return SQL_ERROR;
  Lock lock(lib->mutex);
  auto d = lib->diagnostics.find(handle);
  if (d == lib->diagnostics.end() || static_cast<size_t>(record) > d->second.size()) return SQL_NO_DATA;
  const Diagnostic &diag = d->second[static_cast<size_t>(record - 1)];
  copy_text(state, 6, diag.state);
  if (native != nullptr) *native = diag.native;
  copy_text(message, size, diag.message);
  // The full message length, capped at SHRT_MAX, is reported even when the copy was cut to fit
  // size.
  if (length != nullptr) *length = static_cast<SQLSMALLINT>(std::min<size_t>(diag.message.size(), SHRT_MAX));
  return SQL_SUCCESS;
}

// Takes no lock. A signal that is not this environment's event is left to the caller untouched; a
// matching one is freed, while the event itself waits in the queue for dbiEnvGetEvent.
int32_t dbi_env_handle_signal(SQLHANDLE environment, SIGNAL **signal) {
  auto *lib = library();
  if (lib == nullptr || signal == nullptr || *signal == nullptr) return SQL_NO_DATA;
  if ((*signal)->sig_no != DBI_SIGNO || sigsize(signal) < sizeof(DbiSignal)) return SQL_NO_DATA;
  auto *s = reinterpret_cast<DbiSignal *>(*signal);
  if (s->kind != kEnvironmentEvent || s->handle != environment) return SQL_NO_DATA;
  free_buf(signal);
  return SQL_SUCCESS;
}

// Events come out in the order they were queued, and the second value is always 0.
int32_t dbi_env_get_event(SQLHANDLE environment, uint16_t *function, uint16_t *second, SQLHANDLE *handle) {
  auto *lib = library();
  if (lib == nullptr) return SQL_NO_DATA;
  Lock lock(lib->mutex);
  auto e = lib->environments.find(environment);
  if (e == lib->environments.end() || e->second.events.empty()) return SQL_NO_DATA;
  auto [id, connection] = e->second.events.front();
  e->second.events.pop_front();
  if (function != nullptr) *function = id;
  if (second != nullptr) *second = 0;
  if (handle != nullptr) *handle = connection;
  return SQL_SUCCESS;
}

}  // namespace

// Fills the eleven SQL-CLI slots of the table.
void add_sql_cli_words(VirtaDbApi &api) {
  api.SQLAllocHandle = sql_alloc_handle;
  api.SQLCloseCursor = sql_close_cursor;
  api.SQLConnect = sql_connect;
  api.SQLDisconnect = sql_disconnect;
  api.SQLExecDirect = sql_exec_direct;
  api.SQLFetch = sql_fetch;
  api.SQLFreeHandle = sql_free_handle;
  api.SQLGetDiagRec = sql_get_diag_rec;
  api.SQLSetEnvAttr = sql_set_env_attr;
  api.dbiEnvHandleSignal = dbi_env_handle_signal;
  api.dbiEnvGetEvent = dbi_env_get_event;
}

}  // namespace host::dblib
