/*
** Asynchronous statement routines (see sue_statements.h): the wait loop,
** the counted statement sets, the stack-context completion and the single
** statement form, shared by the table library and every conversion unit.
*/
#include "sue_statements.h"

#include <cstdio>
#include <cstring>

#include "sql_text.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

// The failure formats the completions and the table code trace, each taking the result, the native
// error and the client's text, in that order.
const char SUE_FAILED_TRANSACTION_ON_TABLE[] =
    "Failed to complete a transaction on the table, error = %d, natvie error %d, %s";
const char SUE_FAILED_TRANSACTION_ON_NEW_TABLE[] =
    "Failed to complete a transaction on the new table, error = %d, natvie error %d, %s";
const char SUE_FAILED_QUERY_ON_OLD_TABLE[] =
    "Failed to complete a query on the old table, error = %d, natvie error %d, %s";
const char SUE_FAILED_QUERY_ON_OLD_TABLE_NATIVE[] =
    "Failed to complete a query on the old table, error = %d, native error %d, %s";
const char SUE_FAILED_INSERT_DATA[] = "Failed to insert data into table, error = %d, nativeError = %d, %s";
const char SUE_FAILED_RUN_QUERY[] = "Failed to run query, error = %d, nativeError = %d, %s";

// Fields in order: prepare, synchronize, queryFinished, transactionFinished, queryFailure,
// transactionFailure, executeTrace, clearsBatch. A null name traces no entry. Only SccCemSue
// traces each executed statement, and only sccSue clears the batch before executing.
const SueStatementTexts SueTexts_SccCemSue = {
    "SccCemSuePrepareAction", "SccCemSueSynchronize", nullptr, "SccCemSueTransactionFinished",
    nullptr, SUE_FAILED_TRANSACTION_ON_TABLE, "Executed SQL: %s", false};
const SueStatementTexts SueTexts_EcNprSue = {
    "EcNprSuePrepareAction", "EcNprSueSynchronize", nullptr, "EcNprSueTransactionFinished",
    nullptr, SUE_FAILED_TRANSACTION_ON_TABLE, nullptr, false};
const SueStatementTexts SueTexts_ecSue = {
    "ecSuePrepareAction", "ecSueSynchronize", "eqcSueQueryFinished", "ecSueTransactionFinished",
    SUE_FAILED_QUERY_ON_OLD_TABLE, SUE_FAILED_TRANSACTION_ON_NEW_TABLE, nullptr, false};
const SueStatementTexts SueTexts_eqcSue = {
    "eqcSuePrepareAction", "eqcSueSynchronize", "eqcSueQueryFinished", "eqcSueTransactionFinished",
    SUE_FAILED_QUERY_ON_OLD_TABLE, SUE_FAILED_TRANSACTION_ON_NEW_TABLE, nullptr, false};
const SueStatementTexts SueTexts_EqcSue = {
    "EqcSuePrepareAction", "EqcSueSynchronize", "EqcSueQueryFinished", "EqcSueTransactionFinished",
    SUE_FAILED_QUERY_ON_OLD_TABLE, SUE_FAILED_TRANSACTION_ON_NEW_TABLE, nullptr, false};
const SueStatementTexts SueTexts_sccSue = {
    "sccSuePrepareAction", "sccSueSynchronize", nullptr, "sccSueTransactionFinished",
    nullptr, SUE_FAILED_TRANSACTION_ON_NEW_TABLE, nullptr, true};

