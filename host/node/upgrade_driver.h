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
#include <string>
#include <vector>

#include "exit_status.h"
#include "node.h"

namespace host {

/* Drives an upgrade from a host thread (the node program): waits until
** clients have subscribed (at least one, then settle_ms without a new one),
** sends each trigger and prints every confirmation as one line
**   confirmation client=<name> trigger=<name> result=<n> reason="<text>"
** and before each trigger that changes tables, the copy of every database
** that the upgrade kept (now or when it began) as
**   database <file> kept as <copy>; restore it with: db_tool <file> --restore <copy>
** (the paths of the command quoted for the shell where they need it)
** and an upgrade that CONFIRMED ended as
**   database <file>: upgrade confirmed; its copy <copy> stays until removed
** A trigger that changes tables goes to one service at a time, the
** system-constants service last (its CONVERT rewrites the constants the
** other service's CONVERT reads), and to no further service once one
** failed it; any other trigger goes to every subscriber at once.
** A trigger confirmed with result 1 by anyone, a trigger that was not sent
** because a database could not be kept, or a record of the upgrade that
** could not be written stops the sequence, before the next service's turn
** too: later triggers would work on a database that was not converted. A
** trigger that changes tables and failed names the restore command of its
** copy again, with the triggers that follow the restore. A trigger is
** refused at once when a service would leave it unanswered in the state
** this run left it in (the services take CONFIRMED only after a FINISH,
** nothing after a CONVERT until the node starts again); no trigger is sent
** while a database's upgrade under way began with other services than this
** run has, and a FINISH is not sent unless every service of the run has a
** confirmed CONVERT in the upgrade under way of every database they used
** (FINISH drops the tables that CONVERT reads: on a database never
** converted it would drop them unconverted; a database no service
** converted is taken as one they did not use only beside one that every
** service converted); ZBTINITIATE is not sent once the upgrade under way
** has a confirmed CONVERT (it belongs before it). Each such refusal is
** printed with its reason. A database connect or disconnect that fails (a
** service then never confirms) ends the wait at once, with the cause. Once
** the modules have started (modules_started), a client that has not
** subscribed within settle_ms (or timeout_ms, when shorter: the longest
** wait for anything) is not coming: the wait ends then. Confirmations,
** copies and subscriptions go to out, what went wrong (a refusal, a
** failure, a time-out) to errors. Returns kExitDone when every
** confirmation had result 0, or 2 ("not my trigger") while another service
** took that trigger with 0; kExitFailed when one had another result, no
** service took a trigger, a trigger was not sent or a record could not be
** written; kExitUnusable when a database connect or disconnect failed;
** kExitNoAnswer when no client subscribed or a confirmation did not come
** within timeout_ms; kExitHalted when the processor halted. */
struct UpgradeDrive {
  std::vector<std::string> triggers;
  OSTIME settle_ms = 1000;
  OSTIME timeout_ms = 1800000;
  bool modules_started = false; /* every process of the node has waited once */
};
ExitStatus drive_upgrade(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors);

}  // namespace host
