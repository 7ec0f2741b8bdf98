/*
** The upgrade control server and its record (see upgrade_control.h).
*/
#include "upgrade_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "database_client.h"
#include "database_files.h"
#include "platform_services.h"
#include "sqlite_connection.h"

namespace host {
namespace {

const SIGSELECT kAnySignal[] = {0};
const char kObject[] = "Osa_upgradeControl_proc";

std::string field_text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }

/* Copies at most width - 1 characters and terminates. */
void set_field(char *field, size_t width, const std::string &text) {
  size_t n = std::min(text.size(), width - 1);
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <class Layout>
Layout *new_signal(SIGSELECT number, size_t size = sizeof(Layout)) {
  return reinterpret_cast<Layout *>(alloc(static_cast<OSBUFSIZE>(size), number));
}

template <class Layout>
void send_to(Layout *layout, PROCESS to) {
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(layout);
  send(&sig, to);
}

/* The names of from that are not in taken. */
std::set<std::string> without(const std::set<std::string> &from, const std::set<std::string> &taken) {
  std::set<std::string> left;
  std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(), std::inserter(left, left.end()));
  return left;
}

/* The names of from that are also in others. */
std::set<std::string> among(const std::set<std::string> &from, const std::set<std::string> &others) {
  std::set<std::string> both;
  std::set_intersection(from.begin(), from.end(), others.begin(), others.end(), std::inserter(both, both.end()));
  return both;
}

/* Names as a list for a message: "A, B", or "none". */
std::string listed(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "none" : text;
}

bool starts_with(const std::string &text, const char *word) { return text.rfind(word, 0) == 0; }

/* The triggers of an upgrade whose runs change tables (a name that starts
** with the word is taken as that trigger, as the services take it). */
bool changes_tables(const std::string &trigger) {
  return starts_with(trigger, "ZBTINITIATE") || starts_with(trigger, "CONVERT") || starts_with(trigger, "FINISH");
}

/* Whether the node keeps copies and records its upgrades. */
bool keeps_databases(Node &node) {
  return DatabaseService::of(node) != nullptr && node.setting("uc.backup", "1") != "0";
}

/* The database files of the node that exist. */
std::vector<std::string> existing_databases(Node &node) {
  std::vector<std::string> files;
  for (const std::string &file : DatabaseService::of(node)->database_files()) {
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) files.push_back(file);
  }
  return files;
}

/* What to do about a database whose upgrade record is lost, or is there
** but cannot be read. Each upgrade keeps one copy, at its start, and copies
** are numbered in the order they were kept: the latest is the one of the
** upgrade that may not have ended. A copy of an upgrade that ended is no
** way back: a restore from it would undo the upgrade and every change made
** since, so the advice never offers one where the record says the upgrade
** ended, and offers one only for an upgrade that did not end where the
** record is lost and cannot tell. */
std::string lost_record_advice(const std::string &file, bool record_there, bool ended = false) {
  std::string remove_record = record_there ? " remove the record," : "";
  std::vector<std::string> copies = copies_beside(file);
  if (copies.empty()) return "; no copy lies beside it. If the database is as it should be, remove the record and run again";
  std::string names;
  for (const std::string &copy : copies) names += (names.empty() ? "" : ", ") + copy;
  if (ended)
    return "; it says its upgrade ended, so no copy beside it (" + names + ") is a way back: a restore would undo "
           "the upgrade and every change made since. If the database is as it should be," + remove_record +
           " move the copies away and run again";
  return "; an upgrade that did not end may have converted it in part. Copies beside it: " + names +
         ". If the latest upgrade did not end, restore the one kept when it began (the latest copy): " +
         restore_command(file, copies.back()) + "; if it ended (a restore would then undo it and every change "
         "made since), or if the database is as it should be," + remove_record + " move the copies away and run again";
}

/* Why the upgrade of a database cannot be followed when its record is
** there but cannot be read, with what to do. */
std::string unreadable_record(const std::string &file, const RecordRead &read) {
  return "its upgrade record " + upgrade_record_of(file) + " cannot be read (" + read.why + ")" +
         lost_record_advice(file, true, read.record.ended);
}

/* A record that cannot be written, with what that leaves and what to do:
** first what makes the next write succeed, then to_do. */
std::string unwritable_record(const std::string &file, const RecordWriteFailure &failure, const std::string &leaves,
                              const std::string &to_do) {
  return "database " + file + ": " + failure.text(file) + ", so " + leaves + "; " + failure.remedy() + ", then " +
         to_do;
}

