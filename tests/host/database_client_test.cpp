/*
** The database client library as modules use it: the table fetched from
** "Osa_dbAgent_proc", asynchronous calls completed by dispatching DBI_SIGNO
** signals in a wait loop, the SQL-CLI words, and the test hooks. Every test
** works on a real SQLite file in a temporary folder.
*/
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "database_agent.h"
#include "database_client.h"
#include "testkit.h"

using namespace testkit;
using host::DatabaseService;

namespace {

// This is the database name modules connect to. with_database maps it to a file through the
// setting 'db.' plus this name.
const char kDatabase[] = "ose/rtrdb";

NodeConfig with_database(const TempDir &dir) {
  NodeConfig config;
  config.settings[std::string("db.") + kDatabase] = dir.file("rtrdb.db");
  // Turns on the statement log whose texts connection_logs returns.
  config.settings["db.statement_log"] = "1";
  return config;
}

/* The table as a module gets it. */
VirtaDbApi fetch_api() {
  // Waits up to one second for the agent process, looked up by name.
  PROCESS agent = hunt_w_tmo("Osa_dbAgent_proc", 1000);
  EXPECT_NE(agent, 0u);
  SIGNAL *req = alloc(sizeof(VsDbAgentReq), VS_DBAGENT_REQ);
  send(&req, agent);
  // An OSE selector: the first element is the count of signal numbers that follow.
  static const SIGSELECT sel[] = {1, VS_DBAGENT_RSP};
  SIGNAL *rsp = receive_w_tmo(1000, sel);
  VirtaDbApi api{};
  // Without a response of the right kind, the table stays zeroed and SetUp then stops on its null
  // dbiInit.
  if (auto *view = sig_view<VsDbAgentRsp>(rsp)) api = view->api;
  if (rsp != nullptr) free_buf(&rsp);
  return api;
}

/* Callbacks append "<probe>:row" and "<probe>:done" here, in the order they run. */
std::vector<std::string> callback_log;

/* What the callbacks of one operation saw. */
struct Probe {
  const VirtaDbApi *api = nullptr;
  std::string name;
  DbiHandle connection = 0;
  DbiHandle handle = 0; /* the query or transaction handle the call returned */
  bool done = false;
  // Holds -1 until a completion callback stores the real code, so an operation that never
  // completed reads as failed.
  int32_t error = -1;
  int32_t native = 0;
  std::string text;
  size_t rows = 0;
  // These hooks run inside the callbacks, after the log entry and the stored results.
  std::function<void(Probe &)> on_row;
  std::function<void(Probe &)> on_done;
};

// Runs once per delivered row, inside dbiDispatch. The count lets tests check how many rows a
// query gave.
void row_callback(void *context) {
  auto &p = *static_cast<Probe *>(context);
  callback_log.push_back(p.name + ":row");
  p.rows++;
  if (p.on_row) p.on_row(p);
}

// The log entry comes before on_done, so an operation issued from on_done is logged after this
// one's ':done'.
void finish(Probe &p, int32_t error, const char *text, int32_t native) {
  callback_log.push_back(p.name + ":done");
  p.error = error;
  p.text = text;
  p.native = native;
  p.done = true;
  if (p.on_done) p.on_done(p);
}

/* Connect, disconnect and query completions ask the connection. */
void connection_done(void *context) {
  auto &p = *static_cast<Probe *>(context);
  char text[200] = "";
  int32_t native = 0;
  // The 200-byte buffer keeps at most 199 characters of text. That is why the cause of a failed
  // connect is compared cut to 199.
  int32_t error = p.api->dbiGetError(p.connection, text, sizeof text, &native);
  finish(p, error, text, native);
}

/* Statement completions ask their transaction. */
void transaction_done(void *context) {
  auto &p = *static_cast<Probe *>(context);
  char text[200] = "";
  int32_t native = 0;
  // Statement errors live on the transaction handle that dbiExecute returned, not on the
  // connection.
  int32_t error = p.api->dbiGetTransactionError(p.handle, text, sizeof text, &native);
  finish(p, error, text, native);
}

// Opens the file read-only with its own SQLite handle, so it sees only what the library has
// committed. -1 means the open, the statement or its first row failed.
int64_t count_in_file(const std::string &file, const std::string &sql) {
  sqlite3 *db = nullptr;
  int64_t n = -1;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
      n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  // Closes on every path, since sqlite3_open_v2 can hand back a handle even when it fails.
  sqlite3_close(db);
  return n;
}

std::vector<std::string> column_names(const std::string &file, const std::string &table) {
  sqlite3 *db = nullptr;
  std::vector<std::string> names;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt *stmt = nullptr;
  std::string sql = "select name from pragma_table_info('" + table + "')";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(stmt) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return names;
}

// Members are built in order: the node with its database setting, then the tester, then the API
// table fetched from the running agent.
struct DatabaseClientTest : ::testing::Test {
  TempDir dir;
  TestNode node{dir, with_database(dir)};
  Tester t{node};
  VirtaDbApi api = fetch_api();
  DbiHandle client = 0;
  std::deque<Probe> probes; /* stable addresses while operations are pending */
  std::string file = dir.file("rtrdb.db");

  // Each test starts with an empty callback log and one client handle shared by all its
  // connections.
  void SetUp() override {
    callback_log.clear();
    ASSERT_NE(api.dbiInit, nullptr);
    api.dbiInit();
    client = api.dbiGetClient();
    ASSERT_NE(client, 0u);
  }

