/*
** The database client interface as load modules and the platform share it.
**
** A module asks the database agent "Osa_dbAgent_proc" for the client library
** with VS_DBAGENT_REQ and gets back VS_DBAGENT_RSP carrying the 107 words of
** VirtaDbApi: function pointers that the module calls directly in its own
** processes. Word k of the table is member k of VirtaDbApi (counting from 1);
** the words nobody calls are carried as plain VirtaDbWord entries and answer
** -1 when called.
**
** Two interfaces live in the table:
**  - SQL-CLI style handle calls (SQLAllocHandle ... SQLGetDiagRec), which run
**    synchronously;
**  - the asynchronous dbi calls: dbiConnect, dbiQuery, dbiExecute and
**    dbiDisconnect do their work at once, return a handle and post one
**    DBI_SIGNO signal to the calling process. The process hands each such
**    signal to dbiDispatch, which runs the operation's callbacks (row
**    callbacks, then the completion) and frees the signal. No callback ever
**    runs inside the call that started the operation.
**
** All handles are 32-bit numbers, never 0, so that they fit the 32-bit
** fields of the modules' records. Both sides include this header.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

/* ---- signals ---- */

constexpr SIGSELECT DBI_SIGNO = 0x504F4C59;      /* every signal the client library posts */
constexpr SIGSELECT VS_DBAGENT_REQ = 0x1078D;    /* module -> "Osa_dbAgent_proc" */
constexpr SIGSELECT VS_DBAGENT_RSP = 0x1078E;    /* "Osa_dbAgent_proc" -> module */
constexpr int VIRTA_DB_API_WORDS = 107;

/* The module's heap, offered to the library: allocation (size, source unit,
** line) and release. */
typedef void *(*VirtaDbAllocFunc)(uint32_t size, const char *unit, int line);
typedef void (*VirtaDbFreeFunc)(void *pointer);

struct VsDbAgentReq {
  SIGSELECT sig_no;
  VirtaDbAllocFunc allocFunc;
  VirtaDbFreeFunc freeFunc;
};
/* 12 bytes on the 32-bit target. */
static_assert(sizeof(void *) != 4 || (offsetof(VsDbAgentReq, freeFunc) == 8 && sizeof(VsDbAgentReq) == 12));

/* ---- types of the words ---- */

typedef uint32_t DbiHandle;   /* client, connection, query or transaction */
typedef uint32_t SQLHANDLE;   /* environment, connection or statement */
typedef int16_t SQLRETURN;
typedef int16_t SQLSMALLINT;
typedef int32_t SQLINTEGER;
typedef void *SQLPOINTER;

/* Every callback gets the one context pointer given with the call. */
typedef void (*DbiCallback)(void *context);

/* Results of the SQL-CLI words and of dbiEnvHandleSignal/dbiEnvGetEvent. */
constexpr SQLRETURN SQL_SUCCESS = 0;
constexpr SQLRETURN SQL_NO_DATA = 100;
constexpr SQLRETURN SQL_ERROR = -1;
constexpr SQLINTEGER SQL_NTS = -3;   /* length of a terminated text */

constexpr SQLSMALLINT SQL_HANDLE_ENV = 1;
constexpr SQLSMALLINT SQL_HANDLE_DBC = 2;
constexpr SQLSMALLINT SQL_HANDLE_STMT = 3;

/* Environment attribute: value 1 switches on asynchronous events (a lost
** connection is posted as a DBI_SIGNO signal, read with dbiEnvGetEvent). */
constexpr SQLINTEGER DBI_ATTR_ASYNC_EVENTS = 20000;
constexpr uint16_t DBI_EVENT_CONNECTION_LOST = 9;

/* Error codes that dbiGetError, dbiGetTransactionError and dbiGetLastError
** return; 0 means no error. The native error beside a code is SQLite's
** extended result code when the database itself failed, else 0. */
enum DbiError : int32_t {
  DBI_OK = 0,
  DBI_ERR_SQL = 1,                   /* the database refused or failed the statement */
  DBI_ERR_BAD_HANDLE = 2,            /* no such handle, or a handle of another kind */
  DBI_ERR_NOT_CONNECTED = 3,         /* the connection is closed or never opened */
  DBI_ERR_CONNECT_REFUSED = 4,
  DBI_ERR_UNKNOWN_DATABASE = 5,      /* no database file is configured for the name */
  DBI_ERR_CONNECTION_LOST = 6,
  DBI_ERR_NO_COLUMN = 7,
  DBI_ERR_NULL_VALUE = 8,            /* dbiGetColumn: the value is NULL */
  DBI_ERR_NO_CURRENT_ROW = 9,        /* dbiGetColumn outside a row callback */
  DBI_ERR_CONVERSION = 10,           /* a text that is no integer was read as one */
  DBI_ERR_TRANSACTION_ABANDONED = 11,/* the database rolled back the whole group */
  DBI_ERR_NOT_SUPPORTED = 12,
  DBI_ERR_BAD_ARGUMENT = 13,
};

