/*
** Process-variable client and interface-support registry (see vs_procvar.h).
*/
#include "vs_procvar.h"

#include <cstddef>
#include <cstring>

#include "kernel_calls.h"
#include "procvar_protocol.h"

namespace {

// Server pid, looked up on the first exchange; 0 means it is not known yet.
PROCESS serverPid = 0;
// Entries are never unlinked or freed: a dead server only has inUse cleared, and a later request
// with the same name reuses its entry.
IfSupportEntry *entries = nullptr; /* registry list, appended at the tail */

// Sends the request, then blocks until a signal numbered answer arrives. A reply that does not
// read as a VsProcVarRsp gives result 1 and a value of 0.
uint32_t exchange(SIGNAL *request, SIGSELECT answer, uint32_t *value) {
  if (serverPid == 0) serverPid = procVarServer();
  PC_SEND(&request, serverPid);
  // Select lists start with their count: one signal number follows.
  const SIGSELECT select[] = {1, answer};
  SIGNAL *reply = PC_RECEIVE(select);
  auto *rsp = sig_view<VsProcVarRsp>(reply);
  uint32_t result = rsp ? rsp->result : 1;
  if (value != nullptr) *value = rsp ? rsp->value : 0;
  PC_FREE_BUF(&reply);
  return result;
}

/* The name of a request, only if it ends inside the signal. */
const char *boundedName(SIGNAL *sig) {
  OSBUFSIZE size = sigsize(&sig);
  constexpr size_t at = offsetof(VsIfSupportReq, name);
  // For example, on the 32-bit target the name starts at 14, so a 20-byte signal has its
  // terminator searched for in the last 6 bytes.
  if (size <= at) return nullptr;
  const char *name = reinterpret_cast<VsIfSupportReq *>(sig)->name;
  return memchr(name, '\0', size - at) ? name : nullptr;
}

IfSupportEntry *appendEntry(const char *name) {
  size_t length = strlen(name);
  auto *entry = reinterpret_cast<IfSupportEntry *>(
      PC_ALLOC(static_cast<OSBUFSIZE>(offsetof(IfSupportEntry, name) + length + 1), 0));
  // inUse starts at 0 so that registerInterface attaches a dead indication for the first server.
  entry->inUse = 0;
  entry->pid = 0;
  entry->next = nullptr;
  memcpy(entry->name, name, length + 1);
  IfSupportEntry **tail = &entries;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = entry;
  return entry;
}

void registerInterface(SIGNAL *sig) {
  const char *name = boundedName(sig);
  if (name == nullptr) { /* too short or unterminated: not a request we can serve */
    PC_FREE_BUF(&sig);
    return;
  }
  auto *req = reinterpret_cast<VsIfSupportReq *>(sig);
  req->status = 0;
  IfSupportEntry *entry = ifSupportFind(name, 0);
  if (entry == nullptr) entry = appendEntry(name);
  entry->pid = req->pid;
  // Only an entry not in use gets an attach, so re-registering a live name adds no second dead
  // indication.
  if (!entry->inUse) {
    SIGNAL *dead = PC_ALLOC(sizeof(SIGSELECT), VS_IFSUPPORT_DEAD_IND);
    attach(&dead, req->pid);
  }
  entry->inUse = 1;
  req->reference = entry;
  // The request buffer goes back as the answer, with status 0 and the entry as reference.
  PC_SEND(&sig, PC_SENDER(&sig));
}

}  // namespace

PROCESS procVarServer() { return pcWaitForProcess("Vs_procVar_proc"); }

uint32_t procVarRegister(PROCESS pid, OSADDRESS *variable, uint32_t option) {
  // Both layouts carry the variable's current value, and both are answered by
  // VS_PROCVAR_REGISTER_RSP.
  if (option == 1) {
    auto *req = reinterpret_cast<VsProcVarRegister2Req *>(PC_ALLOC(sizeof(VsProcVarRegister2Req), VS_PROCVAR_REGISTER2_REQ));
    *req = {VS_PROCVAR_REGISTER2_REQ, 1, pid, variable, *variable, 1};
    return exchange(reinterpret_cast<SIGNAL *>(req), VS_PROCVAR_REGISTER_RSP, nullptr);
  }
  auto *req = reinterpret_cast<VsProcVarRegisterReq *>(PC_ALLOC(sizeof(VsProcVarRegisterReq), VS_PROCVAR_REGISTER_REQ));
  *req = {VS_PROCVAR_REGISTER_REQ, pid, variable, *variable};
  return exchange(reinterpret_cast<SIGNAL *>(req), VS_PROCVAR_REGISTER_RSP, nullptr);
}

uint32_t procVarGet(uint32_t argument, uint32_t *value) {
  auto *req = reinterpret_cast<VsProcVarGetReq *>(PC_ALLOC(sizeof(VsProcVarGetReq), VS_PROCVAR_GET_REQ));
  req->argument = argument;
  return exchange(reinterpret_cast<SIGNAL *>(req), VS_PROCVAR_GET_RSP, value);
}

uint32_t procVarSet(uint32_t first, uint32_t second) {
  auto *req = reinterpret_cast<VsProcVarSetReq *>(PC_ALLOC(sizeof(VsProcVarSetReq), VS_PROCVAR_SET_REQ));
  req->first = first;
  req->second = second;
  return exchange(reinterpret_cast<SIGNAL *>(req), VS_PROCVAR_SET_RSP, nullptr);
}

IfSupportEntry *ifSupportFind(const char *name, PROCESS pid) {
  for (IfSupportEntry *e = entries; e != nullptr; e = e->next) {
    // A nonzero pid decides the match alone; with pid 0 a null name matches nothing.
    if (pid != 0 ? e->pid == pid : name != nullptr && strcmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

void Vs_IfSupport_proc() {
  // A count of 0 selects any signal.
  static const SIGSELECT anySignal[] = {0};
  for (;;) {
    SIGNAL *sig = PC_RECEIVE(anySignal);
    switch (sig->sig_no) {
      case VS_IFSUPPORT_REQ:
        registerInterface(sig); /* answers with the same buffer */
        break;
      case VS_IFSUPPORT_DEAD_IND:
        // The entry is found by the sender's pid and stays in the list for a later registration.
        if (IfSupportEntry *e = ifSupportFind(nullptr, PC_SENDER(&sig))) e->inUse = 0;
        PC_FREE_BUF(&sig);
        break;
      default:
        PC_FREE_BUF(&sig);
        break;
    }
  }
}
