/*
** What the table-library tests share: one node per test program (the
** library's module data lives as long as the program, as in a module), with
** the platform clients started the way a module starts them, a fresh SQLite
** database file per test, and a conversion context filled as a conversion
** service fills it (dbiInit, dbiGetClient).
*/
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion_context.h"
#include "database_client.h"
#include "te_handlers.h"
#include "testkit.h"

namespace table_test {

using Row = std::vector<std::string>; /* "NULL" for a NULL value */

/* Runs statements on a database file directly (outside the client). */
void exec_sql(const std::string &file, const std::string &sql);
/* Rows of a query on a database file; values as text, NULL as "NULL". */
std::vector<Row> query_sql(const std::string &file, const std::string &sql);
/* The statements but those by which the step engine marks a step under way
** (the tables "SueStepUnderWay_<step>"): what a step's own work issued. */
std::vector<std::string> withoutUnderWayMarkers(const std::vector<std::string> &statements);

class TableLibraryTest : public testkit::SharedNodeTest {
 public:
  void SetUp() override;
  void TearDown() override;

  host::DatabaseService &library() { return *host::DatabaseService::of(node); }
  /* Connects through the library; fails the test when it can not. */
  void connect();
  /* Statements in the database: commits what the client holds open first. */
  std::vector<Row> rows(const std::string &sql);
  void exec(const std::string &sql) {
    library().commit_open_transactions();
    exec_sql(file, sql);
  }
  /* Every statement the current connection issued, in order. */
  std::vector<std::string> statements();
  /* Texts of the trace records of a group containing the part. */
  std::vector<std::string> traced(uint32_t group, const std::string &part);
  bool has_table(const std::string &name);

  testkit::TempDir dir;
  std::string file = dir.file("rtrdb.db");
  DbClientEnvironment env{};
  char reason[SUE_REASON_SIZE] = "";
};

}  // namespace table_test
