/*
** mirrordd: the peer protocol between the drivers of two processors, and
** the System Manager's signals.
**
** The System Manager says where the peer driver lives (VLS_MIRRORDD_PEER_IND);
** the driver hunts it there, supervises it, and as a mounted master has it
** mount the same partition. The slave serves the master's mount, unmount,
** format, master-record and write requests on its local disk. A slave mount
** waits until the System Manager has allowed mounting once. Losing the peer
** (its supervision fires, or the System Manager says it is gone) forgets it,
** hunts it again and, on a slave, unmounts the local disk.
**
** Every signal is checked against its size before a field is read. Replies
** that only the current peer may send (write, mount and format replies, the
** master-record answer) are taken only from it: one from an earlier peer is
** traced and dropped, so it cannot acknowledge a write the new peer never
** got. A slave serves writes, formats and unmounts only from the master it
** mounted for (while unmounted, from the peer driver it knows); anyone else
** is refused with 310. The master keeps one mount handshake per peer: while
** a mount request to the peer is unanswered (within the time its answer may
** take), finding the same peer again sends no second one, so two chains of
** retries never run side by side; an answer to an earlier request than the
** latest is dropped. A slave answers every mount request: one it held for
** the System Manager's permission and will not serve is refused.
*/
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "console_print.h"
#include "mirrordd_internal.h"

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr char PEER_PROCESS_SUFFIX[] = "/Vls_mirrordd_proc";
constexpr OSTIME REHUNT_DELAY_MS = 100;
constexpr OSTIME MOUNT_RETRY_DELAY_MS = 500;
constexpr uint32_t MOUNT_RETRIES = 20;

uint32_t wordAt(SIGNAL *sig, size_t offset) {
  uint32_t word;
  memcpy(&word, reinterpret_cast<const char *>(sig) + offset, sizeof word);
  return word;
}

/* Status word of a reply, or DDB_STATUS_BAD_REQUEST when it has none. */
uint32_t statusOf(SIGNAL *sig) {
  return sigsize(&sig) >= offsetof(DdbHeader, unit) ? wordAt(sig, offsetof(DdbHeader, status))
                                                      : DDB_STATUS_BAD_REQUEST;
}

void setStatus(SIGNAL *sig, uint32_t status) {
  memcpy(reinterpret_cast<char *>(sig) + offsetof(DdbHeader, status), &status, sizeof status);
}

/* Sends the request's buffer back to the requester as the reply. */
void answer(SIGNAL **sig, SIGSELECT replyNumber, PROCESS requester) {
  (*sig)->sig_no = replyNumber;
  SEND_FL(sig, requester);
}

/* ---- System Manager ---- */

void handlePeerInd(SIGNAL **sig) {
  if (sigsize(sig) < offsetof(VlsPeerInd, path)) {
    TE_TRACEF(TE_ERROR, "VLS_MIRRORDD_PEER_IND of %u bytes is too short", static_cast<unsigned>(sigsize(sig)));
    return;
  }
  auto *ind = reinterpret_cast<VlsPeerInd *>(*sig);
  if (ind->alive == 0) {
    MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_PEER_IND (Dead)");
    local.systemManagerPid = SENDER_FL(sig);
    if (remote.syncing) syncInterrupted = 1;
    remote.previousPid = remote.pid;
    remote.pid = 0;
    remote.valid = 0;
    remote.mounted = 0;
    remote.syncing = 0;
    mirrordd_notifySystemManager();
    return;
  }
  MIRRORDD_REC_SIG(*sig, "VLS_MIRRORDD_PEER_IND (Alive)");
  const char *path = requestText(*sig, offsetof(VlsPeerInd, path));
  if (path == nullptr) return;
  if (strlen(path) + sizeof PEER_PROCESS_SUFFIX > sizeof remote.path) {
    TE_TRACEF(TE_ERROR, "Peer path of %u characters is too long: %.40s...", static_cast<unsigned>(strlen(path)), path);
    return;
  }
  local.systemManagerPid = SENDER_FL(sig);
  snprintf(remote.path, sizeof remote.path, "%s%s", path, PEER_PROCESS_SUFFIX);
  mirrordd_huntPeer();
  if (local.confirmPending) {
    mirrordd_notifySystemManager();
    local.confirmPending = 0;
  }
}

