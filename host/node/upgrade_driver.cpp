/*
** The node program's driver of an upgrade (see upgrade_driver.h): the
** services' states as this run left them, the refusals, the delivery in
** turns and the lines it prints.
*/
#include "upgrade_driver.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "database_client.h"
#include "database_files.h"
#include "database_upgrades.h"
#include "service_names.h"
#include "upgrade_control.h"
#include "upgrade_record.h"
#include "upgrade_triggers.h"

namespace host {
namespace {

/* Why services in the state leave the trigger unanswered: one taken only
** after another trigger that they have not confirmed in this run, or one
** after which they take nothing more (the trigger table says which). */
std::string why_unanswered(const std::set<std::string> &services, ServiceState state, TriggerWord word) {
  TriggerWord before = taken_only_after(word);
  if (before != TriggerWord::Unknown && state != state_after(state, word))
    return std::string(trigger_name(word)) + " goes after a " + trigger_name(before) +
           " of the same run (the services take it only then)";
  std::string who = "the services " + listed(services) + " confirmed ";
  switch (state) {
    case ServiceState::Converted:
      return who + "CONVERT in this run and take no further trigger until the node starts again (next: " +
             trigger_info("CONVERT")->next + ")";
    case ServiceState::Finished: return who + "FINISH in this run and take only CONFIRMED now";
    default: return who + "CONFIRMED in this run and take no further trigger";
  }
}

/* The host thread of the node program as a process that drives triggers. */
class UpgradeDriver {
 public:
  UpgradeDriver(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors)
      : node_(node), log_(UpgradeLog::of(node)), drive_(drive), out_(out), errors_(errors) {}

  /* Drives the triggers, then ends with one line per database that says
  ** what the run did to it (print_outcomes). */
  ExitStatus run() {
    ExitStatus status = drive();
    if (status != kExitHalted && log_ != nullptr) print_outcomes();
    return status;
  }

 private:
  ExitStatus drive() {
    PROCESS server = hunt_w_tmo(OSA_UPGRADE_CONTROL_PROC, drive_.timeout_ms);
    if (server == 0 || log_ == nullptr) return failed(kExitNoAnswer, "no upgrade control process");
    uc_watch(server);
    uint32_t subscribers = await_subscribers();
    if (subscribers == 0 && drive_.modules_started)
      return failed(kExitNoAnswer, "no client subscribed for upgrade triggers within " + std::to_string(settle_ms()) +
                                       " ms (" + (settle_ms() < drive_.settle_ms ? "--timeout-ms" : "--settle-ms") +
                                       ") after the modules started (the modules that take upgrade triggers are "
                                       "vesmar.so and qolden.so)");
    if (subscribers == 0) return failed(kExitNoAnswer, "no client subscribed for upgrade triggers");
    ExitStatus status = kExitDone;
    for (const std::string &trigger : drive_.triggers) {
      if (std::string refused = refusal(trigger); !refused.empty())
        return failed(kExitFailed, "trigger " + trigger + " not sent: " + refused + "; no further triggers sent");
      bool go_on = true;
      ExitStatus delivered = deliver(server, trigger, go_on);
      if (delivered > kExitFailed) return delivered;
      status = std::max(status, delivered);
      if (!go_on) break;
    }
    return status;
  }

  /* How often a wait looks whether a database connect or disconnect failed. */
  static constexpr OSTIME kFailureLookMs = 100;

  Node &node_;
  UpgradeLog *log_;
  const UpgradeDrive &drive_;
  FILE *out_;
  FILE *errors_; /* what went wrong; out_ has the rest */
  size_t failures_seen_ = 0;
  std::map<PROCESS, ServiceState> states_;
  /* What the run did, for its last lines: the last trigger that every
  ** service that knows it confirmed with 0, and the first thing that went
  ** wrong (with the trigger it went wrong on, when one was delivered and
  ** failed: its advice names the restore of each database). */
  TriggerWord confirmed_ = TriggerWord::Unknown;
  std::string trouble_, failed_trigger_;
  std::map<std::string, std::string> kept_not_; /* file: why it could not be kept, which stopped the run */
  std::map<std::string, std::string> record_failed_; /* file: why its record could not be written, what to do */