  DatabaseService &library() { return *DatabaseService::of(node); }

  Probe &probe(const std::string &name, DbiHandle connection) {
    Probe &p = probes.emplace_back();
    p.api = &api;
    p.name = name;
    p.connection = connection;
    return p;
  }

  /* The wait loop of every module caller: receive DBI_SIGNO, dispatch. */
  void wait_until(const std::function<bool()> &condition) {
    // Mirrors a module's loop: each DBI_SIGNO goes to dbiDispatch, which runs the callbacks it
    // carries and clears the pointer. A second without a signal ends the wait as a failure.
    while (!condition()) {
      SIGNAL *sig = t.receive_w_tmo(1000, {DBI_SIGNO});
      ASSERT_NE(sig, nullptr) << "no database signal arrived";
      api.dbiDispatch(client, &sig);
      EXPECT_EQ(sig, nullptr);
    }
  }
  void wait(const Probe &p) { wait_until([&] { return p.done; }); }

  // With a lost probe, connection_done also serves as the abnormal-disconnect callback. The probe
  // gets the connection handle so that callback can ask it for the error.
  Probe &issue_connect(const char *database, Probe *lost = nullptr) {
    Probe &p = probe("connect", 0);
    p.connection = api.dbiConnect(client, database, connection_done, &p, lost ? connection_done : nullptr, lost, 0, 0);
    if (lost != nullptr) lost->connection = p.connection;
    return p;
  }

  // Blocks until the connect completes and expects it to succeed.
  DbiHandle connect(const char *database = kDatabase, Probe *lost = nullptr) {
    Probe &p = issue_connect(database, lost);
    wait(p);
    EXPECT_EQ(p.error, 0) << p.text;
    return p.connection;
  }

  Probe &issue_execute(DbiHandle connection, const std::string &sql, const std::string &name = "execute") {
    Probe &p = probe(name, connection);
    p.handle = api.dbiExecute(connection, sql.c_str(), transaction_done, &p, 0);
    return p;
  }

  Probe &issue_query(DbiHandle connection, const std::string &sql, const std::string &name = "query",
                     int32_t limit = -1) {
    Probe &p = probe(name, connection);
    p.handle = api.dbiQuery(connection, sql.c_str(), row_callback, connection_done, &p, limit);
    return p;
  }

  Probe &execute(DbiHandle connection, const std::string &sql) {
    Probe &p = issue_execute(connection, sql);
    wait(p);
    return p;
  }

  /* Every row's first column as text. */
  std::vector<std::string> column(DbiHandle connection, const std::string &sql, const char *name,
                                  int32_t limit = -1) {
    // Only values that dbiGetColumn reads are kept, so a NULL or unknown column shortens the list
    // instead of adding an empty string.
    std::vector<std::string> values;
    Probe &p = issue_query(connection, sql, "query", limit);
    // The lambda refers to values, which lives until wait returns after the query's last callback.
    p.on_row = [&](Probe &q) {
      char text[256];
      if (api.dbiGetColumn(q.handle, name, text, sizeof text)) values.emplace_back(text);
    };
    wait(p);
    EXPECT_EQ(p.error, 0) << p.text;
    return values;
  }
};

// word2 and word107 are entries no module calls. Each returns -1, and the call of word 2 leaves
// one trace line.
TEST_F(DatabaseClientTest, AgentHandsOutTheTableAndWordsNobodyCallsAnswerMinusOne) {
  for (auto word : {reinterpret_cast<void *>(api.SQLAllocHandle), reinterpret_cast<void *>(api.SQLGetDiagRec),
                    reinterpret_cast<void *>(api.dbiConnect), reinterpret_cast<void *>(api.dbiQuery),
                    reinterpret_cast<void *>(api.dbiGetLastError)})
    EXPECT_NE(word, nullptr);
  EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(api.word2)(), -1);
  EXPECT_EQ(reinterpret_cast<intptr_t (*)()>(api.word107)(), -1);
  EXPECT_EQ(node.traces_with("database client word 2 is not supported").size(), 1u);

  // A request too short for VsDbAgentReq gets no answer, only a trace naming its size.
  SIGNAL *short_req = alloc(4, VS_DBAGENT_REQ);
  send(&short_req, hunt_w_tmo("Osa_dbAgent_proc", 0));
  EXPECT_EQ(t.receive_w_tmo(1000, {VS_DBAGENT_RSP}), nullptr);
  EXPECT_EQ(node.traces_with("VS_DBAGENT_REQ of 4 bytes").size(), 1u);
}

TEST_F(DatabaseClientTest, CallbacksRunOnlyInsideDispatchAndInIssueOrder) {
  DbiHandle c = connect();
  callback_log.clear();
  issue_execute(c, "create table t (id integer primary key, v integer)", "create");
  // Inserts go out as i3, i2, i1, so completion order can be told apart from key order.
  for (int i = 3; i >= 1; i--) issue_execute(c, "insert into t values (" + std::to_string(i) + ", 0)", "i" + std::to_string(i));
  issue_query(c, "select * from t", "q");
  // Issuing runs no callbacks; each waits for its own signal.
  EXPECT_TRUE(callback_log.empty());

  std::vector<SIGNAL *> signals; /* one signal per call */
  while (SIGNAL *s = t.receive_w_tmo(0, {DBI_SIGNO})) signals.push_back(s);
  ASSERT_EQ(signals.size(), 5u);
  EXPECT_TRUE(callback_log.empty());
  for (SIGNAL *s : signals) api.dbiDispatch(client, &s);
  // Callbacks follow issue order, and the query's three rows come before its completion.
  std::vector<std::string> expected{"create:done", "i3:done", "i2:done", "i1:done", "q:row", "q:row", "q:row", "q:done"};
  EXPECT_EQ(callback_log, expected);
  // Reading back sorts by primary key, not by insertion order.
  EXPECT_EQ(column(c, "select id from t", "id"), (std::vector<std::string>{"1", "2", "3"})); /* key order */
}

