/*
** The one way a part of the node program's run ends on a failure (see
** exit_status.h).
*/
#include "exit_status.h"

namespace host {

ExitStatus failed(Node &node, FILE *out, FILE *errors, ExitStatus status, const std::string &why) {
  if (node.kernel().halted()) return kExitHalted;
  fflush(out);
  fprintf(errors, "%s\n", why.c_str());
  fflush(errors);
  return status;
}

}  // namespace host
