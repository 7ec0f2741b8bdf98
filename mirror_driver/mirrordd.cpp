/*
** mirrordd: the driver process and its frame (see mirrordd.h).
**
** Vls_mirrordd_proc reads the stop-sync parameter once, then initialises:
** it resolves the local disk driver from the volume parameters, waits for
** the file-system server and registers with it as "mirrordd". It then serves
** signals in a receive loop that dispatches on the signal number through a
** table of number ranges. The loop goes back to initialisation when the
** registration is lost or the local disk driver cannot be resolved, and
** ends for good after a shutdown request. While the volume is not mounted
** the loop leaves the master's remote writes queued until it has mounted.
** While a quiet spell runs for the write-log mark the loop waits for a
** signal no longer than the spell has left.
**
** This unit also owns the driver's module state and the small helpers the
** other units share (waiting for an answer from one process, text fields),
** among them the only writers of mirroringEnabled and syncPending, which
** clear the peer's validity whenever writes stop reaching it.
*/
#include <cassert>
#include <cstring>

#include "disk_config.h"
#include "hafs.h"
#include "mirrordd_internal.h"
#include "ramlog.h"
#include "sysparam.h"

namespace mirrordd {

MirrorddLocal local;
MirrorddRemote remote;
uint32_t syncPermitted = 0;
uint32_t syncPending = 0;
uint32_t stopSync = 0;
uint32_t writeLogSize = MIRRORDD_DEFAULT_WRITE_LOG_SIZE;
uint32_t mirroringEnabled = 1;
uint32_t firstConnect = 1;
PROCESS afmPid = 0;
uint32_t okMountSeen = 0;
MirrorddHeldMount heldMount = {nullptr, 0};
uint32_t syncInterrupted = 0;
PROCESS slaveMaster = 0;
uint32_t slaveBehind = MIRRORDD_SLAVE_COMPLETE;

}  // namespace mirrordd

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr char DRIVER_NAME[] = "mirrordd";
constexpr size_t STOPSYNC_SIZE = 46; /* at most 45 characters */
/* Pause between attempts while the local disk driver cannot be found, so
** the initialisation does not spin on the file-system server. */
constexpr OSTIME UNRESOLVED_RETRY_MS = 1000;

/* 0 after the driver was told to stop serving; the next initialisation
** round then does not serve (and sets it back). */
uint32_t serveFlag = 1;
PROCESS fssPid = 0;
/* Why the local disk driver was not found last; each reason is traced
** once per series of attempts. */
enum Unresolved { UNRESOLVED_NONE, UNRESOLVED_PARAMETERS, UNRESOLVED_DEVICE };
Unresolved unresolvedReported = UNRESOLVED_NONE;

void readStopSyncParameter() {
  char value[STOPSYNC_SIZE];
  if (sysparam_get_string("disk/hderror_stopsync", "stopsync", value, sizeof value) != SYSPARAM_OK) return;
  if (strcmp(value, "yes") != 0) return;
  stopSync = 1;
  switchMirroringOff();
  TE_TRACE(TE_INFO, "MIRRORDD: Sector failure detected, the sync will be stopped");
}

void resetState() {
  stopPeerSupervision();
  local.mounted = 0;
  local.master = 0;
  local.logOverflow = 0;
  local.unit = 0;
  local.ddPid = 0;
  local.systemManagerPid = 0;
  local.confirmPending = 0;
  local.writeSequence = 0;
  local.masterRecordCount = 0;
  remote.valid = 0;
  remote.syncing = 0;
  remote.previousPid = 0;
  remote.pid = 0;
  remote.attachRef = 0;
  remote.sequence = 0;
  remote.mountRetries = 0;
  remote.path[0] = '\0';
  awaitNothing();
}

