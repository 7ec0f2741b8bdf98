/*
** The upgrade control's log: what its server (upgrade_control.h) saw and
** did, kept for readers on other threads. The server and what it does
** beside the databases (database_upgrades.h) write it; the node program's
** driver (upgrade_driver.h) reads the subscribers, the copies kept, the
** upgrades ended and the records that could not be written there, and
** tests read it directly (UpgradeLog::of).
*/
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "node.h"

namespace host {

struct UcSubscriber {
  PROCESS pid;
  std::string client;
  std::string identity;
  uint32_t version; /* 1 for the version-1 subscription */
};

struct UcConfirmation {
  PROCESS pid;
  std::string client;
  std::string trigger;
  uint16_t result;
  std::string reason;
  uint32_t version; /* 1: OSA_UPI_UCI_TRIGGER_CFM (carries no reason) */
};

/* A database kept before an upgrade: the copy's name, or why there is none. */
struct UcBackup {
  std::string file;
  std::string copy;
  std::string error;    /* empty when the copy was made or is there */
  bool earlier = false; /* kept when the upgrade under way began, not now */
};

/* An upgrade that CONFIRMED ended; its copy stays. */
struct UcUpgradeEnd {
  std::string file;
  std::string copy;
};

/* A record that could not be written after a trigger went out: the
** database, and what that leaves with what to do (unwritable_record). */
struct UcRecordFailure {
  std::string file;
  std::string why;
};

/* The node's service that holds the log. */
class UpgradeLog : public Service {
 public:
  static UpgradeLog *of(Node &node);

  PROCESS server() const { return server_; }
  std::vector<UcSubscriber> subscribers();
  std::vector<UcConfirmation> confirmations();
  std::vector<UcBackup> backups();
  std::vector<UcUpgradeEnd> ended();
  /* What could not be written to an upgrade's record after a trigger went
  ** out, each a line that names the record, the cause and what to do. */
  std::vector<UcRecordFailure> record_failures();

  /* The server process keeps the log here. */
  void set_server(PROCESS pid) { server_ = pid; }
  void add_subscriber(const UcSubscriber &s);
  void remove_subscriber(PROCESS pid);
  void add_confirmation(const UcConfirmation &c);
  void add_backup(const UcBackup &b);
  void add_end(const UcUpgradeEnd &e);
  void add_record_failure(const UcRecordFailure &failure);

 private:
  std::mutex mutex_;
  PROCESS server_ = 0;
  std::vector<UcSubscriber> subscribers_;
  std::vector<UcConfirmation> confirmations_;
  std::vector<UcBackup> backups_;
  std::vector<UcUpgradeEnd> ended_;
  std::vector<UcRecordFailure> record_failures_;
};

}  // namespace host
