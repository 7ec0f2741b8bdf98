/*
** The node's System Manager, as far as the mirror driver meets it: a
** platform process "Sys_manager_proc" that tells the driver where its peer
** is and whether it is alive (PEER_IND, with the peer path), that mounting
** as slave may begin (OK_MOUNT_IND) and that total syncs are permitted
** (OK_START_SYNC_IND), and takes the driver's confirmations (PEER_CFM).
** Tests and the node program tell it what to send; it can also follow a
** link and report the peer alive while the link is up and dead when it
** goes down. A driver that starts again is told what the one before knew.
*/
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "kernel.h"

namespace host {

class Node;
class LinkEnd;

constexpr SIGSELECT SM_PEER_IND = 0x60137;          /* +4 alive, +8 the peer path */
constexpr SIGSELECT SM_PEER_CFM = 0x60164;
constexpr SIGSELECT SM_OK_MOUNT_IND = 0x60165;
constexpr SIGSELECT SM_OK_START_SYNC_IND = 0x601FD;

class SystemManager {
 public:
  /* peer_path: the path of the other processor, as the driver hunts it. */
  SystemManager(Node &node, std::string peer_path, std::string driver = "Vls_mirrordd_proc");
  ~SystemManager();

  void peer_alive();
  void peer_dead();
  void ok_mount();
  void ok_start_sync();
  /* A driver that starts from now on is not told that total syncs are
  ** permitted, as after a restart of the node; ok_start_sync() tells it. */
  void forget_ok_start_sync();
  /* Alive while the link is up, dead when it goes down (alive at once when
  ** it is up already). The System Manager must outlive the link. */
  void follow(LinkEnd &link);

  PROCESS pid() const { return pid_; }
  uint32_t confirmations() const;

  struct State;

 private:
  void order(SIGSELECT number, const std::string &text);
  Node &node_;
  std::shared_ptr<State> state_;
  PROCESS pid_ = 0;
};

}  // namespace host
