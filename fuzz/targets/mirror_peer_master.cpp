/*
** Fuzz target: peer-protocol signals from the master: the driver is told
** that its peer is this program's tester, which then sends every record.
*/
#include "mirror_peer.h"

namespace {

void run(const uint8_t *data, size_t size) {
  static bool told = [] {
    fuzz::World &w = fuzz_mirror::world();
    w.deliver(fuzz_mirror::peer_ind(1, "fuzz_tester"), w.find(fuzz_mirror::kDriver), w.find("Sys_manager_proc"));
    w.settle(100);
    return true;
  }();
  (void)told;
  fuzz_mirror::run_peer_records(data, size, 0);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"mirror_peer_master", fuzz_mirror::kPeerSignals, fuzz_mirror::peer_seeds, run};
  return t;
}
