/*
** Upgrade-control client (see upgrade_control_proxy.h).
*/
#include "upgrade_control_proxy.h"

#include <cstring>

#include "kernel_calls.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "upgrade_control_proxy";
constexpr char kServerService[] = "VIRTA_UPGRADE_CONTROL_SERVER";
constexpr char kServerProcess[] = "Osa_upgradeControl_proc";
// serverUp treats a pcb of either type as a dead server.
constexpr uint32_t kPcbDead1 = 0x800, kPcbDead2 = 0x1000;

// Everything after the signal number is zeroed, so string fields and unset numbers start empty.
// PC_ALLOC sets the number itself.
template <class Layout>
Layout *newSignal(SIGSELECT number) {
  auto *sig = reinterpret_cast<Layout *>(PC_ALLOC(sizeof(Layout), number));
  memset(reinterpret_cast<char *>(sig) + sizeof(SIGSELECT), 0, sizeof(Layout) - sizeof(SIGSELECT));
  return sig;
}

template <class Layout>
void sendTo(Layout *sig, PROCESS to) {
  SIGNAL *s = reinterpret_cast<SIGNAL *>(sig);
  PC_SEND(&s, to);
}

// version1 selects the older UPI layout. Both layouts carry the stored client name and this load
// module's identity.
void sendSubscription(VirtaUciHandle *h, bool version1) {
  if (version1) {
    auto *req = newSignal<OsaUpiUciSubscribeReq>(OSA_UPI_UCI_SUBSCRIBE_REQ);
    uciStrCopy(req->clientName, h->clientName, sizeof req->clientName);
    VirtaUci_getLmIdentity(req->lmIdentity);
    sendTo(req, h->server);
  } else {
    auto *req = newSignal<OsaUciSubscribeReq>(OSA_UCI_SUBSCRIBE_REQ);
    uciStrCopy(req->clientName, h->clientName, sizeof req->clientName);
    VirtaUci_getLmIdentity(req->lmIdentity);
    sendTo(req, h->server);
  }
}

// Removes the attach made in serverUp and clears the server, leaving the handle as it was before
// any server was found.
void forgetServer(VirtaUciHandle *h) {
  detach(&h->attachRef);
  h->attachRef = 0;
  h->server = 0;
}

// Answers this process itself, using the confirm layout for both CFM and NONE. The word lands in
// selectedPv once the process forwards the signal to VirtaUci2_internal.
void sendToSelf(SIGSELECT number, uint32_t word) {
  auto *sig = newSignal<OsaUciInitiateServiceCfm>(number);
  sig->selectedPv = word;
  sendTo(sig, current_process());
}

bool supports(const VirtaUciHandle *h, uint32_t version) {
  for (uint32_t pv : h->supportedPv)
    if (pv == version) return true;
  return false;
}

// The sender of the name server's up indication is taken as the server. The attach makes the
// kernel send VIRTA_UCI_SERVER_DOWN_IND when that process ends. A version-1 client subscribes at
// once; other clients inspect the server's pcb first.
void serverUp(VirtaUciHandle *h, SIGNAL *sig) {
  TE_ENTRY_TRACE("VirtaUci_serverUp");
  h->server = PC_SENDER(&sig);
  SIGNAL *down = PC_ALLOC(sizeof(SIGSELECT), VIRTA_UCI_SERVER_DOWN_IND);
  h->attachRef = attach(&down, h->server);
  if (h->version1Api) {
    sendSubscription(h, true);
    TE_RETURN_TRACE();
    return;
  }
  OS_PCB *pcb = get_pcb(h->server);
  if (pcb == nullptr) {
    TE_TRACE(TE_ERROR, "Out of memory when calling get_pcb");
    forgetServer(h);
    VirtaUci_subscribeServerName();
    TE_RETURN_TRACE();
    return;
  }
  // Type and name are read before the pcb buffer is freed, so the free must stay after both tests.
  bool dead = pcb->type == kPcbDead1 || pcb->type == kPcbDead2;
  bool current = strstr(pcb->name, kServerProcess) != nullptr;
  SIGNAL *record = reinterpret_cast<SIGNAL *>(pcb);
  PC_FREE_BUF(&record);
  if (dead) {
    TE_TRACE(TE_DETAIL9, "Upgrade Control server died during initialisation");
    forgetServer(h);
    VirtaUci_subscribeServerName();
  } else if (current) {
    TE_TRACEF(TE_DETAIL8, "Sending OSA_UCI_INITIATE_SERVICE_REQ to 0x%x", h->server);
    auto *req = newSignal<OsaUciInitiateServiceReq>(OSA_UCI_INITIATE_SERVICE_REQ);
    for (int i = 0; i < 3; i++) req->pv[i] = h->supportedPv[i];
    sendTo(req, h->server);
  } else if (supports(h, 1)) { /* an older server speaks version 1 only */
    sendToSelf(OSA_UCI_INITIATE_SERVICE_CFM, 1);
  } else {
    // The NONE handler sets selectedPv to 0, so the word sent with it has no effect.
    sendToSelf(OSA_UCI_INITIATE_SERVICE_NONE, 1);
  }
  TE_RETURN_TRACE();
}

