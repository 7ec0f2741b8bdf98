/*
** Host code that talks to processes by signals (the node program's console,
** a test helper) must itself be a process. CallerProcess makes the calling
** host thread a process of the node's platform block for its own lifetime;
** a thread that already is a process stays what it is.
*/
#pragma once

#include <string>

#include "node.h"

namespace host {

class CallerProcess {
 public:
  CallerProcess(Node &node, const std::string &name);
  ~CallerProcess();
  CallerProcess(const CallerProcess &) = delete;
  CallerProcess &operator=(const CallerProcess &) = delete;

 private:
  Node &node_;
  bool adopted_ = false;
};

}  // namespace host
