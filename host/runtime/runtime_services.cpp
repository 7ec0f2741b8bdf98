/*
** Starts the run-time library's services of a node (see runtime_services.h).
*/
#include "runtime_services.h"

#include "ramlog.h"
#include "shell.h"

namespace host {

void start_runtime_services(Node &node) {
  start_ramlog(node);
  start_shell(node);
}

}  // namespace host