// Only the current server's down indication is accepted. The attach has already fired, so the
// reference is cleared without detach.
void serverDown(VirtaUciHandle *h, SIGNAL *sig) {
  if (PC_SENDER(&sig) != h->server) {
    TE_TRACE(TE_INFO, "Invalid Server Pid from the Client");
    return;
  }
  h->server = 0;
  h->attachRef = 0;
  h->selectedPv = 0;
}

// Here the server is still running, so the attach must be removed with detach. A zero reference is
// traced as an error.
void unpublish(VirtaUciHandle *h, SIGNAL *sig) {
  if (PC_SENDER(&sig) != h->server) {
    TE_TRACE(TE_INFO, "Invalid Server Pid from the Client");
    return;
  }
  h->server = 0;
  if (h->attachRef != 0) {
    detach(&h->attachRef);
    h->attachRef = 0;
  } else {
    TE_TRACE(TE_ERROR, "Detach from UC failed in VirtaUci_unpublishInd");
  }
  h->selectedPv = 0;
}

}  // namespace

// Copies at most width-1 bytes and terminates whenever width > 0. Returns the bytes written,
// terminator included. Example: width 4 with "abcdef" gives "abc" and 4; a null source gives ""
// and 1; width 0 writes nothing and returns 0.
size_t uciStrCopy(char *to, const char *from, size_t width) {
  if (width == 0) return 0;
  size_t length = from ? strnlen(from, width - 1) : 0;
  if (length > 0) memcpy(to, from, length);
  to[length] = '\0';
  return length + 1;
}

void VirtaUci_getLmIdentity(char *out) {
  // get_env returns a pool buffer or null; the buffer is freed after copying, and out must hold
  // UCI_IDENTITY_MAX+1 bytes.
  char *identity = get_env(get_bid(current_process()), "OSE_LM_IDENTITY");
  if (identity == nullptr) {
    TE_TRACE(TE_ERROR, "OSE_LM_IDENTITY not found");
    out[0] = '\0';
    return;
  }
  uciStrCopy(out, identity, UCI_IDENTITY_MAX + 1);
  SIGNAL *copy = reinterpret_cast<SIGNAL *>(identity);
  PC_FREE_BUF(&copy);
}

void VirtaUci_subscribeServerName() {
  TE_ENTRY_TRACE("VirtaUci_subscribeServerName");
  // Blocks until the name server is found. The request holds a zero word at 4, the name length at
  // 8, the name at 16 and the indication number right after the name; length+24 bytes cover all of
  // these.
  PROCESS nameServer = pcWaitForProcess("ose_ns", VIRTA_UCI_HUNT_SIG);
  size_t length = strlen(kServerService);
  SIGNAL *req = PC_ALLOC(static_cast<OSBUFSIZE>(length + 24), NS_SUBSCRIBE_SIG_REQ);
  auto *bytes = reinterpret_cast<uint8_t *>(req);
  uint32_t zero = 0, nameLength = static_cast<uint32_t>(length);
  memcpy(bytes + 4, &zero, 4);
  memcpy(bytes + 8, &nameLength, 4);
  memcpy(bytes + 16, kServerService, length);
  SIGSELECT indication = VIRTA_UCI_SERVER_UP_IND; /* its first byte, 0, ends the name */
  memcpy(bytes + 16 + length, &indication, 4);
  PC_SEND(&req, nameServer);
  TE_RETURN_TRACE();
}