typedef void (*VirtaDbWord)(void); /* a word no module calls */

typedef SQLRETURN (*SQLAllocHandle_t)(SQLSMALLINT handleType, SQLHANDLE input, SQLHANDLE *output);
typedef SQLRETURN (*SQLCloseCursor_t)(SQLHANDLE statement);
typedef SQLRETURN (*SQLConnect_t)(SQLHANDLE connection, const char *server, SQLSMALLINT serverLength,
                                  const char *user, SQLSMALLINT userLength, const char *authentication,
                                  SQLSMALLINT authenticationLength);
typedef SQLRETURN (*SQLDisconnect_t)(SQLHANDLE connection);
typedef SQLRETURN (*SQLExecDirect_t)(SQLHANDLE statement, const char *sql, SQLINTEGER length);
typedef SQLRETURN (*SQLFetch_t)(SQLHANDLE statement);
typedef SQLRETURN (*SQLFreeHandle_t)(SQLSMALLINT handleType, SQLHANDLE handle);
typedef SQLRETURN (*SQLGetDiagRec_t)(SQLSMALLINT handleType, SQLHANDLE handle, SQLSMALLINT record,
                                     char *sqlState /* 6 */, SQLINTEGER *nativeError, char *message,
                                     SQLSMALLINT messageSize, SQLSMALLINT *messageLength);
typedef SQLRETURN (*SQLSetEnvAttr_t)(SQLHANDLE environment, SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER length);
/* 100: not a signal of the library (the caller keeps it); 0: taken. */
typedef int32_t (*dbiEnvHandleSignal_t)(SQLHANDLE environment, SIGNAL **signal);
/* 100: no event left. */
typedef int32_t (*dbiEnvGetEvent_t)(SQLHANDLE environment, uint16_t *functionId, uint16_t *second,
                                    SQLHANDLE *handle);
typedef DbiHandle (*dbiConnect_t)(DbiHandle client, const char *database, DbiCallback connectConfirm,
                                  void *confirmContext, DbiCallback abnormalDisconnect, void *disconnectContext,
                                  int32_t reserved1, int32_t reserved2);
typedef int32_t (*dbiGetError_t)(DbiHandle connection, char *text, int32_t size, int32_t *nativeError);
typedef int32_t (*dbiDisconnect_t)(DbiHandle connection, DbiCallback disconnected, void *context);
typedef int32_t (*dbiInit_t)(void);
typedef DbiHandle (*dbiGetClient_t)(void);
typedef int32_t (*dbiDispatch_t)(DbiHandle client, SIGNAL **signal);
typedef DbiHandle (*dbiExecute_t)(DbiHandle connection, const char *sql, DbiCallback completed, void *context,
                                  int32_t flags);
typedef int32_t (*dbiGetTransactionError_t)(DbiHandle transaction, char *text, int32_t size,
                                            int32_t *nativeError);
/* rowLimit: a negative number (or 0) delivers every row. */
typedef DbiHandle (*dbiQuery_t)(DbiHandle connection, const char *sql, DbiCallback row, DbiCallback completed,
                                void *context, int32_t rowLimit);
typedef int32_t (*dbiGetRowId_t)(DbiHandle query);
/* size 4 reads a 32-bit integer; any other size reads text of at most
** size - 1 characters, terminated. 1: copied; 0: not (see dbiGetLastError). */
typedef int32_t (*dbiGetColumn_t)(DbiHandle query, const char *column, void *buffer, int32_t size);
typedef int32_t (*dbiGetLastError_t)(DbiHandle query, char *text, int32_t size, int32_t *nativeError);