TEST_F(DatabaseClientTest, AWaitLoopRunsTheCallbacksOfEveryOperationWhoseSignalItDispatches) {
  DbiHandle c = connect();
  callback_log.clear();
  execute(c, "create table t (id integer primary key)");
  // 'tables' is the catalogue and holds only t here, so each query delivers one row.
  Probe &a = issue_query(c, "select * from tables", "a");
  Probe &b = issue_query(c, "select * from tables", "b");
  Probe *later = nullptr;
  // An operation issued inside a callback does not complete there; it gets a signal of its own.
  a.on_done = [&](Probe &) {
    later = &issue_execute(c, "insert into t values (1)", "later"); /* a call from inside a callback */
    EXPECT_FALSE(later->done);
  };
  // Waiting for b also dispatches a's signal, because the loop handles every DBI_SIGNO it
  // receives.
  wait(b);
  EXPECT_TRUE(a.done);
  ASSERT_NE(later, nullptr);
  EXPECT_FALSE(later->done);
  wait(*later);
  EXPECT_EQ(later->error, 0);
  EXPECT_EQ(callback_log, (std::vector<std::string>{"execute:done", "a:row", "a:done", "b:row", "b:done", "later:done"}));
}

TEST_F(DatabaseClientTest, ColumnsAreReadByNameWithoutRegardToCaseAsIntegerOrTruncatedText) {
  DbiHandle c = connect();
  // The leading persistent is dropped, which leaves five columns for the five values.
  execute(c, "create table t (persistent, theclientsuniqueid integer primary key, slotposition integer, "
             "name varchar(90), note varchar(90), numtext varchar(90))");
  // 4294967295 does not fit in int32_t and reads back as the same 32 bits.
  execute(c, "insert into t values (4294967295, 7, 'abcdefghijklmnopqrstuvwxyz', NULL, ' 123 ')");
  Probe &q = issue_query(c, "select * from t");
  q.on_row = [&](Probe &p) {
    int32_t value = 0;
    char text[10];
    char guard[16];
    memset(guard, 'G', sizeof guard);
    // bounded sits two bytes into a 16-byte block of 'G'. A write past its 10 bytes would show at
    // bounded[10].
    char *bounded = guard + 2;
    auto last = [&] { return api.dbiGetLastError(p.handle, nullptr, 0, nullptr); };

    // A size of 4 reads the value as an integer, and names match in any case.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "slotPosition", &value, 4), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(last(), 0);
    EXPECT_EQ(api.dbiGetColumn(p.handle, "TheClientsUniqueId", &value, 4), 1);
    EXPECT_EQ(static_cast<uint32_t>(value), 0xFFFFFFFFu);
    // Text with spaces around its digits still reads as a number.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "numtext", &value, 4), 1);
    EXPECT_EQ(value, 123);
    // Any other size reads the value as text.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "slotposition", text, sizeof text), 1);
    EXPECT_STREQ(text, "7");

    // Ten bytes keep nine characters and the terminator; the rest of the alphabet is cut.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "NAME", bounded, 10), 1);
    EXPECT_STREQ(bounded, "abcdefghi");
    EXPECT_EQ(bounded[10], 'G');

    // A NULL column reads as a failure with DBI_ERR_NULL_VALUE, both as text and as integer.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "note", text, sizeof text), 0);
    EXPECT_EQ(last(), DBI_ERR_NULL_VALUE);
    EXPECT_EQ(api.dbiGetColumn(p.handle, "note", &value, 4), 0);
    EXPECT_EQ(last(), DBI_ERR_NULL_VALUE);

    // An unknown name and text that is no number fail with some other error code.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "nosuchcolumn", text, sizeof text), 0);
    EXPECT_NE(last(), 0);
    EXPECT_NE(last(), DBI_ERR_NULL_VALUE);
    EXPECT_EQ(api.dbiGetColumn(p.handle, "name", &value, 4), 0); /* text that is no number */
    EXPECT_NE(last(), 0);
    EXPECT_NE(last(), DBI_ERR_NULL_VALUE);
    // persistent was dropped from the table, so no column has that name.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "persistent", text, sizeof text), 0);

    // dbiGetError on the connection reports 0 while the query is still delivering rows.
    EXPECT_EQ(api.dbiGetError(c, nullptr, 0, nullptr), 0); /* a good query inside its row callback */
  };
  q.on_done = [&](Probe &p) {
    char text[10];
    // After the last row has been delivered, reading a column fails.
    EXPECT_EQ(api.dbiGetColumn(p.handle, "name", text, sizeof text), 0); /* no current row any more */
    EXPECT_NE(api.dbiGetLastError(p.handle, nullptr, 0, nullptr), 0);
  };
  wait(q);
  EXPECT_EQ(q.rows, 1u);
  EXPECT_EQ(q.error, 0);
}

