/*
** The node program's exit statuses, each with what it means, and the one
** way a part of its run ends on a failure. The driver of an upgrade
** (upgrade_driver.h), the traffic application's stand-in
** (traffic_requests.h) and the program itself (main.cpp) return them, so a
** status means the same whichever part ends the run.
*/
#pragma once

#include <cstdio>
#include <string>

#include "node.h"

namespace host {

/* Ordered: a part that ends with a status above kExitFailed ends the run
** at once. */
enum ExitStatus : int {
  kExitDone = 0,     /* every trigger and request succeeded (a service that answered 2, "not my trigger",
                     ** to a trigger another service took is no failure) */
  kExitFailed = 1,   /* a trigger or request failed, was refused, was not sent or no service took it; a
                     ** record of an upgrade could not be written; a --shell line failed or its command
                     ** was not registered in time */
  kExitUnusable = 2, /* what the run needs cannot be used: the command line, a database file (or a
                     ** service's connect or disconnect to it), a link, a control socket, a module, --root */
  kExitHalted = 3,   /* the processor halted on a fatal error (the program prints the halt code) */
  kExitNoAnswer = 4, /* nobody answered in time: no client subscribed, a confirmation did not come within
                     ** the time-out, the request service is not published or stayed busy */
};

/* Ends a part of the run on a failure: says why on errors, after what out
** holds, and returns status; kExitHalted when the processor halted (the
** halt is then the cause, and the program prints it). */
ExitStatus failed(Node &node, FILE *out, FILE *errors, ExitStatus status, const std::string &why);

}  // namespace host
