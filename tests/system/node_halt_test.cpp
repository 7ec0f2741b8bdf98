/*
** The node program whose processor halts on a fatal error: with no
** database agent the modules' start-up reports a fatal error, and the run
** still names each module it loaded, whichever of their processes the
** halt left standing.
*/
#include <gtest/gtest.h>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

TEST(NodeHalt, TheModuleLinesNameTheModulesAfterTheProcessorHalted) {
  TempDir dir;
  Ran r = run({NODE_PROGRAM, "--root", dir.path(), "--module", module_path("vesmar"), "--module",
               module_path("qolden"), "--virtual-time", "--set", "db.agent=0", "--run-ms", "2000000"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.out.find("processor halted: 0xf0f0f0f2\n"), std::string::npos) << r.out;
  EXPECT_EQ(count_of(r.out, "module Vesmar_lm started: block 0x"), 1u) << r.out;
  EXPECT_EQ(count_of(r.out, "module Qolden_lm started: block 0x"), 1u) << r.out;
}

}  // namespace
