/*
** Per-process data: destructors from the last key to the first, only for
** the calling process's non-null values, and when a process is killed.
*/
#include "process_data.h"
#include "tarnik_node.h"

using namespace tarnik_test;

namespace {

// A plain function pointer carries no context, so destructor calls are logged in this global, in
// call order; SetUp clears it.
std::vector<std::string> destroyed;
void destroy(void *value) { destroyed.push_back(static_cast<const char *>(value)); }

/* Calls into Tarnik's units from the test program: one node for all (see SharedNodeTest). */
struct ProcessDataTest : testkit::SharedNodeTest {
  std::vector<uint32_t> keys;
  void SetUp() override {
    destroyed.clear();
    for (int i = 0; i < 3; i++) keys.push_back(processDataKeyCreate(destroy));
  }
  // The node is shared by all tests, so keys must be deleted here. Otherwise they would stay taken
  // and break the key count checked in KeysRunOutAndFreedOnesAreUsedAgain.
  void TearDown() override {
    for (uint32_t key : keys) processDataKeyDelete(key);
  }
};

// keys[1] stays null, so only two destructors run, the last key's first. The values are cleared,
// so a second run calls nothing.
TEST_F(ProcessDataTest, DestructorsRunFromTheLastKeyToTheFirstForNonNullValues) {
  static char a[] = "a", c[] = "c";
  ASSERT_TRUE(processDataSet(keys[0], a));
  ASSERT_TRUE(processDataSet(keys[2], c));
  runProcessDataDestructors();
  EXPECT_EQ(destroyed, (std::vector<std::string>{"c", "a"}));
  EXPECT_EQ(processDataGet(keys[0]), nullptr);
  EXPECT_EQ(processDataGet(keys[2]), nullptr);
  runProcessDataDestructors();
  EXPECT_EQ(destroyed.size(), 2u) << "values are null after their destructor ran";
}

TEST_F(ProcessDataTest, EachProcessHasItsOwnValuesAndAKilledProcessRunsItsDestructors) {
  static char mine[] = "mine", theirs1[] = "theirs1", theirs2[] = "theirs2";
  processDataSet(keys[1], mine);
  std::vector<uint32_t> k = keys;
  // The keys are copied into the lambda. The process sets two values and then blocks in receive
  // until it is killed.
  PROCESS other = node.start_platform_process("data_owner", [k] {
    ProcessDataScope scope;
    processDataSet(k[0], theirs1);
    processDataSet(k[2], theirs2);
    static const SIGSELECT any[] = {0};
    receive(any);
  });
  t.run_for(10);
  EXPECT_EQ(processDataGet(keys[0]), nullptr);
  EXPECT_EQ(processDataGet(keys[1]), mine);
  kill_proc(other);
  t.run_for(10);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"theirs2", "theirs1"}));
  EXPECT_EQ(processDataGet(keys[1]), mine) << "the tester's value is untouched";
  // The test process's own value is cleared before TearDown deletes the keys.
  processDataSet(keys[1], nullptr);
}

// Key 0 and an unknown key are refused. A deleted key reads null, and its destructor is not run
// for the value it held.
TEST_F(ProcessDataTest, UnknownOrDeletedKeysHoldNothing) {
  static char v[] = "v";
  EXPECT_FALSE(processDataSet(0, v));
  EXPECT_FALSE(processDataSet(999, v));
  processDataSet(keys[0], v);
  processDataKeyDelete(keys[0]);
  EXPECT_EQ(processDataGet(keys[0]), nullptr);
  runProcessDataDestructors();
  EXPECT_TRUE(destroyed.empty()) << "a deleted key's destructor no longer runs";
}

TEST_F(ProcessDataTest, KeysRunOutAndFreedOnesAreUsedAgain) {
  std::vector<uint32_t> more;
  // Keys are created until 0 is returned. Together with the fixture's three keys, they reach
  // PROCESS_DATA_MAX_KEYS only when no other test still holds keys in the shared node.
  for (uint32_t key; (key = processDataKeyCreate(destroy)) != 0;) more.push_back(key);
  EXPECT_EQ(keys.size() + more.size(), PROCESS_DATA_MAX_KEYS);
  processDataKeyDelete(more.back());
  // The only free key is the one just deleted, so the next create must hand it out again.
  EXPECT_EQ(processDataKeyCreate(destroy), more.back());
  for (uint32_t key : more) processDataKeyDelete(key);
}

}  // namespace
