/*
** Vesmar's trigger runs (see mpswaue_runs.h) and its service process.
*/
#include "mpswaue_runs.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "finish_guard.h"
#include "node_files.h"
#include "request_service.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "ZbtTASwAueU";
constexpr char kServiceName[] = "mpswtaaue";

struct NsPublishRsp {
  SIGSELECT sigNo;
  uint32_t status;
};

/* Publishes the request service; FALSE when the name server refused it. */
BOOL publishService() {
  // The hunt signal comes back with the name server as its sender, whether the name server was
  // found at once or appears later; the receive below waits for it either way.
  SIGNAL *huntSig = ALLOC_FL(sizeof(SIGSELECT), MPSWAUE_HUNT_SIG);
  OSBOOLEAN found = hunt("ose_ns", 0, nullptr, &huntSig);
  TE_TRACE(TE_REQUEST_DETAIL, found ? "Nameserver process is alive and kicking"
                                    : "Nameserver process does not seam to be present, awaiting huntsignal");
  const SIGSELECT huntSelect[] = {1, MPSWAUE_HUNT_SIG};
  huntSig = RECEIVE_FL(huntSelect);
  PROCESS nameServer = SENDER_FL(&huntSig);
  FREE_BUF_FL(&huntSig);

  // The request holds the signal number in its first 4 bytes and then the name with its
  // terminator: for the 9-character name that is 14 of the 17 bytes allocated.
  SIGNAL *req = ALLOC_FL(static_cast<OSBUFSIZE>(strlen(kServiceName) + 8), NS_PUBLISH_REQ);
  memcpy(reinterpret_cast<char *>(req) + 4, kServiceName, sizeof kServiceName);
  SEND_FL(&req, nameServer);
  const SIGSELECT rspSelect[] = {1, NS_PUBLISH_RSP};
  SIGNAL *rsp = RECEIVE_FL(rspSelect);
  auto *answer = sig_view<NsPublishRsp>(rsp);
  // An answer too short for its layout counts as a refusal, like any nonzero status.
  BOOL published = answer != nullptr && answer->status == 0;
  if (published)
    TE_TRACE(TE_INFO, "AUE service published in the nameserver.");
  else
    teTraceCurrent(TE_ERROR, TE_UNIT, __LINE__, "Failed to register service");
  FREE_BUF_FL(&rsp);
  return published;
}

}  // namespace

// A directory that opens already exists; EEXIST also covers one made between the open and the
// mkdir.
BOOL makeDirectory(const char *path) {
  TE_TRACEF(TE_INFO, "makeDirectory(const char *dirs=%s)", path);
  if (DIR *dir = fs_opendir(path)) {
    fs_closedir(dir);
    return TRUE;
  }
  if (fs_mkdir(path, 0777) == 0 || errno == EEXIST) return TRUE;
  TE_TRACEF(TE_ERROR, "Error making directory \"%s\"", path);
  return FALSE;
}

BOOL MPSWAUE_createDir() {
  TE_ENTRY_TRACE("MPSWAUE_createDir");
  // Each suffix names one subdirectory of /c/logfiles/dspdumps. The parents are made first, since
  // each mkdir makes only one level. Failures are only traced by makeDirectory, and the function
  // returns TRUE whatever they gave.
  static const char *const suffixes[] = {"/00_01", "/00_02", "/00_03", "/00_04", "/00_05", "/00_06", "/00_07",
                                         "/00_08", "/00_09", "/00_10", "/00_11", "/00_12", "/00_13", "/00_14",
                                         "/00_15", "/00_16", "/00_17", "/00_18", "/00_19", "/00_20", "/00_21",
                                         "/00_22", "/00_23", "/00_25", "/00_26", "/00_27"};
  std::string path = std::string("/c") + "/logfiles";
  makeDirectory(path.c_str());
  path += "/dspdumps";
  makeDirectory(path.c_str());
  for (const char *suffix : suffixes) makeDirectory((path + suffix).c_str());
  TE_RETURN_TRACE();
  return TRUE;
}

// MPSWAUE_runList confirms 1 itself when a step fails, so that path only returns. The service is
// published only after every step succeeded, and the state becomes CONVERTED only once both the
// publication and the confirmation are done.
void MPSWAUE_sueConvertList(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list) {
  TE_ENTRY_TRACE("MPSWAUE_sueConvert");
  if (!MPSWAUE_runList(self_p, trigger, list.data(), list.size())) {
    TE_RETURN_TRACE();
    return;
  }
  if (!publishService()) {
    MPSWAUE_confirm(self_p, trigger, 1, self_p->reason);
    TE_RETURN_TRACE();
    return;
  }
  MPSWAUE_createDir();
  MPSWAUE_confirm(self_p, trigger, 0, self_p->reason);
  self_p->MPSWAUE_state = MPSWAUE_CONVERTED;
  TE_RETURN_TRACE();
}

void MPSWAUE_sueFinishList(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list) {
  TE_ENTRY_TRACE("MPSWAUE_sueFinish");
  // The short circuit keeps every step from running when the check refuses. Both calls confirm 1
  // themselves on failure, so only success is confirmed here.
  if (MPSWAUE_finishKeepsEveryRow(self_p, trigger, list) && MPSWAUE_runList(self_p, trigger, list.data(), list.size())) {
    MPSWAUE_confirm(self_p, trigger, 0, self_p->reason);
    self_p->MPSWAUE_state = MPSWAUE_FINISHED;
  }
  TE_RETURN_TRACE();
}

void MPSWAUE_sueZbtInitiateList(MpSwAueSelf *self_p, SIGNAL *trigger, std::span<const SueListEntry> list) {
  TE_ENTRY_TRACE("MPSWAUE_sueZbtInitiateConvert");
  // ZBTINITIATE leaves the state as it was, so CONVERT can still follow it in state INITIATED.
  if (MPSWAUE_runList(self_p, trigger, list.data(), list.size())) MPSWAUE_confirm(self_p, trigger, 0, self_p->reason);
  TE_RETURN_TRACE();
}

void MPSWAUE_sueConvert(MpSwAueSelf *self_p, SIGNAL *trigger) {
  MPSWAUE_sueConvertList(self_p, trigger, MPSWAUE_convertList);
}

void MPSWAUE_sueFinish(MpSwAueSelf *self_p, SIGNAL *trigger) { MPSWAUE_sueFinishList(self_p, trigger, MPSWAUE_finishList); }

void MPSWAUE_sueZbtInitiateConvert(MpSwAueSelf *self_p, SIGNAL *trigger) {
  MPSWAUE_sueZbtInitiateList(self_p, trigger, MPSWAUE_zbtInitiateList);
}

// The frame calls these three runs for their triggers; true lets it accept ZBTINITIATE. Any signal
// the frame does not know goes to MPSWAUE_handleRequest.
const MpSwAueService MPSWAUE_service = {
    "ZbtTASwAueU",
    "MpSwAue",
    "MpSwAUE",
    "MPSWAUE done with its task.",
    "MPSWAUE_state=%d, when receiving the FINISH trigger",
    true,
    MPSWAUE_sueConvert,
    MPSWAUE_sueFinish,
    MPSWAUE_sueZbtInitiateConvert,
    MPSWAUE_handleRequest,
};

// MPSWAUE_runService loops on received signals and never returns.
void MPSWAUE_main() { MPSWAUE_runService(MPSWAUE_service); }
