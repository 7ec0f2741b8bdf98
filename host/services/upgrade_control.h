/*
** The node's upgrade control "Osa_upgradeControl_proc": negotiates the
** protocol version with each client, keeps the subscriptions, sends upgrade
** triggers to subscribers and records their confirmations. Protocol in
** upgrade_control_signals.h.
**
** Node settings (their defaults are the settings table's, node.cpp):
**   uc.versions          protocol versions the server speaks
**   uc.reject            "1": every initiation is rejected
**   uc.subscribe_result  result word of every subscription confirmation
**   uc.publish           "0": the server starts without publishing itself
**   uc.backup            "0": no copy of the databases, no record of the
**                        upgrade, no check of FINISH
**   uc.hold_copy         "1" (test hook): the server stops for good half way
**                        through a copy, after a line on stderr, to be killed
**
** An upgrade never loses the database it started from. Before the server
** sends a trigger that changes tables (upgrade_triggers.h) to any
** subscriber, every database file of the node is kept beside it, or the
** copy of the upgrade under way is checked (database_upgrades.h); when
** that fails, the trigger is not sent.
**
** The server follows the confirmations of CONVERT and CONFIRMED: a service
** whose subscribers that got a CONVERT all confirmed it with 0 is recorded
** as converted in the record of each database they used in that run (a
** connection of theirs open when the trigger went out or made since, as
** the database library logs them), with the database names they opened it
** under, and one that failed it, or whose subscriber died before it
** confirmed, is no longer; a CONFIRMED confirmed so by everyone ends the
** upgrade of every database but one whose names open another file in this
** run (upgrade_record.h, database_upgrades.h). A record that cannot be
** written then is put in the log (record_failures), where the driver
** sees it and ends its run on it.
**
** Who drives an upgrade (a test's tester, the node program's driver,
** upgrade_driver.h) speaks the host control signals below to the server:
** it becomes a watcher that is told of every subscriber and every
** confirmation, and it asks for triggers to be sent. The server also keeps
** a log of what it saw and did (upgrade_log.h).
*/
#pragma once

#include <optional>
#include <string>

#include "node.h"
#include "upgrade_control_signals.h"
#include "upgrade_log.h"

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

void start_upgrade_control(Node &node);

/* How long a sender waits by default for the server's answer to a trigger
** it asked for. The server answers once it has kept every database (a copy
** of each, or a check of the upgrade's copy) and sent the trigger, so a
** sender with large databases waits longer (the node program: its
** --timeout-ms); a server that has not answered by then is stuck or gone. */
inline constexpr OSTIME kTriggerAnswerMs = 10000;

/* From a process of the node: sends the trigger through the server and
** returns how many subscribers got it (0: none it could send it to); none
** when the server did not answer within answer_ms. */
std::optional<uint32_t> uc_send_trigger(PROCESS server, const std::string &client, const std::string &trigger,
                                        OSTIME answer_ms = kTriggerAnswerMs);
/* From a process of the node: the caller becomes a watcher. */
void uc_watch(PROCESS server);

}  // namespace host
