/*
** What a run of triggers that a signal ends says is next (see
** interruption_advice.h).
*/
#include "interruption_advice.h"

#include <csignal>
#include <map>
#include <mutex>
#include <set>

#include "database_files.h"
#include "upgrade_log.h"
#include "upgrade_record.h"
#include "upgrade_triggers.h"

namespace host {
namespace {

/* What a signal that ends an upgrade's run says is next: the log of the
** upgrade control while the triggers may go out (the node lives), and the
** first trigger of the run that changes tables. A run of triggers is
** Starting from its command line until its node lives: a signal then
** finds nothing changed, and says so too. */
struct Interruption {
  std::mutex mutex;
  enum Stage { None, Starting, Running, Over } stage = None;
  UpgradeLog *log = nullptr;
  std::string first_change; /* "" when the run sends no trigger that changes tables */
} interruption;

const char *signal_name(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

}  // namespace

void expect_triggers(const std::vector<std::string> &triggers) {
  std::lock_guard<std::mutex> lock(interruption.mutex);
  if (triggers.empty()) return;
  interruption.stage = Interruption::Starting;
  for (const std::string &trigger : triggers)
    if (changes_tables(trigger)) {
      interruption.first_change = trigger;
      break;
    }
}

InterruptionAdvice::InterruptionAdvice(Node &node) {
  std::lock_guard<std::mutex> lock(interruption.mutex);
  interruption.log = UpgradeLog::of(node);
  interruption.stage = Interruption::Running;
}

InterruptionAdvice::~InterruptionAdvice() {
  std::lock_guard<std::mutex> lock(interruption.mutex);
  interruption.log = nullptr;
  interruption.stage = Interruption::Over;
}

/* One line for a run of triggers that a signal ends: a trigger that
** changes tables went out when the upgrade control kept (or named) the
** databases' copies, and then the database may be changed in part, so the
** copy is the way back; before that nothing was changed. A database whose
** upgrade CONFIRMED ended needs nothing. */
std::string interrupted_line(int sig) {
  std::lock_guard<std::mutex> lock(interruption.mutex);
  if (interruption.stage == Interruption::None || interruption.stage == Interruption::Over) return "";
  std::string line = std::string("node: interrupted (") + signal_name(sig) + ")";
  std::set<std::string> ended;
  std::map<std::string, std::string> copies;
  if (interruption.log != nullptr) {
    for (const UcUpgradeEnd &e : interruption.log->ended()) ended.insert(e.file);
    for (const UcBackup &b : interruption.log->backups())
      if (b.error.empty() && ended.count(b.file) == 0) copies[b.file] = b.copy;
  }
  if (interruption.first_change.empty()) return line + ": the run sends no trigger that changes tables; run it again";
  if (copies.empty() && !ended.empty())
    return line + " after CONFIRMED ended the upgrade: nothing to restore";
  if (copies.empty())
    return line + " before a trigger that changes tables went out: the database is as it was; run again";
  std::string commands;
  for (const auto &[file, copy] : copies) commands += (commands.empty() ? "" : " and ") + restore_command(file, copy);
  return line + " after a trigger that changes tables went out: the database may be changed in part: restore "
                "it with " + commands + ", then " + trigger_info(interruption.first_change)->redo;
}

}  // namespace host
