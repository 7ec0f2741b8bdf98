/*
** The shared fixture of the table-library tests (see table_fixture.h).
*/
#include "table_fixture.h"

#include <sqlite3.h>

#include "database_access.h"
#include "sue_step.h"
#include "table_conversion.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace table_test {

// Opens the file outside the client and runs every statement in sql. An error fails the test and
// shows SQLite's message and the SQL.
void exec_sql(const std::string &file, const std::string &sql) {
  sqlite3 *db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  char *message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

// Opens the file read-only, so nothing here can change it, and runs only the first statement of
// sql.
std::vector<Row> query_sql(const std::string &file, const std::string &sql) {
  std::vector<Row> result;
  sqlite3 *db = nullptr;
  // A file that cannot be opened yields no rows and no test failure.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return result;
  }
  sqlite3_stmt *stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      Row row;
      for (int i = 0; i < sqlite3_column_count(stmt); i++) {
        const unsigned char *text = sqlite3_column_text(stmt, i);
        // A NULL column value comes back as a null pointer and is stored as "NULL".
        row.emplace_back(text ? reinterpret_cast<const char *>(text) : "NULL");
      }
      result.push_back(row);
    }
  } else {
    // A statement that cannot be prepared fails the test and returns no rows.
    ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return result;
}

std::vector<std::string> withoutUnderWayMarkers(const std::vector<std::string> &statements) {
  std::vector<std::string> own;
  for (const std::string &statement : statements)
    if (statement.find(STEP_UNDER_WAY_PREFIX) == std::string::npos) own.push_back(statement);
  return own;
}

namespace {

/* The platform clients a conversion module starts before its service runs:
** trace registration, the database name process, the client table. */
void start_clients_once(testkit::TestNode &node, testkit::Tester &t) {
  // The node lives for the whole program, so the clients start once, with the first test.
  static bool started = false;
  if (started) return;
  started = true;
  teInit();
  teRegisterProcess();
  node.start_platform_process("VsDb_name_proc", [] {
    teInit();
    VsDb_name_proc();
  });
  // Lets the started name process run before the client's function table is fetched.
  t.run_for(10);
  VirtaDbAgent_fetchApi();
}

}  // namespace

void TableLibraryTest::SetUp() {
  start_clients_once(node, t);
  // Each test's library connects to that test's own database file.
  node.set_setting("db.ose/rtrdb", file);
  library().keep_statement_log(true);
  node.traces().set_mask("tester", TE_DEFAULT_MASK | (1u << TE_DETAIL5));
  node.traces().clear();
  // The client is set up again and the context rebuilt for every test, as a service would fill it.
  virtaDbApi.dbiInit();
  env = {};
  env.clientHandle = virtaDbApi.dbiGetClient();
  env.connectionHandle = 0;
  env.connected = 0;
}

void TableLibraryTest::TearDown() {
  // Clears an error the test left before the disconnect is checked.
  env.error = 0;
  if (env.connected) {
    EXPECT_TRUE(BlibSueDisConnectFromDb(&env));
  }
  /* Nothing of a test may stay queued for the next one. */
  EXPECT_EQ(t.receive_w_tmo(0, {DBI_SIGNO}), nullptr);
}

void TableLibraryTest::connect() { ASSERT_TRUE(BlibSueConnectToDb(&env)); }

std::vector<Row> TableLibraryTest::rows(const std::string &sql) {
  // Commits what the client holds open so a query on the file sees the client's writes.
  library().commit_open_transactions();
  return query_sql(file, sql);
}

std::vector<std::string> TableLibraryTest::statements() {
  // Only the current connection's log counts. An unknown handle gives no statements.
  for (auto &log : library().connection_logs())
    if (log.handle == env.connectionHandle) return withoutUnderWayMarkers(log.statements);
  return {};
}

std::vector<std::string> TableLibraryTest::traced(uint32_t group, const std::string &part) {
  std::vector<std::string> texts;
  for (auto &r : node.traces().records())
    if (r.group == group && r.text.find(part) != std::string::npos) texts.push_back(r.text);
  return texts;
}

bool TableLibraryTest::has_table(const std::string &name) {
  // The name is compared without regard to case.
  return !rows("select name from sqlite_master where type='table' and lower(name)=lower('" + name + "')").empty();
}

}  // namespace table_test
