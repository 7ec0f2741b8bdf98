/*
** Upgrade-control client: finds the upgrade-control server through the name
** server, supervises it, negotiates a protocol version, subscribes the
** application for upgrade triggers and sends trigger confirmations in the
** form of the selected version. It runs inside the application's process:
** the application forwards the client's signals to VirtaUci2_internal.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

/* Signal numbers for the server and the name server. The OSA_UPI_* numbers carry the version 1
   messages and the OSA_UCI_* numbers carry version 2 and up, matching how the structs below are
   grouped. */
constexpr SIGSELECT VIRTA_UCI_HUNT_SIG = 0x10418;
constexpr SIGSELECT VIRTA_UCI_SERVER_UP_IND = 0x10419;
constexpr SIGSELECT VIRTA_UCI_SERVER_DOWN_IND = 0x1041A;
constexpr SIGSELECT VIRTA_UCI_UNPUBLISH_IND = 0x1041C;
constexpr SIGSELECT OSA_UPI_UCI_SUBSCRIBE_REQ = 0x1041D;
constexpr SIGSELECT OSA_UPI_UCI_TRIGGER_CFM = 0x1041E;
constexpr SIGSELECT OSA_UPI_UCI_SUBSCRIBE_CFM = 0x10416;
constexpr SIGSELECT OSA_UPI_UCI_TRIGGER_IND = 0x10417;
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_REQ = 0x10942;
constexpr SIGSELECT OSA_UCI_SUBSCRIBE_REQ = 0x10943;
constexpr SIGSELECT OSA_UCI_TRIGGER_CFM = 0x10944;
constexpr SIGSELECT OSA_UCI_PROGRESS_IND = 0x10945;
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_CFM = 0x10946;
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_REJ = 0x10947;
constexpr SIGSELECT OSA_UCI_INITIATE_SERVICE_NONE = 0x10948;
constexpr SIGSELECT OSA_UCI_GET_UPGRADE_STATUS_REQ = 0x10A90;
constexpr SIGSELECT NS_SUBSCRIBE_SIG_REQ = 31617;

/* Names are fixed-width 32-byte fields and texts are 256-byte fields in every message below, so a
   longer string cannot be sent whole. */
constexpr size_t UCI_NAME_SIZE = 32;
constexpr size_t UCI_TEXT_SIZE = 256;
constexpr size_t UCI_IDENTITY_MAX = 33;

/* Per-client state: the server process, the attach reference used to supervise it, the client
   name, up to three offered protocol versions and the version chosen by negotiation. */
struct VirtaUciHandle {
  PROCESS server;
  OSATTREF attachRef;
  char clientName[UCI_NAME_SIZE];
  uint32_t supportedPv[3];
  uint32_t version1Api;
  uint32_t selectedPv;
};
/* 4 + 4 + 32 + 12 + 4 + 4 = 60, so the size only holds while PROCESS and OSATTREF take four bytes
   each. */
static_assert(sizeof(VirtaUciHandle) == 60);

/* Client to server, version 1: subscription and confirmation. */
struct OsaUpiUciSubscribeReq {
  SIGSELECT sigNo;
  char clientName[UCI_NAME_SIZE];
  char lmIdentity[36];
};
/* 4 + 32 + 32 + 2 + 2 = 72; the trailing pad makes it the same size as the subscribe request. */
struct OsaUpiUciTriggerCfm {
  SIGSELECT sigNo;
  char clientName[UCI_NAME_SIZE];
  char triggerName[UCI_NAME_SIZE];
  uint16_t result;
  uint16_t pad;
};
/* Server to client. */
struct OsaUpiUciSubscribeCfm {
  /* result sits right after the name, at 4 + 32 = 36, which the assertion below pins. */
  SIGSELECT sigNo;
  char clientName[UCI_NAME_SIZE];
  uint16_t result;
};
struct OsaUpiUciTriggerInd {
  SIGSELECT sigNo;
  char clientName[UCI_NAME_SIZE];
  char triggerName[UCI_NAME_SIZE];
};
/* Version 2 and up. */
struct OsaUciInitiateServiceReq {
  /* 4 + 4 + 12 = 20 bytes; pv carries the three offered versions in order. */
  SIGSELECT sigNo;
  uint32_t zero;
  uint32_t pv[3];
};
struct OsaUciSubscribeReq {
  SIGSELECT sigNo;
  char clientName[UCI_NAME_SIZE];
  char lmIdentity[36];
};
/* result comes straight after sigNo at offset 4, so triggerName starts at 6 and text at 38; the
   pad takes 294 bytes up to 296. */
struct OsaUciTriggerCfm {
  SIGSELECT sigNo;
  uint16_t result;
  char triggerName[UCI_NAME_SIZE];
  char text[UCI_TEXT_SIZE];
  uint16_t pad;
};
/* 4 + 32 + 256 = 292 bytes, with no padding. */
struct OsaUciProgressInd {
  SIGSELECT sigNo;
  char triggerName[UCI_NAME_SIZE];
  char text[UCI_TEXT_SIZE];
};
struct OsaUciInitiateServiceCfm {
  SIGSELECT sigNo;
  uint32_t zero;
  uint32_t selectedPv; /* for _REJ: the server's highest version */
};

/* These assertions fix the byte layout the server reads, so a changed field width fails the build
   and does not reach the wire. */
static_assert(sizeof(OsaUpiUciSubscribeReq) == 72 && sizeof(OsaUpiUciTriggerCfm) == 72);
static_assert(offsetof(OsaUpiUciSubscribeCfm, result) == 36 && offsetof(OsaUpiUciTriggerInd, triggerName) == 36);
static_assert(sizeof(OsaUciInitiateServiceReq) == 20 && sizeof(OsaUciSubscribeReq) == 72);
static_assert(offsetof(OsaUciTriggerCfm, triggerName) == 6 && offsetof(OsaUciTriggerCfm, text) == 38 &&
              sizeof(OsaUciTriggerCfm) == 296);
static_assert(sizeof(OsaUciProgressInd) == 292 && sizeof(OsaUciInitiateServiceCfm) == 12);

size_t uciStrCopy(char *to, const char *from, size_t width);

VirtaUciHandle *VirtaUci2_create();
int VirtaUci2_initiateService(VirtaUciHandle *handle, uint32_t pv1, uint32_t pv2, uint32_t pv3);
int VirtaUci2_subscribe(VirtaUciHandle *handle, const char *clientName);
int VirtaUci2_confirmTrigger(VirtaUciHandle *handle, const char *trigger, uint32_t result, const char *text);
int VirtaUci2_reportProgress(VirtaUciHandle *handle, const char *trigger, const char *text);
int VirtaUci3_getUpgradeStatus(VirtaUciHandle *handle);
int VirtaUci2_freeMemory(VirtaUciHandle **handle);
/* Every signal the application forwards for this client goes through here, so it must be called
   for each one before the handle's state is current. */
int VirtaUci2_internal(VirtaUciHandle *handle, SIGNAL *signal);

/* Version 1 entry points: subscribing here both creates the handle and sends the subscription. */
VirtaUciHandle *VirtaUci_subscribe(const char *clientName);
int VirtaUci_upgradeTriggerCfm(VirtaUciHandle *handle, const char *clientName, const char *trigger, uint32_t result);
int VirtaUci_internal(VirtaUciHandle *handle, SIGNAL *signal);
void VirtaUci_subscribeServerName();
void VirtaUci_getLmIdentity(char *out);
