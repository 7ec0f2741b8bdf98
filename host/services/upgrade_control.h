/*
** The node's upgrade control "Osa_upgradeControl_proc": negotiates the
** protocol version with each client, keeps the subscriptions, sends upgrade
** triggers to subscribers and records their confirmations. Protocol in
** upgrade_control_signals.h.
**
** Node settings:
**   uc.versions          protocol versions the server speaks (default "1,2")
**   uc.reject            "1": every initiation is rejected
**   uc.subscribe_result  result word of every subscription confirmation (default 0)
**   uc.publish           "0": the server starts without publishing itself
**   uc.backup            "0": no copy of the databases, no record of the
**                        upgrade, no check of FINISH
**   uc.hold_copy         "1" (test hook): the server stops for good half way
**                        through a copy, after a line on stderr, to be killed
**
** An upgrade never loses the database it started from. Before the server
** sends the first trigger of an upgrade that changes tables (one that starts
** with "ZBTINITIATE", "CONVERT" or "FINISH") to any subscriber, it copies
** every database file of the node (SQLite's online backup) to a file beside
** it, "<file>.before-convert-<n>" with n one above the highest present,
** whole or not at all (database_files.h), and records beside the file that
** an upgrade is under way, which copy it kept and which services the run
** has (every subscriber: a trigger that changes tables reaches them one
** after the other). Until CONFIRMED ends the upgrade, later triggers, in
** this run or a later one, keep no new copy: the first copy is the database
** as it was before the upgrade; it is checked as a restore checks it and
** named again. When a copy cannot be made, the copy recorded is gone or
** unusable, or the record is lost (copies lie beside the file without one),
** cannot be read or cannot be written, the trigger is not sent. A failed or
** interrupted conversion then costs one restore ("db_tool FILE --restore
** COPY"), never the data.
**
** The server follows the confirmations of CONVERT and CONFIRMED: a service
** whose subscribers that got a CONVERT all confirmed it with 0 is recorded
** as converted in the record of each database they used in that run (a
** connection of theirs open when the trigger went out or made since, as
** the database library logs them), and one that failed it, or whose
** subscriber died before it confirmed, is no longer; a CONFIRMED confirmed
** so by everyone ends the upgrade: the record is marked ended (it stays, so
** that copies without a record always mean a lost one), the copy stays on
** disk (nobody's data is removed for them), and the next upgrade keeps a
** new copy with the next number. A record that cannot be written then is
** told to the driver (record_failures), which ends its run on it; every
** such line names the path that failed and what to do about it.
**
** Who drives an upgrade (a test's tester, the node program) speaks the host
** control signals below to the server: it becomes a watcher that is told of
** every subscriber and every confirmation, and it asks for triggers to be
** sent. Tests may also read the record directly (UpgradeControl::of).
*/
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "node.h"
#include "upgrade_control_signals.h"

namespace host {

/* Host control signals; modules never send them. */
constexpr SIGSELECT UC_WATCH_REQ = 0x7FF20001;        /* sender is told of subscribers and confirmations */
constexpr SIGSELECT UC_SUBSCRIBER_IND = 0x7FF20002;   /* UcSubscriberInd */
constexpr SIGSELECT UC_CONFIRMATION_IND = 0x7FF20003; /* UcConfirmationInd */
constexpr SIGSELECT UC_SEND_TRIGGER_REQ = 0x7FF20004; /* UcSendTriggerReq */
constexpr SIGSELECT UC_SEND_TRIGGER_RSP = 0x7FF20005; /* UcSendTriggerRsp */

struct UcSubscriberInd {
  SIGSELECT sig_no;
  uint32_t protocolVersion;
  PROCESS pid;
  char clientName[UCI_NAME_LENGTH];
  char lmIdentity[UCI_IDENTITY_LENGTH];
};

struct UcConfirmationInd {
  SIGSELECT sig_no;
  uint16_t result;
  uint16_t reserved;
  uint32_t protocolVersion;
  PROCESS pid;
  char clientName[UCI_NAME_LENGTH];
  char triggerName[UCI_NAME_LENGTH];
  char reason[UCI_TEXT_LENGTH];
};

/* The trigger goes to every subscriber of that client name ("" all of
** them); the trigger name follows the fixed part, terminated, any length. */
struct UcSendTriggerReq {
  SIGSELECT sig_no;
  char clientName[UCI_NAME_LENGTH];
  char triggerName[4];
};

struct UcSendTriggerRsp {
  SIGSELECT sig_no;
  uint32_t sent; /* number of subscribers that got it */
};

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

class UpgradeControl : public Service {
 public:
  static UpgradeControl *of(Node &node);

  PROCESS server() const { return server_; }
  std::vector<UcSubscriber> subscribers();
  std::vector<UcConfirmation> confirmations();
  std::vector<UcBackup> backups();
  std::vector<UcUpgradeEnd> ended();
  /* What could not be written to an upgrade's record after a trigger went
  ** out, each a line that names the record, the cause and what to do. */
  std::vector<std::string> record_failures();

  /* The server process keeps the record here. */
  void set_server(PROCESS pid) { server_ = pid; }
  void add_subscriber(const UcSubscriber &s);
  void remove_subscriber(PROCESS pid);
  void add_confirmation(const UcConfirmation &c);
  void add_backup(const UcBackup &b);
  void add_end(const UcUpgradeEnd &e);
  void add_record_failure(const std::string &text);

 private:
  std::mutex mutex_;
  PROCESS server_ = 0;
  std::vector<UcSubscriber> subscribers_;
  std::vector<UcConfirmation> confirmations_;
  std::vector<UcBackup> backups_;
  std::vector<UcUpgradeEnd> ended_;
  std::vector<std::string> record_failures_;
};

void start_upgrade_control(Node &node);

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
** failure, a time-out) to errors. Returns 0 when every confirmation had
** result 0, or 2 ("not my trigger") while another service took that
** trigger with 0; 1 when one had another result, no service took a
** trigger, a trigger was not sent or a record could not be written, 2 when
** a database connect or disconnect failed, 4 when no client subscribed or
** a confirmation did not come within timeout_ms, 3 when the processor
** halted. */
struct UpgradeDrive {
  std::vector<std::string> triggers;
  OSTIME settle_ms = 1000;
  OSTIME timeout_ms = 1800000;
  bool modules_started = false; /* every process of the node has waited once */
};
int drive_upgrade(Node &node, const UpgradeDrive &drive, FILE *out, FILE *errors);

/* From a process of the node: sends the trigger through the server and
** returns how many subscribers got it. */
uint32_t uc_send_trigger(PROCESS server, const std::string &client, const std::string &trigger);
/* From a process of the node: the caller becomes a watcher. */
void uc_watch(PROCESS server);

}  // namespace host