void resolveLocalDisk() {
  char device[DISK_CONFIG_NAME_SIZE];
  uint32_t unit, index;
  if (!diskConfig_readGlobalVolume(device, &unit, &index)) {
    if (unresolvedReported != UNRESOLVED_PARAMETERS)
      TE_TRACE(TE_ERROR, "Not able to read the device name from system parameters");
    unresolvedReported = UNRESOLVED_PARAMETERS;
    local.ddPid = 0;
    return;
  }
  local.ddPid = fss_lookup(device, FSS_KIND_BLOCK_DEVICE, -1);
  if (local.ddPid != 0) {
    unresolvedReported = UNRESOLVED_NONE;
    return;
  }
  if (unresolvedReported != UNRESOLVED_DEVICE) TE_TRACEF(TE_ERROR, "Disk driver %s not found", device);
  unresolvedReported = UNRESOLVED_DEVICE;
}

/* The hunt signal comes from the server once it exists; the same number
** from any other process is traced and the wait goes on, so that the
** driver never registers with a process that is not the server. */
void waitForFileSystemServer() {
  static const SIGSELECT huntSelect[] = {1, VLS_MIRRORDD_HUNT_FSS};
  SIGNAL *sig = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_HUNT_FSS);
  HUNT_FL("ose_fss", 0, nullptr, &sig);
  for (;;) {
    sig = RECEIVE_FL(huntSelect);
    PROCESS from = SENDER_FL(&sig);
    FREE_BUF_FL(&sig);
    PROCESS server = 0;
    if (HUNT_FL("ose_fss", 0, &server, nullptr) && server == from) {
      fssPid = from;
      return;
    }
    TE_TRACEF(TE_ERROR, "VLS_MIRRORDD_HUNT_FSS from 0x%x ignored, it is not the file system server", from);
  }
}

/* The server's answer to the registration (or its attach signal); the same
** numbers from any other process are traced and discarded, so that a
** stranger can neither refuse the registration nor stand in for it. */
SIGNAL *awaitRegistrationAnswer() {
  static const SIGSELECT answerSelect[] = {2, FSS_REGISTER_DRIVER_RSP, OS_ATTACH_SIG};
  for (;;) {
    SIGNAL *answer = RECEIVE_FL(answerSelect);
    PROCESS from = SENDER_FL(&answer);
    if (from == fssPid) return answer;
    TE_TRACEF(TE_ERROR, "Registration answer 0x%x from 0x%x ignored, it is not the file system server",
              answer->sig_no, from);
    FREE_BUF_FL(&answer);
  }
}

/* What the driver reads of the registration answer. */
struct RegistrationAnswer {
  SIGSELECT sig_no;
  uint32_t status;
};

/* TRUE when registered; a refusal reports the status and ends the process. */
uint32_t registerDriver() {
  SIGNAL *sig = ALLOC_FL(fss_register_size(DRIVER_NAME), FSS_REGISTER_DRIVER_REQ);
  auto *request = reinterpret_cast<FssRegisterDriver *>(sig);
  request->status = 0;
  request->version = FSS_DRIVER_VERSION;
  request->kind = FSS_KIND_BLOCK_DEVICE;
  memcpy(request->name, DRIVER_NAME, sizeof DRIVER_NAME);
  SEND_FL(&sig, fssPid);

  SIGNAL *answer = awaitRegistrationAnswer();
  if (answer->sig_no == OS_ATTACH_SIG) {
    FREE_BUF_FL(&answer);
    return FALSE;
  }
  const auto *words = sig_view<RegistrationAnswer>(answer);
  if (words == nullptr) {
    TE_TRACEF(TE_ERROR, "Registration answer of %u bytes is too short", static_cast<unsigned>(sigsize(&answer)));
    FREE_BUF_FL(&answer);
    return FALSE;
  }
  uint32_t status = words->status;
  FREE_BUF_FL(&answer);
  if (status == FSS_OK) return TRUE;
  ERROR2_FL(MIRRORDD_EREGISTER, status);
  KILL_PROC_FL(current_process());
  return FALSE;
}