/* ---- the mount request held for the System Manager's permission ---- */

/* What was held, the holder empty after; the one place it is reset. */
MirrorddHeldMount takeHeldMount() { return std::exchange(heldMount, MirrorddHeldMount{nullptr, 0}); }

/* A held request that will not be served is refused, so that every mount
** request gets its answer: the master then knows it is not on its way. */
void dropHeldMount() {
  MirrorddHeldMount held = takeHeldMount();
  if (held.request == nullptr) return;
  setStatus(held.request, DDB_STATUS_REFUSED);
  answer(&held.request, VLS_MIRRORDD_MOUNT_REPLY, held.sender);
}

/* Holds the request in place of any held before. */
void holdMount(SIGNAL *request, PROCESS sender) {
  dropHeldMount();
  heldMount = MirrorddHeldMount{request, sender};
}

void handleOkMountInd(SIGNAL **) {
  okMountSeen = 1;
  MirrorddHeldMount held = takeHeldMount();
  if (held.request != nullptr) mirrordd_mountAsSlave(held.sender, held.request);
}

/* ---- finding and losing the peer ---- */

void handleHuntPeer(SIGNAL **sig) {
  PROCESS found = SENDER_FL(sig);
  if (remote.pid != 0) return;
  if (found == remote.previousPid && remote.attachRef == 0) {
    /* The process that was lost last, still under its name: look again. */
    remote.previousPid = 0;
    DELAY_FL(REHUNT_DELAY_MS);
    mirrordd_huntPeer();
    return;
  }
  remote.pid = found;
  noteRecovered();
  if (remote.attachRef == 0) {
    SIGNAL *attachSig = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_ATTACH_PEER);
    remote.attachRef = ATTACH_FL(&attachSig, found);
  }
  if (local.mounted && local.master) mirrordd_sendMountRequest(TRUE);
}

void handleAttachPeer(SIGNAL **sig) {
  remote.attachRef = 0;
  mirrordd_peerLost(SENDER_FL(sig));
}

/* ---- master side ---- */

void handleMountReply(SIGNAL **sig) { mirrordd_handleMountReply(*sig); }

void handleUnmountReply(SIGNAL **sig) {
  if (mirrordd_fromPeer(sig, "VLS_MIRRORDD_UNMOUNT_REPLY")) remote.mounted = 0;
}

void handleFormatReply(SIGNAL **sig) {
  if (awaitAnswerOutOfDate(MIRRORDD_AWAIT_FORMAT, SENDER_FL(sig))) return;
  if (!local.mounted || !local.master || remote.pid == 0) return;
  if (!mirrordd_fromPeer(sig, "VLS_MIRRORDD_FORMAT_REPLY")) return;
  remote.valid = 0;
  if (statusOf(*sig) == DDB_STATUS_OK) mirrordd_peerMounted();
}

void handleMrRsp(SIGNAL **sig) { mirrordd_handleMrRsp(*sig); }

void handleWriteReply(SIGNAL **sig) { mirrordd_takeWriteReply(sig); }

/* ---- slave side ---- */

/* TRUE when the request comes from the master this side serves: the one
** it mounted for, or, while unmounted, the peer driver it knows. Anyone else
** is told so in a group 1 trace and refused by the caller with 310. */
uint32_t fromOwnMaster(SIGNAL **sig, const char *what) {
  PROCESS from = SENDER_FL(sig);
  PROCESS master = local.mounted ? slaveMaster : remote.pid;
  if (from != 0 && from == master) return TRUE;
  TE_TRACEF(TE_ERROR, "%s from 0x%x, not from the master 0x%x: refused with status 0x%08X", what, from, master,
            DDB_STATUS_WRONG_ROLE);
  return FALSE;
}

