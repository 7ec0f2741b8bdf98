/*
** The upgrade control's log (see upgrade_log.h).
*/
#include "upgrade_log.h"

#include <algorithm>

namespace host {

// Finds the log service that start_upgrade_control adds to the node.
UpgradeLog *UpgradeLog::of(Node &node) { return node.find_service<UpgradeLog>(); }

std::vector<UcSubscriber> UpgradeLog::subscribers() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Readers get a copy made under the lock, so they can go through it while the server goes on
  // writing.
  return subscribers_;
}

std::vector<UcConfirmation> UpgradeLog::confirmations() {
  std::lock_guard<std::mutex> lock(mutex_);
  return confirmations_;
}

// Matched by process, so a re-subscription replaces the entry in its place instead of adding
// another.
void UpgradeLog::add_subscriber(const UcSubscriber &s) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (UcSubscriber &known : subscribers_)
    if (known.pid == s.pid) {
      known = s;
      return;
    }
  subscribers_.push_back(s);
}

void UpgradeLog::remove_subscriber(PROCESS pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Removes every entry of that process; an unknown process changes nothing.
  subscribers_.erase(std::remove_if(subscribers_.begin(), subscribers_.end(),
                                    [&](const UcSubscriber &s) { return s.pid == pid; }),
                     subscribers_.end());
}

void UpgradeLog::add_confirmation(const UcConfirmation &c) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Appended in arrival order, duplicates and confirmations of triggers no round awaited included.
  confirmations_.push_back(c);
}

std::vector<UcBackup> UpgradeLog::backups() {
  std::lock_guard<std::mutex> lock(mutex_);
  return backups_;
}

void UpgradeLog::add_backup(const UcBackup &b) {
  std::lock_guard<std::mutex> lock(mutex_);
  backups_.push_back(b);
}

std::vector<UcUpgradeEnd> UpgradeLog::ended() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

void UpgradeLog::add_end(const UcUpgradeEnd &e) {
  std::lock_guard<std::mutex> lock(mutex_);
  ended_.push_back(e);
}

std::vector<UcRecordFailure> UpgradeLog::record_failures() {
  std::lock_guard<std::mutex> lock(mutex_);
  return record_failures_;
}

void UpgradeLog::add_record_failure(const UcRecordFailure &failure) {
  std::lock_guard<std::mutex> lock(mutex_);
  record_failures_.push_back(failure);
}

}  // namespace host
