/*
** What the tests of the conversion service's frame and trigger runs share:
** the service process started on the test program's node with a service's
** runs, subscribed to the node's upgrade control and driven through it as
** on the target (a trigger sent, its confirmation awaited), and ended
** after the test.
*/
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mpswaue_service.h"
#include "testkit.h"
#include "upgrade_control.h"
#include "virta_database.h"
#include "virta_dbagent.h"

namespace service_test {

class ServiceProcessTest : public testkit::SharedNodeTest {
 protected:
  /* Starts the service process (and, once per program, the database name
  ** tracking it waits for); the test fails when it does not subscribe. */
  void start_service(const MpSwAueService &runs) {
    if (node.kernel().find_process("VsDb_name_proc") == 0)
      node.start_platform_process("VsDb_name_proc", VsDb_name_proc, 14);
    server = node.kernel().find_process("Osa_upgradeControl_proc");
    host::uc_watch(server);
    service = node.start_platform_process("MPSWAUE_main", [&runs] {
      VirtaDbAgent_fetchApi();
      MPSWAUE_runService(runs);
    }, 22);
    SIGNAL *sub = t.receive_w_tmo(10000, {host::UC_SUBSCRIBER_IND});
    ASSERT_NE(sub, nullptr);
    free_buf(&sub);
  }

  void TearDown() override {
    kill_proc(service);
    t.run_for(10);
    while (SIGNAL *s = t.receive_w_tmo(0)) free_buf(&s);
  }

  /* The confirmation of a trigger, or none within the time. */
  std::optional<host::UcConfirmation> trigger(const std::string &name, OSTIME wait = 5000) {
    EXPECT_GE(host::uc_send_trigger(server, "MpSwAUE", name), 1u);
    SIGNAL *s = t.receive_w_tmo(wait, {host::UC_CONFIRMATION_IND});
    if (s == nullptr) return std::nullopt;
    auto *c = reinterpret_cast<host::UcConfirmationInd *>(s);
    host::UcConfirmation cfm{c->pid, c->clientName, c->triggerName, c->result, c->reason, c->protocolVersion};
    free_buf(&s);
    t.run_for(50); /* the service ends its handling (disconnect, traces) after confirming */
    return cfm;
  }

  bool traced(const std::string &text) { return !node.traces_with(text).empty(); }

  PROCESS service = 0;
  PROCESS server = 0;
};

}  // namespace service_test