/* Returns once the driver is registered and its local disk is known. */
void initialise() {
  for (;;) {
    resetState();
    resolveLocalDisk();
    waitForFileSystemServer();
    uint32_t registered = registerDriver();
    if (!registered || !serveFlag) {
      serveFlag = 1;
      stopPeerSupervision();
      continue;
    }
    if (local.ddPid == 0) {
      serveFlag = 1;
      stopPeerSupervision();
      DELAY_FL(UNRESOLVED_RETRY_MS);
      continue;
    }
    return;
  }
}

/* ---- receive-loop handlers of this unit ---- */

MirrorddNext handleAttach(SIGNAL **sig) {
  TE_TRACEF(TE_INFO, "OS_ATTACH_SIG signal recevied from 0x%x", SENDER_FL(sig));
  return MIRRORDD_SERVE;
}

MirrorddNext handleLocalDiskMounted(SIGNAL **sig) {
  MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ");
  auto *reply = reinterpret_cast<VlsLocalDiskMountedRsp *>(
      ALLOC_FL(sizeof(VlsLocalDiskMountedRsp), VLS_MIRRORDD_LOCAL_DISK_MOUNTED_RSP));
  reply->mounted = local.mounted;
  SIGNAL *out = reinterpret_cast<SIGNAL *>(reply);
  SEND_FL(&out, SENDER_FL(sig));
  return MIRRORDD_SERVE;
}

MirrorddNext handleShutdown(SIGNAL **sig) {
  MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_SHUTDOWN_REQUEST");
  SIGNAL *reply = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_SHUTDOWN_REPLY);
  if (remote.pid != 0) {
    mirrordd_flushWriteLog();
    markSlaveComplete();
    TE_TRACE(TE_INFO, "Write Log flushed");
    mirrordd_drainLocalDisk();
    TE_TRACE(TE_INFO, "Disk Data flushed");
  }
  SEND_FL(&reply, SENDER_FL(sig));
  return MIRRORDD_SHUT_DOWN;
}

/* The file-system server is gone: find it and register again. */
MirrorddNext handleAttachFss(SIGNAL **sig) {
  MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_ATTACH_FSS");
  return MIRRORDD_REINITIALISE;
}

/* The local disk driver is gone: stop serving and initialise again. */
MirrorddNext handleAttachDd(SIGNAL **sig) {
  MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_ATTACH_DD");
  stopPeerSupervision();
  serveFlag = 0;
  return MIRRORDD_REINITIALISE;
}

MirrorddNext handleOkStartSync(SIGNAL **sig) {
  MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_OK_START_SYNC_IND");
  mirrordd_handleOkStartSync();
  return MIRRORDD_SERVE;
}

/* The replies a driver is sent only by mistake. */
MirrorddNext handleStrayReply(SIGNAL **sig) {
  SIGSELECT number = (*sig)->sig_no;
  if (number == DDB_INTERFACE_REPLY) {
    MIRRORDD_REC_SIG(*sig, "DDB_INTERFACE_REPLY");
  } else if (number == DDB_SHUTDOWN_REPLY) {
    MIRRORDD_REC_SIG(*sig, "DDB_SHUTDOWN_REPLY");
  } else if (TE_ON(TE_REC_SIG)) {
    char text[48];
    snprintf(text, sizeof text, "Unsupported Signal: 0x%08x.", number);
    teRecSig(TE_UNIT, __LINE__, *sig, text, teCurrentObject);
  }
  return MIRRORDD_SERVE;
}

MirrorddNext handleDdb(SIGNAL **sig) {
  return (*sig)->sig_no % 2 == 0 ? mirrordd_handleDdbRequest(sig) : handleStrayReply(sig);
}

MirrorddNext handleUnknown(SIGNAL **sig) {
  SIGSELECT number = (*sig)->sig_no;
  if (TE_ON(TE_REC_SIG)) {
    char text[48];
    snprintf(text, sizeof text, "Unknown Signal: 0x%08x.", number);
    teRecSig(TE_UNIT, __LINE__, *sig, text, teCurrentObject);
  }
  TE_TRACEF(TE_ERROR, "Received unexpected signal: 0x%08x from 0x%x.", number, SENDER_FL(sig));
  return MIRRORDD_SERVE;
}