/* What tells whether a file changed since it was looked at. */
struct FileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stamp_of(const std::string &file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

std::vector<uint32_t> parse_versions(const std::string &text) {
  std::vector<uint32_t> versions;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (uint32_t v = static_cast<uint32_t>(strtoul(item.c_str(), nullptr, 0)); v != 0) versions.push_back(v);
  return versions;
}

class Server {
 public:
  Server(Node &node, UpgradeControl &record) : node_(node), record_(record) {}

  void run() {
    record_.set_server(current_process());
    if (node_.setting("uc.publish", "1") != "0") ns_publish(VIRTA_UPGRADE_CONTROL_SERVER);
    for (;;) {
      SIGNAL *sig = receive(kAnySignal);
      handle(sig);
      free_buf(&sig);
    }
  }

 private:
  struct Subscription {
    UcSubscriber info;
    OSATTREF supervision;
  };

  /* The confirmations still awaited of the last CONVERT or CONFIRMED sent. */
  struct Round {
    std::string trigger;                     /* as a confirmation carries it */
    bool converts;                           /* CONVERT; otherwise CONFIRMED */
    std::map<PROCESS, std::string> awaiting; /* subscriber: its service (client name) */
    std::set<std::string> services;          /* that got it */
    std::set<std::string> failed;            /* a subscriber of the service did not confirm 0 */
    std::map<PROCESS, std::string> sent_to;  /* every subscriber that got it: its service */
    std::vector<size_t> open_connections;    /* the connections open when it went out, by log entry */
    size_t later_connections = 0;            /* log entries from here on were made during the round */
  };

  Node &node_;
  UpgradeControl &record_;
  std::optional<Round> round_;
  std::vector<Subscription> subscriptions_;
  std::vector<PROCESS> watchers_;
  std::map<PROCESS, uint32_t> negotiated_;
  /* Copies this server made or checked, as they were then: a trigger that
  ** goes to the services one after the other relies on the copy once per
  ** service, and a whole check of a large copy takes a while. A copy
  ** changed since is checked again. */
  std::map<std::string, FileStamp> checked_copies_;

  bool checked_as_it_is(const std::string &copy) {
    auto checked = checked_copies_.find(copy);
    return checked != checked_copies_.end() && stamp_of(copy) == checked->second;
  }

  void remember_checked(const std::string &copy) {
    if (std::optional<FileStamp> stamp = stamp_of(copy)) checked_copies_[copy] = *stamp;
  }

  void trace(uint32_t group, const std::string &text) { platform_trace(node_, group, kObject, text); }

  void trace_short(SIGNAL *&sig) {
    trace(1, "signal 0x" + to_hex(sig->sig_no) + " of " + std::to_string(sigsize(&sig)) + " bytes from " +
                 node_.kernel().process_name(sender(&sig)) + " is too short: ignored");
  }

  static std::string to_hex(uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "%x", n);
    return text;
  }

  void handle(SIGNAL *&sig) {
    switch (sig->sig_no) {
      case OSA_UCI_INITIATE_SERVICE_REQ: initiate(sig); break;
      case OSA_UCI_SUBSCRIBE_REQ: subscribe(sig, false); break;
      case OSA_UPI_UCI_SUBSCRIBE_REQ: subscribe(sig, true); break;
      case OSA_UCI_TRIGGER_CFM: confirmed(sig); break;
      case OSA_UPI_UCI_TRIGGER_CFM: confirmed_v1(sig); break;
      case OSA_UCI_PROGRESS_IND: progress(sig); break;
      case OSA_UCI_GET_UPGRADE_STATUS_REQ: trace(1, "upgrade status requests (version 3) are not served"); break;
      case UC_WATCH_REQ: watch(sig); break;
      case UC_SEND_TRIGGER_REQ: send_trigger(sig); break;
      case OS_ATTACH_SIG: subscriber_died(sender(&sig)); break;
      case NS_PUBLISH_RSP: break;
      default:
        if (!serve_publication_request(sig, VIRTA_UPGRADE_CONTROL_SERVER))
          trace(1, "Unexpected signal " + std::to_string(sig->sig_no) + " received from " +
                       node_.kernel().process_name(sender(&sig)));
    }
  }

  /* The highest version that both sides speak, or a refusal naming the
  ** server's highest. */
  void initiate(SIGNAL *&sig) {
    auto *req = sig_view<OsaUciInitiateServiceReq>(sig);
    if (req == nullptr) return trace_short(sig);
    PROCESS client = sender(&sig);
    std::vector<uint32_t> spoken = parse_versions(node_.setting("uc.versions", "1,2"));
    uint32_t highest = spoken.empty() ? 0 : *std::max_element(spoken.begin(), spoken.end());
    uint32_t selected = 0;
    if (node_.setting("uc.reject", "0") != "1")
      for (uint32_t offered : req->protocolVersion)
        if (offered > selected && std::count(spoken.begin(), spoken.end(), offered)) selected = offered;
    if (selected == 0) {
      auto *rej = new_signal<OsaUciInitiateServiceCfm>(OSA_UCI_INITIATE_SERVICE_REJ);
      rej->protocolVersion = highest;
      trace(4, "initiation by " + node_.kernel().process_name(client) + " rejected");
      return send_to(rej, client);
    }
    negotiated_[client] = selected;
    auto *cfm = new_signal<OsaUciInitiateServiceCfm>(OSA_UCI_INITIATE_SERVICE_CFM);
    cfm->protocolVersion = selected;
    send_to(cfm, client);
  }

  void subscribe(SIGNAL *&sig, bool version1) {
    auto *req = sig_view<OsaUciSubscribeReq>(sig);
    if (req == nullptr) return trace_short(sig);
    PROCESS client = sender(&sig);
    UcSubscriber info{client, field_text(req->clientName, UCI_NAME_LENGTH),
                      field_text(req->lmIdentity, UCI_IDENTITY_LENGTH), 1};
    if (!version1) info.version = negotiated_.count(client) ? negotiated_[client] : 2;
    auto result = static_cast<uint16_t>(strtoul(node_.setting("uc.subscribe_result", "0").c_str(), nullptr, 0));
    auto *cfm = new_signal<OsaUpiUciSubscribeCfm>(OSA_UPI_UCI_SUBSCRIBE_CFM);
    set_field(cfm->clientName, UCI_NAME_LENGTH, info.client);
    cfm->result = result;
    send_to(cfm, client);
    if (result != 0) return;
    auto known = std::find_if(subscriptions_.begin(), subscriptions_.end(),
                              [&](const Subscription &s) { return s.info.pid == client; });
    if (known != subscriptions_.end()) {
      known->info = info;
    } else {
      subscriptions_.push_back(Subscription{info, attach(nullptr, client)});
    }
    record_.add_subscriber(info);
    for (PROCESS w : watchers_) tell_subscriber(w, info);
  }

  void subscriber_died(PROCESS pid) {
    if (round_) {
      auto awaited = round_->awaiting.find(pid);
      if (awaited != round_->awaiting.end()) {
        round_->failed.insert(awaited->second);
        round_->awaiting.erase(awaited);
        if (round_->awaiting.empty()) close_round();
      }
    }
    negotiated_.erase(pid);
    subscriptions_.erase(std::remove_if(subscriptions_.begin(), subscriptions_.end(),
                                        [&](const Subscription &s) { return s.info.pid == pid; }),
                         subscriptions_.end());
    record_.remove_subscriber(pid);
    watchers_.erase(std::remove(watchers_.begin(), watchers_.end(), pid), watchers_.end());
  }

  std::string client_name_of(PROCESS pid) {
    for (const Subscription &s : subscriptions_)
      if (s.info.pid == pid) return s.info.client;
    return {};
  }

  void confirmed(SIGNAL *&sig) {
    auto *cfm = sig_view<OsaUciTriggerCfm>(sig);
    if (cfm == nullptr) return trace_short(sig);
    PROCESS client = sender(&sig);
    record(UcConfirmation{client, client_name_of(client), field_text(cfm->triggerName, UCI_NAME_LENGTH),
                          cfm->result, field_text(cfm->text, UCI_TEXT_LENGTH),
                          negotiated_.count(client) ? negotiated_[client] : 2});
  }

  void confirmed_v1(SIGNAL *&sig) {
    auto *cfm = sig_view<OsaUpiUciTriggerCfm>(sig);
    if (cfm == nullptr) return trace_short(sig);
    record(UcConfirmation{sender(&sig), field_text(cfm->clientName, UCI_NAME_LENGTH),
                          field_text(cfm->triggerName, UCI_NAME_LENGTH), cfm->result, "", 1});
  }

  void record(const UcConfirmation &c) {
    trace(4, "trigger " + c.trigger + " confirmed by " + c.client + " with result " + std::to_string(c.result) +
                 (c.reason.empty() ? "" : ": " + c.reason));
    follow_round(c); /* before the watchers hear of it: the record is then up to date for them */
    record_.add_confirmation(c);
    for (PROCESS w : watchers_) {
      auto *ind = new_signal<UcConfirmationInd>(UC_CONFIRMATION_IND);
      ind->result = c.result;
      ind->protocolVersion = c.version;
      ind->pid = c.pid;
      set_field(ind->clientName, UCI_NAME_LENGTH, c.client);
      set_field(ind->triggerName, UCI_NAME_LENGTH, c.trigger);
      set_field(ind->reason, UCI_TEXT_LENGTH, c.reason);
      send_to(ind, w);
    }
  }

  void progress(SIGNAL *&sig) {
    auto *ind = sig_view<OsaUciProgressInd>(sig);
    if (ind == nullptr) return trace_short(sig);
    trace(4, "progress of " + field_text(ind->triggerName, UCI_NAME_LENGTH) + ": " +
                 field_text(ind->text, UCI_TEXT_LENGTH));
  }

  void tell_subscriber(PROCESS watcher, const UcSubscriber &s) {
    auto *ind = new_signal<UcSubscriberInd>(UC_SUBSCRIBER_IND);
    ind->protocolVersion = s.version;
    ind->pid = s.pid;
    set_field(ind->clientName, UCI_NAME_LENGTH, s.client);
    set_field(ind->lmIdentity, UCI_IDENTITY_LENGTH, s.identity);
    send_to(ind, watcher);
  }

  void watch(SIGNAL *&sig) {
    PROCESS watcher = sender(&sig);
    if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end()) watchers_.push_back(watcher);
    for (const Subscription &s : subscriptions_) tell_subscriber(watcher, s.info);
  }

  /* Keeps every database file of the node before a trigger that changes
  ** tables, for the services that get it; false when one could not be
  ** kept. Work that clients issued but did not see completed yet is
  ** committed first, so that a copy holds everything they were told is
  ** done. */
  bool keep_databases(const std::set<std::string> &services) {
    if (!keeps_databases(node_)) return true;
    DatabaseService *library = DatabaseService::of(node_);
    library->commit_open_transactions();
    for (const std::string &file : library->database_files()) {
      std::error_code ignored;
      if (!std::filesystem::exists(file, ignored)) {
        trace(4, "database " + file + " does not exist: nothing to keep");
        continue;
      }
      UcBackup backup = keep(file, *library, services);
      record_.add_backup(backup);
      if (!backup.error.empty()) return false;
    }
    return true;
  }

  /* The copy of one file: the one its upgrade under way kept, or a new one
  ** that begins an upgrade. A record that cannot be read, or copies beside
  ** the file without a record, mean an upgrade whose state is lost: the
  ** database may be half converted, so no new copy is kept of it. */
  UcBackup keep(const std::string &file, DatabaseService &library, const std::set<std::string> &services) {
    RecordRead read = read_upgrade_record(file);
    if (read.state == RecordRead::Unreadable) return refused(file, unreadable_record(file, read));
    if (read.state == RecordRead::Read && !read.record.ended) return kept_earlier(file, read.record, services);
    if (read.state == RecordRead::Absent && !copies_beside(file).empty())
      return refused(file, "copies of it lie beside it, but " + upgrade_record_of(file) +
                               ", the record of their upgrade, is gone" + lost_record_advice(file, false));
    return keep_new(file, library, services);
  }

  UcBackup refused(const std::string &file, const std::string &why) {
    trace(1, "database " + file + " cannot be kept: " + why);
    return UcBackup{file, "", why, false};
  }

  /* The copy that the upgrade under way kept, checked as a restore checks
  ** it before it is relied on. A record that does not know its services
  ** yet (db_tool wrote it after a restore) takes those of this run. */
  UcBackup kept_earlier(const std::string &file, UpgradeRecord upgrade, const std::set<std::string> &services) {
    std::error_code ignored;
    if (!std::filesystem::exists(upgrade.copy, ignored))
      return refused(file, "the copy kept when its upgrade began (" + upgrade_record_of(file) + " names it: " +
                               upgrade.copy + ") is gone. The database may be converted in part; if it is as it "
                               "was before the upgrade, remove that record and move any other copies beside it away "
                               "to begin a new upgrade from it as it is");
    std::string unusable = checked_as_it_is(upgrade.copy) ? "" : unusable_copy(upgrade.copy);
    if (!unusable.empty())
      return refused(file, "the copy " + upgrade.copy + " kept when its upgrade began is unusable (" + unusable +
                               "): a restore from it would fail. If the database is as it was before the upgrade, "
                               "move that copy and any other copies beside it away and remove " +
                               upgrade_record_of(file) + " to begin a new upgrade from it as it is");
    remember_checked(upgrade.copy);
    if (upgrade.services.empty()) {
      upgrade.services = services;
      RecordWriteFailure failure;
      if (!record_upgrade(file, upgrade, &failure))
        return refused(file, failure.text(file) + "; " + failure.remedy() + ", then run again");
    }
    trace(4, "database " + file + " was kept as " + upgrade.copy + " when its upgrade began");
    return UcBackup{file, upgrade.copy, "", true};
  }

  /* A new copy, and the record of the upgrade that it begins. */
  UcBackup keep_new(const std::string &file, DatabaseService &library, const std::set<std::string> &services) {
    UcBackup backup{file, next_copy_name(file), "", false};
    db::Outcome copied = db::write_whole_copy(file, backup.copy, library.lock_wait(file), copy_hold_hook(backup.copy));
    RecordWriteFailure failure;
    if (copied.ok() && !record_upgrade(file, UpgradeRecord{backup.copy, services, {}, false}, &failure)) {
      copied = db::Outcome{1, 0, failure.text(file) + ", so no copy is kept; " + failure.remedy() + ", then run again"};
      unlink(backup.copy.c_str()); /* an upgrade that is not recorded keeps no copy */
    }
    if (!copied.ok()) {
      backup.error = copied.text;
      trace(1, "database " + file + " could not be kept: " + copied.text);
    } else {
      trace(4, "database " + file + " kept as " + backup.copy);
      remember_checked(backup.copy);
    }
    return backup;
  }

  /* Test hook uc.hold_copy: the server stops for good half way through
  ** the copy, so that a test can kill the node there. */
  std::function<void()> copy_hold_hook(const std::string &copy) {
    if (node_.setting("uc.hold_copy") != "1") return {};
    return [this, copy] {
      std::string text = "copy to " + copy + ".partial held by the test hook";
      trace(1, text);
      fprintf(stderr, "upgrade control: %s\n", text.c_str());
      fflush(stderr);
      for (;;) pause();
    };
  }

  /* A service (all its subscribers that got the last CONVERT) that
  ** confirmed it with 0 is recorded as converted in the upgrade of each
  ** database; a CONFIRMED confirmed so by everyone who got it ends the
  ** upgrade. */
  void follow_round(const UcConfirmation &c) {
    if (!round_ || c.trigger != round_->trigger) return;
    auto awaited = round_->awaiting.find(c.pid);
    if (awaited == round_->awaiting.end()) return;
    if (c.result != 0) round_->failed.insert(awaited->second);
    round_->awaiting.erase(awaited);
    if (round_->awaiting.empty()) close_round();
  }

  void close_round() {
    std::set<std::string> good = without(round_->services, round_->failed);
    if (keeps_databases(node_)) {
      std::map<std::string, std::set<std::string>> users = users_of_databases();
      for (const std::string &file : existing_databases(node_)) {
        if (round_->converts) converted(file, among(good, users[file]), round_->failed);
        else if (round_->failed.empty()) ended(file);
      }
    }
    round_.reset();
  }

  /* The services of the round that used each database file during it: its
  ** subscribers' connections that were open when it went out (a failed run
  ** leaves its connection open for the next) or were made since. A
  ** service converted only the databases it used: a database named on the
  ** run that no service connected to was not converted, whatever they
  ** confirmed. */
  std::map<std::string, std::set<std::string>> users_of_databases() {
    std::map<std::string, std::set<std::string>> users;
    std::vector<DatabaseService::ConnectionLog> logs = DatabaseService::of(node_)->connection_logs();
    std::vector<size_t> used = round_->open_connections;
    for (size_t i = round_->later_connections; i < logs.size(); i++) used.push_back(i);
    for (size_t i : used) {
      auto service = round_->sent_to.find(logs[i].owner);
      if (service != round_->sent_to.end() && !logs[i].file.empty()) users[logs[i].file].insert(service->second);
    }
    return users;
  }

  /* A CONVERT that failed for a service withdraws its earlier one: the
  ** run may have changed its tables half way, and FINISH would drop them. */
  void converted(const std::string &file, const std::set<std::string> &good, const std::set<std::string> &failed) {
    std::optional<UpgradeRecord> upgrade = upgrade_under_way(file);
    if (!upgrade) return;
    std::set<std::string> now = without(upgrade->converted, failed);
    now.insert(good.begin(), good.end());
    if (now == upgrade->converted) return;
    upgrade->converted = now;
    RecordWriteFailure unwritten;
    if (record_upgrade(file, *upgrade, &unwritten)) {
      trace(4, "database " + file + " converted in its upgrade by " + listed(now));
      return;
    }
    std::string failure = unwritable_record(
        file, unwritten, "it does not say which services converted the database",
        "restore the copy (" + restore_command(file, upgrade->copy) + ") and run CONVERT again");
    trace(1, failure);
    record_.add_record_failure(failure);
  }

  /* The record stays, marked ended: copies beside a database without a
  ** record then always mean a record that was lost. */
  void ended(const std::string &file) {
    std::optional<UpgradeRecord> upgrade = upgrade_under_way(file);
    if (!upgrade) return;
    upgrade->ended = true;
    RecordWriteFailure unwritten;
    if (!record_upgrade(file, *upgrade, &unwritten)) {
      std::string failure = unwritable_record(
          file, unwritten,
          "the upgrade is not marked ended and the next upgrade would take " + upgrade->copy + " for its own",
          "mark it ended: echo ended >> " + shell_quoted(upgrade_record_of(file)));
      trace(1, failure);
      record_.add_record_failure(failure);
      return;
    }
    trace(4, "upgrade of database " + file + " confirmed; its copy " + upgrade->copy + " stays");
    record_.add_end(UcUpgradeEnd{file, upgrade->copy});
  }

  /* The connections of the node as a trigger goes out (none when the node
  ** keeps no databases): a round counts those of its subscribers. */
  std::vector<DatabaseService::ConnectionLog> connections_now() {
    if (!keeps_databases(node_)) return {};
    return DatabaseService::of(node_)->connection_logs();
  }

  /* A CONVERT or CONFIRMED sent to these subscribers: their confirmations
  ** are followed. before: the connections as it went out (a subscriber may
  ** run before the server goes on). */
  void begin_round(const std::string &trigger, const std::map<PROCESS, std::string> &to,
                   const std::vector<DatabaseService::ConnectionLog> &before) {
    bool converts = starts_with(trigger, "CONVERT");
    if (to.empty() || (!converts && !starts_with(trigger, "CONFIRMED"))) return;
    Round round{trigger.substr(0, UCI_NAME_LENGTH - 1), converts, to, {}, {}, to, {}, before.size()};
    for (const auto &[pid, client] : to) round.services.insert(client);
    for (size_t i = 0; i < before.size(); i++)
      if (before[i].open && to.count(before[i].owner) != 0) round.open_connections.push_back(i);
    round_ = round;
  }

  /* The services of this run: every subscriber's. A trigger that changes
  ** tables reaches them one after the other, so the upgrade it begins is
  ** theirs, whichever of them the first send addresses. */
  std::set<std::string> run_services() const {
    std::set<std::string> services;
    for (const Subscription &s : subscriptions_) services.insert(s.info.client);
    return services;
  }

  static bool addressed(const Subscription &s, const std::string &client) {
    return client.empty() || s.info.client == client;
  }

  void send_trigger(SIGNAL *&sig) {
    auto *req = sig_view<UcSendTriggerReq>(sig);
    PROCESS asker = sender(&sig);
    uint32_t sent = 0;
    if (req == nullptr) {
      trace_short(sig);
    } else {
      std::string client = field_text(req->clientName, UCI_NAME_LENGTH);
      size_t at = offsetof(UcSendTriggerReq, triggerName);
      std::string trigger = field_text(reinterpret_cast<const char *>(req) + at, sigsize(&sig) - at);
      bool reaches_anyone = std::any_of(subscriptions_.begin(), subscriptions_.end(),
                                        [&](const Subscription &s) { return addressed(s, client); });
      bool kept = !reaches_anyone || !changes_tables(trigger) || keep_databases(run_services());
      if (!kept) trace(1, "trigger " + trigger + " not sent: a database could not be kept");
      std::vector<DatabaseService::ConnectionLog> connections = connections_now();
      std::map<PROCESS, std::string> sent_to;
      for (const Subscription &s : subscriptions_) {
        if (!kept || !addressed(s, client)) continue;
        size_t size = std::max(sizeof(OsaUpiUciTriggerInd), offsetof(OsaUpiUciTriggerInd, triggerName) + trigger.size() + 1);
        auto *ind = new_signal<OsaUpiUciTriggerInd>(OSA_UPI_UCI_TRIGGER_IND, size);
        set_field(ind->clientName, UCI_NAME_LENGTH, s.info.client);
        memcpy(reinterpret_cast<char *>(ind) + offsetof(OsaUpiUciTriggerInd, triggerName), trigger.c_str(),
               trigger.size() + 1);
        trace(4, "trigger " + trigger + " sent to " + s.info.client);
        send_to(ind, s.info.pid);
        sent_to[s.info.pid] = s.info.client;
        sent++;
      }
      begin_round(trigger, sent_to, connections);
    }
    auto *rsp = new_signal<UcSendTriggerRsp>(UC_SEND_TRIGGER_RSP);
    rsp->sent = sent;
    send_to(rsp, asker);
  }
};

}  // namespace

