/*
** The conversion service frame (see mpswaue_service.h): start-up, the
** receive loop, the upgrade-trigger state machine and its failure exit.
**
** Within the service process only the frame's own group-0 and group-1
** traces mark the used mask of the process's trace object (teTraceCurrent);
** steps and the library trace without marking. A marked mask after a run
** therefore means that the run failed, and the frame then leaves the
** database connection open (the next connect reuses it).
*/
#include "mpswaue_service.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "database_access.h"
#include "sue_statements.h"
#include "sue_step.h"
#include "te_handlers.h"
#include "virta_dbagent.h"

namespace {

const char *TE_UNIT = "ZbtTASwAueU"; /* the running service's unit */

constexpr char kInitiatedAssertion[] = "self_p->MPSWAUE_state == INITIATED";
constexpr char kFinishedAssertion[] = "self_p->MPSWAUE_state == FINISHED";
constexpr char kNotInitiatedAssertion[] = "self_p->MPSWAUE_state == NOT_INITIATED";
constexpr size_t kTriggerAt = offsetof(OsaUpiUciTriggerInd, triggerName);

/* A handler either ends normally or leaves through the failure exit, which
** traces its message with the marking form. */
bool failureExit(uint32_t group, const char *text) {
  teTraceCurrent(group, TE_UNIT, __LINE__, text);
  return false;
}

/* FALSE when the used mask shows a failure: "ERROR STATUS" and the handling ends. */
bool errorStatusPasses() {
  if (teCurrentObject->usedMask == 0) return true;
  teTraceCurrent(TE_ERROR_STATUS, TE_UNIT, __LINE__, "ERROR STATUS");
  return false;
}

bool triggerIs(SIGNAL *trigger, const char *word) {
  size_t n = strlen(word);
  return sigsize(&trigger) >= kTriggerAt + n &&
         MPSWAUE_strncmp(reinterpret_cast<char *>(trigger) + kTriggerAt, word, n);
}

bool connect(MpSwAueSelf *self_p) {
  return BlibSueConnectToDb(self_p->dbEnv) ? true : failureExit(TE_ERROR, "Connect to db failed");
}

bool disconnect(MpSwAueSelf *self_p) {
  return BlibSueDisConnectFromDb(self_p->dbEnv) ? true : failureExit(TE_ERROR, "DisConnect from db failed");
}

/* A run in state INITIATED with the connection open: connect, run, check,
** disconnect, and the success text. */
bool runTrigger(MpSwAueSelf *self_p, SIGNAL *trigger, void (*run)(MpSwAueSelf *, SIGNAL *),
                const char *successText) {
  if (self_p->MPSWAUE_state != MPSWAUE_INITIATED) return failureExit(TE_ERROR_STATUS, kInitiatedAssertion);
  if (!connect(self_p)) return false;
  run(self_p, trigger);
  if (!errorStatusPasses() || !disconnect(self_p)) return false;
  if (successText != nullptr) TE_TRACE(TE_INFO, successText);
  return true;
}

bool confirmed(const MpSwAueService &service, MpSwAueSelf *self_p, SIGNAL *trigger) {
  if (self_p->MPSWAUE_state != MPSWAUE_FINISHED) return failureExit(TE_ERROR_STATUS, kFinishedAssertion);
  MPSWAUE_confirm(self_p, trigger, 0, "");
  self_p->MPSWAUE_state = MPSWAUE_COMPLETED;
  TE_TRACE(TE_INFO, service.doneText);
  return true;
}

bool triggerInd(const MpSwAueService &service, MpSwAueSelf *self_p, SIGNAL *trigger) {
  TE_TRACEF(TE_INFO, "Received trigger %s", MPSWAUE_triggerName(trigger));
  if (service.zbtInitiate && triggerIs(trigger, "ZBTINITIATE"))
    return runTrigger(self_p, trigger, service.zbtInitiate_run, nullptr);
  if (triggerIs(trigger, "CONVERT"))
    return runTrigger(self_p, trigger, service.convert, "SUE CONVERT where successful.");
  if (triggerIs(trigger, "FINISH")) {
    TE_TRACEF(TE_REQUEST_DETAIL, service.finishStateText, static_cast<int>(self_p->MPSWAUE_state));
    return runTrigger(self_p, trigger, service.finish, "SUE FINISH where successful.");
  }
  if (triggerIs(trigger, "CONFIRMED")) return confirmed(service, self_p, trigger);
  MPSWAUE_confirm(self_p, trigger, 2, "");
  return true;
}

bool subscribeCfm(MpSwAueSelf *self_p, SIGNAL *sig) {
  if (self_p->MPSWAUE_state != MPSWAUE_NOT_INITIATED) return failureExit(TE_ERROR_STATUS, kNotInitiatedAssertion);
  TE_ENTRY_TRACE("MPSWAUE_uciSubscribeCfm");
  if (reinterpret_cast<OsaUpiUciSubscribeCfm *>(sig)->result == 0) {
    self_p->MPSWAUE_state = MPSWAUE_INITIATED;
    VirtaUci2_internal(self_p->uciHandle, sig);
  } else {
    VirtaUci2_internal(self_p->uciHandle, sig);
    teTraceCurrent(TE_ERROR, TE_UNIT, __LINE__, "Virta Uci subscribe unsuccessful");
  }
  TE_RETURN_TRACE();
  if (!errorStatusPasses()) return false;
  TE_TRACE(TE_INFO, "UCI trigger subscription done successfully.");
  return true;
}

bool initiateCfm(const MpSwAueService &service, MpSwAueSelf *self_p, SIGNAL *sig) {
  VirtaUci2_internal(self_p->uciHandle, sig);
  self_p->selectedPv = reinterpret_cast<OsaUciInitiateServiceCfm *>(sig)->protocolVersion;
  TE_TRACEF(TE_DETAIL8, "Selected UCI protocol version: %u", self_p->selectedPv);
  if (VirtaUci2_subscribe(self_p->uciHandle, service.subscriberName) != 0)
    return failureExit(TE_ERROR, "Could not subscribe for triggers from UCI");
  return true;
}

bool initiateRej(MpSwAueSelf *self_p, SIGNAL *sig) {
  VirtaUci2_internal(self_p->uciHandle, sig);
  char text[TE_MAX_TEXT];
  snprintf(text, sizeof text, "Initiate UCI service failed, highestPv: %d",
           static_cast<int>(reinterpret_cast<OsaUciInitiateServiceCfm *>(sig)->protocolVersion));
  return failureExit(TE_ERROR, text);
}

bool unexpected(SIGNAL *sig) {
  TE_UNEXPECTED(TE_ERROR, sig);
  return true;
}

/* One signal; false after a failure exit. A signal too short for its layout
** is handled as an unexpected one. */
bool dispatchSignal(const MpSwAueService &service, MpSwAueSelf *self_p, SIGNAL *sig) {
  OSBUFSIZE size = sigsize(&sig);
  switch (sig->sig_no) {
    case OSA_UPI_UCI_SUBSCRIBE_CFM:
      return size >= sizeof(OsaUpiUciSubscribeCfm) ? subscribeCfm(self_p, sig) : unexpected(sig);
    case OSA_UPI_UCI_TRIGGER_IND:
      return size > kTriggerAt ? triggerInd(service, self_p, sig) : unexpected(sig);
    case VIRTA_UCI_HUNT_SIG:
    case VIRTA_UCI_SERVER_UP_IND:
    case VIRTA_UCI_SERVER_DOWN_IND:
    case VIRTA_UCI_SERVER_DOWN_IND + 1:
    case VIRTA_UCI_UNPUBLISH_IND:
    case OSA_UCI_INITIATE_SERVICE_NONE:
      VirtaUci2_internal(self_p->uciHandle, sig);
      return true;
    case OSA_UCI_INITIATE_SERVICE_CFM:
      return size >= sizeof(OsaUciInitiateServiceCfm) ? initiateCfm(service, self_p, sig) : unexpected(sig);
    case OSA_UCI_INITIATE_SERVICE_REJ:
      return size >= sizeof(OsaUciInitiateServiceCfm) ? initiateRej(self_p, sig) : unexpected(sig);
    default:
      if (service.request != nullptr && service.request(self_p, sig)) return true;
      return unexpected(sig);
  }
}

MpSwAueSelf *uciInitiate() {
  TE_ENTRY_TRACE("MPSWAUE_uciInitiate");
  teRegisterProcess();
  teCurrentObject->usedMask = 0;
  auto *self_p = reinterpret_cast<MpSwAueSelf *>(alloc(sizeof(MpSwAueSelf), 0));
  auto *dbEnv = reinterpret_cast<DbClientEnvironment *>(alloc(sizeof(DbClientEnvironment), 0));
  memset(reinterpret_cast<char *>(self_p) + sizeof(SIGSELECT), 0, sizeof(MpSwAueSelf) - sizeof(SIGSELECT));
  memset(dbEnv, 0, sizeof *dbEnv);
  self_p->MPSWAUE_state = MPSWAUE_ALLOCATED;
  self_p->dbEnv = dbEnv;
  self_p->uciHandle = VirtaUci2_create();
  VirtaUci2_initiateService(self_p->uciHandle, 2, 1, 1);
  virtaDbApi.dbiInit();
  dbEnv->clientHandle = virtaDbApi.dbiGetClient();
  dbEnv->connectionHandle = 0;
  dbEnv->connected = 0;
  self_p->MPSWAUE_state = MPSWAUE_NOT_INITIATED;
  TE_RETURN_TRACE();
  return self_p;
}

}  // namespace

