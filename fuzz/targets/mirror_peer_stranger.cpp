/*
** Fuzz target: peer-protocol signals from a stranger: the driver's peer is
** a process that keeps quiet, and every record comes from another one.
*/
#include "mirror_peer.h"

namespace {

void run(const uint8_t *data, size_t size) {
  static PROCESS stranger = [] {
    fuzz::World &w = fuzz_mirror::world();
    w.node().start_platform_process("fuzz_peer", [] {
      static const SIGSELECT any[] = {0};
      for (;;) {
        SIGNAL *sig = receive(any);
        free_buf(&sig);
      }
    });
    w.deliver(fuzz_mirror::peer_ind(1, "fuzz_peer"), w.find(fuzz_mirror::kDriver), w.find("Sys_manager_proc"));
    w.settle(100);
    return w.node().start_platform_process("fuzz_stranger", [] {
      static const SIGSELECT any[] = {0};
      for (;;) {
        SIGNAL *sig = receive(any);
        free_buf(&sig);
      }
    });
  }();
  fuzz_mirror::run_peer_records(data, size, stranger);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"mirror_peer_stranger", fuzz_mirror::kPeerSignals, fuzz_mirror::peer_seeds, run};
  return t;
}
