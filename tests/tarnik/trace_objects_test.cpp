/*
** Tarnik's trace objects and tracing around the trace extension: the named
** objects defined in their fixed order after the start-up, and traces
** written while the extension is not open dropped without a call through
** a null handle.
*/
#include <array>
#include <map>

#include "lm_commands.h"
#include "tarnik_node.h"
#include "te_handlers.h"
#include "trace_objects.h"

using namespace tarnik_test;

namespace {

/* The node's trace extension, replaced by one that also notes the order in
** which named objects are defined and the start peer's state at that time. */
struct DefinitionLog {
  std::vector<std::string> names;
  size_t indications_before_first = 0;
};

void install_recording_extension(TestNode &node, std::shared_ptr<DefinitionLog> log, ScriptedPeer *start_peer) {
  auto buffers = std::make_shared<std::map<PROCESS, std::array<char, 512>>>();
  node.kernel().add_extension("traceAndErrorInit", [&node, log, start_peer, buffers](uint32_t fn, const intptr_t *a) {
    auto handle = reinterpret_cast<TeObject **>(a[0]);
    switch (fn) {
      case 2: {
        std::string name = reinterpret_cast<const char *>(a[1]);
        if (log->names.empty()) log->indications_before_first = start_peer->received(LM_START_IND).size();
        log->names.push_back(name);
        *handle = node.traces().new_object(name);
        return intptr_t{0};
      }
      case 3:
        *handle = node.traces().new_object(host::current_kernel()->process_name(current_process()));
        return intptr_t{0};
      case 9:
        *reinterpret_cast<char **>(a[3]) = (*buffers)[current_process()].data();
        return intptr_t{0};
      default:
        return intptr_t{0};
    }
  });
}

TEST_F(TarnikNode, NamedTraceObjectsAreDefinedAfterTheStartInTheirFixedOrder) {
  start_usual_peers();
  auto log = std::make_shared<DefinitionLog>();
  install_recording_extension(node, log, start_peer.get());
  load();
  const int handle_order[] = {1, 24, 23, 3, 4, 0, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                              14, 15, 16, 17, 18, 19, 20, 21, 22, 26, 2};
  std::vector<std::string> expected;
  for (int handle : handle_order) expected.push_back(tarnikTraceObjectNames[handle]);
  EXPECT_EQ(log->names, expected);
  EXPECT_EQ(log->indications_before_first, 1u) << "the objects come after the start handshake";
  for (int unlisted : {25, 27})
    EXPECT_EQ(std::count(log->names.begin(), log->names.end(), tarnikTraceObjectNames[unlisted]), 0);
}

/* Calls into Tarnik's units from the test program: one node for all (see SharedNodeTest). */
struct TraceHandleTest : testkit::SharedNodeTest {
  void SetUp() override { node.traces().clear(); }
};

TEST_F(TraceHandleTest, UnlistedHooksDefineTheirObjectsWhenCalled) {
  traceObjectStartHook<25>();
  traceObjectStartHook<27>();
  ASSERT_NE(tarnikTraceObjects[25], nullptr);
  ASSERT_NE(tarnikTraceObjects[27], nullptr);
  EXPECT_STREQ(tarnikTraceObjects[25]->name, tarnikTraceObjectNames[25]);
  EXPECT_STREQ(tarnikTraceObjects[27]->name, tarnikTraceObjectNames[27]);
}

int never_called(int, char **) { return 0; }

TEST_F(TraceHandleTest, TracesBeforeTheExtensionIsOpenAreDroppedWithoutANullHandleCall) {
  OSADDRESS saved = teHandle;
  teHandle = 0;
  /* A name the shell refuses: the failure is traced in group 1. */
  addShellCommand("bad name", "usage", "description", never_called);
  teHandle = saved;
  for (const auto &e : node.errors()) EXPECT_NE(e.code, KERNEL_EBAD_HANDLE);
  EXPECT_TRUE(node.traces().records().empty());

  teInit();
  addShellCommand("bad name", "usage", "description", never_called);
  auto records = node.traces().records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].group, 1u);
  EXPECT_EQ(records[0].text, "Shell command bad name not registered (2)");
}

}  // namespace