  /* Sends one trigger, in turns (delivery_order), and prints what comes
  ** back. Returns kExitDone when every confirmation was UCI_TRIGGER_DONE,
  ** or UCI_TRIGGER_NOT_HANDLED (Qolden's answer to ZBTINITIATE) while
  ** another service took it; kExitFailed when one had another result or no
  ** service took it; or a status that ends the run at once. go_on turns
  ** false when no further trigger may follow, before the next service's
  ** turn too: after UCI_TRIGGER_FAILED, a trigger not sent because a
  ** database could not be kept, or a record that could not be written,
  ** later triggers would work on a database that was not converted. */
  ExitStatus deliver(PROCESS server, const std::string &trigger, bool &go_on) {
    size_t failures_before = log_->record_failures().size();
    size_t statements_before = failed_statements().size();
    const TriggerInfo *info = trigger_info(trigger);
    bool in_turns = info != nullptr && info->delivery == Delivery::InTurns;
    std::vector<std::string> turns = in_turns ? delivery_order() : std::vector<std::string>{""};
    ExitStatus status = kExitDone;
    uint32_t answered = 0, unknown = 0, taken = 0;
    for (size_t turn = 0; turn < turns.size() && go_on; turn++) {
      size_t backups_before = log_->backups().size();
      std::optional<uint32_t> sent = uc_send_trigger(server, turns[turn], trigger, drive_.timeout_ms);
      if (!print_backups(backups_before, turn == 0)) {
        go_on = false;
        return failed(kExitFailed, "trigger " + trigger + " not sent: no further triggers sent");
      }
      if (!sent) { /* the copies it kept meanwhile are printed above, with their restore commands */
        failed_trigger_ = trigger;
        return failed(kExitNoAnswer, "the upgrade control did not answer the request to send trigger " + trigger +
                                         " within " + std::to_string(drive_.timeout_ms) +
                                         " ms (--timeout-ms): whether a service got it is unknown; no further "
                                         "triggers sent");
      }
      for (uint32_t i = 0; i < *sent; i++) {
        std::string failure;
        SIGNAL *sig = next_confirmation(trigger, failure);
        if (!failure.empty())
          return failed(kExitUnusable, "database failure: " + failure + "; no further triggers sent");
        if (sig == nullptr) { /* a service still at work may have changed the database in part: the end lines say */
          failed_trigger_ = trigger;
          return failed(kExitNoAnswer, "no confirmation of " + trigger + " from " + std::to_string(*sent - i) +
                                           " client(s) within " + std::to_string(drive_.timeout_ms) +
                                           " ms (--timeout-ms; a large database may need longer)");
        }
        auto *c = reinterpret_cast<UcConfirmationInd *>(sig);
        fprintf(out_, "confirmation client=%s trigger=%s result=%u reason=\"%s\"\n", c->clientName, c->triggerName,
                c->result, c->reason);
        fflush(out_);
        bool done = c->result == UCI_TRIGGER_DONE, not_handled = c->result == UCI_TRIGGER_NOT_HANDLED;
        if (done) states_[c->pid] = state_after(state_of(c->pid), trigger_word(trigger));
        if (!done && !not_handled) {
          status = kExitFailed;
          note_trouble(trigger + " failed: " + c->clientName + " confirmed it with " + std::to_string(c->result) +
                       " (\"" + c->reason + "\")" + cause_unsaid(c->reason, statements_before));
        }
        taken += done;
        if (c->result == UCI_TRIGGER_FAILED) go_on = false;
        unknown += not_handled;
        answered++;
        free_buf(&sig);
      }
      if (log_->record_failures().size() > failures_before) go_on = false;
    }
    if (answered != 0 && unknown == answered)
      fprintf(errors_, "no service knows trigger %s: the triggers are %s\n", trigger.c_str(), known_triggers().c_str());
    if (unknown != 0 && taken == 0) {
      status = kExitFailed;
      note_trouble("no service knows trigger " + trigger);
    }
    if (print_record_failures(failures_before)) {
      status = kExitFailed;
    } else if (!go_on) {
      fprintf(errors_, "trigger %s failed: no further triggers sent%s\n", trigger.c_str(), next_step(trigger).c_str());
      failed_trigger_ = trigger;
    }
    fflush(errors_);
    if (status == kExitDone) confirmed_ = trigger_word(trigger);
    return status;
  }

