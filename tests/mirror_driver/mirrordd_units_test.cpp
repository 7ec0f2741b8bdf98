/*
** Units of the driver linked into the test program: the error handler with
** every code the driver knows, in the state each case needs, and installed
** as a block's handler through the kernel.
*/
#include <gtest/gtest.h>

#include "mirrordd_internal.h"
#include "ramlog.h"
#include "testkit.h"

using namespace testkit;

namespace {

struct ErrorHandlerTest : SharedNodeTest {
  void SetUp() override {
    mirrordd::remote.pid = 0;
    mirrordd::remote.syncing = 0;
    mirrordd::syncPending = 1;
    mirrordd::mirroringEnabled = 1;
    host::ramlog_clear(node);
  }
  void TearDown() override {
    mirrordd::remote.pid = 0;
    mirrordd::remote.syncing = 0;
    mirrordd::syncPending = 0;
    mirrordd::mirroringEnabled = 1;
  }
};

TEST_F(ErrorHandlerTest, EachCodeInEachState) {
  struct Case {
    const char *name;
    OSERRCODE code;
    PROCESS peer;
    uint32_t syncing;
    OSADDRESS handled;
    const char *ramlog;
  };
  const Case cases[] = {
      {"read failure", 0x77100004, 0, 0, 1, ""},
      {"read failure during a sync", 0x77100004, 0x10099, 1, 1, ""},
      {"sync read mismatch", 0x77100005, 0, 0, 1, ""},
      {"registration refused, no sync", 0x80900000, 0x10099, 0, 0, ""},
      {"registration refused, no peer", 0x80900000, 0, 1, 0, ""},
      {"registration refused during a sync", 0x80900000, 0x10099, 1, 1,
       "INFO: No restart, sync is ongoing, error 0x80900000 Handled..\n"},
      {"0x900005 during a sync", 0x900005, 0x10099, 1, 1, "INFO: No restart, sync is ongoing, error 0x900005 Handled..\n"},
      {"0x900005 without a sync", 0x900005, 0x10099, 0, 0, ""},
      {"slave unmount", 0x77100000, 0x10099, 1, 0, ""},
      {"remote write", 0x77100003, 0x10099, 1, 0, ""},
      {"master record read", 0xDEAD0000, 0x10099, 1, 0, ""},
  };
  for (const Case &c : cases) {
    SetUp();
    mirrordd::remote.pid = c.peer;
    mirrordd::remote.syncing = c.syncing;
    EXPECT_EQ(mirrordd_errorHandler(1, c.code, 0), c.handled) << c.name;
    uint32_t off = c.handled ? 0 : 1;
    EXPECT_EQ(mirrordd::mirroringEnabled, off) << c.name;
    EXPECT_EQ(mirrordd::syncPending, off) << c.name;
    EXPECT_EQ(mirrordd::remote.syncing, c.handled ? 0 : c.syncing) << c.name;
    EXPECT_EQ(host::ramlog_text(node), c.ramlog) << c.name;
  }
}

TEST_F(ErrorHandlerTest, InstalledForTheCallersBlockItDecidesWhatTheKernelLogs) {
  mirrordd_installErrorHandler();
  size_t before = node.errors().size();
  ERROR_FL(0x77100004);
  EXPECT_EQ(node.errors().size(), before) << "handled: the call returns, nothing logged";
  EXPECT_EQ(mirrordd::mirroringEnabled, 0u);
  ERROR2_FL(0x80900000, 5);
  ASSERT_EQ(node.errors().size(), before + 1);
  EXPECT_EQ(node.errors().back().code, 0x80900000u);
  EXPECT_EQ(node.errors().back().extra, 5u);
  create_error_handler(get_bid(current_process()), nullptr, 0);
}

}  // namespace