struct DispatchEntry {
  SIGSELECT first;
  SIGSELECT last;
  MirrorddHandler handler;
};

const DispatchEntry dispatchTable[] = {
    {OS_ATTACH_SIG, OS_ATTACH_SIG, handleAttach},
    {DDB_INTERFACE_REQUEST, DDB_FORMAT_DISK_REPLY, handleDdb},
    {VLS_MIRRORDD_ATTACH_FSS, VLS_MIRRORDD_ATTACH_FSS, handleAttachFss},
    {VLS_MIRRORDD_ATTACH_DD, VLS_MIRRORDD_ATTACH_DD, handleAttachDd},
    {VLS_MIRRORDD_PEER_IND, VLS_MIRRORDD_ATTACH_PEER, mirrordd_handlePeerSignal},
    {VLS_MIRRORDD_OK_MOUNT_IND, VLS_MIRRORDD_OK_MOUNT_IND, mirrordd_handlePeerSignal},
    {VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ, VLS_MIRRORDD_LOCAL_DISK_MOUNTED_REQ, handleLocalDiskMounted},
    {VLS_MIRRORDD_SHUTDOWN_REQUEST, VLS_MIRRORDD_SHUTDOWN_REQUEST, handleShutdown},
    {VLS_MIRRORDD_OK_START_SYNC_IND, VLS_MIRRORDD_OK_START_SYNC_IND, handleOkStartSync},
};

MirrorddNext dispatch(SIGNAL **sig) {
  SIGSELECT number = (*sig)->sig_no;
  for (const DispatchEntry &entry : dispatchTable)
    if (number >= entry.first && number <= entry.last) return entry.handler(sig);
  return handleUnknown(sig);
}

/* Serves until the driver must initialise again or has been shut down. */
MirrorddNext serve() {
  static const SIGSELECT whileUnmounted[] = {static_cast<SIGSELECT>(-1), VLS_MIRRORDD_WRITE_REQUEST};
  static const SIGSELECT anySignal[] = {0};
  for (;;) {
    const SIGSELECT *select = local.mounted ? anySignal : whileUnmounted;
    OSTIME retry = retryWhenStalled();
    OSTIME mark = markAfterQuietSpell();
    OSTIME wait = retry < mark ? retry : mark;
    SIGNAL *sig = wait == MIRRORDD_WAIT_FOREVER ? RECEIVE_FL(select) : RECEIVE_W_TMO_FL(wait, select);
    if (sig == nullptr) continue; /* time to look at the mark again */
    MirrorddNext next = dispatch(&sig);
    assert(!remote.valid || validRuleHolds());
    if (sig != nullptr) FREE_BUF_FL(&sig);
    if (next != MIRRORDD_SERVE) return next;
  }
}

[[noreturn]] void discardForever() {
  static const SIGSELECT anySignal[] = {0};
  for (;;) {
    SIGNAL *sig = RECEIVE_FL(anySignal);
    FREE_BUF_FL(&sig);
  }
}

}  // namespace

/* ---- helpers shared by the units ---- */