/* A value that is no 32-bit integer is refused, never cut to fit: the
** buffer keeps what it held. Unsigned identifiers above 2^31 read back. */
TEST_F(DatabaseClientTest, OnlyWholeNumbersOfThirtyTwoBitsReadAsIntegers) {
  struct Case {
    const char *value;
    int32_t result; /* 1 read, 0 refused */
    // The 32 bits expected after a successful read, taken as unsigned.
    uint32_t read;
  } cases[] = {
      {"2.5", 0, 0},
      {"-0.5", 0, 0},
      {"3.0", 1, 3},                  /* a real column keeps 3 as 3.0 */
      {"8589934591", 0, 0},           /* 33 bits */
      {"4294967296", 0, 0},           /* 2^32 */
      {"4294967295", 1, 0xFFFFFFFFu}, /* the largest unsigned identifier */
      {"-2147483648", 1, 0x80000000u},
      {"-2147483649", 0, 0},
      {"1e300", 0, 0},
      {"'8589934591'", 0, 0},         /* the same as text */
      {"' 77 '", 1, 77},
  };
  DbiHandle c = connect();
  execute(c, "create table t (id integer primary key, v)"); /* v keeps every value as it is given */
  int id = 1;
  for (const Case &k : cases) execute(c, "insert into t values (" + std::to_string(id++) + ", " + k.value + ")");
  size_t row = 0;
  Probe &q = issue_query(c, "select v from t order by id");
  q.on_row = [&](Probe &p) {
    // Rows arrive in id order, which is the order of cases, so the row count indexes the case
    // table.
    const Case &k = cases[row++];
    // A marker value shows whether a refused read wrote anything.
    uint32_t value = 0x5A5A5A5A;
    EXPECT_EQ(api.dbiGetColumn(p.handle, "v", &value, 4), k.result) << k.value;
    int32_t error = api.dbiGetLastError(p.handle, nullptr, 0, nullptr);
    if (k.result == 1) {
      EXPECT_EQ(value, k.read) << k.value;
      EXPECT_EQ(error, 0) << k.value;
    } else {
      EXPECT_EQ(value, 0x5A5A5A5Au) << k.value;
      // Every refusal gives DBI_ERR_CONVERSION: a fraction, too many bits, or text that overflows.
      EXPECT_EQ(error, DBI_ERR_CONVERSION) << k.value;
    }
  };
  wait(q);
  EXPECT_EQ(row, std::size(cases));
  EXPECT_EQ(q.error, 0);
}

TEST_F(DatabaseClientTest, TheLeadingPersistentKeywordOfAColumnListIsDropped) {
  struct Case {
    std::string sql;
    std::vector<std::string> columns;
  } cases[] = {
      {"create table a (persistent, x integer primary key, y integer)", {"x", "y"}},
      {"CREATE TABLE b (PERSISTENT x integer, y integer)", {"x", "y"}},
      {"create  table  c (  Persistent ,x integer)", {"x"}},
      {"create table d (persistentid integer, y integer)", {"persistentid", "y"}},
      {"create table e (x integer, persistent integer)", {"x", "persistent"}},
  };
  // Only a standalone persistent word at the start of the list goes, whatever its case and
  // spacing. persistentid, and a later column named persistent, both stay.
  DbiHandle c = connect();
  for (const Case &k : cases) {
    Probe &p = execute(c, k.sql);
    EXPECT_EQ(p.error, 0) << k.sql << ": " << p.text;
  }
  for (const Case &k : cases) {
    // The table name is the single letter two characters before '(' in each statement.
    std::string table(1, k.sql[k.sql.find('(') - 2]);
    EXPECT_EQ(column_names(file, table), k.columns) << k.sql;
  }
}

TEST_F(DatabaseClientTest, TheCatalogueListsEveryTableInLowerCaseAndCannotBeReplaced) {
  DbiHandle c = connect();
  execute(c, "create table BcLrsHschMgrC_7 (persistent, theclientsuniqueid integer primary key)");
  execute(c, "create table scccemzbtdbid_3 (id integer primary key)");
  // Names are listed in lower case; BcLrsHschMgrC_7 appears as bclrshschmgrc_7.
  EXPECT_EQ(column(c, "select name from tables order by name", "name"),
            (std::vector<std::string>{"bclrshschmgrc_7", "scccemzbtdbid_3"}));
  // A limit of 1 keeps one row even when more would match.
  EXPECT_EQ(column(c, "select name from tables where name='bclrshschmgrc_7'", "name", 1).size(), 1u);
  EXPECT_EQ(column(c, "select name from tables where name like 'scccem%'", "name", 1).size(), 1u);
  EXPECT_EQ(column(c, "select name from tables", "name", 1).size(), 1u);
  // Filtering with the original mixed case finds nothing, since the catalogue's rows hold only
  // lower-case names.
  EXPECT_TRUE(column(c, "select name from tables where name='BcLrsHschMgrC_7'", "name").empty());

  // Creating, dropping or replacing the catalogue fails, in any case.
  for (const char *sql : {"create table tables (a integer)", "create table TABLES (a integer)", "drop view tables",
                          "drop table tables", "create view tables as select 1 as name"}) {
    Probe &p = execute(c, sql);
    EXPECT_NE(p.error, 0) << sql;
  }
  EXPECT_EQ(column(c, "select name from tables", "name").size(), 2u);
  // The catalogue is not an object in the file's own schema.
  EXPECT_EQ(count_in_file(file, "select count(*) from sqlite_master where name = 'tables'"), 0);
}

