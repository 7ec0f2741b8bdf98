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
#include "upgrade_control_signals.h"

constexpr SIGSELECT NS_SUBSCRIBE_SIG_REQ = 31617;
constexpr size_t UCI_IDENTITY_MAX = 33;

struct VirtaUciHandle {
  PROCESS server;
  OSATTREF attachRef;
  char clientName[UCI_NAME_LENGTH];
  uint32_t supportedPv[3];
  uint32_t version1Api;
  uint32_t selectedPv;
};
static_assert(sizeof(VirtaUciHandle) == 60);

size_t uciStrCopy(char *to, const char *from, size_t width);

VirtaUciHandle *VirtaUci2_create();
int VirtaUci2_initiateService(VirtaUciHandle *handle, uint32_t pv1, uint32_t pv2, uint32_t pv3);
int VirtaUci2_subscribe(VirtaUciHandle *handle, const char *clientName);
int VirtaUci2_confirmTrigger(VirtaUciHandle *handle, const char *trigger, uint32_t result, const char *text);
int VirtaUci2_reportProgress(VirtaUciHandle *handle, const char *trigger, const char *text);
int VirtaUci3_getUpgradeStatus(VirtaUciHandle *handle);
int VirtaUci2_freeMemory(VirtaUciHandle **handle);
int VirtaUci2_internal(VirtaUciHandle *handle, SIGNAL *signal);

VirtaUciHandle *VirtaUci_subscribe(const char *clientName);
int VirtaUci_upgradeTriggerCfm(VirtaUciHandle *handle, const char *clientName, const char *trigger, uint32_t result);
int VirtaUci_internal(VirtaUciHandle *handle, SIGNAL *signal);
void VirtaUci_subscribeServerName();
void VirtaUci_getLmIdentity(char *out);