namespace mirrordd {

SIGNAL *awaitFrom(SIGSELECT number, PROCESS from) {
  const SIGSELECT select[] = {1, number};
  for (;;) {
    SIGNAL *sig = RECEIVE_FL(select);
    if (SENDER_FL(&sig) == from) return sig;
    handleStrayReply(&sig);
    FREE_BUF_FL(&sig);
  }
}

void copyText(char *to, size_t size, const char *text) {
  if (text == nullptr) text = "";
  size_t length = strnlen(text, size - 1);
  memcpy(to, text, length);
  to[length] = '\0';
}

const char *requestText(SIGNAL *sig, size_t offset) {
  OSBUFSIZE size = sigsize(&sig);
  if (size > offset) {
    const char *text = reinterpret_cast<const char *>(sig) + offset;
    if (strnlen(text, size - offset) < size - offset) return text;
  }
  TE_TRACEF(TE_ERROR, "Request 0x%x of %u bytes has no terminated text at byte %u", sig->sig_no,
            static_cast<unsigned>(size), static_cast<unsigned>(offset));
  return nullptr;
}

SIGNAL *buildTextRequest(SIGSELECT number, uint32_t word2, const char *text) {
  SIGNAL *sig = ALLOC_FL(ddb_text_size(text), number);
  auto *request = reinterpret_cast<DdbText *>(sig);
  request->status = 0;
  request->unit = word2;
  memcpy(request->text, text, strlen(text) + 1);
  return sig;
}

void replyWithStatus(SIGNAL **sig, uint32_t status) {
  (*sig)->sig_no += 1;
  reinterpret_cast<DdbHeader *>(*sig)->status = status;
  SEND_FL(sig, SENDER_FL(sig));
}

void refuseRequest(SIGNAL **sig, uint32_t status) {
  OSBUFSIZE size = sigsize(sig);
  TE_TRACEF(TE_ERROR, "Request 0x%x of %u bytes refused with status %u", (*sig)->sig_no, static_cast<unsigned>(size),
            status);
  if (size >= offsetof(DdbHeader, unit)) {
    replyWithStatus(sig, status);
    return;
  }
  /* No room for a status word: the answer is a fresh reply. */
  auto *reply = reinterpret_cast<DdbHeader *>(ALLOC_FL(sizeof(DdbHeader), (*sig)->sig_no + 1));
  reply->status = status;
  SIGNAL *out = reinterpret_cast<SIGNAL *>(reply);
  SEND_FL(&out, SENDER_FL(sig));
}

void stopPeerSupervision() {
  if (remote.attachRef != 0) DETACH_FL(&remote.attachRef);
  remote.attachRef = 0;
}

bool writesReachPeer() { return mirroringEnabled && !syncPending; }

void switchMirroringOff() {
  mirroringEnabled = 0;
  syncPending = 0;
  remote.syncing = 0;
  remote.valid = 0;
}

void holdWritesForSync() {
  syncPending = 1;
  remote.valid = 0;
}

void releaseWritesForSync() { syncPending = 0; }

}  // namespace mirrordd

/* ---- interfaces ---- */

void Vls_mirrordd_proc() {
  teRegisterProcess();
  readStopSyncParameter();
  for (;;) {
    initialise();
    if (serve() == MIRRORDD_SHUT_DOWN) discardForever();
  }
}

void mirrordd_installErrorHandler() {
  create_error_handler(get_bid(current_process()), mirrordd_errorHandler, 0);
}

OSADDRESS mirrordd_errorHandler(OSBOOLEAN, OSERRCODE code, OSADDRESS) {
  if (code == MIRRORDD_EREAD_FAILURE || code == MIRRORDD_ESYNC_MISMATCH) {
    switchMirroringOff();
    return 1;
  }
  if ((code == MIRRORDD_EFSS_SYNC || code == MIRRORDD_EREGISTER) && remote.pid != 0 && remote.syncing == 1) {
    ramlog_printf("INFO: No restart, sync is ongoing, error 0x%x Handled..\n", code);
    switchMirroringOff();
    return 1;
  }
  return 0;
}

void mirrordd_getStatus(const MirrorddLocal **localOut, const MirrorddRemote **remoteOut,
                        const MirrorddWriteLog **writeLogOut, const MirrorddSyncWindow **windowOut) {
  if (localOut != nullptr) *localOut = &local;
  if (remoteOut != nullptr) *remoteOut = &remote;
  if (writeLogOut != nullptr) *writeLogOut = remote.writeLog;
  if (windowOut != nullptr) *windowOut = &remote.window;
}