namespace {

// The select list gives its count (1) first, then the signal number, so a receive takes only
// DBI_SIGNO signals and leaves every other signal queued.
constexpr SIGSELECT kDbiSelect[] = {1, DBI_SIGNO};

/* The routines trace under the unit that uses them. */
void entry(const char *unit, const char *name) {
  // A variant whose routine name is null traces no entry for it.
  if (name != nullptr) TE_UNIT_TRACE(unit, TE_ENTRY, name);
}

/* The outcome a completion reports, with the client's text. */
struct Outcome {
  // A result of 0 means success; reportFailure does nothing then.
  int32_t result;
  int32_t native;
  // Room for the 200-character read of single statements; the other readers ask for 79.
  char text[200];
};

/* The text of the last failure, cut to its buffer. */
char lastFailure[200] = "";

// The error flag is only ever set here, never cleared, so every later wait on the same environment
// reports failure until a caller resets it.
void reportFailure(const char *unit, const char *failure, const Outcome &o, DbClientEnvironment *dbEnv) {
  if (o.result == 0) return;
  sueNoteFailure(o.text);
  TE_UNIT_TRACEF(unit, TE_ERROR, failure, static_cast<int>(o.result), static_cast<int>(o.native), o.text);
  dbEnv->error = 1;
}

/* Query completions ask the connection, statement completions their
** transaction; both with the 79-character text of these routines. */
Outcome connectionOutcome(DbClientEnvironment *dbEnv) {
  Outcome o{};
  // The connection is asked rather than a transaction, because a query's completion has no
  // transaction handle to ask.
  o.result = virtaDbApi.dbiGetError(dbEnv->connectionHandle, o.text, 79, &o.native);
  return o;
}

// textSize is 79 for counted sets and 200 for single statements, both within Outcome::text.
Outcome transactionOutcome(uint32_t transaction, int32_t textSize) {
  Outcome o{};
  o.result = virtaDbApi.dbiGetTransactionError(transaction, o.text, textSize, &o.native);
  return o;
}

// Records and statement contexts come from ALLOC_FL, so they go back through FREE_BUF_FL, which
// takes the buffer's address.
void freeRecord(void *record) {
  SIGNAL *buffer = static_cast<SIGNAL *>(record);
  FREE_BUF_FL(&buffer);
}

}  // namespace

/* ---- the last failure ---- */

void sueNoteFailure(const char *text) {
  // A null or empty text is replaced, so after any failure sueLastFailure is non-empty. snprintf
  // cuts a long text to 199 characters.
  if (text == nullptr || text[0] == '\0') text = "a statement failed";
  snprintf(lastFailure, sizeof lastFailure, "%s", text);
}

const char *sueLastFailure() { return lastFailure; }

void sueClearFailure() { lastFailure[0] = '\0'; }

/* ---- waiting ---- */

void sueDispatchOne(DbClientEnvironment *dbEnv) {
  // This blocks until a database signal arrives. The completions run inside dbiDispatch, on this
  // stack.
  SIGNAL *signal = RECEIVE_FL(kDbiSelect);
  virtaDbApi.dbiDispatch(dbEnv->clientHandle, &signal);
  if (signal != nullptr) FREE_BUF_FL(&signal); /* a dispatcher that left it is no reason to leak */
}

// There is no time limit: if no completion ever sets done, this never returns.
BOOL sueWaitDone(DbClientEnvironment *dbEnv) {
  while (dbEnv->done == 0) sueDispatchOne(dbEnv);
  return dbEnv->error == 0 ? TRUE : FALSE;
}

void sueWaitWhilePending(DbClientEnvironment *dbEnv, const int32_t *pending) {
  while (*pending > 0) sueDispatchOne(dbEnv);
}

/* ---- counted sets ---- */

namespace {

/* A record carries at most the 8 bytes its layout has room for. */
uint32_t userBytesOf(const SueStatementSet *set) {
  // The user value is clamped to the record's 8 bytes: a userBytes of 4 gives 4, and 12 gives 8.
  return set->userBytes < sizeof(SueCallbackRecord::userValue) ? set->userBytes : sizeof(SueCallbackRecord::userValue);
}

/* A record of the set's size, counted as pending. */
SueCallbackRecord *newRecord(SueStatementSet *set, DbClientEnvironment *dbEnv) {
  // SUE_RECORD_HEAD plus the user bytes, for example 12 + 4 = 16 bytes on the 32-bit target. The
  // user words are left unset unless a value is copied in.
  auto *record = reinterpret_cast<SueCallbackRecord *>(ALLOC_FL(SUE_RECORD_HEAD + userBytesOf(set), 0));
  record->dbEnv = dbEnv;
  record->queryHandle = 0;
  record->transactionHandle = 0;
  // The count is taken at allocation, so every prepared record must be started with a completion
  // that counts it down, or Synchronize waits forever.
  set->pending++;
  return record;
}

}  // namespace

