/*
** What the upgrade control does beside each database of the node as an
** upgrade goes on: it keeps a copy before the first trigger that changes
** tables (or checks the one the upgrade under way kept), records which
** services converted each database, and marks the upgrade ended. The
** record and the copies are upgrade_record.h's; the server
** (upgrade_control.cpp) decides when, from the triggers it sends and the
** confirmations it follows, and this file does it, telling the upgrade
** control's log (UpgradeLog) what was kept, ended or could not be
** written.
**
** A database is kept whole or not at all (database_files.h); a copy that
** cannot be made, a copy recorded that is gone or unusable, an upgrade
** whose state is lost (lost_upgrade_state) and a record that cannot be
** written all refuse the keep, so that the trigger is not sent.
** A failed or interrupted conversion then costs one restore ("db_tool FILE
** --restore COPY"), never the data.
*/
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "database_client.h"
#include "upgrade_log.h"
#include "upgrade_record.h"
#include "upgrade_triggers.h"

namespace host {

/* Whether the node keeps copies of its databases and records its upgrades:
** it runs a database library and uc.backup is not 0. A test; the acts are
** DatabaseUpgrades'. */
bool records_upgrades(Node &node);

/* The database files of the node that exist. */
std::vector<std::string> existing_databases(Node &node);

/* Why the upgrade of a file cannot go on to FINISH or end in this run
** ("" when it can): the database names its services converted it under
** (the record's names) open another file in this run. FINISH goes to the
** file that the name the services connect to opens now, and only the file
** FINISH ran on may end its upgrade: the one place where both follow the
** file a name really opens, not the record of a file nobody opens. */
std::string opened_elsewhere(Node &node, const std::string &file, const UpgradeRecord &upgrade);

/* The way back from databases that a trigger's run, or work that did not
** end, may have changed in part: put each back from its copy (copies: file
** and the copy its upgrade kept; none: the node kept no copy, and the way
** back is the user's own; ended: the upgrade that kept them ended, so the
** restore undoes it too, and the user's own later copy is offered
** beside), then send again what the trigger table's redo of the trigger
** from says. Every line of the node that gives a way back says it with
** this text, and no service says one. */
std::string way_back(const std::map<std::string, std::string> &copies, TriggerWord from, bool ended = false);

/* What to do about a file whose upgrade under way lacks the confirmed
** CONVERT of some of its services (a CONVERT of it failed, was
** interrupted, or was never sent): restore its copy, then convert it anew. */
std::string convert_anew_advice(const std::string &file, const UpgradeRecord &upgrade);

/* Whether a service of the node connected to the file since the node started. */
bool opened_in_this_run(Node &node, const std::string &file);

/* Why the upgrade under way of a file may not end in this run ("" when it
** may). An upgrade ends only for a file on which every service of the
** upgrade has its latest CONVERT confirmed with 0 (the record's converted
** services: a failed CONVERT withdraws its service) and which the services
** opened in this run (the node's connections since it started), under the
** names they converted it under (opened_elsewhere). The server's end of
** an upgrade and the driver's report of a file left under way both ask
** here, whichever way the triggers were sent. */
std::string why_upgrade_does_not_end(Node &node, const std::string &file, const UpgradeRecord &upgrade);

/* The files that this run opens under the names the upgrades under way
** (upgrades: file and its record) were converted under, which FINISH would
** reach; every file of the node when a record that says converted names
** none (written before records named them), as nothing then tells which
** file the services open. */
std::set<std::string> files_finish_reaches(Node &node, const std::map<std::string, UpgradeRecord> &upgrades);

/* Which services used each database while a trigger's runs went on: the
** connections of its subscribers that were open when it went out (a failed
** run leaves its connection open for the next) or were made since. A
** service converted only the databases it used: a database named on the
** run that no service connected to was not converted, whatever they
** confirmed. */
class DatabaseUse {
 public:
  /* The connections of the node as a trigger goes out (none when the node
  ** records no upgrades): taken before it is sent, since a subscriber may
  ** run before the server goes on. */
  explicit DatabaseUse(Node &node);
  /* The trigger went to these subscribers (each with its service). */
  void sent_to(const std::map<PROCESS, std::string> &subscribers);
  /* How a database file was used since: by which services, under which
  ** database names. */
  struct Users {
    std::set<std::string> services;
    std::set<std::string> names;
  };
  std::map<std::string, Users> users(Node &node) const;

 private:
  std::map<PROCESS, std::string> sent_to_;
  std::vector<DatabaseService::ConnectionLog> before_;
  std::vector<size_t> open_connections_; /* those of before_ that were open and the subscribers' */
};

class DatabaseUpgrades {
 public:
  /* object: the trace object whose records say what was done. */
  DatabaseUpgrades(Node &node, UpgradeLog &log, std::string object);

  /* Keeps every database file of the node before a trigger that changes
  ** tables, for the services that get it: the copy of its upgrade under
  ** way, or a new one that begins an upgrade. False when one could not be
  ** kept. Work that clients issued but did not see completed yet is
  ** committed first, so that a copy holds everything they were told is
  ** done. Nothing is done where the node records no upgrades. */
  bool keep_every_database(const std::set<std::string> &services);

  /* A CONVERT's round closed: the services that confirmed it with 0 (good)
  ** converted the databases they used; one that failed it withdraws its
  ** earlier CONVERT (its run may have changed its tables half way, and
  ** FINISH would drop them). */
  void record_converted(const std::set<std::string> &good, const std::set<std::string> &failed,
                        const DatabaseUse &use);

  /* A CONFIRMED confirmed with 0 by everyone ends the upgrade of every
  ** database that may end (why_upgrade_does_not_end): one whose CONVERT
  ** did not hold, or that the services did not open in this run, stays
  ** under way. */
  void record_ended();

 private:
  /* What tells whether a file changed since it was looked at. */
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp &) const = default;
  };

  Node &node_;
  UpgradeLog &log_;
  std::string object_;
  /* Copies this node made or checked, as they were then: a trigger that
  ** goes to the services one after the other relies on the copy once per
  ** service, and a whole check of a large copy takes a while. A copy
  ** changed since is checked again. */
  std::map<std::string, FileStamp> checked_copies_;

  static std::optional<FileStamp> stamp_of(const std::string &file);
  void trace(uint32_t group, const std::string &text);
  bool checked_as_it_is(const std::string &copy);
  void remember_checked(const std::string &copy);
  UcBackup keep(const std::string &file, DatabaseService &library, const std::set<std::string> &services);
  UcBackup refused(const std::string &file, const std::string &why);
  std::string half_converted(const std::string &file, const RecordRead &read, DatabaseService &library);
  UcBackup kept_earlier(const std::string &file, UpgradeRecord upgrade, const std::set<std::string> &services);
  UcBackup keep_new(const std::string &file, DatabaseService &library, const std::set<std::string> &services);
  std::function<void()> copy_hold_hook(const std::string &copy);
  void converted(const std::string &file, const std::set<std::string> &good, const std::set<std::string> &failed,
                 const std::set<std::string> &names);
  void ended(const std::string &file);
};

}  // namespace host
