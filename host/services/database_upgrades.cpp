/*
** The copies and records of the node's databases as an upgrade goes on
** (see database_upgrades.h).
*/
#include "database_upgrades.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>

#include "database_files.h"
#include "platform_services.h"
#include "service_names.h"
#include "sqlite_connection.h"
#include "step_marker.h"
#include "upgrade_triggers.h"

namespace host {

bool records_upgrades(Node &node) {
  return DatabaseService::of(node) != nullptr && node.setting_flag("uc.backup");
}

std::vector<std::string> existing_databases(Node &node) {
  std::vector<std::string> files;
  for (const std::string &file : DatabaseService::of(node)->database_files()) {
    std::error_code ignored;
    if (std::filesystem::exists(file, ignored)) files.push_back(file);
  }
  return files;
}

namespace {

/* Whether the upgrade under way of file was converted under the database name too. */
bool converted_under(const std::string &file, const std::string &name) {
  std::optional<UpgradeRecord> upgrade = file.empty() ? std::nullopt : upgrade_under_way(file);
  return upgrade && upgrade->names.count(name) != 0;
}

}  // namespace

/* Where the file the name opens now was converted under that name too (in
** another run), giving the name back to this file would refuse that one the
** same way: each goes in a run of its own. */
std::string opened_elsewhere(Node &node, const std::string &file, const UpgradeRecord &upgrade) {
  for (const std::string &name : upgrade.names) {
    std::string now = DatabaseService::of(node)->file_of(name);
    if (now == file) continue;
    std::string text = "database " + file + " was converted in its upgrade under the database name " + name +
                       ", which this run opens as " +
                       (now.empty() ? "no file: the services would finish no file; "
                                    : now + ": the services would finish that file, not this one; ");
    if (converted_under(now, name))
      return text + now + " was converted under that name too, in another run: FINISH each file in a run of its "
             "own, with the name given to it and the other file not named (--db " + name + "=" + shell_quoted(file) +
             ", then --db " + name + "=" + shell_quoted(now) + ")";
    return text + "give the name its file again (--db " + name + "=" + shell_quoted(file) + ")";
  }
  return "";
}

std::string way_back(const std::map<std::string, std::string> &copies, TriggerWord from, bool ended) {
  const TriggerInfo *info = trigger_info(trigger_name(from));
  std::string redo = info == nullptr ? "" : info->redo;
  const std::string own = "put back your own copy of the database made before the upgrade (without its old -wal and "
                          "-shm files)";
  if (copies.empty()) return own + ", then " + redo;
  std::string commands;
  for (const auto &[file, copy] : copies) {
    commands += (commands.empty() ? "" : " and ") + restore_command(file, copy);
    if (ended) commands += " --undo-ended-upgrade";
  }
  if (ended) /* that copy undoes the upgrade that ended too: the user's own copy may be a later one */
    return "restore it with " + commands + " (which also undoes the upgrade that kept it), or " + own + ", then " +
           redo;
  return "restore it with " + commands + ", then " + redo;
}

std::string convert_anew_advice(const std::string &file, const UpgradeRecord &upgrade) {
  return "where a CONVERT of it failed or was interrupted, restore the copy it kept first (" +
         restore_command(file, upgrade.copy) + "); then " + trigger_info("FINISH")->redo;
}

bool opened_in_this_run(Node &node, const std::string &file) {
  std::vector<DatabaseService::ConnectionLog> logs = DatabaseService::of(node)->connection_logs();
  return std::any_of(logs.begin(), logs.end(), [&](const DatabaseService::ConnectionLog &c) { return c.file == file; });
}

std::string why_upgrade_does_not_end(Node &node, const std::string &file, const UpgradeRecord &upgrade) {
  std::set<std::string> unconverted = without(upgrade.services, upgrade.converted);
  if (upgrade.converted.empty() || !unconverted.empty())
    return "database " + file + " has no confirmed CONVERT of " +
           (unconverted.empty() ? std::string("its services") : listed(unconverted)) +
           " in its upgrade under way: " + convert_anew_advice(file, upgrade);
  if (std::string elsewhere = opened_elsewhere(node, file, upgrade); !elsewhere.empty()) return elsewhere;
  if (!opened_in_this_run(node, file))
    return "the services did not open database " + file + " in this run, so FINISH did not run on it: run FINISH "
           "and CONFIRMED with it as the database the services open" +
           (upgrade.names.empty() ? std::string("") : " (--db " + *upgrade.names.begin() + "=" + shell_quoted(file) + ")");
  return "";
}

std::set<std::string> files_finish_reaches(Node &node, const std::map<std::string, UpgradeRecord> &upgrades) {
  std::set<std::string> reached;
  for (const auto &[file, upgrade] : upgrades) {
    if (!upgrade.converted.empty() && upgrade.names.empty()) {
      std::vector<std::string> every = existing_databases(node);
      return std::set<std::string>(every.begin(), every.end());
    }
    for (const std::string &name : upgrade.names) reached.insert(DatabaseService::of(node)->file_of(name));
  }
  if (reached.empty()) { /* no upgrade says which names: any file may be the one */
    std::vector<std::string> every = existing_databases(node);
    reached.insert(every.begin(), every.end());
  }
  return reached;
}

/* ---- which services used each database ---- */

namespace {

/* The names of from that are also in others. */
std::set<std::string> among(const std::set<std::string> &from, const std::set<std::string> &others) {
  std::set<std::string> both;
  std::set_intersection(from.begin(), from.end(), others.begin(), others.end(), std::inserter(both, both.end()));
  return both;
}

}  // namespace

DatabaseUse::DatabaseUse(Node &node) {
  if (records_upgrades(node)) before_ = DatabaseService::of(node)->connection_logs();
}

void DatabaseUse::sent_to(const std::map<PROCESS, std::string> &subscribers) {
  sent_to_ = subscribers;
  open_connections_.clear();
  for (size_t i = 0; i < before_.size(); i++)
    if (before_[i].open && subscribers.count(before_[i].owner) != 0) open_connections_.push_back(i);
}

std::map<std::string, DatabaseUse::Users> DatabaseUse::users(Node &node) const {
  std::map<std::string, Users> users;
  std::vector<DatabaseService::ConnectionLog> logs = DatabaseService::of(node)->connection_logs();
  std::vector<size_t> used = open_connections_;
  for (size_t i = before_.size(); i < logs.size(); i++) used.push_back(i); /* made during the runs */
  for (size_t i : used) {
    auto service = sent_to_.find(logs[i].owner);
    if (service == sent_to_.end() || logs[i].file.empty()) continue;
    users[logs[i].file].services.insert(service->second);
    users[logs[i].file].names.insert(logs[i].database);
  }
  return users;
}

/* ---- the copies and records ---- */

DatabaseUpgrades::DatabaseUpgrades(Node &node, UpgradeLog &log, std::string object)
    : node_(node), log_(log), object_(std::move(object)) {}

void DatabaseUpgrades::trace(uint32_t group, const std::string &text) { platform_trace(node_, group, object_, text); }

std::optional<DatabaseUpgrades::FileStamp> DatabaseUpgrades::stamp_of(const std::string &file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

bool DatabaseUpgrades::checked_as_it_is(const std::string &copy) {
  auto checked = checked_copies_.find(copy);
  return checked != checked_copies_.end() && stamp_of(copy) == checked->second;
}

void DatabaseUpgrades::remember_checked(const std::string &copy) {
  if (std::optional<FileStamp> stamp = stamp_of(copy)) checked_copies_[copy] = *stamp;
}

bool DatabaseUpgrades::keep_every_database(const std::set<std::string> &services) {
  if (!records_upgrades(node_)) return true;
  DatabaseService *library = DatabaseService::of(node_);
  library->commit_open_transactions();
  for (const std::string &file : library->database_files()) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored)) {
      trace(4, "database " + file + " does not exist: nothing to keep");
      continue;
    }
    UcBackup backup = keep(file, *library, services);
    log_.add_backup(backup);
    if (!backup.error.empty()) return false;
  }
  return true;
}