UpgradeControl *UpgradeControl::of(Node &node) { return node.find_service<UpgradeControl>(); }

std::vector<UcSubscriber> UpgradeControl::subscribers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return subscribers_;
}

std::vector<UcConfirmation> UpgradeControl::confirmations() {
  std::lock_guard<std::mutex> lock(mutex_);
  return confirmations_;
}

void UpgradeControl::add_subscriber(const UcSubscriber &s) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (UcSubscriber &known : subscribers_)
    if (known.pid == s.pid) {
      known = s;
      return;
    }
  subscribers_.push_back(s);
}

void UpgradeControl::remove_subscriber(PROCESS pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                    [&](const UcSubscriber &s) { return s.pid == pid; }),
                     subscribers_.end());
}

void UpgradeControl::add_confirmation(const UcConfirmation &c) {
  std::lock_guard<std::mutex> lock(mutex_);
  confirmations_.push_back(c);
}

std::vector<UcBackup> UpgradeControl::backups() {
  std::lock_guard<std::mutex> lock(mutex_);
  return backups_;
}

void UpgradeControl::add_backup(const UcBackup &b) {
  std::lock_guard<std::mutex> lock(mutex_);
  backups_.push_back(b);
}

std::vector<UcUpgradeEnd> UpgradeControl::ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

