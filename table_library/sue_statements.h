/*
** Asynchronous statement routines: how conversion code sends statements and
** queries to the database client and waits for their completions.
**
** Every database call completes in a callback that the client runs inside
** dbiDispatch, in the calling process, while that process waits. The forms
** here differ only in where the count of outstanding work lives:
**
**  - Counted sets (SueStatementSet): a source unit starts any number of
**    operations, each with a SueCallbackRecord (an OSE buffer the
**    completion frees) and one count on the unit's own pending counter,
**    then calls Synchronize once, which pumps database signals until the
**    counter is back at zero. Each unit instantiates SueStatements<> with
**    its own set object, so each has its own counter, and with the names
**    and failure texts of its variant (the SueTexts_* tables below).
**  - Stack contexts (SueOpContext): a caller keeps the count in a context
**    on its own stack and waits for it itself (sueOpWait).
**  - Single statements (SueStatementContext): one statement whose
**    completion sets the done flag of the DbClientEnvironment.
**
** Every completion that finds an error traces its text in group 1 and sets
** the error flag of the DbClientEnvironment, so one failed statement makes
** the whole batch fail; the other operations still complete. Waits have no
** time limit, receive only DBI_SIGNO signals (everything else stays queued
** for the process's main loop), and always wait for the completion they are
** waiting for, so no callback runs later on a context that is gone.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion_context.h"
#include "database_api.h"
#include "kernel.h"

/* ---- the last failure ---- */

/* A statement that failed notes the database's own text of the failure
** here; a run of steps takes it (and so clears it) to say what failed
** where a failed step left no reason of its own. Empty when no statement
** failed since it was last taken. */
void sueNoteFailure(const char *text);
const char *sueLastFailure();
void sueClearFailure();

/* ---- waiting ---- */

/* Receives one database signal and hands it to the client's dispatcher. */
void sueDispatchOne(DbClientEnvironment *dbEnv);
/* Dispatches until the done flag is set; TRUE when the error flag is clear. */
BOOL sueWaitDone(DbClientEnvironment *dbEnv);
/* Dispatches while the counter is above zero. */
void sueWaitWhilePending(DbClientEnvironment *dbEnv, const int32_t *pending);

/* ---- failure texts of the completions ---- */

extern const char SUE_FAILED_TRANSACTION_ON_TABLE[];     /* "...a transaction on the table..." */
extern const char SUE_FAILED_TRANSACTION_ON_NEW_TABLE[]; /* "...a transaction on the new table..." */
extern const char SUE_FAILED_QUERY_ON_OLD_TABLE[];       /* "...a query on the old table..., natvie error..." */
extern const char SUE_FAILED_QUERY_ON_OLD_TABLE_NATIVE[];/* the same with "native error" */
extern const char SUE_FAILED_INSERT_DATA[];              /* "Failed to insert data into table, ..." */
extern const char SUE_FAILED_RUN_QUERY[];                /* "Failed to run query, ..." */

/* ---- counted sets ---- */

/* The context of one outstanding statement or query. The handle words are
** 0 at allocation; the Prepare routine or the caller stores the handle the
** client returns. The user value is there only in records allocated with
** one (4 or 8 bytes). */
struct SueCallbackRecord {
  DbClientEnvironment *dbEnv;
  uint32_t queryHandle;
  uint32_t transactionHandle;
  uint32_t userValue[2];
};
constexpr OSBUFSIZE SUE_RECORD_HEAD = offsetof(SueCallbackRecord, userValue);
/* Records of 12, 16 or 20 bytes on the 32-bit target. */
static_assert(sizeof(void *) != 4 || (SUE_RECORD_HEAD == 12 && sizeof(SueCallbackRecord) == 20));

/* What tells the variants apart. A null name means that routine traces no
** entry; a null executeTrace means the Prepare that executes traces nothing. */
struct SueStatementTexts {
  const char *prepare;
  const char *synchronize;
  const char *queryFinished;
  const char *transactionFinished;
  const char *queryFailure;       /* format (result, native error, text) */
  const char *transactionFailure; /* format (result, native error, text) */
  const char *executeTrace;       /* group 5, format (statement) */
  bool clearsBatch;               /* Prepare clears the done flag and the statement-batch word */
};

/* The variants in use. */
extern const SueStatementTexts SueTexts_SccCemSue; /* executes itself, "Executed SQL: %s" */
extern const SueStatementTexts SueTexts_EcNprSue;  /* formats an insert and executes it */
extern const SueStatementTexts SueTexts_ecSue;     /* allocates and counts; the caller executes */
extern const SueStatementTexts SueTexts_eqcSue;    /* the same, with a query completion and a user value */
extern const SueStatementTexts SueTexts_EqcSue;    /* as eqcSue under its own names */
extern const SueStatementTexts SueTexts_sccSue;    /* clears done and batch word, then executes */