/* The copy of one file: the one its upgrade under way kept, or a new one
** that begins an upgrade. An upgrade whose state is lost may have left
** the database half converted, so no new copy is kept of it. */
UcBackup DatabaseUpgrades::keep(const std::string &file, DatabaseService &library,
                                const std::set<std::string> &services) {
  RecordRead read = read_upgrade_record(file);
  if (std::string lost = lost_upgrade_state(file, read); !lost.empty()) return refused(file, lost);
  if (read.under_way()) return kept_earlier(file, read.record, services);
  if (std::string half = half_converted(file, read, library); !half.empty()) return refused(file, half);
  return keep_new(file, library, services);
}

/* A database that holds a marker of work under way (step_marker.h) was
** converted in part by work that did not end: a copy of it would be no
** way back, and an upgrade begun on it would loop on restores of that
** copy. The way back is a copy made before the work: the one the record
** of the last upgrade names (restored with --undo-ended-upgrade, which
** undoes that upgrade too), else the user's own; then the whole upgrade
** again. A file whose tables cannot be read is refused too, with the
** cause: whether it holds a marker is not known. */
std::string DatabaseUpgrades::half_converted(const std::string &file, const RecordRead &read,
                                             DatabaseService &library) {
  std::vector<std::string> tables;
  db::LockWait wait = library.lock_wait(file);
  if (db::Outcome listed = db::tables_in(file, &tables, wait); !listed.ok())
    return listed.text + db::lock_advice(listed, wait.timeout_ms);
  auto marker = std::find_if(tables.begin(), tables.end(),
                             [](const std::string &t) { return isStepUnderWayMarker(t.c_str()); });
  if (marker == tables.end()) return "";
  std::map<std::string, std::string> copies;
  if (read.state == RecordRead::Read) copies[file] = read.record.copy; /* its upgrade ended (keep() says) */
  std::string way = way_back(copies, TriggerWord::Finish, !copies.empty());
  return "it holds table " + *marker + ": " + stepMarkedUnderWay(marker->c_str()) + " did not end (the node "
         "stopped, or a write failed, while it wrote its tables), so the database is converted in part and a copy "
         "of it would be no way back; nothing is kept and no trigger sent; " + way;
}