void UpgradeControl::add_end(const UcUpgradeEnd &e) {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_.push_back(e);
}

std::vector<std::string> UpgradeControl::record_failures() {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_failures_;
}

void UpgradeControl::add_record_failure(const std::string &text) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_failures_.push_back(text);
}

void start_upgrade_control(Node &node) {
  auto service = std::make_unique<UpgradeControl>();
  UpgradeControl *record = service.get();
  node.add_service(std::move(service));
  node.start_platform_process(OSA_UPGRADE_CONTROL_PROC, [&node, record] { Server(node, *record).run(); }, 4);
}

namespace {

/* The word a service takes a trigger as: the first of these that the name
** starts with ("FINISHED" is FINISH), as the services compare them. */
enum class TriggerWord { ZbtInitiate, Convert, Finish, Confirmed, Unknown };

const char kKnownTriggers[] = "ZBTINITIATE, CONVERT, FINISH and CONFIRMED";

TriggerWord word_of(const std::string &trigger) {
  if (starts_with(trigger, "ZBTINITIATE")) return TriggerWord::ZbtInitiate;
  if (starts_with(trigger, "CONVERT")) return TriggerWord::Convert;
  if (starts_with(trigger, "FINISH")) return TriggerWord::Finish;
  if (starts_with(trigger, "CONFIRMED")) return TriggerWord::Confirmed;
  return TriggerWord::Unknown;
}

/* A conversion service's state in this run, as its confirmations left it.
** Every process life begins INITIATED, which takes ZBTINITIATE, CONVERT and
** FINISH; a CONVERT confirmed with 0 leaves it CONVERTED, which takes no
** trigger until the process starts again; a FINISH leaves it FINISHED,
** which takes CONFIRMED alone; CONFIRMED leaves it COMPLETED, which takes
** none. A run that failed leaves the state as it was. A trigger the state
** does not take is left unanswered; one that is no known word is answered
** (with 2) in every state. */
enum class ServiceState { Initiated, Converted, Finished, Completed };

bool answers(ServiceState state, TriggerWord word) {
  if (word == TriggerWord::Unknown) return true;
  if (word == TriggerWord::Confirmed) return state == ServiceState::Finished;
  return state == ServiceState::Initiated;
}

ServiceState after_success(ServiceState state, TriggerWord word) {
  switch (word) {
    case TriggerWord::Convert: return ServiceState::Converted;
    case TriggerWord::Finish: return ServiceState::Finished;
    case TriggerWord::Confirmed: return ServiceState::Completed;
    default: return state;
  }
}

/* Why services in the state leave the trigger unanswered. */
std::string why_unanswered(const std::set<std::string> &services, ServiceState state, TriggerWord word) {
  if (word == TriggerWord::Confirmed && state != ServiceState::Completed)
    return "CONFIRMED goes after a FINISH of the same run (the services take it only then)";
  std::string who = "the services " + listed(services) + " confirmed ";
  switch (state) {
    case ServiceState::Converted:
      return who + "CONVERT in this run and take no further trigger until the node starts again (FINISH and "
                   "CONFIRMED go in a run of their own)";
    case ServiceState::Finished: return who + "FINISH in this run and take only CONFIRMED now";
    default: return who + "CONFIRMED in this run and take no further trigger";
  }
}

/* The service whose CONVERT rewrites what the others' CONVERT reads: it
** keeps only a few of the system constants, and the traffic service reads
** others (chQualOffset) while it converts. A trigger that changes tables
** reaches it last, and not at all once a service before it failed, so that
** the result never depends on which service runs first and a rerun after a
** failure finds the constants as they were. */
const char kSystemConstantsService[] = "MpSwSysConstAUE";

/* The host thread of the node program as a process that drives triggers. */
class UpgradeDriver {
 public:
  UpgradeDriver(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors)
      : node_(node), record_(UpgradeControl::of(node)), drive_(drive), out_(out), errors_(errors) {}