// The handle is a pool buffer. supportedPv stays unset until initiateService or VirtaUci_subscribe
// fills it.
VirtaUciHandle *VirtaUci2_create() {
  TE_ENTRY_TRACE("VirtaUci2_create");
  auto *h = reinterpret_cast<VirtaUciHandle *>(PC_ALLOC(sizeof(VirtaUciHandle), 0));
  h->server = 0;
  h->attachRef = 0;
  h->clientName[0] = '\0';
  h->version1Api = 0;
  h->selectedPv = 0;
  TE_RETURN_TRACE();
  return h;
}

int VirtaUci2_initiateService(VirtaUciHandle *h, uint32_t pv1, uint32_t pv2, uint32_t pv3) {
  TE_ENTRY_TRACE("VirtaUci2_initiateService");
  // The versions are stored after the subscription is sent. serverUp reads them only when the
  // process later passes the up indication to VirtaUci2_internal.
  VirtaUci_subscribeServerName();
  h->supportedPv[0] = pv1;
  h->supportedPv[1] = pv2;
  h->supportedPv[2] = pv3;
  h->version1Api = 0;
  TE_RETURN_TRACE();
  return 0;
}

int VirtaUci2_subscribe(VirtaUciHandle *h, const char *clientName) {
  TE_ENTRY_TRACE("VirtaUci2_subscribe");
  // Returns 1 while no protocol version has been agreed.
  if (h->selectedPv == 0) {
    TE_RETURN_TRACE();
    return 1;
  }
  uciStrCopy(h->clientName, clientName, sizeof h->clientName);
  sendSubscription(h, h->selectedPv == 1);
  TE_RETURN_TRACE();
  return 0;
}

int VirtaUci2_confirmTrigger(VirtaUciHandle *h, const char *trigger, uint32_t result, const char *text) {
  TE_ENTRY_TRACE("VirtaUci2_confirmTrigger");
  if (h->selectedPv == 0) {
    TE_RETURN_TRACE();
    return 1;
  }
  if (h->selectedPv == 1) {
    auto *cfm = newSignal<OsaUpiUciTriggerCfm>(OSA_UPI_UCI_TRIGGER_CFM);
    uciStrCopy(cfm->clientName, h->clientName, sizeof cfm->clientName);
    uciStrCopy(cfm->triggerName, trigger, sizeof cfm->triggerName);
    // Version 1 receives result 3 as 0; other values pass unchanged.
    cfm->result = static_cast<uint16_t>(result == 3 ? 0 : result);
    sendTo(cfm, h->server);
  } else {
    auto *cfm = newSignal<OsaUciTriggerCfm>(OSA_UCI_TRIGGER_CFM);
    cfm->result = static_cast<uint16_t>(result);
    uciStrCopy(cfm->triggerName, trigger, sizeof cfm->triggerName);
    uciStrCopy(cfm->text, text, sizeof cfm->text);
    sendTo(cfm, h->server);
  }
  TE_RETURN_TRACE();
  return 0;
}

int VirtaUci2_reportProgress(VirtaUciHandle *h, const char *trigger, const char *text) {
  TE_ENTRY_TRACE("VirtaUci2_reportProgress");
  // Returns 0 for version 1 too, although only versions 2 and above send anything.
  int result = h->selectedPv == 0 ? 1 : 0;
  if (h->selectedPv >= 2) {
    auto *ind = newSignal<OsaUciProgressInd>(OSA_UCI_PROGRESS_IND);
    uciStrCopy(ind->triggerName, trigger, sizeof ind->triggerName);
    uciStrCopy(ind->text, text, sizeof ind->text);
    sendTo(ind, h->server);
  }
  TE_RETURN_TRACE();
  return result;
}