/* The table: member k - 1 is word k. */
struct VirtaDbApi {
  SQLAllocHandle_t SQLAllocHandle;                 /* 1 */
  VirtaDbWord word2, word3, word4;
  SQLCloseCursor_t SQLCloseCursor;                 /* 5 */
  VirtaDbWord word6, word7;
  SQLConnect_t SQLConnect;                         /* 8 */
  VirtaDbWord word9, word10, word11;
  SQLDisconnect_t SQLDisconnect;                   /* 12 */
  VirtaDbWord word13, word14;
  SQLExecDirect_t SQLExecDirect;                   /* 15 */
  VirtaDbWord word16;
  SQLFetch_t SQLFetch;                             /* 17 */
  VirtaDbWord word18, word19;
  SQLFreeHandle_t SQLFreeHandle;                   /* 20 */
  VirtaDbWord word21, word22, word23, word24, word25, word26, word27;
  SQLGetDiagRec_t SQLGetDiagRec;                   /* 28 */
  VirtaDbWord word29, word30, word31, word32, word33, word34, word35, word36, word37, word38;
  VirtaDbWord word39, word40, word41, word42, word43, word44, word45, word46;
  SQLSetEnvAttr_t SQLSetEnvAttr;                   /* 47 */
  VirtaDbWord word48, word49, word50, word51, word52, word53, word54, word55, word56;
  dbiEnvHandleSignal_t dbiEnvHandleSignal;         /* 57 */
  dbiEnvGetEvent_t dbiEnvGetEvent;                 /* 58 */
  VirtaDbWord word59, word60;
  dbiConnect_t dbiConnect;                         /* 61 */
  VirtaDbWord word62, word63;
  dbiGetError_t dbiGetError;                       /* 64 */
  dbiDisconnect_t dbiDisconnect;                   /* 65 */
  dbiInit_t dbiInit;                               /* 66 */
  VirtaDbWord word67;
  dbiGetClient_t dbiGetClient;                     /* 68 */
  VirtaDbWord word69, word70, word71;
  dbiDispatch_t dbiDispatch;                       /* 72 */
  VirtaDbWord word73, word74, word75;
  dbiExecute_t dbiExecute;                         /* 76 */
  VirtaDbWord word77, word78, word79, word80;
  dbiGetTransactionError_t dbiGetTransactionError; /* 81 */
  VirtaDbWord word82, word83;
  dbiQuery_t dbiQuery;                             /* 84 */
  VirtaDbWord word85, word86, word87, word88, word89, word90, word91;
  dbiGetRowId_t dbiGetRowId;                       /* 92 */
  VirtaDbWord word93, word94, word95, word96, word97, word98;
  dbiGetColumn_t dbiGetColumn;                     /* 99 */
  VirtaDbWord word100, word101, word102;
  dbiGetLastError_t dbiGetLastError;               /* 103 */
  VirtaDbWord word104, word105, word106, word107;
};

#define VIRTA_DB_WORD_OFFSET(word) ((word - 1) * sizeof(void *))
static_assert(sizeof(VirtaDbApi) == VIRTA_DB_API_WORDS * sizeof(void *), "107 words");
static_assert(offsetof(VirtaDbApi, SQLCloseCursor) == VIRTA_DB_WORD_OFFSET(5));
static_assert(offsetof(VirtaDbApi, SQLConnect) == VIRTA_DB_WORD_OFFSET(8));
static_assert(offsetof(VirtaDbApi, SQLDisconnect) == VIRTA_DB_WORD_OFFSET(12));
static_assert(offsetof(VirtaDbApi, SQLExecDirect) == VIRTA_DB_WORD_OFFSET(15));
static_assert(offsetof(VirtaDbApi, SQLFetch) == VIRTA_DB_WORD_OFFSET(17));
static_assert(offsetof(VirtaDbApi, SQLFreeHandle) == VIRTA_DB_WORD_OFFSET(20));
static_assert(offsetof(VirtaDbApi, SQLGetDiagRec) == VIRTA_DB_WORD_OFFSET(28));
static_assert(offsetof(VirtaDbApi, SQLSetEnvAttr) == VIRTA_DB_WORD_OFFSET(47));
static_assert(offsetof(VirtaDbApi, dbiEnvHandleSignal) == VIRTA_DB_WORD_OFFSET(57));
static_assert(offsetof(VirtaDbApi, dbiEnvGetEvent) == VIRTA_DB_WORD_OFFSET(58));
static_assert(offsetof(VirtaDbApi, dbiConnect) == VIRTA_DB_WORD_OFFSET(61));
static_assert(offsetof(VirtaDbApi, dbiGetError) == VIRTA_DB_WORD_OFFSET(64));
static_assert(offsetof(VirtaDbApi, dbiDisconnect) == VIRTA_DB_WORD_OFFSET(65));
static_assert(offsetof(VirtaDbApi, dbiInit) == VIRTA_DB_WORD_OFFSET(66));
static_assert(offsetof(VirtaDbApi, dbiGetClient) == VIRTA_DB_WORD_OFFSET(68));
static_assert(offsetof(VirtaDbApi, dbiDispatch) == VIRTA_DB_WORD_OFFSET(72));
static_assert(offsetof(VirtaDbApi, dbiExecute) == VIRTA_DB_WORD_OFFSET(76));
static_assert(offsetof(VirtaDbApi, dbiGetTransactionError) == VIRTA_DB_WORD_OFFSET(81));
static_assert(offsetof(VirtaDbApi, dbiQuery) == VIRTA_DB_WORD_OFFSET(84));
static_assert(offsetof(VirtaDbApi, dbiGetRowId) == VIRTA_DB_WORD_OFFSET(92));
static_assert(offsetof(VirtaDbApi, dbiGetColumn) == VIRTA_DB_WORD_OFFSET(99));
static_assert(offsetof(VirtaDbApi, dbiGetLastError) == VIRTA_DB_WORD_OFFSET(103));
static_assert(offsetof(VirtaDbApi, word107) == VIRTA_DB_WORD_OFFSET(107));
#undef VIRTA_DB_WORD_OFFSET

/* The answer: word k of the table at +sizeof(void *) * k (pointer-sized
** words at natural alignment on this host). */
struct VsDbAgentRsp {
  SIGSELECT sig_no;
  VirtaDbApi api;
};
static_assert(offsetof(VsDbAgentRsp, api) == sizeof(void *));