void handleMrReq(SIGNAL **sig) {
  auto *response = reinterpret_cast<VlsMrRsp *>(ALLOC_FL(sizeof(VlsMrRsp), VLS_MIRRORDD_MR_RSP));
  response->status = local.mounted ? 0 : 1;
  response->sequence = local.mounted ? readLocalSequence() : 0;
  SIGNAL *out = reinterpret_cast<SIGNAL *>(response);
  SEND_FL(&out, SENDER_FL(sig));
}

void handleSyncInd(SIGNAL **) {
  console_printf("MIRRORDD: Disks are synchronised\r\n");
  mirrordd_notifySystemManager();
}

/* Writes a remote write's sectors to the local disk; the disk's status. */
uint32_t writeLocally(VlsWriteRequest *request, uint32_t *sectorsDone) {
  SIGNAL *write = ALLOC_FL(ddb_io_size(1), DDB_WRITE_REQUEST);
  auto *io = reinterpret_cast<DdbIo *>(write);
  io->unit = local.unit;
  io->segment_count = 1;
  DdbSegment *segment = ddb_segments(io);
  segment->first_sector = request->firstSector;
  segment->sector_count = request->sectorCount;
  segment->buffer = vls_write_data(request);
  SEND_FL(&write, local.ddPid);
  SIGNAL *written = awaitFrom(DDB_WRITE_REPLY, local.ddPid);
  uint32_t status = statusOf(written);
  if (status != DDB_STATUS_OK) {
    TE_TRACEF(TE_ERROR, "Write failure. Status: 0x%08X, process = 0x%x", status, SENDER_FL(&written));
    ERROR_FL(MIRRORDD_EREMOTE_WRITE);
  }
  DdbIo *result = ddb_io_view(written);
  *sectorsDone = result != nullptr && result->segment_count >= 1 ? ddb_segments(result)[0].sectors_done : 0;
  FREE_BUF_FL(&written);
  return status;
}

void handleWriteRequest(SIGNAL **sig) {
  auto *reply = reinterpret_cast<VlsWriteReply *>(ALLOC_FL(sizeof(VlsWriteReply), VLS_MIRRORDD_WRITE_REPLY));
  auto *request = sig_view<VlsWriteRequest>(*sig);
  uint64_t room = request != nullptr ? (sigsize(sig) - sizeof(VlsWriteRequest)) / DDB_SECTOR_SIZE : 0;
  reply->sequence = request != nullptr ? request->sequence : 0;
  if (request == nullptr || request->sectorCount > room) {
    TE_TRACEF(TE_ERROR, "Write request of %u bytes cannot hold its sectors", static_cast<unsigned>(sigsize(sig)));
    reply->status = DDB_STATUS_BAD_REQUEST;
  } else if (local.mounted && !local.master) {
    if (fromOwnMaster(sig, "VLS_MIRRORDD_WRITE_REQUEST"))
      reply->status = writeLocally(request, &reply->sectorsDone);
    else
      reply->status = DDB_STATUS_WRONG_ROLE;
  } else {
    reply->status = local.mounted ? DDB_STATUS_WRONG_ROLE : DDB_STATUS_NOT_MOUNTED;
    TE_TRACEF(TE_ERROR, "Invalid request local.master= %d, local.mounted =%d, status = 0x%08X", local.master,
              local.mounted, reply->status);
    ERROR_FL(MIRRORDD_EREMOTE_WRITE);
  }
  SIGNAL *out = reinterpret_cast<SIGNAL *>(reply);
  SEND_FL(&out, SENDER_FL(sig));
}

/* Mount, unmount and format requests of the master must carry a terminated
** text that fits where the slave keeps it; others are answered at once. */
uint32_t usableTextRequest(SIGNAL **sig, SIGSELECT replyNumber, size_t maxText) {
  const char *text = requestText(*sig, offsetof(DdbText, text));
  if (text != nullptr && strlen(text) < maxText) return TRUE;
  if (text != nullptr)
    TE_TRACEF(TE_ERROR, "Text of %u characters in request 0x%x is too long", static_cast<unsigned>(strlen(text)),
              (*sig)->sig_no);
  if (sigsize(sig) >= offsetof(DdbHeader, unit)) {
    setStatus(*sig, DDB_STATUS_BAD_REQUEST);
    answer(sig, replyNumber, SENDER_FL(sig));
  }
  return FALSE;
}