void MPSWAUE_resetDbClientEnvironment(MpSwAueSelf *self_p) {
  self_p->dbEnv->activeQueryHandle = 0;
  self_p->dbEnv->error = 0;
  self_p->reason[0] = '\0';
}

BOOL MPSWAUE_strncmp(const void *a, const void *b, size_t n) {
  return memcmp(a, b, n) == 0 ? TRUE : FALSE;
}

const char *MPSWAUE_triggerName(SIGNAL *trigger) {
  /* The name is read only up to the end of the signal; an unterminated name
  ** is cut there (a copy kept per process in a static buffer). */
  static char name[UCI_NAME_LENGTH * 8];
  OSBUFSIZE size = sigsize(&trigger);
  size_t available = size > kTriggerAt ? size - kTriggerAt : 0;
  const char *at = reinterpret_cast<char *>(trigger) + kTriggerAt;
  size_t length = strnlen(at, std::min(available, sizeof name - 1));
  memcpy(name, at, length);
  name[length] = '\0';
  return name;
}

void MPSWAUE_confirm(MpSwAueSelf *self_p, SIGNAL *trigger, uint32_t result, const char *text) {
  VirtaUci2_confirmTrigger(self_p->uciHandle, MPSWAUE_triggerName(trigger), result, text);
}