  /* The first thing that went wrong, as the run said it; at the end the
  ** run is over, so "no further triggers sent" goes without saying. */
  void note_trouble(std::string what) {
    static const std::string kStopped = " no further triggers sent"; /* after "; " or ": " */
    if (what.size() > kStopped.size() + 1 && what.ends_with(kStopped)) what.resize(what.size() - kStopped.size() - 1);
    if (trouble_.empty()) trouble_ = what;
  }

  /* The last lines of the run: one per database of the node, on out when
  ** the run did what it was asked, on errors when not, each with what to
  ** send next (the trigger table's next, the restore and redo of a failed
  ** trigger, or why a CONFIRMED left the upgrade under way), so that the
  ** outcome need not be sought among the confirmations. */
  void print_outcomes() {
    if (DatabaseService::of(node_) == nullptr) return;
    std::map<std::string, std::string> ended; /* file: its copy */
    for (const UcUpgradeEnd &e : log_->ended()) ended[e.file] = e.copy;
    for (const std::string &file : existing_databases(node_)) {
      std::string went_wrong = outcome_gone_wrong(file);
      if (ended.count(file) != 0)
        fprintf(out_, "database %s: upgrade confirmed; its copy %s stays until removed\n", file.c_str(),
                ended[file].c_str());
      else if (!went_wrong.empty()) {
        fflush(out_);
        fprintf(errors_, "database %s: %s\n", file.c_str(), went_wrong.c_str());
      } else if (std::string untouched = left_as_it_was(file); !untouched.empty()) {
        fprintf(out_, "database %s: %s\n", file.c_str(), untouched.c_str());
      } else if (confirmed_ != TriggerWord::Unknown) {
        std::string next = trigger_info(trigger_name(confirmed_))->next;
        fprintf(out_, "database %s: %s confirmed%s\n", file.c_str(), trigger_name(confirmed_),
                next.empty() ? "" : ("; next: " + next).c_str());
      }
    }
    fflush(out_);
    fflush(errors_);
  }

  /* What went wrong for the file in the run ("" nothing): the first
  ** trouble, or a CONFIRMED that left its upgrade under way. */
  std::string outcome_gone_wrong(const std::string &file) {
    if (auto not_kept = kept_not_.find(file); not_kept != kept_not_.end()) return not_kept->second + "; " + trouble_;
    if (auto unwritten = record_failed_.find(file); unwritten != record_failed_.end()) return unwritten->second;
    if (std::string untouched = left_as_it_was(file); !trouble_.empty() && !untouched.empty())
      return trouble_ + "; " + untouched;
    if (!trouble_.empty())
      return trouble_ + (failed_trigger_.empty() ? "" : next_step(failed_trigger_, file));
    if (confirmed_ != TriggerWord::Confirmed || !records_upgrades(node_)) return "";
    std::optional<UpgradeRecord> upgrade = upgrade_under_way(file);
    if (!upgrade) return "";
    std::string why = why_upgrade_does_not_end(node_, file, *upgrade);
    return why.empty() ? "" : "upgrade not ended, still under way: " + why;
  }

  /* What the run left of a file that no service opened while its
  ** triggers that change tables went out ("" when one did, or no such
  ** trigger went out): the file is as it was, whatever the services
  ** confirmed, and an upgrade the run began on it (its copy and record)
  ** waits for a run whose services open it. */
  std::string left_as_it_was(const std::string &file) {
    bool changing = confirmed_ != TriggerWord::Unknown && trigger_info(trigger_name(confirmed_))->changes_tables;
    if (!changing && failed_trigger_.empty() && log_->backups().empty()) return "";
    if (opened_in_this_run(node_, file)) return "";
    std::string text = "no service opened it in this run, so it is as it was";
    std::optional<UpgradeRecord> upgrade = records_upgrades(node_) ? upgrade_under_way(file) : std::nullopt;
    if (!upgrade) return text;
    return text + "; the upgrade under way on it keeps its copy " + upgrade->copy + " and its record " +
           upgrade_record_of(file) + " until a run whose services open it goes on with it (--db NAME=" +
           shell_quoted(file) + ", with the database name the services connect to)";
  }

