/*
** What a run of triggers that SIGINT, SIGTERM or SIGHUP ends says is next,
** in one line on stderr: from the checks of its databases on (nothing is
** changed yet, and it says so), then, while the node lives, from the
** upgrade control's log: the restore command of each database's copy once
** a trigger that changes tables has gone out, with what to send again (the
** trigger table's redo of the run's first such trigger). A database whose
** upgrade CONFIRMED ended needs nothing. The signal's thread asks; the
** program's thread tells it how far the run is.
*/
#pragma once

#include <string>
#include <vector>

#include "node.h"

namespace host {

/* The run sends these triggers: from now on a signal that ends it says
** what is next. */
void expect_triggers(const std::vector<std::string> &triggers);

/* While it stands, the node of the run lives, and a signal that ends the
** run reads what its upgrade control kept. */
class InterruptionAdvice {
 public:
  explicit InterruptionAdvice(Node &node);
  ~InterruptionAdvice();
  InterruptionAdvice(const InterruptionAdvice &) = delete;
  InterruptionAdvice &operator=(const InterruptionAdvice &) = delete;
};

/* The line for the signal that ends the run ("" when the run sends no
** triggers, or has ended them). */
std::string interrupted_line(int sig);

}  // namespace host
