/*
** Per-node state of the run-time library and the storage services.
**
** Run-time calls made from module code know only the calling process; they
** find the state of that process's node here. A node's state is created when
** the node starts its services and is dropped by a service object of the
** node, which the node destroys after every one of its processes has ended.
*/
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "node.h"

namespace host {

/* A node service that runs a clean-up when the node ends. */
class NodeCleanup : public Service {
 public:
  explicit NodeCleanup(std::function<void()> cleanup) : cleanup_(std::move(cleanup)) {}
  ~NodeCleanup() override { cleanup_(); }

 private:
  std::function<void()> cleanup_;
};

template <class State>
class NodeStates {
 public:
  /* Gives the node a fresh state that lives until the node ends. */
  std::shared_ptr<State> create(Node &node) {
    auto state = std::make_shared<State>();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      states_[&node] = state;
    }
    node.add_service(std::make_unique<NodeCleanup>([this, key = &node] {
      std::lock_guard<std::mutex> lock(mutex_);
      states_.erase(key);
    }));
    return state;
  }

  /* The node's state, or null when the node never created one. */
  std::shared_ptr<State> of(const Node *node) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = states_.find(node);
    return it == states_.end() ? nullptr : it->second;
  }

  /* The state of the calling process's node. */
  std::shared_ptr<State> current() { return of(Node::current()); }

 private:
  std::mutex mutex_;
  std::map<const Node *, std::shared_ptr<State>> states_;
};

}  // namespace host