  /* What to do after a trigger that changes tables failed: its run may
  ** have changed the database in part, and the copy of the upgrade puts it
  ** back. The restore command is named again, as printed before the
  ** trigger went out; where the node keeps no copies (uc.backup=0) the way
  ** back is the user's own copy. "" when a copy could not be kept (said
  ** above). */
  std::string next_step(const std::string &trigger, const std::string &only_file = "") {
    const TriggerInfo *info = trigger_info(trigger);
    if (info == nullptr || !info->changes_tables) return "";
    std::map<std::string, std::string> copies;
    for (const UcBackup &b : log_->backups())
      if (b.error.empty() && (only_file.empty() || b.file == only_file)) copies[b.file] = b.copy;
    if (copies.empty() && DatabaseService::of(node_) != nullptr && !records_upgrades(node_))
      return "; the database may be changed in part, and the node kept no copy of it (uc.backup=0): " +
             way_back({}, info->word);
    if (copies.empty()) return "";
    return "; the database may be changed in part: " + way_back(copies, info->word);
  }

  ServiceState state_of(PROCESS pid) const {
    auto known = states_.find(pid);
    return known == states_.end() ? ServiceState::Initiated : known->second;
  }

  /* The turns of a trigger delivered in turns: one service at a time, in
  ** the order of their names, the system-constants service last. */
  std::vector<std::string> delivery_order() {
    std::set<std::string> services = subscribed_services();
    std::vector<std::string> order(services.begin(), services.end());
    std::stable_partition(order.begin(), order.end(),
                          [](const std::string &service) { return service != kSystemConstantsService; });
    return order;
  }

  /* Why services would leave the trigger unanswered in the state this run
  ** left them in ("" when every one answers it): it would wait out the
  ** time-out for nothing. */
  std::string unanswered(const std::string &trigger) {
    TriggerWord word = trigger_word(trigger);
    std::map<ServiceState, std::set<std::string>> silent;
    for (const UcSubscriber &s : log_->subscribers())
      if (!answers(s.client, state_of(s.pid), word)) silent[state_of(s.pid)].insert(s.client);
    if (silent.empty()) return "";
    return why_unanswered(silent.begin()->second, silent.begin()->first, word);
  }

  /* Why a trigger may not go out ("" when it may): the first of the rules
  ** below that refuses it. No service may leave it unanswered. Where the
  ** node records its upgrades, each database whose upgrade's state is not
  ** lost (lost_upgrade_state: a lost one is left to the server's refusal)
  ** is asked, in turn, whether its upgrade under way has the services of
  ** this run (services_changed), whether ZBTINITIATE comes too late
  ** (zbtinitiate_too_late) and whether FINISH may reach it
  ** (finish_refusal). */
  std::string refusal(const std::string &trigger) {
    if (std::string silent = unanswered(trigger); !silent.empty()) return silent;
    if (trigger_word(trigger) == TriggerWord::Convert)
      if (std::string again = convert_again(); !again.empty()) return again;
    if (!records_upgrades(node_)) return "";
    std::set<std::string> services = subscribed_services();
    TriggerWord word = trigger_word(trigger);
    std::vector<std::string> followed; /* the files whose upgrade's state is not lost */
    std::map<std::string, UpgradeRecord> under_way;
    for (const std::string &file : existing_databases(node_)) {
      RecordRead read = read_upgrade_record(file);
      if (!lost_upgrade_state(file, read).empty()) continue; /* the server refuses it, saying why */
      followed.push_back(file);
      if (read.under_way()) under_way[file] = read.record;
    }
    std::set<std::string> reached;
    if (word == TriggerWord::Finish) reached = files_finish_reaches(node_, under_way);
    for (const std::string &file : followed) {
      auto found = under_way.find(file);
      const UpgradeRecord *upgrade = found == under_way.end() ? nullptr : &found->second;
      std::string why = upgrade == nullptr ? "" : services_changed(file, *upgrade, services);
      if (why.empty() && upgrade != nullptr && word == TriggerWord::ZbtInitiate)
        why = zbtinitiate_too_late(file, *upgrade);
      if (why.empty() && word == TriggerWord::Finish)
        why = finish_refusal(file, upgrade, services, reached.count(file) != 0);
      if (!why.empty()) return why;
    }
    return "";
  }