// Returns 1 with no version and 2 when the version is 2 or lower. After sending the request it
// returns 0; the status arrives later as a signal.
int VirtaUci3_getUpgradeStatus(VirtaUciHandle *h) {
  TE_ENTRY_TRACE("VirtaUci3_getUpgradeStatus");
  int result = 0;
  if (h->selectedPv == 0) {
    result = 1;
  } else if (h->selectedPv <= 2) {
    TE_TRACE(TE_INFO, "VirtaUci3_getUpgradeStatus called even though selected PV is 2 or lower");
    result = 2;
  } else {
    sendTo(newSignal<SIGNAL>(OSA_UCI_GET_UPGRADE_STATUS_REQ), h->server);
  }
  TE_RETURN_TRACE();
  return result;
}

int VirtaUci2_freeMemory(VirtaUciHandle **handle) {
  TE_ENTRY_TRACE("VirtaUci2_freeMemory");
  // Refuses while still attached to a server. After the free, the caller's pointer is set to null.
  if ((*handle)->attachRef != 0) {
    TE_TRACE(TE_ERROR, "VirtaUci2_freeMemory called in wrong state");
    TE_RETURN_TRACE();
    return 1;
  }
  SIGNAL *buffer = reinterpret_cast<SIGNAL *>(*handle);
  PC_FREE_BUF(&buffer);
  *handle = nullptr;
  TE_RETURN_TRACE();
  return 0;
}

// Results are 0 when handled and 2 for an unknown or unreadable signal. No branch frees the
// signal.
int VirtaUci2_internal(VirtaUciHandle *h, SIGNAL *sig) {
  TE_ENTRY_TRACE("VirtaUci2_internal");
  int result = 0;
  switch (sig->sig_no) {
    case VIRTA_UCI_SERVER_UP_IND: serverUp(h, sig); break;
    case VIRTA_UCI_SERVER_DOWN_IND: serverDown(h, sig); break;
    case VIRTA_UCI_UNPUBLISH_IND: unpublish(h, sig); break;
    case OSA_UCI_INITIATE_SERVICE_CFM:
      // The version is set only when sig_view yields a view of the confirm layout.
      if (auto *cfm = sig_view<OsaUciInitiateServiceCfm>(sig)) h->selectedPv = cfm->selectedPv;
      else result = 2;
      break;
    case OSA_UCI_INITIATE_SERVICE_REJ:
      // A reject drops the server and its attach, and clears the version.
      forgetServer(h);
      h->selectedPv = 0;
      break;
    case OSA_UCI_INITIATE_SERVICE_NONE: h->selectedPv = 0; break;
    case OSA_UPI_UCI_SUBSCRIBE_CFM:
      if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, sig, "OSA_UPI_UCI_SUBSCRIBE_CFM received!", teCurrentObject);
      break;
    default:
      TE_TRACEF(TE_ERROR, "Unknown signal forwarded to UCI proxy, signo = 0x%x", sig->sig_no);
      result = 2;
      break;
  }
  TE_RETURN_TRACE();
  return result;
}

// Version-1 API: all three versions are 1, and version1Api makes serverUp subscribe directly.
// Nothing on this path sets selectedPv.
VirtaUciHandle *VirtaUci_subscribe(const char *clientName) {
  VirtaUciHandle *h = VirtaUci2_create();
  uciStrCopy(h->clientName, clientName, sizeof h->clientName);
  h->supportedPv[0] = h->supportedPv[1] = h->supportedPv[2] = 1;
  h->version1Api = 1;
  VirtaUci_subscribeServerName();
  return h;
}

// Sends whatever the handle's state and passes the result unchanged, unlike
// VirtaUci2_confirmTrigger.
int VirtaUci_upgradeTriggerCfm(VirtaUciHandle *h, const char *clientName, const char *trigger, uint32_t result) {
  auto *cfm = newSignal<OsaUpiUciTriggerCfm>(OSA_UPI_UCI_TRIGGER_CFM);
  uciStrCopy(cfm->clientName, clientName, sizeof cfm->clientName);
  uciStrCopy(cfm->triggerName, trigger, sizeof cfm->triggerName);
  cfm->result = static_cast<uint16_t>(result);
  sendTo(cfm, h->server);
  return 0;
}

// Inverts the result: 1 when handled, 0 otherwise.
int VirtaUci_internal(VirtaUciHandle *h, SIGNAL *sig) { return VirtaUci2_internal(h, sig) == 0 ? 1 : 0; }