UcBackup DatabaseUpgrades::refused(const std::string &file, const std::string &why) {
  trace(1, "database " + file + " cannot be kept: " + why);
  return UcBackup{file, "", why, false};
}

/* The copy that the upgrade under way kept, checked as a restore checks
** it before it is relied on. A record that does not know its services
** yet (db_tool wrote it after a restore) takes those of this run. */
UcBackup DatabaseUpgrades::kept_earlier(const std::string &file, UpgradeRecord upgrade,
                                        const std::set<std::string> &services) {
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
UcBackup DatabaseUpgrades::keep_new(const std::string &file, DatabaseService &library,
                                    const std::set<std::string> &services) {
  UcBackup backup{file, next_copy_name(file), "", false};
  db::Outcome copied = db::write_whole_copy(file, backup.copy, library.lock_wait(file), copy_hold_hook(backup.copy));
  RecordWriteFailure failure;
  if (copied.ok() && !record_upgrade(file, UpgradeRecord{backup.copy, services, {}, {}, false}, &failure)) {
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
** the copy, so that a test can kill the node there. It waits in the kernel
** for a signal nobody sends, so the other processes run on: the one that
** asked for the trigger sees no answer, as from a server that hangs. */
std::function<void()> DatabaseUpgrades::copy_hold_hook(const std::string &copy) {
  if (!node_.setting_flag("uc.hold_copy")) return {};
  return [this, copy] {
    std::string text = "copy to " + copy + ".partial held by the test hook";
    trace(1, text);
    fprintf(stderr, "upgrade control: %s\n", text.c_str());
    fflush(stderr);
    static const SIGSELECT kNothing[] = {1, 0x7FFFFFFF};
    for (;;) {
      SIGNAL *never = receive(kNothing);
      free_buf(&never);
    }
  };
}

void DatabaseUpgrades::record_converted(const std::set<std::string> &good, const std::set<std::string> &failed,
                                        const DatabaseUse &use) {
  if (!records_upgrades(node_)) return;
  std::map<std::string, DatabaseUse::Users> users = use.users(node_);
  for (const std::string &file : existing_databases(node_))
    converted(file, among(good, users[file].services), failed, users[file].names);
}

void DatabaseUpgrades::record_ended() {
  if (!records_upgrades(node_)) return;
  for (const std::string &file : existing_databases(node_)) ended(file);
}

/* The names the services converted it under go with "converted": FINISH
** and the end of the upgrade follow the file those names open in a later
** run (opened_elsewhere). */
void DatabaseUpgrades::converted(const std::string &file, const std::set<std::string> &good,
                                 const std::set<std::string> &failed, const std::set<std::string> &names) {
  std::optional<UpgradeRecord> upgrade = upgrade_under_way(file);
  if (!upgrade) return;
  std::set<std::string> now = without(upgrade->converted, failed);
  now.insert(good.begin(), good.end());
  std::set<std::string> now_names = now.empty() ? std::set<std::string>{} : upgrade->names;
  if (!good.empty()) now_names.insert(names.begin(), names.end());
  if (now == upgrade->converted && now_names == upgrade->names) return;
  upgrade->converted = now;
  upgrade->names = now_names;
  RecordWriteFailure unwritten;
  if (record_upgrade(file, *upgrade, &unwritten)) {
    trace(4, "database " + file + " converted in its upgrade by " + listed(now));
    return;
  }
  std::string failure = unwritable_record(file, unwritten, "it does not say which services converted the database",
                                         way_back({{file, upgrade->copy}}, TriggerWord::Convert));
  trace(1, "database " + file + ": " + failure);
  log_.add_record_failure(UcRecordFailure{file, failure});
}

/* The record stays, marked ended: copies beside a database without a
** record then always mean a record that was lost. */
void DatabaseUpgrades::ended(const std::string &file) {
  std::optional<UpgradeRecord> upgrade = upgrade_under_way(file);
  if (!upgrade) return;
  if (std::string why = why_upgrade_does_not_end(node_, file, *upgrade); !why.empty()) {
    trace(1, "upgrade of " + file + " not ended: " + why);
    return;
  }
  upgrade->ended = true;
  RecordWriteFailure unwritten;
  if (!record_upgrade(file, *upgrade, &unwritten)) {
    std::string failure = unwritable_record(
        file, unwritten,
        "the upgrade is not marked ended and the next upgrade would take " + upgrade->copy + " for its own",
        "mark it ended: echo ended >> " + shell_quoted(upgrade_record_of(file)));
    trace(1, "database " + file + ": " + failure);
    log_.add_record_failure(UcRecordFailure{file, failure});
    return;
  }
  trace(4, "upgrade of database " + file + " confirmed; its copy " + upgrade->copy + " stays");
  log_.add_end(UcUpgradeEnd{file, upgrade->copy});
}

}  // namespace host
