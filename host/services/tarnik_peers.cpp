/*
** Stand-ins for Tarnik's peers (see tarnik_peers.h).
*/
#include "tarnik_peers.h"

#include <cstring>
#include <map>
#include <mutex>

#include "tarnik_protocol.h"

namespace host {

// Shared through a shared_ptr by the peer object and its process body, so the process keeps the
// rules and the log alive; the mutex guards both, since the test thread changes rules and reads
// the log while the process runs.
struct ScriptedPeer::State {
  struct Rule {
    SIGSELECT reply; /* 0: no answer */
    std::optional<uint32_t> result;
  };
  mutable std::mutex mutex;
  std::map<SIGSELECT, Rule> rules;
  std::vector<PeerSignal> received;

  void run() {
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *sig = receive(any);
      PeerSignal copy{sig->sig_no, sender(&sig), {}};
      const auto *bytes = reinterpret_cast<const uint8_t *>(sig);
      copy.bytes.assign(bytes, bytes + sigsize(&sig));
      // The rule is copied under the lock and the reply is sent after it is released, so a slow
      // send never holds the test thread back; with no rule, reply stays 0 and nothing is
      // answered.
      Rule rule{0, std::nullopt};
      {
        std::lock_guard<std::mutex> lock(mutex);
        // Every signal is logged before its rule is looked up, the unanswered ones included, with
        // its whole buffer copied because the buffer is freed below.
        received.push_back(copy);
        auto it = rules.find(copy.number);
        if (it != rules.end()) rule = it->second;
      }
      free_buf(&sig);
      if (rule.reply != 0) reply(rule, copy.sender);
    }
  }

  static void reply(const Rule &rule, PROCESS to) {
    // With a result the answer is an LmResult whose result field is set; without one it is a bare
    // signal number.
    SIGNAL *answer = alloc(rule.result ? sizeof(LmResult) : sizeof(SIGSELECT), rule.reply);
    if (rule.result) reinterpret_cast<LmResult *>(answer)->result = *rule.result;
    send(&answer, to);
  }
};

uint32_t PeerSignal::word(size_t offset) const {
  uint32_t value = 0;
  // An offset whose four bytes pass the end gives 0 rather than reading past the copy.
  if (offset + 4 <= bytes.size()) memcpy(&value, bytes.data() + offset, 4);
  return value;
}

std::string PeerSignal::text(size_t offset) const {
  if (offset >= bytes.size()) return {};
  const char *start = reinterpret_cast<const char *>(bytes.data()) + offset;
  // strnlen stops at the end of the copy, so a text without its NUL ends there.
  return std::string(start, strnlen(start, bytes.size() - offset));
}

ScriptedPeer::ScriptedPeer(Node &node, const std::string &name, PROCESS block, OSPRIORITY priority)
    : state_(std::make_shared<State>()) {
  auto state = state_;
  auto body = [state] { state->run(); };
  // Block 0 means a platform process of the node; otherwise the process is made in that block and
  // then started.
  if (block == 0) {
    pid_ = node.start_platform_process(name, body, priority);
  } else {
    pid_ = node.kernel().new_process(block, name, body, priority);
    node.kernel().start_process(pid_);
  }
}

void ScriptedPeer::answer(SIGSELECT request, SIGSELECT reply, std::optional<uint32_t> result) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->rules[request] = State::Rule{reply, result};
}

void ScriptedPeer::stay_silent(SIGSELECT request) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->rules.erase(request);
}

std::vector<PeerSignal> ScriptedPeer::received() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->received;
}

std::vector<PeerSignal> ScriptedPeer::received(SIGSELECT number) const {
  std::vector<PeerSignal> found;
  // received() hands back a copy taken under the lock, so its entries can be moved out here.
  for (PeerSignal &s : received())
    if (s.number == number) found.push_back(std::move(s));
  return found;
}

namespace {

std::unique_ptr<ScriptedPeer> peer_answering(Node &node, const std::string &name, PROCESS block, SIGSELECT request,
                                             SIGSELECT reply) {
  auto peer = std::make_unique<ScriptedPeer>(node, name, block);
  // A request of 0 sets no rule, so such a peer only logs what it receives.
  if (request != 0) peer->answer(request, reply);
  return peer;
}

}  // namespace

std::unique_ptr<ScriptedPeer> tarnik_start_peer(Node &node, const std::string &name, PROCESS block) {
  return peer_answering(node, name, block, LM_START_IND, LM_START_CFM);
}

std::unique_ptr<ScriptedPeer> tarnik_order_peer(Node &node, const std::string &name) {
  return peer_answering(node, name, 0, 0, 0);
}

std::unique_ptr<ScriptedPeer> tarnik_text_exec_service(Node &node, const std::string &name) {
  return peer_answering(node, name, 0, LM_TEXT_EXEC_REQ, LM_TEXT_EXEC_CFM);
}

std::unique_ptr<ScriptedPeer> tarnik_pair_service(Node &node, const std::string &name) {
  return peer_answering(node, name, 0, LM_PAIR_REQ, LM_PAIR_CFM);
}

std::unique_ptr<ScriptedPeer> tarnik_app_peer(Node &node, const std::string &name) {
  return peer_answering(node, name, 0, APP_START_REQ, APP_START_CFM);
}

}  // namespace host
