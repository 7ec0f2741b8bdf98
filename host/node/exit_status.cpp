/*
** What each exit status of the node program means, and the one way a part
** of its run ends on a failure (see exit_status.h).
*/
#include "exit_status.h"

#include <iterator>

namespace host {

namespace {

constexpr ExitStatusMeaning kExitStatuses[] = {
    {kExitDone, "every trigger and request succeeded (a service that answered 2, \"not my trigger\", to a "
                "trigger another service took is no failure)"},
    {kExitFailed, "a trigger or request failed, was refused, was not sent or no service took it; a record of an "
                  "upgrade could not be written; a --shell line failed or its command was not registered in time; "
                  "the line of --send failed or names no command"},
    {kExitUnusable, "what the run needs cannot be used: the command line, a database file (or a service's connect "
                    "or disconnect to it), a link, a control socket, a module, --root"},
    {kExitHalted, "the processor halted on a fatal error (the program prints the halt code)"},
    {kExitNoAnswer, "nobody answered in time: no client subscribed, a confirmation did not come within the "
                    "time-out, the request service is not published or stayed busy, the node of --send did not answer"},
};

/* One row per status, each at its own number. */
consteval bool one_row_per_status() {
  for (size_t i = 0; i < std::size(kExitStatuses); i++)
    if (kExitStatuses[i].status != static_cast<int>(i)) return false;
  return std::size(kExitStatuses) == kExitNoAnswer + 1;
}
static_assert(one_row_per_status());

}  // namespace

std::span<const ExitStatusMeaning> exit_statuses() { return kExitStatuses; }

ExitStatus failed(Node &node, FILE *out, FILE *errors, ExitStatus status, const std::string &why) {
  if (node.kernel().halted()) return kExitHalted;
  fflush(out);
  fprintf(errors, "%s\n", why.c_str());
  fflush(errors);
  return status;
}

}  // namespace host