  int run() {
    PROCESS server = hunt_w_tmo(OSA_UPGRADE_CONTROL_PROC, drive_.timeout_ms);
    if (server == 0 || record_ == nullptr) return failed(4, "no upgrade control process");
    uc_watch(server);
    uint32_t subscribers = await_subscribers();
    if (subscribers == 0 && drive_.modules_started)
      return failed(4, "no client subscribed for upgrade triggers within " + std::to_string(settle_ms()) + " ms (" +
                           (settle_ms() < drive_.settle_ms ? "--timeout-ms" : "--settle-ms") +
                           ") after the modules started (the modules that take upgrade triggers are vesmar.so and "
                           "qolden.so)");
    if (subscribers == 0) return failed(4, "no client subscribed for upgrade triggers");
    int status = 0;
    for (const std::string &trigger : drive_.triggers) {
      if (std::string refused = refusal(trigger); !refused.empty()) {
        fflush(out_);
        fprintf(errors_, "trigger %s not sent: %s; no further triggers sent\n", trigger.c_str(), refused.c_str());
        return 1;
      }
      bool go_on = true;
      int delivered = deliver(server, trigger, go_on);
      if (delivered > 1) return delivered;
      status = std::max(status, delivered);
      if (!go_on) break;
    }
    return status;
  }