  /* CONVERT goes once in an upgrade: on a file CONVERT converted, a second
  ** one fails in Vesmar's steps, converts Qolden's constants again and
  ** withdraws the converted of the record, leaving a restore as the only
  ** way on. The file tells, as Vesmar's FINISH reads it: a file put back by
  ** hand is no longer converted whatever its record says, and one
  ** converted with uc.backup=0 has no record (nor has one converted anew
  ** after an upgrade that ended). Asked with the copy on or off; the way on
  ** is FINISH, or the restore where the record lacks a service's CONVERT. */
  std::string convert_again() const {
    if (!drive_.convert_done || DatabaseService::of(node_) == nullptr) return "";
    for (const std::string &file : existing_databases(node_)) {
      std::string done = drive_.convert_done(file);
      if (done.empty()) continue;
      RecordRead read = read_upgrade_record(file);
      if (std::set<std::string> unconverted = without(subscribed_services(), read.record.converted);
          read.under_way() && !read.record.converted.empty() && !unconverted.empty())
        return "database " + file + " was converted by CONVERT (" + done + "), but " + listed(unconverted) +
               " has no confirmed CONVERT of it in the upgrade under way, and a CONVERT now would fail on what "
               "that CONVERT made: " + convert_anew_advice(file, read.record);
      return "database " + file + " was converted by CONVERT already (" + done + "), and a second CONVERT would "
             "convert it again: CONVERT is done; next: " + std::string(trigger_info("CONVERT")->next) +
             without_record(file, read);
    }
    return "";
  }

  /* Where a file CONVERT converted has no record of that CONVERT, it was
  ** converted with the copy off (uc.backup=0): FINISH reads the record of
  ** its CONVERT unless it goes so too. "" where the record names the
  ** CONVERT, or where this run has the copy off as well. */
  std::string without_record(const std::string &file, const RecordRead &read) const {
    if (!records_upgrades(node_) || (read.under_way() && !read.record.converted.empty())) return "";
    return ", with --set uc.backup=0 as CONVERT was (no record beside " + file + " names its CONVERT)";
  }

  std::set<std::string> subscribed_services() const {
    std::set<std::string> services;
    for (const UcSubscriber &s : log_->subscribers()) services.insert(s.client);
    return services;
  }

  /* Every run of an upgrade has the services of its first trigger: a
  ** service that joins later was never converted, one that left would be
  ** finished or confirmed without its tables. */
  static std::string services_changed(const std::string &file, const UpgradeRecord &upgrade,
                                      const std::set<std::string> &services) {
    if (upgrade.services.empty() || upgrade.services == services) return "";
    return "the upgrade under way of database " + file + " began with the services " + listed(upgrade.services) +
           ", this run has " + listed(services) + " (" + differences(upgrade.services, services) +
           "); every run of an upgrade has the services of its first trigger: run it with the modules of those "
           "services, or begin it anew: restore the copy it kept (" + restore_command(file, upgrade.copy) +
           "; again is no harm), mark it ended (echo ended >> " + shell_quoted(upgrade_record_of(file)) +
           "), then run its first trigger";
  }