namespace {

/* Work marked under way that did not end (step_marker.h) left the
** database converted in part: no step of a run goes over it, since each
** would take the half-written tables for converted ones. TRUE (confirmed
** with 1 and its cause) when the run is refused. */
BOOL refusedHalfConverted(MpSwAueSelf *self_p, SIGNAL *trigger) {
  MPSWAUE_resetDbClientEnvironment(self_p);
  sueClearFailure();
  std::string marker;
  if (!sueFindUnderWayMarker(self_p->dbEnv, &marker))
    sueSetReason(self_p->reason, std::string(MPSWAUE_triggerName(trigger)) +
                                     " refused: the tables of the database could not be read (" + sueLastFailure() +
                                     ")");
  else if (!marker.empty())
    sueUnderWayRefusal(self_p->reason, MPSWAUE_triggerName(trigger), marker);
  else
    return FALSE;
  TE_TRACE_CURRENTF(TE_ERROR, "%s", self_p->reason);
  MPSWAUE_confirm(self_p, trigger, 1, self_p->reason);
  return TRUE;
}

/* A step that a failed statement stopped without a reason of its own says
** what failed (the database's own text: a full disk, say) and that it did
** not end: what it wrote is no converted table. A step that stopped on
** what it found (a table missing) keeps the reason it gave, empty too. */
void sayWhatFailed(MpSwAueSelf *self_p, const SueListEntry &step) {
  const char *failure = sueLastFailure();
  if (self_p->reason[0] != '\0' || failure[0] == '\0') return;
  sueSetReason(self_p->reason, std::string(step.name) + " failed (" + failure + "): the step did not end");
}

}  // namespace

BOOL MPSWAUE_runList(MpSwAueSelf *self_p, SIGNAL *trigger, const SueListEntry *list, size_t count) {
  if (refusedHalfConverted(self_p, trigger)) return FALSE;
  for (size_t i = 0; i < count; i++) {
    MPSWAUE_resetDbClientEnvironment(self_p);
    sueClearFailure();
    if (list[i].step(self_p->dbEnv, self_p->reason)) continue;
    TE_TRACE_CURRENTF(TE_ERROR, "%s failed during conversion.", list[i].name);
    sayWhatFailed(self_p, list[i]);
    MPSWAUE_confirm(self_p, trigger, 1, self_p->reason);
    return FALSE;
  }
  return TRUE;
}

void MPSWAUE_runService(const MpSwAueService &service) {
  TE_UNIT = service.unit;
  MpSwAueSelf *self_p = uciInitiate();
  errorStatusPasses();
  static const SIGSELECT anySignal[] = {0};
  for (;;) {
    teCurrentObject->usedMask = 0;
    SIGNAL *sig = RECEIVE_FL(anySignal);
    if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, sig, service.receivedName, teCurrentObject);
    bool normal = dispatchSignal(service, self_p, sig);
    FREE_BUF_FL(&sig);
    if (normal)
      errorStatusPasses();
    else
      teCurrentObject->usedMask = 0;
  }
}
