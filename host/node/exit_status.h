/*
** The node program's exit statuses, each with what it means, and the one
** way a part of its run ends on a failure. The driver of an upgrade
** (upgrade_driver.h), the traffic application's stand-in
** (traffic_requests.h) and the program itself (main.cpp) return them, so a
** status means the same whichever part ends the run.
*/
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "node.h"

namespace host {

/* Ordered: a part that ends with a status above kExitFailed ends the run
** at once. What each means is said once, in exit_statuses() (a new
** status gets its row there), which `node --help` prints. */
enum ExitStatus : int {
  kExitDone = 0,
  kExitFailed = 1,
  kExitUnusable = 2,
  kExitHalted = 3,
  kExitNoAnswer = 4,
};

/* A status with what it means to the user of the program. */
struct ExitStatusMeaning {
  ExitStatus status;
  const char *meaning;
};
/* Every status, in order. */
std::span<const ExitStatusMeaning> exit_statuses();

/* Ends a part of the run on a failure: says why on errors, after what out
** holds, and returns status; kExitHalted when the processor halted (the
** halt is then the cause, and the program prints it). */
ExitStatus failed(Node &node, FILE *out, FILE *errors, ExitStatus status, const std::string &why);

}  // namespace host
