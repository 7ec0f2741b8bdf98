/*
** The fetch of the database client table at module start, and the calls a
** module makes through it.
*/
#include <gtest/gtest.h>

#include "testkit.h"
#include "virta_dbagent.h"

using namespace testkit;

namespace {

// Loading the module fetches the client table and defines the interface object, with no halt and
// no error.
TEST(DatabaseAgentFetch, ModuleGetsTheTableAndDefinesItsInterfaceObject) {
  TempDir dir;
  TestNode node(dir);
  Tester t(node);
  node.load("vesmar");
  t.run_for(100);
  EXPECT_TRUE(node.traces().has_object("VIRTA_DBI_IF"));
  EXPECT_FALSE(node.halted());
  EXPECT_TRUE(node.errors().empty());
}

TEST(DatabaseAgentFetch, NoAgentStopsTheNodeAfterHalfAnHourAndLaterHooksDoNotRun) {
  TempDir dir;
  NodeConfig config;
  config.settings["db.agent"] = "0";
  TestNode node(dir, config);
  Tester t(node);
  node.load("vesmar");
  // With db.agent set to 0, no agent answers. The node survives 1799999 ms and halts within two
  // more, at the 1800000 ms named in the trace.
  t.run_for(1799999);
  EXPECT_FALSE(node.halted());
  t.run_for(2);
  EXPECT_TRUE(node.halted());
  EXPECT_EQ(node.kernel().halt_code(), 0xF0F0F0F2u);
  EXPECT_EQ(node.traces_with("No response hunting for Osa_dbAgent_proc after 1800000 msec.").size(), 1u);
  // The halt comes before the interface object is defined.
  EXPECT_FALSE(node.traces().has_object("VIRTA_DBI_IF"));
}

struct FetchedTable : SharedNodeTest {};

TEST_F(FetchedTable, CalledWordsWorkThroughTheTable) {
  // Fetches the table directly, then calls through its function pointers: init, client lookup, and
  // allocating and freeing an environment handle.
  VirtaDbAgent_fetchApi();
  ASSERT_NE(virtaDbApi.dbiInit, nullptr);
  virtaDbApi.dbiInit();
  EXPECT_NE(virtaDbApi.dbiGetClient(), 0u);
  SQLHANDLE env = 0;
  EXPECT_EQ(virtaDbApi.SQLAllocHandle(SQL_HANDLE_ENV, 0, &env), SQL_SUCCESS);
  EXPECT_NE(env, 0u);
  EXPECT_EQ(virtaDbApi.SQLFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

}  // namespace