  /* FINISH drops the tables that CONVERT reads, so it goes only when every
  ** service of the run has its CONVERT of the upgrade under way (upgrade;
  ** null: none) confirmed on every file it will reach (reached: one this
  ** run opens under the database names the services converted under,
  ** files_finish_reaches); an upgrade converted under a name that opens
  ** another file now is refused (opened_elsewhere). */
  std::string finish_refusal(const std::string &file, const UpgradeRecord *upgrade,
                             const std::set<std::string> &services, bool reached) const {
    if (upgrade != nullptr)
      if (std::string elsewhere = opened_elsewhere(node_, file, *upgrade); !elsewhere.empty()) return elsewhere;
    if (!reached) return "";
    std::string converted = upgrade == nullptr && drive_.convert_done ? drive_.convert_done(file) : "";
    if (!converted.empty())
      return "database " + file + " was converted by CONVERT (" + converted + "), but no record beside it names "
             "that CONVERT: it went with the copy off; send FINISH and CONFIRMED with --set uc.backup=0, as CONVERT "
             "was";
    if (upgrade == nullptr)
      return "database " + file + " has no confirmed CONVERT in an upgrade under way, and FINISH drops the tables "
             "that CONVERT converts: run CONVERT first, then " + trigger_info("CONVERT")->next;
    if (std::set<std::string> unconverted = without(services, upgrade->converted); !unconverted.empty())
      return "database " + file + " has no confirmed CONVERT of " + listed(unconverted) +
             " in the upgrade under way, and FINISH drops the tables that CONVERT converts: " +
             convert_anew_advice(file, *upgrade);
    return "";
  }

  /* ZBTINITIATE converts a table of an older layout into the first version
  ** of a chain that CONVERT then carries on, reading a system constant
  ** (139) that the system-constants service's CONVERT removes. Once the
  ** upgrade has a confirmed CONVERT, its chain has been passed by (what
  ** ZBTINITIATE made now would never be converted, and FINISH would drop
  ** the table it read), so the way is back to the database as it was. */
  static std::string zbtinitiate_too_late(const std::string &file, const UpgradeRecord &upgrade) {
    if (upgrade.converted.empty()) return "";
    std::string constants = upgrade.converted.count(kSystemConstantsService) == 0
                                ? ""
                                : ", and the CONVERT of " + std::string(kSystemConstantsService) +
                                      " has removed the system constant 139 that ZBTINITIATE reads";
    return "database " + file + " has a confirmed CONVERT of " + listed(upgrade.converted) +
           " in the upgrade under way, and ZBTINITIATE goes before CONVERT: CONVERT has passed by the tables "
           "ZBTINITIATE converts, so what it made now would never be converted" + constants +
           "; to run it, restore the copy kept when the upgrade began (" + restore_command(file, upgrade.copy) +
           "), then " + trigger_info("ZBTINITIATE")->redo + ", then " + requests_undone();
  }

  static std::string differences(const std::set<std::string> &began, const std::set<std::string> &now) {
    std::set<std::string> missing = without(began, now), joined = without(now, began);
    std::string text;
    if (!missing.empty()) text = listed(missing) + " missing";
    if (!joined.empty()) text += (text.empty() ? "" : ", ") + listed(joined) + " not part of it";
    return text;
  }

  /* The databases kept since the log held `from` of them (each named
  ** when announce is set: at the first turn of a trigger); false when one
  ** could not be kept. */
  bool print_backups(size_t from, bool announce) {
    std::vector<UcBackup> backups = log_->backups();
    bool kept = true;
    for (size_t i = from; i < backups.size(); i++) {
      const UcBackup &b = backups[i];
      if (!b.error.empty()) {
        fflush(out_);
        fprintf(errors_, "database %s could not be kept: %s\n", b.file.c_str(), b.error.c_str());
        kept_not_.emplace(b.file, "could not be kept: " + b.error);
        kept = false;
      } else if (announce) {
        fprintf(out_, "database %s kept as %s; restore it with: %s\n", b.file.c_str(), b.copy.c_str(),
                restore_command(b.file, b.copy).c_str());
      }
    }
    fflush(out_);
    return kept;
  }

  /* The records that could not be written since there were `from` such
  ** failures; true when there was one. */
  bool print_record_failures(size_t from) {
    std::vector<UcRecordFailure> failures = log_->record_failures();
    fflush(out_);
    for (size_t i = from; i < failures.size(); i++) {
      const UcRecordFailure &f = failures[i];
      fprintf(errors_, "database %s: %s; no further triggers sent\n", f.file.c_str(), f.why.c_str());
      record_failed_.emplace(f.file, f.why);
      note_trouble("the upgrade record of database " + f.file + " could not be written (said above)");
    }
    return failures.size() > from;
  }

