/*
** Whether a node has nothing left to do right now, seen without any time:
** a probe process of the lowest priority runs only once every other
** process of the node waits for something (a signal, a timer), so when it
** answers, what was sent before has been dealt with. The traffic
** application's stand-in waits so for each request, the node program for
** its modules' start-up.
*/
#pragma once

#include "node.h"

namespace host {

class IdleProbe {
 public:
  /* Its answer to an arming. */
  static constexpr SIGSELECT kIdleSig = 0x7FF30003;

  /* The probe, a process of that block, started; from a process of the node. */
  IdleProbe(Kernel &kernel, PROCESS block);
  ~IdleProbe(); /* ends the probe, unless a halt ended it */
  IdleProbe(const IdleProbe &) = delete;
  IdleProbe &operator=(const IdleProbe &) = delete;

  /* From a process: the probe answers it with kIdleSig once it runs. */
  void arm();

 private:
  Kernel &kernel_;
  PROCESS pid_;
};

/* From a host thread: waits until every process of the node waits for
** something, or up to timeout_ms of the node's time. False when the
** processor halted first or the time passed (a process that never waits). */
bool wait_until_idle(Node &node, OSTIME timeout_ms);

}  // namespace host