void handleMountRequest(SIGNAL **sig) {
  if (!usableTextRequest(sig, VLS_MIRRORDD_MOUNT_REPLY, MIRRORDD_OPTIONS_SIZE)) return;
  PROCESS requester = SENDER_FL(sig);
  SIGNAL *request = *sig;
  *sig = nullptr;
  if (okMountSeen) return mirrordd_mountAsSlave(requester, request);
  holdMount(request, requester);
}

/* Unmount and format on the slave: the request goes to the local disk
** renumbered, and the disk's reply goes back renumbered. */
SIGNAL *passToLocalDisk(SIGNAL **sig, SIGSELECT diskRequest) {
  (*sig)->sig_no = diskRequest;
  SEND_FL(sig, local.ddPid);
  return awaitFrom(diskRequest + 1, local.ddPid);
}

/* The request itself as the answer, with the status. */
SIGNAL *refusedAnswer(SIGNAL **sig, uint32_t status) {
  setStatus(*sig, status);
  SIGNAL *reply = *sig;
  *sig = nullptr;
  return reply;
}

void handleUnmountRequest(SIGNAL **sig) {
  if (!usableTextRequest(sig, VLS_MIRRORDD_UNMOUNT_REPLY, SIZE_MAX)) return;
  PROCESS requester = SENDER_FL(sig);
  SIGNAL *reply;
  if (local.master || !fromOwnMaster(sig, "VLS_MIRRORDD_UNMOUNT_REQUEST")) {
    reply = refusedAnswer(sig, DDB_STATUS_WRONG_ROLE);
  } else {
    reply = passToLocalDisk(sig, DDB_UNMOUNT_REQUEST);
    if (statusOf(reply) == DDB_STATUS_OK) local.mounted = 0;
  }
  answer(&reply, VLS_MIRRORDD_UNMOUNT_REPLY, requester);
}

void handleFormatRequest(SIGNAL **sig) {
  if (!usableTextRequest(sig, VLS_MIRRORDD_FORMAT_REPLY, SIZE_MAX)) return;
  PROCESS requester = SENDER_FL(sig);
  SIGNAL *reply;
  if (local.master || !fromOwnMaster(sig, "VLS_MIRRORDD_FORMAT_REQUEST"))
    reply = refusedAnswer(sig, DDB_STATUS_WRONG_ROLE);
  else
    reply = passToLocalDisk(sig, DDB_FORMAT_DISK_REQUEST);
  answer(&reply, VLS_MIRRORDD_FORMAT_REPLY, requester);
}

void handleReserved(SIGNAL **) {}

struct PeerEntry {
  SIGSELECT number;
  const char *name; /* traced on receipt; null: the handler traces itself or nothing */
  void (*handler)(SIGNAL **sig);
};

