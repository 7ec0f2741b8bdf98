/*
** The node program's driver of an upgrade: from the program's own thread it
** watches the upgrade control's server (upgrade_control.h), waits for the
** services to subscribe, sends the --trigger words in turns, refuses a
** trigger that could only do harm or would never be answered, and prints
** what comes back. Only the node program and tests use it; the server and
** the records beside the databases know nothing of it.
*/
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "exit_status.h"
#include "node.h"

namespace host {

/* Drives an upgrade from a host thread (the node program): waits until
** clients have subscribed (at least one, then settle_ms without a new one;
** once modules_started, one that has not subscribed within settle_ms, or
** timeout_ms when shorter, is not coming), then sends each trigger in
** turn; which go out, to whom and in what order is upgrade_driver.cpp's,
** from the trigger table (upgrade_triggers.h). On out it prints
**   subscribed client=<name> version=<n>
**   confirmation client=<name> trigger=<name> result=<n> reason="<text>"
** before each trigger that changes tables, the copy of every database that
** the upgrade kept (now or when it began), as
**   database <file> kept as <copy>; restore it with: db_tool <file> --restore <copy>
** (the paths of the command quoted for the shell where they need it)
** and it ends with one line per database of the node that says what the
** run did to it and what to send next: on out
**   database <file>: upgrade confirmed; its copy <copy> stays until removed
**   database <file>: <trigger> confirmed; next: <the trigger table's next>
** (CONFIRMED without a next: where the node keeps no record of upgrades)
** or, when something went wrong, on errors
**   database <file>: <what went wrong first>[<restore of its copy and redo>]
**   database <file>: upgrade not ended, still under way: <why and what to do>
** the last for a database of the run whose upgrade a CONFIRMED that every
** service took left under way (why_upgrade_does_not_end), which leaves the
** status as it is. What went wrong (a refusal with its reason, a failure,
** a time-out) goes to errors as it happens too. Returns kExitDone when every confirmation was done, or "not
** my trigger" while another service took that trigger; kExitFailed when
** one had another result, no service took a trigger, a trigger was refused
** or not sent, or a record of the upgrade could not be written;
** kExitUnusable when a database connect or disconnect failed;
** kExitNoAnswer when no client subscribed, the upgrade control did not
** answer a send or a confirmation did not come within timeout_ms;
** kExitHalted when the processor halted. */
struct UpgradeDrive {
  std::vector<std::string> triggers;
  OSTIME settle_ms = 1000;
  OSTIME timeout_ms = 1800000;
  bool modules_started = false; /* every process of the node has waited once */
  /* What in a database file shows that CONVERT converted it ("" when
  ** nothing does), read from the file itself: the node program knows the
  ** services' tables. Null: CONVERT again is left to the services. */
  std::function<std::string(const std::string &file)> convert_done;
};
ExitStatus drive_upgrade(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors);

}  // namespace host