/* One unit's instance: its trace unit, its texts, the size of the user value
** its records carry (0, 4 or 8 bytes) and its pending counter. */
struct SueStatementSet {
  const char *unit;
  const SueStatementTexts *texts;
  uint32_t userBytes;
  int32_t pending;
};
static_assert(sizeof(SueCallbackRecord::userValue) == 8, "user values of up to 8 bytes");

/* The shared routines behind SueStatements<>. */
SueCallbackRecord *suePrepareRecord(SueStatementSet *set, DbClientEnvironment *dbEnv, const void *userValue);
DbiHandle sueExecute(SueStatementSet *set, DbClientEnvironment *dbEnv, const char *sql, DbiCallback completion);
DbiHandle sueInsert(SueStatementSet *set, DbClientEnvironment *dbEnv, const char *table, const char *columns,
                    const char *values, DbiCallback completion);
BOOL sueSynchronize(SueStatementSet *set, DbClientEnvironment *dbEnv);
void sueQueryCompleted(SueStatementSet *set, void *record);
void sueTransactionCompleted(SueStatementSet *set, void *record);

/* A unit's routine set, bound to its own SueStatementSet:
**   namespace { SueStatementSet ecSue{TE_UNIT, &SueTexts_ecSue, 4, 0}; }
**   using EcSue = SueStatements<ecSue>;
**   EcSue::prepare(&record, dbEnv);
**   record->transactionHandle = dbiExecute(conn, sql, EcSue::transactionFinished, record, 0);
**   if (!EcSue::synchronize(dbEnv)) ...                                          */
template <SueStatementSet &Set>
struct SueStatements {
  /* Allocates a record (copying the user value when one is given) and
  ** counts it; the caller starts the operation with the record as context. */
  static SueCallbackRecord *prepare(SueCallbackRecord **record, DbClientEnvironment *dbEnv,
                                    const void *userValue = nullptr) {
    *record = suePrepareRecord(&Set, dbEnv, userValue);
    return *record;
  }
  /* Allocates, counts and executes; returns the transaction handle. */
  static DbiHandle execute(DbClientEnvironment *dbEnv, const char *sql) {
    return sueExecute(&Set, dbEnv, sql, &transactionFinished);
  }
  /* "insert into <table> (<columns>) values (<values>)", executed as above. */
  static DbiHandle insert(DbClientEnvironment *dbEnv, const char *table, const char *columns, const char *values) {
    return sueInsert(&Set, dbEnv, table, columns, values, &transactionFinished);
  }
  static BOOL synchronize(DbClientEnvironment *dbEnv) { return sueSynchronize(&Set, dbEnv); }
  static void queryFinished(void *record) { sueQueryCompleted(&Set, record); }
  static void transactionFinished(void *record) { sueTransactionCompleted(&Set, record); }
  static int32_t pending() { return Set.pending; }
};

/* ---- stack contexts ---- */

/* {dbEnv, a word for the caller, pending count}, on the caller's stack. */
struct SueOpContext {
  DbClientEnvironment *dbEnv;
  void *item;
  int32_t pending;
};

struct SueOpTexts {
  const char *unit;
  const char *name;    /* entry trace of the completion */
  const char *failure; /* format (result, native error, text) */
};

/* The completion: asks dbiGetError on the connection, traces and flags a
** failure, counts down. Nothing is released. */
void sueOpCompleted(const SueOpTexts *texts, void *context);
template <const SueOpTexts &Texts>
void sueOpFinished(void *context) {
  sueOpCompleted(&Texts, context);
}
/* Dispatches until the context's count is 0. */
void sueOpWait(SueOpContext *context);

/* ---- single statements ---- */

/* {transactionHandle, dbEnv}: an OSE buffer the completion frees. */
struct SueStatementContext {
  uint32_t transactionHandle;
  DbClientEnvironment *dbEnv;
};
static_assert(sizeof(void *) != 4 || sizeof(SueStatementContext) == 8);

struct SueSingleTexts {
  const char *unit;
  const char *name;    /* entry trace of the completion */
  const char *failure; /* format (result, native error, text) */
  bool setsDone;       /* the completion sets the done flag before it looks at the result */
};

void sueSingleCompleted(const SueSingleTexts *texts, void *context);
template <const SueSingleTexts &Texts>
void sueSingleFinished(void *context) {
  sueSingleCompleted(&Texts, context);
}
/* Starts one statement with its own context; returns the transaction
** handle (0 when the client did not take it on). */
DbiHandle sueSingleStart(DbClientEnvironment *dbEnv, const char *sql, DbiCallback completion);
/* Clears the done flag, starts the statement and waits for the done flag;
** TRUE when the error flag is clear. Only for completions that set it. */
BOOL sueSingleRun(const SueSingleTexts *texts, DbClientEnvironment *dbEnv, const char *sql,
                  DbiCallback completion);
template <const SueSingleTexts &Texts>
BOOL sueSingleRun(DbClientEnvironment *dbEnv, const char *sql) {
  return sueSingleRun(&Texts, dbEnv, sql, &sueSingleFinished<Texts>);
}
