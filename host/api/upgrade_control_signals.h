/*
** The upgrade-control protocol: signal numbers and layouts between an
** upgrade-control client (a conversion service) and the server
** "Osa_upgradeControl_proc", which publishes itself in the name server as
** "VIRTA_UPGRADE_CONTROL_SERVER". Text fields are terminated within their
** width. Both sides may include this header.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

constexpr char VIRTA_UPGRADE_CONTROL_SERVER[] = "VIRTA_UPGRADE_CONTROL_SERVER";
constexpr char OSA_UPGRADE_CONTROL_PROC[] = "Osa_upgradeControl_proc";

constexpr SIGSELECT OSA_UPI_UCI_SUBSCRIBE_CFM = 0x10416;    /* server -> client */
constexpr SIGSELECT OSA_UPI_UCI_TRIGGER_IND = 0x10417;      /* server -> client */
constexpr SIGSELECT VIRTA_UCI_HUNT_SIG = 0x10418;
constexpr SIGSELECT VIRTA_UCI_SERVER_UP_IND = 0x10419;      /* name server -> client on publication */
constexpr SIGSELECT VIRTA_UCI_SERVER_DOWN_IND = 0x1041A;    /* attach signal on the server */
constexpr SIGSELECT VIRTA_UCI_UNPUBLISH_IND = 0x1041C;      /* name server -> client on withdrawal */
constexpr SIGSELECT OSA_UPI_UCI_SUBSCRIBE_REQ = 0x1041D;    /* client -> server, version 1 */
constexpr SIGSELECT OSA_UPI_UCI_TRIGGER_CFM = 0x1041E;      /* client -> server, version 1 */
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_REQ = 0x10942; /* client -> server */
constexpr SIGSELECT OSA_UCI_SUBSCRIBE_REQ = 0x10943;        /* client -> server, version 2 and up */
constexpr SIGSELECT OSA_UCI_TRIGGER_CFM = 0x10944;          /* client -> server, version 2 and up */
constexpr SIGSELECT OSA_UCI_PROGRESS_IND = 0x10945;         /* client -> server, version 2 and up */
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_CFM = 0x10946; /* server -> client */
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_REJ = 0x10947; /* server -> client */
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_NONE = 0x10948;
constexpr SIGSELECT OSA_UCI_GET_UPGRADE_STATUS_REQ = 0x10A90;

constexpr size_t UCI_NAME_LENGTH = 32;
constexpr size_t UCI_IDENTITY_LENGTH = 36;
constexpr size_t UCI_TEXT_LENGTH = 256;

/* OSA_UPI_UCI_SUBSCRIBE_REQ and OSA_UCI_SUBSCRIBE_REQ */
struct OsaUciSubscribeReq {
  SIGSELECT sig_no;
  char clientName[UCI_NAME_LENGTH];
  char lmIdentity[UCI_IDENTITY_LENGTH];
};
static_assert(sizeof(OsaUciSubscribeReq) == 72);
static_assert(offsetof(OsaUciSubscribeReq, lmIdentity) == 36);

struct OsaUpiUciSubscribeCfm {
  SIGSELECT sig_no;
  char clientName[UCI_NAME_LENGTH];
  uint16_t result; /* 0: subscription done */
  uint16_t reserved;
};
static_assert(offsetof(OsaUpiUciSubscribeCfm, result) == 36);

/* The buffer is as long as the trigger name needs, at least this layout. */
struct OsaUpiUciTriggerInd {
  SIGSELECT sig_no;
  char clientName[UCI_NAME_LENGTH];
  char triggerName[UCI_NAME_LENGTH];
};
static_assert(offsetof(OsaUpiUciTriggerInd, triggerName) == 36);

struct OsaUpiUciTriggerCfm {
  SIGSELECT sig_no;
  char clientName[UCI_NAME_LENGTH];
  char triggerName[UCI_NAME_LENGTH];
  uint16_t result;
  uint16_t reserved;
};
static_assert(sizeof(OsaUpiUciTriggerCfm) == 72);
static_assert(offsetof(OsaUpiUciTriggerCfm, result) == 68);

struct OsaUciInitiateServiceReq {
  SIGSELECT sig_no;
  uint32_t reserved; /* 0 */
  uint32_t protocolVersion[3];
};
static_assert(sizeof(OsaUciInitiateServiceReq) == 20);

/* OSA_UCI_INITIATE_SERVICE_CFM, _REJ (highest version of the server) and _NONE */
struct OsaUciInitiateServiceCfm {
  SIGSELECT sig_no;
  uint32_t reserved; /* 0 */
  uint32_t protocolVersion;
};
static_assert(sizeof(OsaUciInitiateServiceCfm) == 12);

/* The result word of a trigger's confirmation. */
constexpr uint16_t UCI_TRIGGER_DONE = 0;
constexpr uint16_t UCI_TRIGGER_FAILED = 1;
constexpr uint16_t UCI_TRIGGER_NOT_HANDLED = 2; /* "not my trigger": a name that is none of the service's words */

struct OsaUciTriggerCfm {
  SIGSELECT sig_no;
  uint16_t result; /* UCI_TRIGGER_DONE, _FAILED or _NOT_HANDLED */
  char triggerName[UCI_NAME_LENGTH];
  char text[UCI_TEXT_LENGTH];
};
static_assert(sizeof(OsaUciTriggerCfm) == 296);
static_assert(offsetof(OsaUciTriggerCfm, triggerName) == 6);
static_assert(offsetof(OsaUciTriggerCfm, text) == 38);

struct OsaUciProgressInd {
  SIGSELECT sig_no;
  char triggerName[UCI_NAME_LENGTH];
  char text[UCI_TEXT_LENGTH];
};
static_assert(sizeof(OsaUciProgressInd) == 292);