  std::vector<DatabaseService::StatementFailure> failed_statements() {
    DatabaseService *library = DatabaseService::of(node_);
    return library == nullptr ? std::vector<DatabaseService::StatementFailure>{} : library->statement_failures();
  }

  /* What the node saw of a failure that a service's reason does not say
  ** ("" nothing): the database's own words on the last statement that
  ** failed since the trigger went out (a full disk behind "Error writing
  ** database."), or for a reason left empty the publication that the
  ** node's name server refused as its test hook asks. */
  std::string cause_unsaid(const std::string &reason, size_t statements_before) {
    std::vector<DatabaseService::StatementFailure> failed = failed_statements();
    if (failed.size() > statements_before && reason.find(failed.back().text) == std::string::npos)
      return "; the database said: " + failed.back().text + " (" + failed.back().statement + ")";
    if (!reason.empty()) return "";
    std::string refused = node_.setting("ns.refuse");
    if (!refused.empty())
      return "; the service gave no reason: the name server refused to publish " + refused +
             " (the test hook --set ns.refuse=" + refused + " asks it to)";
    return "; the service gave no reason (its trace may say why: --trace FILE)";
  }

  /* A connect or disconnect that failed since the last look ("" none). */
  std::string database_failure() {
    DatabaseService *library = DatabaseService::of(node_);
    if (library == nullptr) return "";
    std::vector<std::string> failures = library->connection_failures();
    if (failures.size() <= failures_seen_) return "";
    failures_seen_ = failures.size();
    return failures.back();
  }

  ExitStatus failed(ExitStatus status, const std::string &why) {
    note_trouble(why);
    return host::failed(node_, out_, errors_, status, why);
  }

  /* The wait for one more subscriber: settle_ms, never longer than
  ** timeout_ms, the longest wait for anything. */
  OSTIME settle_ms() const { return std::min(drive_.settle_ms, drive_.timeout_ms); }

  /* Subscribers come while the modules start: once they have started, one
  ** that has not subscribed within settle_ms is not coming. */
  uint32_t await_subscribers() {
    uint32_t count = 0;
    const SIGSELECT sel[] = {1, UC_SUBSCRIBER_IND};
    OSTIME first_ms = drive_.modules_started ? settle_ms() : drive_.timeout_ms;
    while (SIGNAL *sig = receive_w_tmo(count == 0 ? first_ms : settle_ms(), sel)) {
      if (auto *s = sig_view<UcSubscriberInd>(sig)) {
        fprintf(out_, "subscribed client=%s version=%u\n", s->clientName, s->protocolVersion);
        count++;
      }
      free_buf(&sig);
    }
    return count;
  }

  /* The next confirmation of this trigger (its name as the client could
  ** carry it: at most 31 characters); others are dropped. Null when none
  ** came within the time-out, or when a database connect or disconnect
  ** failed (failure tells it): the service that met it never confirms. */
  SIGNAL *next_confirmation(const std::string &trigger, std::string &failure) {
    const SIGSELECT sel[] = {1, UC_CONFIRMATION_IND};
    std::string expected = trigger.substr(0, UCI_NAME_LENGTH - 1);
    OSTIME left = drive_.timeout_ms;
    while (left > 0) {
      OSTIME slice = std::min(left, kFailureLookMs);
      SIGNAL *sig = receive_w_tmo(slice, sel);
      if (sig == nullptr) left -= slice;
      auto *c = sig == nullptr ? nullptr : sig_view<UcConfirmationInd>(sig);
      if (c != nullptr && std::string(c->triggerName, strnlen(c->triggerName, UCI_NAME_LENGTH)) == expected) return sig;
      if (sig != nullptr) free_buf(&sig);
      failure = database_failure();
      if (!failure.empty()) return nullptr;
    }
    return nullptr;
  }
};

}  // namespace

ExitStatus drive_upgrade(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors) {
  Kernel &k = node.kernel();
  PROCESS bid = k.new_block("upgrade_driver");
  k.adopt_thread(bid, "upgrade_driver", 20);
  ExitStatus status = UpgradeDriver(node, drive, out, errors).run();
  k.release_thread();
  return status;
}

}  // namespace host
