/*
** The probe of a node's idleness (see idle_probe.h).
*/
#include "idle_probe.h"

#include "caller_process.h"

namespace host {

namespace {

constexpr SIGSELECT kArmSig = 0x7FF30002; /* -> probe: answer once you run */
constexpr OSPRIORITY kProbePriority = 31; /* below every process of the node */

// Each arming is freed before the answer goes out, and the answer goes to whoever sent the arming,
// so any number of waiters can share one probe in turn.
void probe_body() {
  static const SIGSELECT arm[] = {1, kArmSig};
  for (;;) {
    SIGNAL *sig = receive(arm);
    PROCESS from = sender(&sig);
    free_buf(&sig);
    SIGNAL *idle = alloc(sizeof(SIGSELECT), IdleProbe::kIdleSig);
    send(&idle, from);
  }
}

}  // namespace

IdleProbe::IdleProbe(Kernel &kernel, PROCESS block)
    : kernel_(kernel), pid_(kernel.new_process(block, "idle_probe", probe_body, kProbePriority)) {
  kernel_.start_process(pid_);
}

IdleProbe::~IdleProbe() {
  if (!kernel_.halted() && kernel_.process_alive(pid_)) kill_proc(pid_);
}

void IdleProbe::arm() {
  SIGNAL *sig = alloc(sizeof(SIGSELECT), kArmSig);
  send(&sig, pid_);
}

bool wait_until_idle(Node &node, OSTIME timeout_ms) {
  if (node.kernel().halted()) return false;
  // The caller process is what arm() sends from, so it is the sender the probe answers.
  CallerProcess caller(node, "idle_wait");
  IdleProbe probe(node.kernel(), node.platform_block());
  probe.arm();
  static const SIGSELECT idle[] = {1, IdleProbe::kIdleSig};
  // A null signal means timeout_ms passed before the probe ran; on return the probe's destructor
  // ends it either way.
  SIGNAL *sig = receive_w_tmo(timeout_ms, idle);
  if (sig == nullptr) return false;
  free_buf(&sig);
  return true;
}

}  // namespace host