TEST_F(DatabaseClientTest, FailingStatementsReportACodeTheNativeErrorAndATruncatedText) {
  DbiHandle c = connect();
  execute(c, "create table t (id integer primary key, v integer)");
  execute(c, "insert into t values (1, 1)");
  struct Case {
    const char *sql;
    int32_t native;
  } cases[] = {
      {"create table t (id integer)", SQLITE_ERROR},
      {"drop table absent", SQLITE_ERROR},
      {"insert into t values (1, 2)", SQLITE_CONSTRAINT_PRIMARYKEY},
      {"insert into t values (", SQLITE_ERROR},
      {"begin", SQLITE_AUTH}, /* transactions are the library's */
  };
  // Each failure reports DBI_ERR_SQL, with SQLite's extended code as the native error. The 8-byte
  // buffer gets seven characters and a terminator.
  for (const Case &k : cases) {
    Probe &p = issue_execute(c, k.sql);
    p.on_done = [&](Probe &q) {
      char small[8];
      memset(small, 'x', sizeof small);
      int32_t native = 0;
      EXPECT_EQ(api.dbiGetTransactionError(q.handle, small, sizeof small, &native), DBI_ERR_SQL);
      EXPECT_EQ(strlen(small), 7u);
      EXPECT_EQ(native, k.native);
    };
    wait(p);
    EXPECT_EQ(p.error, DBI_ERR_SQL) << k.sql;
    EXPECT_FALSE(p.text.empty());
  }
  // A failed query delivers no rows and reports through its connection.
  Probe &q = issue_query(c, "select * from absent");
  wait(q);
  EXPECT_EQ(q.error, DBI_ERR_SQL);
  EXPECT_EQ(q.rows, 0u);
  // The duplicate insert changed nothing: row 1 still holds 1.
  EXPECT_EQ(count_in_file(file, "select v from t where id = 1"), 1);
}

TEST_F(DatabaseClientTest, StatementsIssuedBackToBackAreCommittedBeforeTheFirstCompletionAndFailAlone) {
  DbiHandle c = connect();
  execute(c, "create table t (id integer primary key, v integer)");
  Probe &first = issue_execute(c, "insert into t values (1, 0)", "first");
  Probe &dup = issue_execute(c, "insert into t values (1, 0)", "dup");
  // One text with two inserts; they commit together.
  Probe &third = issue_execute(c, "insert into t values (3, 0); insert into t values (4, 0)", "third");
  // The second insert collides with id 3, so the first of the pair, id 5, is undone as well.
  Probe &bad_pair = issue_execute(c, "insert into t values (5, 0); insert into t values (3, 0)", "pair");
  int64_t seen_by_first = -1;
  // Counted from another handle when the first completes. By then ids 1, 3 and 4 are already
  // committed, so all statements issued so far have run.
  first.on_done = [&](Probe &) { seen_by_first = count_in_file(file, "select count(*) from t"); };
  wait(bad_pair);
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(dup.error, DBI_ERR_SQL);
  EXPECT_EQ(third.error, 0);
  EXPECT_EQ(bad_pair.error, DBI_ERR_SQL); /* a text runs whole or not at all */
  EXPECT_EQ(seen_by_first, 3);
  EXPECT_EQ(count_in_file(file, "select count(*) from t"), 3);
  EXPECT_EQ(count_in_file(file, "select count(*) from t where id = 5"), 0);

  // There is one log for the one connection, with one entry per issued text: the create and four
  // inserts. Entry 2 is the duplicate, whose text equals the first's.
  auto logs = library().connection_logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].file, file);
  EXPECT_EQ(logs[0].statements.size(), 5u);
  EXPECT_EQ(logs[0].statements[2], "insert into t values (1, 0)");
}

/* FAIL conflict resolution keeps what a statement did before it failed;
** the library still undoes the whole statement. */
TEST_F(DatabaseClientTest, AFailingStatementLeavesNothingEvenWhenItsConflictResolutionIsFail) {
  DbiHandle c = connect();
  execute(c, "create table g (id integer primary key)");
  // Under FAIL, 10 and 11 would stay after the third row clashes, yet the library leaves the table
  // empty.
  EXPECT_EQ(execute(c, "insert or fail into g values (10), (11), (10)").error, DBI_ERR_SQL);
  EXPECT_EQ(count_in_file(file, "select count(*) from g"), 0);

  /* the table that resolves with FAIL is made in the same group as the insert */
  issue_execute(c, "create table f (id integer primary key, v integer unique on conflict fail)");
  issue_execute(c, "insert into f values (1, 1)");
  // (3, 1) clashes on v with row 1. The already inserted (2, 2) is undone too, and the next insert
  // still succeeds.
  Probe &multi = issue_execute(c, "insert into f values (2, 2), (3, 1), (4, 4)");
  Probe &after = issue_execute(c, "insert into f values (5, 5)");
  wait(after);
  EXPECT_EQ(multi.error, DBI_ERR_SQL);
  EXPECT_EQ(after.error, 0);
  EXPECT_EQ(column(c, "select id from f", "id"), (std::vector<std::string>{"1", "5"}));
}