 private:
  /* How often a wait looks whether a database connect or disconnect failed. */
  static constexpr OSTIME kFailureLookMs = 100;

  Node &node_;
  UpgradeControl *record_;
  const UpgradeDrive &drive_;
  FILE *out_;
  FILE *errors_; /* what went wrong; out_ has the rest */
  size_t failures_seen_ = 0;
  std::map<PROCESS, ServiceState> states_;

  /* Sends one trigger, in turns (delivery_order), and prints what comes
  ** back. Returns 0 when every confirmation had result 0, or 2 ("not my
  ** trigger": Qolden's answer to ZBTINITIATE) while another service took it
  ** with 0; 1 when one had another result or no service took it; or a
  ** status that ends the run at once (2, 3, 4). go_on turns false when no
  ** further trigger may follow. */
  int deliver(PROCESS server, const std::string &trigger, bool &go_on) {
    size_t ended_before = record_->ended().size(), failures_before = record_->record_failures().size();
    std::vector<std::string> turns = changes_tables(trigger) ? delivery_order() : std::vector<std::string>{""};
    int status = 0;
    uint32_t answered = 0, unknown = 0, taken = 0;
    for (size_t turn = 0; turn < turns.size() && go_on; turn++) {
      size_t backups_before = record_->backups().size();
      uint32_t sent = uc_send_trigger(server, turns[turn], trigger);
      if (!print_backups(backups_before, turn == 0)) {
        fprintf(errors_, "trigger %s not sent: no further triggers sent\n", trigger.c_str());
        go_on = false;
        return 1;
      }
      for (uint32_t i = 0; i < sent; i++) {
        std::string failure;
        SIGNAL *sig = next_confirmation(trigger, failure);
        if (!failure.empty()) return failed(2, "database failure: " + failure + "; no further triggers sent");
        if (sig == nullptr)
          return failed(4, "no confirmation of " + trigger + " from " + std::to_string(sent - i) + " client(s)");
        auto *c = reinterpret_cast<UcConfirmationInd *>(sig);
        fprintf(out_, "confirmation client=%s trigger=%s result=%u reason=\"%s\"\n", c->clientName, c->triggerName,
                c->result, c->reason);
        fflush(out_);
        if (c->result == 0) states_[c->pid] = after_success(state_of(c->pid), word_of(trigger));
        if (c->result != 0 && c->result != 2) status = 1;
        taken += c->result == 0;
        if (c->result == 1) go_on = false;
        unknown += c->result == 2;
        answered++;
        free_buf(&sig);
      }
      if (record_->record_failures().size() > failures_before) go_on = false;
    }
    print_ends(ended_before);
    if (answered != 0 && unknown == answered)
      fprintf(errors_, "no service knows trigger %s: the triggers are %s\n", trigger.c_str(), kKnownTriggers);
    if (unknown != 0 && taken == 0) status = 1;
    if (print_record_failures(failures_before)) {
      status = 1;
    } else if (!go_on) {
      fprintf(errors_, "trigger %s failed: no further triggers sent%s\n", trigger.c_str(), next_step(trigger).c_str());
    }
    fflush(errors_);
    return status;
  }

