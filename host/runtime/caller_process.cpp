/*
** A host thread as a process for a while (see caller_process.h).
*/
#include "caller_process.h"

namespace host {

CallerProcess::CallerProcess(Node &node, const std::string &name) : node_(node) {
  if (current_kernel() != nullptr) return;
  node_.kernel().adopt_thread(node_.platform_block(), name, 1);
  adopted_ = true;
}

CallerProcess::~CallerProcess() {
  if (adopted_) node_.kernel().release_thread();
}

}  // namespace host