/* However the database resolves a full disk, what each statement reports
** matches what the file holds. */
TEST_F(DatabaseClientTest, AFullDatabaseFailsOnlyWhatItDidNotKeep) {
  DbiHandle c = connect();
  execute(c, "create table big (id integer primary key, data blob)");
  // Caps the file at 12 pages, so twelve 3000-byte blobs cannot all fit.
  execute(c, "pragma max_page_count = 12");
  std::vector<Probe *> inserts;
  for (int i = 1; i <= 12; i++)
    inserts.push_back(&issue_execute(c, "insert into big values (" + std::to_string(i) + ", zeroblob(3000))"));
  wait(*inserts.back());
  int failures = 0;
  for (int i = 1; i <= 12; i++) {
    Probe &p = *inserts[static_cast<size_t>(i - 1)];
    bool kept = count_in_file(file, "select count(*) from big where id = " + std::to_string(i)) == 1;
    // A reported success must match a row in the file, and a failure must match its absence.
    EXPECT_EQ(p.error == 0, kept) << "insert " << i << ": " << p.text;
    failures += p.error != 0;
  }
  EXPECT_GT(failures, 0);
}

TEST_F(DatabaseClientTest, ADroppedConnectionFailsItsOpenWorkAndRunsTheAbnormalDisconnectCallback) {
  Probe &lost = probe("lost", 0);
  // lost receives the abnormal-disconnect callback.
  DbiHandle c = connect(kDatabase, &lost);
  execute(c, "create table t (id integer primary key)");
  Probe &pending = issue_execute(c, "insert into t values (1)", "pending");
  // Drops the one open connection; a second call finds none left.
  EXPECT_EQ(library().drop_connections(kDatabase), 1);
  EXPECT_EQ(library().drop_connections(kDatabase), 0);
  wait(lost);
  // The pending insert fails along with the connection and leaves nothing in the file.
  EXPECT_EQ(pending.error, DBI_ERR_CONNECTION_LOST);
  EXPECT_EQ(lost.error, DBI_ERR_CONNECTION_LOST);
  // The abnormal-disconnect callback runs after the failed work.
  EXPECT_EQ(callback_log.back(), "lost:done");
  EXPECT_EQ(count_in_file(file, "select count(*) from t"), 0);
  Probe &after = execute(c, "insert into t values (2)");
  // The handle stays unusable after the loss.
  EXPECT_NE(after.error, 0);
}

TEST_F(DatabaseClientTest, ConnectsFailForRefusalOrAnUnknownDatabaseAndDisconnectsOnlyOnce) {
  library().refuse_connects(true);
  Probe &refused = issue_connect(kDatabase);
  wait(refused);
  EXPECT_EQ(refused.error, DBI_ERR_CONNECT_REFUSED);
  library().refuse_connects(false);

  // No setting names ose/nowhere and no db.default is set, so the name is unknown.
  Probe &unknown = issue_connect("ose/nowhere");
  wait(unknown);
  EXPECT_EQ(unknown.error, DBI_ERR_UNKNOWN_DATABASE);

  DbiHandle c = connect();
  Probe &bye = probe("bye", c);
  api.dbiDisconnect(c, connection_done, &bye);
  wait(bye);
  EXPECT_EQ(bye.error, 0);
  // After a disconnect the handle takes no statements, and a second disconnect fails.
  EXPECT_NE(execute(c, "create table t (id integer)").error, 0);
  Probe &again = probe("again", c);
  api.dbiDisconnect(c, connection_done, &again);
  wait(again);
  EXPECT_NE(again.error, 0);
}

