/*
** The synchronous SQL routines of the database name unit: connect and
** disconnect through the SQL-CLI words of the client table, lost-connection
** events, diagnostics and a table presence check.
*/
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_calls.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace {

constexpr char TE_UNIT[] = "virta_database";
// Size of the whole diagnostics buffer, terminator included.
constexpr size_t kDiagSize = 2000;
// SQLSTATE of a communication link failure, taken here as a lost database connection.
constexpr char kLostConnection[] = "08S01";

/* Runs one SQL-CLI step: trace its text in group 5, and on failure the
** failure text with the handle's diagnostics in group 1. */
bool step(SQLRETURN rc, const char *doing, const char *failure, int16_t type, uint32_t handle,
          uint32_t group = TE_ERROR) {
  TE_TRACE(TE_DETAIL5, doing);
  // Only SQL_SUCCESS counts; any other code, success with info included, is traced with
  // diagnostics and returns false. The disconnected flag is dropped.
  if (rc == SQL_SUCCESS) return true;
  int disconnected = 0;
  char *diag = VirtaDb_diagText(type, handle, &disconnected);
  TE_TRACEF(group, failure, diag);
  free(diag);
  return false;
}

}  // namespace

// Returns a zeroed heap buffer, which is empty for handle 0, or null if calloc fails. Records are
// read from 1 until SQL_NO_DATA, one line each. *disconnected is only ever set, never cleared.
char *VirtaDb_diagText(int16_t handleType, uint32_t handle, int *disconnected) {
  char *text = static_cast<char *>(calloc(1, kDiagSize));
  if (handle == 0 || text == nullptr) return text;
  size_t used = 0;
  for (int16_t record = 1;; record++) {
    char state[6] = {};
    char message[256] = {};
    int32_t native = 0;
    int16_t length = 0;
    if (virtaDbApi.SQLGetDiagRec(handleType, handle, record, state, &native, message, sizeof message, &length) ==
        SQL_NO_DATA)
      break;
    int n = snprintf(text + used, kDiagSize - used, "%s<%d> %s: %s (%d)", record == 1 ? "" : "\n", record, state,
                     message, static_cast<int>(native));
    // used is capped at kDiagSize - 1, so once the buffer is full each later snprintf gets room 1
    // and only rewrites the terminator. For example, used 1990 plus n 30 gives 1999.
    if (n > 0) used = std::min(kDiagSize - 1, used + static_cast<size_t>(n));
    if (strcmp(state, kLostConnection) == 0) {
      *disconnected = 1;
      TE_TRACE(TE_DETAIL9, "DB disconnected");
    }
    // Stops before record would overflow int16_t.
    if (record == INT16_MAX) break;
  }
  return text;
}

// The copy is a kernel buffer of length + 1 with signal number 0. When calloc failed, an empty
// string is copied instead.
void VirtaDb_getError(int16_t handleType, uint32_t handle, char **copy, int *disconnected) {
  char *text = VirtaDb_diagText(handleType, handle, disconnected);
  size_t length = text ? strlen(text) : 0;
  SIGNAL *buffer = PC_ALLOC(static_cast<OSBUFSIZE>(length + 1), 0);
  *copy = reinterpret_cast<char *>(buffer);
  memcpy(*copy, text ? text : "", length + 1);
  free(text);
}

// The steps run in order: environment, async events, connection, name, connect, statement. Each
// one runs only if all earlier ones succeeded. Waiting for the name can block for 30 minutes.
int VirtaDb_init(VirtaDbHandles *h) {
  *h = {};
  const char *name = nullptr;
  bool ok = step(virtaDbApi.SQLAllocHandle(SQL_HANDLE_ENV, 0, &h->environment), "Allocate environment handle",
                 "Failed to allocate environment handle, %s", SQL_HANDLE_ENV, 0) &&
            step(virtaDbApi.SQLSetEnvAttr(h->environment, DBI_ATTR_ASYNC_EVENTS, reinterpret_cast<SQLPOINTER>(1), 0),
                 "Enable async. events on environment handle", "Failed to set env attr: %s", SQL_HANDLE_ENV,
                 h->environment) &&
            step(virtaDbApi.SQLAllocHandle(SQL_HANDLE_DBC, h->environment, &h->connection), "Allocate connection handle",
                 "Failed to allocate connection handle, %s", SQL_HANDLE_ENV, h->environment);
  if (ok && !VirtaDb_getName(&name)) {
    TE_TRACE(TE_ERROR, "Could not retrieve database name within 30 minutes.");
    ok = false;
  } else if (ok) {
    TE_TRACEF(TE_DETAIL9, "Retrieved database name %s", name);
  }
  ok = ok && step(virtaDbApi.SQLConnect(h->connection, name, SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS),
                  "Connect to database", "Failed to connect to database, %s", SQL_HANDLE_DBC, h->connection,
                  TE_DETAIL9);
  // Set right after connecting, so a later failure lets VirtaDb_disconnect call SQLDisconnect
  // before freeing the handles.
  if (ok) h->connected = 1;
  ok = ok && step(virtaDbApi.SQLAllocHandle(SQL_HANDLE_STMT, h->connection, &h->statement),
                  "Allocate statement handle", "Failed to allocate a statement handle, %s", SQL_HANDLE_DBC,
                  h->connection);
  // Frees whatever the failed sequence had already allocated.
  if (!ok) VirtaDb_disconnect(h);
  return ok ? 1 : 0;
}