const PeerEntry peerTable[] = {
    {VLS_MIRRORDD_PEER_IND, nullptr, handlePeerInd},
    {VLS_MIRRORDD_MR_REQ, "VLS_MIRRORDD_MR_REQ", handleMrReq},
    {VLS_MIRRORDD_MR_RSP, "VLS_MIRRORDD_MR_RSP", handleMrRsp},
    {VLS_MIRRORDD_SYNC_IND, "VLS_MIRRORDD_SYNC_IND", handleSyncInd},
    {VLS_MIRRORDD_WRITE_REQUEST, nullptr, handleWriteRequest},
    {VLS_MIRRORDD_WRITE_REPLY, nullptr, handleWriteReply},
    {VLS_MIRRORDD_MOUNT_REQUEST, "VLS_MIRRORDD_MOUNT_REQUEST", handleMountRequest},
    {VLS_MIRRORDD_MOUNT_REPLY, "VLS_MIRRORDD_MOUNT_REPLY", handleMountReply},
    {VLS_MIRRORDD_UNMOUNT_REQUEST, "VLS_MIRRORDD_UNMOUNT_REQUEST", handleUnmountRequest},
    {VLS_MIRRORDD_UNMOUNT_REPLY, "VLS_MIRRORDD_UNMOUNT_REPLY", handleUnmountReply},
    {VLS_MIRRORDD_FORMAT_REQUEST, "VLS_MIRRORDD_FORMAT_REQUEST", handleFormatRequest},
    {VLS_MIRRORDD_FORMAT_REPLY, "VLS_MIRRORDD_FORMAT_REPLY", handleFormatReply},
    {VLS_MIRRORDD_HUNT_FSS, "VLS_MIRRORDD_HUNT_FSS", handleReserved},
    {VLS_MIRRORDD_HUNT_PEER, "VLS_MIRRORDD_HUNT_PEER", handleHuntPeer},
    {VLS_MIRRORDD_ATTACH_PEER, "VLS_MIRRORDD_ATTACH_PEER", handleAttachPeer},
    {VLS_MIRRORDD_OK_MOUNT_IND, "VLS_MIRRORDD_OK_MOUNT_IND", handleOkMountInd},
};

}  // namespace

MirrorddNext mirrordd_handlePeerSignal(SIGNAL **sig) {
  for (const PeerEntry &entry : peerTable) {
    if (entry.number != (*sig)->sig_no) continue;
    if (entry.name != nullptr) MIRRORDD_REC_SIG(*sig, entry.name);
    entry.handler(sig);
    return MIRRORDD_SERVE;
  }
  TE_TRACEF(TE_ERROR, "Received unexpected signal: 0x%08x from 0x%x.", (*sig)->sig_no, SENDER_FL(sig));
  return MIRRORDD_SERVE;
}

void mirrordd_notifySystemManager() {
  if (local.systemManagerPid == 0) {
    local.confirmPending = 1;
    return;
  }
  SIGNAL *confirm = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_PEER_CFM);
  SEND_FL(&confirm, local.systemManagerPid);
  local.systemManagerPid = 0;
}

void mirrordd_huntPeer() {
  SIGNAL *huntSig = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_HUNT_PEER);
  HUNT_FL(remote.path, 0, nullptr, &huntSig);
}

void mirrordd_sendMountRequest(uint32_t first) {
  if (first) {
    if (awaitOnItsWay(MIRRORDD_AWAIT_MOUNT)) {
      TE_TRACEF(TE_DETAIL9, "Mount request to the peer 0x%x not answered yet: no second handshake", remote.pid);
      return;
    }
    remote.mountRetries = 0;
  }
  /* One handshake per peer: a repeat follows the peer's answer, a first
  ** request one whose answer is no longer waited for, and an answer to an
  ** earlier request is dropped when it comes. */
  assert(remote.pid != 0);
  SIGNAL *request = buildTextRequest(VLS_MIRRORDD_MOUNT_REQUEST, local.unit, local.options);
  awaitSent(MIRRORDD_AWAIT_MOUNT);
  SEND_FL(&request, remote.pid);
}

void mirrordd_sendRetryMountRequest() {
  mirrordd_sendMountRequest(TRUE);
  remote.mountRetries = MOUNT_RETRIES;
}

void mirrordd_peerLost(PROCESS lost) {
  awaitForgetAnswersOf(lost); /* it will never answer */
  if (remote.pid != 0) {
    if (remote.syncing) syncInterrupted = 1;
    remote.previousPid = remote.pid;
    remote.valid = 0;
    remote.pid = 0;
    remote.mounted = 0;
    dropHeldMount();
    mirrordd_huntPeer();
  }
  if (local.mounted && !local.master && (lost == 0 || slaveMaster == 0 || lost == slaveMaster)) {
    slaveMaster = 0;
    SIGNAL *request = buildTextRequest(DDB_UNMOUNT_REQUEST, local.unit, local.options);
    SEND_FL(&request, local.ddPid);
    SIGNAL *reply = awaitFrom(DDB_UNMOUNT_REPLY, local.ddPid);
    if (statusOf(reply) != DDB_STATUS_OK) ERROR_FL(MIRRORDD_ESLAVE_UNMOUNT);
    FREE_BUF_FL(&reply);
    local.mounted = 0;
  }
}