  /* What to do after a trigger that changes tables failed: its run may
  ** have changed the database in part, and the copy of the upgrade puts it
  ** back ("" when none was kept). The restore command is named again, as
  ** printed before the trigger went out. */
  std::string next_step(const std::string &trigger) {
    if (!changes_tables(trigger)) return "";
    std::map<std::string, std::string> copies;
    for (const UcBackup &b : record_->backups())
      if (b.error.empty()) copies[b.file] = b.copy;
    if (copies.empty()) return "";
    std::string commands;
    for (const auto &[file, copy] : copies) commands += (commands.empty() ? "" : " and ") + restore_command(file, copy);
    std::string again = starts_with(trigger, "CONVERT")       ? "run CONVERT again"
                        : starts_with(trigger, "ZBTINITIATE") ? "run ZBTINITIATE and CONVERT again"
                                                              : "run CONVERT, then FINISH and CONFIRMED in a run after it";
    return "; the database may be changed in part: restore it with the command printed above, " + commands +
           ", then " + again;
  }

  ServiceState state_of(PROCESS pid) const {
    auto known = states_.find(pid);
    return known == states_.end() ? ServiceState::Initiated : known->second;
  }

  /* The turns of a trigger that changes tables: one service at a time, in
  ** the order of their names, the system-constants service last. */
  std::vector<std::string> delivery_order() {
    std::set<std::string> services;
    for (const UcSubscriber &s : record_->subscribers()) services.insert(s.client);
    std::vector<std::string> order(services.begin(), services.end());
    std::stable_partition(order.begin(), order.end(),
                          [](const std::string &service) { return service != kSystemConstantsService; });
    return order;
  }

  /* Why services would leave the trigger unanswered in the state this run
  ** left them in ("" when every one answers it): it would wait out the
  ** time-out for nothing. */
  std::string unanswered(const std::string &trigger) {
    TriggerWord word = word_of(trigger);
    std::map<ServiceState, std::set<std::string>> silent;
    for (const UcSubscriber &s : record_->subscribers())
      if (!answers(state_of(s.pid), word)) silent[state_of(s.pid)].insert(s.client);
    if (silent.empty()) return "";
    return why_unanswered(silent.begin()->second, silent.begin()->first, word);
  }

  /* Why a trigger may not go out ("" when it may). No service may leave it
  ** unanswered. Every run of an upgrade has the services of its first
  ** trigger: a service that joins later was never converted, one that left
  ** would be finished or confirmed without its tables. FINISH drops the
  ** tables that CONVERT reads, so it goes only when every service of the
  ** run has its CONVERT of the upgrade under way confirmed, on every
  ** database it used: a database that no service converted in the upgrade
  ** is one they did not use, when another database of the run has every
  ** service's CONVERT (a spare named beside it), and otherwise one that
  ** FINISH would find unconverted. ZBTINITIATE goes before the upgrade's
  ** CONVERT (zbtinitiate_too_late). A record that cannot be read, or is
  ** lost (copies lie beside the database without one), is left to the
  ** server, which refuses every trigger that changes tables for it, saying
  ** why. */
  std::string refusal(const std::string &trigger) {
    if (std::string silent = unanswered(trigger); !silent.empty()) return silent;
    if (!keeps_databases(node_)) return "";
    std::set<std::string> services;
    for (const UcSubscriber &s : record_->subscribers()) services.insert(s.client);
    std::map<std::string, UpgradeRecord> under_way;
    bool converted_somewhere = false;
    for (const std::string &file : existing_databases(node_)) {
      if (std::optional<UpgradeRecord> upgrade = upgrade_under_way(file)) {
        under_way[file] = *upgrade;
        converted_somewhere = converted_somewhere || without(services, upgrade->converted).empty();
      }
    }
    for (const std::string &file : existing_databases(node_)) {
      RecordRead read = read_upgrade_record(file);
      bool lost = read.state == RecordRead::Absent && !copies_beside(file).empty();
      if (read.state == RecordRead::Unreadable || lost) continue;
      std::optional<UpgradeRecord> upgrade;
      if (under_way.count(file) != 0) upgrade = under_way[file];
      if (upgrade && !upgrade->services.empty() && upgrade->services != services)
        return "the upgrade under way of database " + file + " began with the services " + listed(upgrade->services) +
               ", this run has " + listed(services) + " (" + differences(upgrade->services, services) +
               "); every run of an upgrade has the services of its first trigger";
      if (upgrade && word_of(trigger) == TriggerWord::ZbtInitiate && !upgrade->converted.empty())
        return zbtinitiate_too_late(file, *upgrade);
      if (!starts_with(trigger, "FINISH")) continue;
      if (!upgrade)
        return "database " + file + " has no confirmed CONVERT in an upgrade under way, and FINISH drops the tables "
               "that CONVERT converts";
      std::set<std::string> unconverted = without(services, upgrade->converted);
      bool not_used = upgrade->converted.empty() && converted_somewhere;
      if (!unconverted.empty() && !not_used)
        return "database " + file + " has no confirmed CONVERT of " + listed(unconverted) +
               " in the upgrade under way, and FINISH drops the tables that CONVERT converts";
    }
    return "";
  }

