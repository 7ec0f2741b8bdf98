/*
** Process-variable client and the interface-support registry process.
**
** procVarRegister asks "Vs_procVar_proc" to make a module variable a
** process variable, so each registered process reads its own value at the
** variable's address (the trace client keeps its current object that way).
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

uint32_t procVarRegister(PROCESS pid, OSADDRESS *variable, uint32_t option);
uint32_t procVarGet(uint32_t argument, uint32_t *value);
uint32_t procVarSet(uint32_t first, uint32_t second);
PROCESS procVarServer();

/* ---- interface-support registry ---- */

constexpr SIGSELECT VS_IFSUPPORT_REQ = 0x100C3;
constexpr SIGSELECT VS_IFSUPPORT_DEAD_IND = 0x100C4;

struct IfSupportEntry {
  uint16_t inUse;
  PROCESS pid;
  IfSupportEntry *next;
  char name[1]; /* the rest of the buffer */
};
/* On the 32-bit target the name follows a 12-byte head. */
static_assert(sizeof(void *) != 4 || offsetof(IfSupportEntry, name) == 12);

/* +4 (address-wide here) the registry's reference to the entry; the pid of
** the interface's server; status (0 in the answer); the name, terminated
** within the signal. */
struct VsIfSupportReq {
  SIGSELECT sigNo;
  IfSupportEntry *reference;
  PROCESS pid;
  uint16_t status;
  char name[1];
};
static_assert(sizeof(void *) != 4 || (offsetof(VsIfSupportReq, pid) == 8 && offsetof(VsIfSupportReq, status) == 12 &&
                                      offsetof(VsIfSupportReq, name) == 14));

void Vs_IfSupport_proc();
IfSupportEntry *ifSupportFind(const char *name, PROCESS pid);