void mirrordd_mountAsSlave(PROCESS requester, SIGNAL *request) {
  auto *mount = reinterpret_cast<DdbText *>(request);
  SIGNAL *reply;
  if (local.mounted && !local.master && slaveMaster != 0 && requester != slaveMaster && requester != remote.pid) {
    /* Mounted for another master: only that one, or the peer driver this
    ** side knows now (the master it mounted for may be gone unnoticed, a
    ** stand-in of a cut link), may have this disk. */
    mount->status = DDB_STATUS_WRONG_ROLE;
    reply = request;
    TE_TRACEF(TE_ERROR, "Mount request from 0x%x while mounted as slave of 0x%x: refused with status 0x%08X",
              requester, slaveMaster, DDB_STATUS_WRONG_ROLE);
  } else if (local.mounted && !local.master) {
    TE_TRACE(TE_INFO, "Disk is already mounted as slave.");
    mount->status = 0;
    reply = request;
    slaveMaster = requester;
  } else if (!local.master) {
    request->sig_no = DDB_MOUNT_REQUEST;
    local.unit = mount->unit;
    mirrordd_readPartitionOptions(mount->text);
    copyText(local.options, sizeof local.options, mount->text);
    TE_TRACEF(TE_DETAIL9, "DDB_MOUNT_REQUEST params %s", local.options);
    SEND_FL(&request, local.ddPid);
    reply = awaitFrom(DDB_MOUNT_REPLY, local.ddPid);
    uint32_t status = statusOf(reply);
    if (status == DDB_STATUS_OK) {
      local.mounted = 1;
      slaveMaster = requester;
      TE_TRACE(TE_INFO, "Disk is mounted as slave.");
    } else {
      TE_TRACEF(TE_ERROR, "Failed to mount disk as slave. Status: 0x%08X.", status);
    }
  } else {
    /* A master, mounted or not, never mounts as slave: two masters would
    ** each take the other for its slave and wait for each other. */
    mount->status = DDB_STATUS_WRONG_ROLE;
    reply = request;
    TE_TRACEF(TE_ERROR, "Failed to mount disk as slave. Status: 0x%08X.", DDB_STATUS_WRONG_ROLE);
  }
  answer(&reply, VLS_MIRRORDD_MOUNT_REPLY, requester);
}

void mirrordd_handleMountReply(SIGNAL *reply) {
  if (awaitAnswerOutOfDate(MIRRORDD_AWAIT_MOUNT, SENDER_FL(&reply))) return;
  if (!local.mounted || !local.master || remote.pid == 0) return;
  if (!mirrordd_fromPeer(&reply, "VLS_MIRRORDD_MOUNT_REPLY")) return;
  remote.valid = 0;
  uint32_t status = statusOf(reply);
  if (status == DDB_STATUS_OK) {
    remote.mounted = 1;
    mirrordd_peerMounted();
  } else if (remote.mountRetries < MOUNT_RETRIES) {
    DELAY_FL(MOUNT_RETRY_DELAY_MS);
    mirrordd_sendMountRequest(FALSE);
    remote.mountRetries++;
  } else {
    TE_TRACEF(TE_ERROR, "Unable to mount slave disk. Status: 0x%08X.", status);
  }
}

uint32_t mirrordd_fromPeer(SIGNAL **sig, const char *what) {
  PROCESS from = SENDER_FL(sig);
  if (from == remote.pid && from != 0) return TRUE;
  TE_TRACEF(TE_ERROR, "%s from 0x%x, not from the peer 0x%x: ignored", what, from, remote.pid);
  return FALSE;
}