SueCallbackRecord *suePrepareRecord(SueStatementSet *set, DbClientEnvironment *dbEnv, const void *userValue) {
  entry(set->unit, set->texts->prepare);
  SueCallbackRecord *record = newRecord(set, dbEnv);
  if (userValue != nullptr) memcpy(record->userValue, userValue, userBytesOf(set));
  TE_UNIT_RETURN_TRACE(set->unit);
  return record;
}

namespace {

DbiHandle executeRecord(SueStatementSet *set, DbClientEnvironment *dbEnv, const char *sql, DbiCallback completion) {
  // This resets the done flag and the batch word before each statement, not once per set.
  if (set->texts->clearsBatch) {
    dbEnv->done = 0;
    dbEnv->statementBatch = 0;
  }
  SueCallbackRecord *record = newRecord(set, dbEnv);
  if (set->texts->executeTrace != nullptr) TE_UNIT_TRACEF(set->unit, TE_DETAIL5, set->texts->executeTrace, sql);
  // The record is the completion's context, and the completion frees it.
  record->transactionHandle = virtaDbApi.dbiExecute(dbEnv->connectionHandle, sql, completion, record, 0);
  // A zero handle means the client took nothing on. The count is undone and the record freed here,
  // since no completion will do either.
  if (record->transactionHandle == 0) {
    /* The client took nothing on, so no completion will count it down. */
    TE_UNIT_TRACEF(set->unit, TE_ERROR, set->texts->transactionFailure, -1, 0, "statement not started");
    dbEnv->error = 1;
    set->pending--;
    freeRecord(record);
    return 0;
  }
  return record->transactionHandle;
}

}  // namespace

DbiHandle sueExecute(SueStatementSet *set, DbClientEnvironment *dbEnv, const char *sql, DbiCallback completion) {
  entry(set->unit, set->texts->prepare);
  DbiHandle handle = executeRecord(set, dbEnv, sql, completion);
  TE_UNIT_RETURN_TRACE(set->unit);
  return handle;
}

DbiHandle sueInsert(SueStatementSet *set, DbClientEnvironment *dbEnv, const char *table, const char *columns,
                    const char *values, DbiCallback completion) {
  entry(set->unit, set->texts->prepare);
  char buffer[1024];
  SqlText sql;
  sqlTextInit(&sql, buffer, sizeof buffer);
  DbiHandle handle = 0;
  // Only the table name is checked; columns and values go in as given, so the caller supplies them
  // already as SQL text. A statement longer than the 1024-byte buffer is refused.
  if (!sqlIsPlainName(table) || !sqlAppend(&sql, "insert into %s (%s) values (%s)", table, columns, values)) {
    /* Nothing is started, so nothing is counted; the batch still fails. */
    TE_UNIT_TRACEF(set->unit, TE_ERROR, "Insert into table %s can not be built", table ? table : "");
    dbEnv->error = 1;
  } else {
    TE_UNIT_TRACEF(set->unit, TE_DETAIL5, "Inserted value(s) %s into column(s) %s, in table %s", values, columns, table);
    handle = executeRecord(set, dbEnv, buffer, completion);
  }
  TE_UNIT_RETURN_TRACE(set->unit);
  return handle;
}

BOOL sueSynchronize(SueStatementSet *set, DbClientEnvironment *dbEnv) {
  entry(set->unit, set->texts->synchronize);
  // This waits only on this set's counter; operations counted in other sets or contexts may still
  // be outstanding.
  sueWaitWhilePending(dbEnv, &set->pending);
  TE_UNIT_RETURN_TRACE(set->unit);
  return dbEnv->error == 0 ? TRUE : FALSE;
}