  /* ZBTINITIATE converts a table of an older layout into the first version
  ** of a chain that CONVERT then carries on, reading a system constant
  ** (139) that the system-constants service's CONVERT removes. Once the
  ** upgrade has a confirmed CONVERT, its chain has been passed by (what
  ** ZBTINITIATE made now would never be converted, and FINISH would drop
  ** the table it read), so the way is back to the database as it was. */
  static std::string zbtinitiate_too_late(const std::string &file, const UpgradeRecord &upgrade) {
    std::string constants = upgrade.converted.count(kSystemConstantsService) == 0
                                ? ""
                                : ", and the CONVERT of " + std::string(kSystemConstantsService) +
                                      " has removed the system constant 139 that ZBTINITIATE reads";
    return "database " + file + " has a confirmed CONVERT of " + listed(upgrade.converted) +
           " in the upgrade under way, and ZBTINITIATE goes before CONVERT: CONVERT has passed by the tables "
           "ZBTINITIATE converts, so what it made now would never be converted" + constants +
           "; to run it, restore the copy kept when the upgrade began (" + restore_command(file, upgrade.copy) +
           "), then send ZBTINITIATE and CONVERT";
  }

  static std::string differences(const std::set<std::string> &began, const std::set<std::string> &now) {
    std::set<std::string> missing = without(began, now), joined = without(now, began);
    std::string text;
    if (!missing.empty()) text = listed(missing) + " missing";
    if (!joined.empty()) text += (text.empty() ? "" : ", ") + listed(joined) + " not part of it";
    return text;
  }

  /* The databases kept since the record held `from` of them (each named
  ** when announce is set: at the first turn of a trigger); false when one
  ** could not be kept. */
  bool print_backups(size_t from, bool announce) {
    std::vector<UcBackup> backups = record_->backups();
    bool kept = true;
    for (size_t i = from; i < backups.size(); i++) {
      const UcBackup &b = backups[i];
      if (!b.error.empty()) {
        fflush(out_);
        fprintf(errors_, "database %s could not be kept: %s\n", b.file.c_str(), b.error.c_str());
        kept = false;
      } else if (announce) {
        fprintf(out_, "database %s kept as %s; restore it with: %s\n", b.file.c_str(), b.copy.c_str(),
                restore_command(b.file, b.copy).c_str());
      }
    }
    fflush(out_);
    return kept;
  }

  void print_ends(size_t from) {
    std::vector<UcUpgradeEnd> ended = record_->ended();
    for (size_t i = from; i < ended.size(); i++)
      fprintf(out_, "database %s: upgrade confirmed; its copy %s stays until removed\n", ended[i].file.c_str(),
              ended[i].copy.c_str());
    fflush(out_);
  }

  /* The records that could not be written since there were `from` such
  ** failures; true when there was one. */
  bool print_record_failures(size_t from) {
    std::vector<std::string> failures = record_->record_failures();
    fflush(out_);
    for (size_t i = from; i < failures.size(); i++)
      fprintf(errors_, "%s; no further triggers sent\n", failures[i].c_str());
    return failures.size() > from;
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

  int failed(int status, const std::string &why) {
    if (node_.kernel().halted()) return 3;
    fflush(out_);
    fprintf(errors_, "%s\n", why.c_str());
    fflush(errors_);
    return status;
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
      if (c != nullptr && field_text(c->triggerName, UCI_NAME_LENGTH) == expected) return sig;
      if (sig != nullptr) free_buf(&sig);
      failure = database_failure();
      if (!failure.empty()) return nullptr;
    }
    return nullptr;
  }
};

}  // namespace

int drive_upgrade(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors) {
  Kernel &k = node.kernel();
  PROCESS bid = k.new_block("upgrade_driver");
  k.adopt_thread(bid, "upgrade_driver", 20);
  int status = UpgradeDriver(node, drive, out, errors).run();
  k.release_thread();
  return status;
}

uint32_t uc_send_trigger(PROCESS server, const std::string &client, const std::string &trigger) {
  size_t size = std::max(sizeof(UcSendTriggerReq), offsetof(UcSendTriggerReq, triggerName) + trigger.size() + 1);
  auto *req = new_signal<UcSendTriggerReq>(UC_SEND_TRIGGER_REQ, size);
  set_field(req->clientName, UCI_NAME_LENGTH, client);
  memcpy(reinterpret_cast<char *>(req) + offsetof(UcSendTriggerReq, triggerName), trigger.c_str(), trigger.size() + 1);
  send_to(req, server);
  static const SIGSELECT answer_sel[] = {1, UC_SEND_TRIGGER_RSP};
  SIGNAL *rsp = receive_w_tmo(10000, answer_sel);
  if (rsp == nullptr) return 0;
  auto *view = sig_view<UcSendTriggerRsp>(rsp);
  uint32_t sent = view ? view->sent : 0;
  free_buf(&rsp);
  return sent;
}

void uc_watch(PROCESS server) {
  SIGNAL *req = alloc(sizeof(SIGSELECT), UC_WATCH_REQ);
  send(&req, server);
}

}  // namespace host