// The step call comes before && ok, so each release runs even after an earlier one failed. Zeroed
// fields make a second call do nothing.
int VirtaDb_disconnect(VirtaDbHandles *h) {
  bool ok = true;
  if (h->connected) {
    ok = step(virtaDbApi.SQLDisconnect(h->connection), "Disconnect from database",
              "Failed to disconnect from database, %s", SQL_HANDLE_DBC, h->connection, TE_DETAIL9);
    h->connected = 0;
  }
  if (h->connection != 0) {
    ok = step(virtaDbApi.SQLFreeHandle(SQL_HANDLE_DBC, h->connection), "Free connection handle",
              "Failed to free connection handle, %s", SQL_HANDLE_DBC, h->connection) && ok;
    h->connection = 0;
  }
  if (h->environment != 0) {
    ok = step(virtaDbApi.SQLFreeHandle(SQL_HANDLE_ENV, h->environment), "Free environment handle",
              "Failed to free environment handle, %s", SQL_HANDLE_ENV, h->environment) && ok;
    h->environment = 0;
  }
  return ok ? 1 : 0;
}

// Retries every 250 ms without limit, so it always returns 1, but possibly only much later.
int VirtaDb_reconnect(VirtaDbHandles *h) {
  VirtaDb_disconnect(h);
  while (!VirtaDb_init(h)) {
    VirtaDb_disconnect(h);
    delay(250);
  }
  TE_TRACE(TE_DETAIL9, "Db reconnected");
  return 1;
}

int VirtaDb_handleSignal(VirtaDbHandles *h, SIGNAL **signal) {
  TE_TRACEF(TE_ENTRY, "VirtaDb_handleSignal, sender = 0x%x", PC_SENDER(signal));
  // SQL_NO_DATA means the signal gave no events to read, so there is nothing to do.
  if (virtaDbApi.dbiEnvHandleSignal(h->environment, signal) == SQL_NO_DATA) return 1;
  bool reconnect = false;
  uint16_t functionId = 0, second = 0;
  uint32_t handle = 0;
  while (virtaDbApi.dbiEnvGetEvent(h->environment, &functionId, &second, &handle) != SQL_NO_DATA) {
    // Any event other than a lost connection returns 0 at once, with no reconnect even if a lost
    // connection was seen earlier in the same drain.
    if (functionId != DBI_EVENT_CONNECTION_LOST) {
      TE_TRACEF(TE_ERROR, "VIRTA_DB_SIG with functionId %d", functionId);
      return 0;
    }
    TE_TRACEF(TE_DETAIL9, "DB disconnected, handle = 0x%x", handle);
    reconnect = true;
  }
  // Several lost-connection events still lead to a single reconnect.
  if (reconnect) VirtaDb_reconnect(h);
  return 1;
}

int VirtaDb_tableExists(VirtaDbHandles *h, const char *table, int *exists) {
  std::string sql = "select name from tables where name='";
  // Each quote is doubled so the name stays one SQL literal, e.g. O'x becomes 'O''x'.
  for (const char *c = table; *c; c++) sql += *c == '\'' ? std::string("''") : std::string(1, *c);
  sql += "'";
  *exists = 0;
  int disconnected = 0;
  if (virtaDbApi.SQLExecDirect(h->statement, sql.c_str(), SQL_NTS) != SQL_SUCCESS) {
    char *diag = VirtaDb_diagText(SQL_HANDLE_STMT, h->statement, &disconnected);
    TE_TRACE(TE_ERROR, diag);
    free(diag);
    return 0;
  }
  SQLRETURN fetched = virtaDbApi.SQLFetch(h->statement);
  // 1 means the query ran, whether or not the table exists; *exists tells which.
  int result = 1;
  if (fetched == SQL_SUCCESS) {
    *exists = 1;
  } else if (fetched != SQL_NO_DATA) {
    char *diag = VirtaDb_diagText(SQL_HANDLE_STMT, h->statement, &disconnected);
    TE_TRACE(TE_ERROR, diag);
    free(diag);
    result = 0;
  }
  // Closes the cursor so the statement handle can run the next query.
  virtaDbApi.SQLCloseCursor(h->statement);
  return result;
}