void sueQueryCompleted(SueStatementSet *set, void *context) {
  entry(set->unit, set->texts->queryFinished);
  auto *record = static_cast<SueCallbackRecord *>(context);
  // Query completions read the connection's error. A variant without a query failure text falls
  // back to the old-table query text.
  Outcome o = connectionOutcome(record->dbEnv);
  reportFailure(set->unit, set->texts->queryFailure ? set->texts->queryFailure : SUE_FAILED_QUERY_ON_OLD_TABLE, o,
                record->dbEnv);
  // The count drops before the free; the record must not be touched after freeRecord.
  set->pending--;
  freeRecord(record);
  TE_UNIT_RETURN_TRACE(set->unit);
}

void sueTransactionCompleted(SueStatementSet *set, void *context) {
  entry(set->unit, set->texts->transactionFinished);
  auto *record = static_cast<SueCallbackRecord *>(context);
  Outcome o = transactionOutcome(record->transactionHandle, 79);
  reportFailure(set->unit, set->texts->transactionFailure, o, record->dbEnv);
  set->pending--;
  freeRecord(record);
  TE_UNIT_RETURN_TRACE(set->unit);
}

/* ---- stack contexts ---- */

void sueOpCompleted(const SueOpTexts *texts, void *context) {
  // Nothing is freed because the context lives on the caller's stack. The caller must call
  // sueOpWait before that frame returns.
  entry(texts->unit, texts->name);
  auto *op = static_cast<SueOpContext *>(context);
  Outcome o = connectionOutcome(op->dbEnv);
  reportFailure(texts->unit, texts->failure, o, op->dbEnv);
  op->pending--;
  TE_UNIT_RETURN_TRACE(texts->unit);
}

void sueOpWait(SueOpContext *context) { sueWaitWhilePending(context->dbEnv, &context->pending); }

/* ---- single statements ---- */

void sueSingleCompleted(const SueSingleTexts *texts, void *context) {
  entry(texts->unit, texts->name);
  auto *statement = static_cast<SueStatementContext *>(context);
  DbClientEnvironment *dbEnv = statement->dbEnv;
  // Done is set before the result is checked, so the wait ends even on failure. The error flag is
  // set in this same callback, before sueWaitDone looks at it.
  if (texts->setsDone) dbEnv->done = 1;
  Outcome o = transactionOutcome(statement->transactionHandle, 200);
  reportFailure(texts->unit, texts->failure, o, dbEnv);
  // The statement context is an OSE buffer like a record, so it goes back through freeRecord.
  freeRecord(statement);
  TE_UNIT_RETURN_TRACE(texts->unit);
}

DbiHandle sueSingleStart(DbClientEnvironment *dbEnv, const char *sql, DbiCallback completion) {
  auto *statement = reinterpret_cast<SueStatementContext *>(ALLOC_FL(sizeof(SueStatementContext), 0));
  statement->dbEnv = dbEnv;
  statement->transactionHandle = 0;
  // The handle is stored once dbiExecute returns, which is before the completion can read it,
  // because completions run only inside a later dispatch.
  statement->transactionHandle = virtaDbApi.dbiExecute(dbEnv->connectionHandle, sql, completion, statement, 0);
  DbiHandle handle = statement->transactionHandle;
  if (handle == 0) freeRecord(statement); /* no completion will release it */
  return handle;
}

BOOL sueSingleRun(const SueSingleTexts *texts, DbClientEnvironment *dbEnv, const char *sql,
                  DbiCallback completion) {
  // Done is cleared first, so a flag left set by an earlier statement cannot end this wait at
  // once.
  dbEnv->done = 0;
  // A statement that was not started gets no completion, so the failure is traced and flagged here
  // with a result of -1.
  if (sueSingleStart(dbEnv, sql, completion) == 0) {
    TE_UNIT_TRACEF(texts->unit, TE_ERROR, texts->failure, -1, 0, "statement not started");
    dbEnv->error = 1;
    return FALSE;
  }
  return sueWaitDone(dbEnv);
}