/* The connect fails at once, and the cause (the path and SQLite's own
** message) reaches the caller's dbiGetError and the node's trace. */
TEST_F(DatabaseClientTest, AConnectToAFileThatIsNoDatabaseOrHasNoFolderFailsWithItsCause) {
  std::string garbage = dir.file("garbage.db");
  FILE *f = fopen(garbage.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("this is a text file, not a database\n", f);
  fclose(f);
  struct Case {
    std::string file;
    std::string cause;
  } cases[] = {
      {garbage, "cannot open " + garbage + ": file is not a database"},
      {dir.file("nowhere/rtrdb.db"), "cannot open " + dir.file("nowhere/rtrdb.db") + ": unable to open database file"},
  };
  for (const Case &k : cases) {
    node.set_setting(std::string("db.") + kDatabase, k.file);
    Probe &p = issue_connect(kDatabase);
    wait(p);
    EXPECT_EQ(p.error, DBI_ERR_SQL) << k.file;
    // The caller sees the cause cut to the 199 characters connection_done can hold, while the
    // trace carries it whole.
    EXPECT_EQ(p.text, k.cause.substr(0, 199));
    EXPECT_EQ(node.traces_with("connect to ose/rtrdb failed: " + k.cause).size(), 1u) << k.file;
  }
  struct stat st;
  EXPECT_NE(stat(dir.file("nowhere").c_str(), &st), 0); /* nothing was made on the way */
}

TEST_F(DatabaseClientTest, TheFailHookFailsMatchingStatementsAndTheLogKeepsEveryText) {
  DbiHandle c = connect();
  execute(c, "create table t (id integer primary key)");
  // The pattern matches 'values (2)' although the case differs. An empty pattern in the next call
  // turns matching off.
  library().fail_statements("VALUES (2)");
  EXPECT_EQ(execute(c, "insert into t values (1)").error, 0);
  EXPECT_EQ(execute(c, "insert into t values (2)").error, DBI_ERR_SQL);
  library().fail_statements("");
  EXPECT_EQ(execute(c, "insert into t values (2)").error, 0);
  EXPECT_EQ(count_in_file(file, "select count(*) from t"), 2);
  // The log keeps all four texts, the failed one included.
  EXPECT_EQ(library().connection_logs()[0].statements.size(), 4u);
}

TEST_F(DatabaseClientTest, NamesMapToFilesThroughSettingsWithWalByDefault) {
  /* a relative name is taken from the working directory, never below the root */
  node.set_setting("db.default", std::filesystem::relative(dir.file("other.db")).string());
  // kDatabase keeps its own setting, while ose/other has none and falls back to db.default.
  DbiHandle mapped = connect(kDatabase);
  DbiHandle other = connect("ose/other");
  execute(mapped, "create table a (id integer)");
  execute(other, "create table b (id integer)");
  auto logs = library().connection_logs();
  ASSERT_EQ(logs.size(), 2u);
  // The relative default is logged as the absolute path inside the temporary folder.
  EXPECT_EQ(logs[1].file, dir.file("other.db"));
  EXPECT_EQ(count_in_file(file, "select count(*) from sqlite_master where name = 'a'"), 1);
  EXPECT_EQ(count_in_file(dir.file("other.db"), "select count(*) from sqlite_master where name = 'b'"), 1);
  sqlite3 *db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt *stmt = nullptr;
  // A fresh handle reads the journal mode the library set on the file.
  sqlite3_prepare_v2(db, "pragma journal_mode", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // An unknown journal mode fails the connect.
  node.set_setting("db.journal_mode", "sideways");
  Probe &bad = issue_connect(kDatabase);
  wait(bad);
  EXPECT_NE(bad.error, 0);
}

TEST_F(DatabaseClientTest, ConnectionsToOneFileTakeTurnsWithoutWaitingForEachOther) {
  // A second name for the same file, reached through a different spelling of its path.
  node.set_setting("db.ose/alias", dir.path() + "/./rtrdb.db");
  DbiHandle a = connect();
  DbiHandle b = connect("ose/alias");
  execute(a, "create table t (id integer primary key)");
  Probe &first = issue_execute(a, "insert into t values (1)");
  Probe &second = issue_execute(b, "insert into t values (2)"); /* a still holds its group open */
  Probe &third = issue_execute(a, "insert into t values (3)");
  wait(third);
  EXPECT_EQ(first.error, 0) << first.text;
  EXPECT_EQ(second.error, 0) << second.text;
  EXPECT_EQ(third.error, 0) << third.text;
  // All three inserts end up committed in the one file.
  EXPECT_EQ(count_in_file(file, "select count(*) from t"), 3);
}

TEST_F(DatabaseClientTest, WorkOfAProcessThatDiedIsCommittedWhenTheFileIsUsedAgain) {
  DbiHandle c = connect();
  execute(c, "create table t (id integer primary key)");
  // The writer connects and executes without callbacks, then sleeps. It dies with its work issued
  // but never waited for.
  PROCESS writer = node.start_platform_process("writer", [] {
    const VirtaDbApi &lib = DatabaseService::api();
    lib.dbiInit();
    DbiHandle own = lib.dbiConnect(lib.dbiGetClient(), kDatabase, nullptr, nullptr, nullptr, nullptr, 0, 0);
    lib.dbiExecute(own, "insert into t values (42)", nullptr, nullptr, 0);
    delay(1000000);
  });
  // Lets the writer run before it is killed and again after.
  t.run_for(10);
  kill_proc(writer);
  t.run_for(10);
  EXPECT_EQ(column(c, "select id from t", "id"), std::vector<std::string>{"42"});
  // This connect also makes the library mark the dead process's connection closed, seen in the
  // second of three logs.
  connect(); /* the library forgets the dead process */
  auto logs = library().connection_logs();
  ASSERT_EQ(logs.size(), 3u);
  EXPECT_FALSE(logs[1].open);
}

/* ---- the SQL-CLI words ---- */

struct SqlCliTest : DatabaseClientTest {
  SQLHANDLE env = 0, dbc = 0, stmt = 0;

  // Environment, connection and statement are made in that order, each from the one before. The
  // async-events attribute is set on the environment before any connection exists.
  void SetUp() override {
    DatabaseClientTest::SetUp();
    ASSERT_EQ(api.SQLAllocHandle(SQL_HANDLE_ENV, 0, &env), SQL_SUCCESS);
    ASSERT_EQ(api.SQLSetEnvAttr(env, DBI_ATTR_ASYNC_EVENTS, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    ASSERT_EQ(api.SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(api.SQLConnect(dbc, kDatabase, SQL_NTS, nullptr, SQL_NTS, nullptr, SQL_NTS), SQL_SUCCESS);
    ASSERT_EQ(api.SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
  }

  // Returns 'none' when no diagnostic record has that number; otherwise the SQLSTATE and the
  // message.
  std::string diagnostic(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record = 1) {
    char state[6] = "";
    char message[256] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (api.SQLGetDiagRec(type, handle, record, state, &native, message, sizeof message, &length) != SQL_SUCCESS)
      return "none";
    return std::string(state) + " " + message;
  }
};

TEST_F(SqlCliTest, StatementsRunSynchronouslyAndFetchWalksTheRows) {
  EXPECT_EQ(api.SQLExecDirect(stmt, "create table t (persistent, id integer primary key)", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(count_in_file(file, "select count(*) from sqlite_master where name = 't'"), 1); /* committed at once */
  EXPECT_EQ(api.SQLExecDirect(stmt, "select name from tables where name='t'", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(api.SQLFetch(stmt), SQL_SUCCESS);
  // The query has one row, so the second fetch reports SQL_NO_DATA.
  EXPECT_EQ(api.SQLFetch(stmt), SQL_NO_DATA);
  EXPECT_EQ(api.SQLCloseCursor(stmt), SQL_SUCCESS);
  EXPECT_EQ(api.SQLExecDirect(stmt, "select name from tables where name='u'", SQL_NTS), SQL_SUCCESS);
  EXPECT_EQ(api.SQLFetch(stmt), SQL_NO_DATA);

  EXPECT_EQ(api.SQLExecDirect(stmt, "selec nonsense", SQL_NTS), SQL_ERROR);
  // A syntax error is diagnosed as 42000, with a single record.
  EXPECT_EQ(diagnostic(SQL_HANDLE_STMT, stmt).substr(0, 6), "42000 ");
  EXPECT_EQ(diagnostic(SQL_HANDLE_STMT, stmt, 2), "none");
  // Only the first 24 characters, 'insert into t values (1)', run; 'garbage' is ignored.
  EXPECT_EQ(api.SQLExecDirect(stmt, "insert into t values (1)garbage", 24), SQL_SUCCESS); /* the length counts */

  EXPECT_EQ(api.SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
  EXPECT_EQ(api.SQLDisconnect(dbc), SQL_SUCCESS);
  EXPECT_EQ(api.SQLFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
  EXPECT_EQ(api.SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
  // A freed environment cannot be freed again.
  EXPECT_EQ(api.SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_ERROR);
}

TEST_F(SqlCliTest, ALostConnectionIsAnEnvironmentEventAndDiagnosed08S01) {
  EXPECT_EQ(library().drop_connections(kDatabase), 1);
  SIGNAL *sig = t.receive_w_tmo(1000, {DBI_SIGNO});
  ASSERT_NE(sig, nullptr);
  // A signal handed to another environment is refused and left with the caller.
  EXPECT_EQ(api.dbiEnvHandleSignal(env + 1000, &sig), SQL_NO_DATA); /* not for that environment */
  ASSERT_EQ(api.dbiEnvHandleSignal(env, &sig), SQL_SUCCESS);
  EXPECT_EQ(sig, nullptr);
  // second starts at 7, and its value is not checked.
  uint16_t function = 0, second = 7;
  SQLHANDLE handle = 0;
  // There is exactly one connection-lost event, naming dbc; the queue is empty after it.
  ASSERT_EQ(api.dbiEnvGetEvent(env, &function, &second, &handle), SQL_SUCCESS);
  EXPECT_EQ(function, DBI_EVENT_CONNECTION_LOST);
  EXPECT_EQ(handle, dbc);
  EXPECT_EQ(api.dbiEnvGetEvent(env, &function, &second, &handle), SQL_NO_DATA);

  EXPECT_EQ(api.SQLExecDirect(stmt, "select 1", SQL_NTS), SQL_ERROR);
  // Statements on the lost connection fail with 08S01.
  EXPECT_EQ(diagnostic(SQL_HANDLE_STMT, stmt).substr(0, 6), "08S01 ");

  // A signal with another number does not belong to the environment, so the caller still owns it
  // and frees it.
  SIGNAL *other = alloc(8, 1234);
  EXPECT_EQ(api.dbiEnvHandleSignal(env, &other), SQL_NO_DATA);
  free_buf(&other);
}

}  // namespace

/* The tables of a file are read as the engine's own statements read: a
** lock another program holds is waited for (here released once the wait
** has begun), and a file whose tables cannot be read is a failure with the
** cause, never a file without tables (which would hide a marker of work
** under way). */
TEST(TablesIn, WaitsForALockAndRefusesAFileItCannotRead) {
  TempDir dir;
  const std::string file = dir.file("locked.db");
  sqlite3 *holder = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
  // Uses rollback journal mode, so the exclusive transaction blocks readers, which WAL mode would
  // not do.
  ASSERT_EQ(sqlite3_exec(holder, "pragma journal_mode=delete; create table SueStepUnderWay_x (a integer); "
                                 "begin exclusive; insert into SueStepUnderWay_x values (1)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  host::db::LockWait wait;
  // The timeout is long, so only the release inside waiting can end the wait.
  wait.timeout_ms = 600000;
  bool waited = false;
  wait.waiting = [&] { /* the reader waits now: the holder lets go */
    waited = true;
    sqlite3_exec(holder, "commit", nullptr, nullptr, nullptr);
  };
  std::vector<std::string> tables;
  host::db::Outcome read = host::db::tables_in(file, &tables, wait);
  EXPECT_TRUE(read.ok()) << read.text;
  EXPECT_TRUE(waited);
  // The table name keeps its case, unlike in the catalogue the client sees.
  EXPECT_EQ(tables, std::vector<std::string>{"SueStepUnderWay_x"});
  sqlite3_close(holder);

  const std::string garbage = dir.file("garbage.db");
  std::ofstream(garbage) << "no database in here, but more than a header's worth of it: "
                         << std::string(200, 'x') << "\n";
  read = host::db::tables_in(garbage, &tables);
  EXPECT_FALSE(read.ok());
  // The failure names the file and SQLite's message, and no tables are reported.
  EXPECT_EQ(read.text, "cannot open " + garbage + ": file is not a database");
  EXPECT_TRUE(tables.empty());
}
