/*
** The mirror-driver peer targets: every signal of the peer protocol, sent
** to the driver by the peer it was told of (the master) or by a process it
** does not know (a stranger). The System Manager's indications are among
** them, so the fuzzer also moves the driver between its states.
*/
#pragma once

#include <cstring>

#include "mirror_world.h"

namespace fuzz_mirror {

inline const std::vector<SIGSELECT> kPeerSignals = {
    VLS_MIRRORDD_PEER_IND,        VLS_MIRRORDD_MR_REQ,           VLS_MIRRORDD_MR_RSP,
    VLS_MIRRORDD_SYNC_IND,        VLS_MIRRORDD_WRITE_REQUEST,    VLS_MIRRORDD_WRITE_REPLY,
    VLS_MIRRORDD_MOUNT_REQUEST,   VLS_MIRRORDD_MOUNT_REPLY,      VLS_MIRRORDD_UNMOUNT_REQUEST,
    VLS_MIRRORDD_UNMOUNT_REPLY,   VLS_MIRRORDD_FORMAT_REQUEST,   VLS_MIRRORDD_FORMAT_REPLY,
    VLS_MIRRORDD_HUNT_FSS,        VLS_MIRRORDD_HUNT_PEER,        VLS_MIRRORDD_ATTACH_FSS,
    VLS_MIRRORDD_ATTACH_DD,       VLS_MIRRORDD_ATTACH_PEER,      VLS_MIRRORDD_PEER_CFM,
    VLS_MIRRORDD_OK_MOUNT_IND,    VLS_MIRRORDD_OK_START_SYNC_IND, VLS_MIRRORDD_SHUTDOWN_REQUEST};

inline fuzz::Bytes peer_ind(uint32_t alive, const std::string &path) {
  fuzz::Bytes b = fuzz::signal_bytes(VLS_MIRRORDD_PEER_IND, {alive}, path);
  b.push_back(0);
  return b;
}

inline std::vector<fuzz::Bytes> peer_seeds() {
  using fuzz::join_records;
  using fuzz::signal_bytes;
  const std::string options = "unit=0,lo=100,hi=1099";
  fuzz::Bytes write = signal_bytes(VLS_MIRRORDD_WRITE_REQUEST, {400, 1, 77}, std::string(515, 'w'));
  return {
      join_records({signal_bytes(VLS_MIRRORDD_OK_MOUNT_IND), text_request(VLS_MIRRORDD_MOUNT_REQUEST, 0, options),
                    write, signal_bytes(VLS_MIRRORDD_MR_REQ), text_request(VLS_MIRRORDD_UNMOUNT_REQUEST, 0, options)}),
      join_records({text_request(VLS_MIRRORDD_FORMAT_REQUEST, 0, options)}),
      join_records({signal_bytes(VLS_MIRRORDD_MOUNT_REPLY, {0, 0}), signal_bytes(VLS_MIRRORDD_WRITE_REPLY, {0, 1, 77}),
                    signal_bytes(VLS_MIRRORDD_MR_RSP, {0, 5}), signal_bytes(VLS_MIRRORDD_FORMAT_REPLY, {0, 0}),
                    signal_bytes(VLS_MIRRORDD_UNMOUNT_REPLY, {0, 0})}),
      join_records({signal_bytes(VLS_MIRRORDD_OK_START_SYNC_IND), signal_bytes(VLS_MIRRORDD_SYNC_IND, {1}),
                    signal_bytes(VLS_MIRRORDD_PEER_CFM, {0})}),
      join_records({peer_ind(0, ""), peer_ind(1, "fuzz_tester")}),
      join_records({signal_bytes(VLS_MIRRORDD_ATTACH_PEER), signal_bytes(VLS_MIRRORDD_HUNT_PEER),
                    signal_bytes(VLS_MIRRORDD_ATTACH_FSS), signal_bytes(VLS_MIRRORDD_HUNT_FSS),
                    signal_bytes(VLS_MIRRORDD_ATTACH_DD)}),
  };
}

/* The driver's peer is `peer` (a process name), told as the System Manager
** tells it; every record then comes from `sender` (0: the tester). */
inline void run_peer_records(const uint8_t *data, size_t size, PROCESS sender) {
  fuzz::World &w = world();
  for (const fuzz::Bytes &record : fuzz::split_records(data, size)) {
    w.deliver(record, w.find(kDriver), sender);
    w.settle();
  }
  w.expect_alive(kDriver);
}

}  // namespace fuzz_mirror
