/*
** Stand-ins for the node processes the Tarnik module talks to: its start
** peer, the order peer, the text-command execution service, the pair
** service and the application peer (signals in tarnik_protocol.h).
**
** Each is a ScriptedPeer: a process of the node, under the name the test
** gives it, in the platform block or in a block the test chooses. It keeps
** a copy of every signal it receives and answers each request it has a rule
** for, to the request's sender. A test changes the rules at any time.
*/
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "node.h"

namespace host {

/* A copy of a received signal. */
struct PeerSignal {
  SIGSELECT number;
  PROCESS sender;
  std::vector<uint8_t> bytes; /* the whole buffer, number included */

  uint32_t word(size_t offset) const; /* 0 beyond the end */
  std::string text(size_t offset) const; /* up to the terminator or the end */
};

class ScriptedPeer {
 public:
  /* block 0: the node's platform block. The process starts at once. */
  ScriptedPeer(Node &node, const std::string &name, PROCESS block = 0, OSPRIORITY priority = 5);

  /* Each `request` is answered with `reply`: 4 bytes, or 8 with a result word at +4. */
  void answer(SIGSELECT request, SIGSELECT reply, std::optional<uint32_t> result = std::nullopt);
  /* `request` is only recorded. */
  void stay_silent(SIGSELECT request);

  std::vector<PeerSignal> received() const;
  std::vector<PeerSignal> received(SIGSELECT number) const;
  PROCESS pid() const { return pid_; }

  struct State;

 private:
  std::shared_ptr<State> state_;
  PROCESS pid_ = 0;
};

/* The five peers with their usual answers: confirmations, and no answer to orders. */
std::unique_ptr<ScriptedPeer> tarnik_start_peer(Node &node, const std::string &name, PROCESS block = 0);
std::unique_ptr<ScriptedPeer> tarnik_order_peer(Node &node, const std::string &name);
std::unique_ptr<ScriptedPeer> tarnik_text_exec_service(Node &node, const std::string &name);
std::unique_ptr<ScriptedPeer> tarnik_pair_service(Node &node, const std::string &name);
std::unique_ptr<ScriptedPeer> tarnik_app_peer(Node &node, const std::string &name);

}  // namespace host
