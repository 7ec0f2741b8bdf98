/*
** mirrordd: bringing the slave's disk up to date.
**
** Once the slave has mounted, the master compares master records: equal
** sequence numbers mean equal disks; a log whose writes continue the
** slave's numbers without a gap is replayed; anything else needs a total
** sync, a copy of the whole partition in chunks of 100 sectors, which waits
** for the System Manager's permission. The first n + 2 sectors of the
** partition (two leading sectors and the n master records) are zeroed on
** the slave first and copied last, so the slave's disk has no valid master
** record while the copy is incomplete.
**
** A slave whose first answer of the handshake says it is not mounted has
** unmounted since its mount reply (the unmount request of an earlier
** master mount reached it after the mount request): it is asked to mount
** again, and that handshake compares.
**
** A total sync cut short by the loss of the peer starts over when the peer
** returns: whatever was in flight at the loss is missing on the peer, so
** finishing the old window could report equal disks that are not. Equal
** numbers alone never make the slave valid while it may lack acknowledged
** writes (the master's log of an earlier mount is gone, or a remote write
** failed): that handshake syncs in full.
**
** Sequence 0 is the number of a disk without a valid first master record:
** it matches nothing, not even another 0, and nothing continues it. While
** the master's own disk reads 0 the disks cannot be compared: after a
** total sync the copy of everything stands for the comparison; otherwise
** (a handshake with an empty log, the end of a replay) the slave stays not
** valid and holds a disk nobody has compared, so the first comparison that
** can be made afterwards syncs it in full. The one comparison routine sets
** that mark, whichever way it was reached.
**
** The slave becomes valid in one place, and only while it holds every
** write this master acknowledged and new writes reach it: mirroring is on,
** no total sync waits for permission and none is copying the disk (a
** comparison asked before a sync started is answered with numbers of the
** slave's disk as it was, and is dropped). Equal numbers found while a
** sync waits (the master's writes meanwhile went nowhere), or once
** mirroring is off, leave it not valid. Mirroring goes off after a read
** of this disk fails (or with stopsync at the start) and stays off until
** the driver starts again: no total sync is decided, started or left
** waiting until then; the decision is refused with its "read errors" text.
**
** A total sync starts only on a mounted master with a mounted slave: a
** permission that comes later than the need (after an unmount, say) starts
** nothing, and the next handshake decides again.
**
** Each master-record request supersedes the ones before it: the peer
** answers in order, so the answers still due to earlier requests are
** counted and dropped when they come, and a handshake never takes an
** answer that predates it.
*/
#include <cstring>
#include <iterator>

#include "console_print.h"
#include "hafs.h"
#include "mirrordd_internal.h"

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr uint32_t SYNC_CHUNK_SECTORS = 100;

struct CaseTexts {
  const char *reason;
  const char *refused;
  const char *pending; /* null: permission has just been given */
};

/* One row per MirrorddSyncCase, in its order. */
const CaseTexts caseTexts[] = {
    /* A */ {"Total sync because master record numbers are not in sequence !",
             "Not possible for sync due to read errors on disk", "Disks are out of sync !"},
    /* B */ {nullptr, "Not possible for sync due to read errors on disk", "Disks are out of sync."},
    /* C */ {nullptr, "Not possible for sync due to read errors on disk.", "Disks are out of sync."},
    /* D */ {"Total sync because remote disk isn't valid, syncing and master records out of sequence or there "
             "have been a overlow of the write log\n",
             "Not possible for sync due to read errors on disk", "Disks are out of sync."},
    /* E */ {"Sync needed according to System Manager", "Not possible for sync due to read errors on disk", nullptr},
    /* restart */ {"Total sync restarted because the peer was lost during the sync",
                   "Not possible for sync due to read errors on disk", "Disks are out of sync."},
    /* log lost */ {"Total sync because the write log of an earlier master mount is lost",
                    "Not possible for sync due to read errors on disk", "Disks are out of sync."},
    /* write failed */ {"Total sync because a remote write failed", "Not possible for sync due to read errors on disk",
                        "Disks are out of sync."},
    /* unconfirmed */ {"Total sync because the disks could not be compared when the peer mounted",
                       "Not possible for sync due to read errors on disk", "Disks are out of sync."},
    /* not mirrored */ {"Total sync because writes were not mirrored", "Not possible for sync due to read errors on disk",
                        "Disks are out of sync."},
    /* sync failed */ {"Total sync because the last total sync did not leave the disks equal",
                       "Not possible for sync due to read errors on disk", "Disks are out of sync."},
    /* master write failed */ {"Total sync because the master's own write failed",
                               "Not possible for sync due to read errors on disk", "Disks are out of sync."},
};
static_assert(std::size(caseTexts) == MIRRORDD_SYNC_CASES, "one row of texts per total-sync case");

/* Whether two master-record sequences say the disks are at the same commit. */
bool sameCommit(uint32_t local, uint32_t remote) { return local != 0 && local == remote; }

/* Whether a logged master record of sequence logged is the commit that
** follows the peer's sequence. */
bool continuesCommit(uint32_t remote, uint32_t logged) { return remote != 0 && logged != 0 && logged == remote + 1; }

/* The total-sync case of a slave that may lack acknowledged writes. */
MirrorddSyncCase behindCase() {
  switch (static_cast<MirrorddSlaveBehind>(slaveBehind)) {
    case MIRRORDD_SLAVE_LOG_LOST:
      return MIRRORDD_CASE_LOG_LOST;
    case MIRRORDD_SLAVE_UNCONFIRMED:
      return MIRRORDD_CASE_UNCONFIRMED;
    case MIRRORDD_SLAVE_NOT_MIRRORED:
      return MIRRORDD_CASE_NOT_MIRRORED;
    case MIRRORDD_SLAVE_SYNC_FAILED:
      return MIRRORDD_CASE_SYNC_FAILED;
    case MIRRORDD_SLAVE_MASTER_WRITE_FAILED:
      return MIRRORDD_CASE_MASTER_WRITE_FAILED;
    case MIRRORDD_SLAVE_WRITE_FAILED:
    case MIRRORDD_SLAVE_COMPLETE: /* not called so: a remote write failed is the safe reading */
    case MIRRORDD_SLAVE_BEHIND_KINDS:
      break;
  }
  return MIRRORDD_CASE_WRITE_FAILED;
}

/* The slave holds what this disk holds: it becomes valid, the one place
** it does, and only while every write this master acknowledged is on it
** and new writes reach it (mirrordd_internal.h). */
void declareSynchronised() {
  if (!slaveHasAllWrites()) {
    TE_TRACE(TE_INFO, "Disks are not synchronised: the slave may lack acknowledged writes");
    return;
  }
  if (!writesReachPeer()) {
    TE_TRACE(TE_INFO, mirroringEnabled ? "Disks are not synchronised: writes wait for the total sync to come"
                                       : "Disks are not synchronised: writes are not mirrored");
    return;
  }
  if (remote.syncing) {
    TE_TRACE(TE_INFO, "Disks are not synchronised: a total sync is copying the disk");
    return;
  }
  TE_TRACE(TE_INFO, "Disks are synchronised.");
  noteRecovered();
  console_printf("MIRRORDD: Disks are synchronised\r\n");
  mirrordd_notifySystemManager();
  SIGNAL *ind = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_SYNC_IND);
  SEND_FL(&ind, remote.pid);
  remote.valid = 1;
}

/* Counts an answer of the peer in: TRUE when it answers an earlier
** request than the latest, and is to be dropped. */
uint32_t outOfDateMrAnswer(SIGNAL **sig) { return awaitAnswerOutOfDate(MIRRORDD_AWAIT_COMPARISON, SENDER_FL(sig)); }

void traceReason(MirrorddSyncCase which, uint32_t remoteSequence) {
  if (which == MIRRORDD_CASE_B) {
    TE_TRACE(TE_INFO, local.logOverflow ? "Total sync because too much data written to disk before peer connected."
                                        : "Total sync because master record numbers are not in sequence");
  } else if (which == MIRRORDD_CASE_C) {
    TE_TRACEF(TE_INFO,
              "Total sync because seq. number differ. Local: %d, Remote: %d, or the write log have been overflowed",
              local.sequence, remoteSequence);
  } else {
    TE_TRACE(TE_INFO, caseTexts[which].reason);
  }
}

/* Waits for the peer's master-record answer, no longer than it may take.
** TRUE with remote.sequence set and *peerMounted whether the peer says its
** disk is mounted; FALSE when the peer was lost or reported dead meanwhile,
** or the answer did not come in time: its late answer is then dropped. */
uint32_t awaitMrRsp(uint32_t *peerMounted) {
  static const SIGSELECT select[] = {3, VLS_MIRRORDD_MR_RSP, VLS_MIRRORDD_ATTACH_PEER, VLS_MIRRORDD_PEER_IND};
  for (;;) {
    SIGNAL *sig = awaitAnswer(MIRRORDD_AWAIT_COMPARISON, select);
    if (sig == nullptr) {
      awaitOutdateAll(MIRRORDD_AWAIT_COMPARISON);
      return FALSE;
    }
    MIRRORDD_REC_SIG(sig, "Wait for VLS_MIRRORDD_MR_RSP");
    if (sig->sig_no == VLS_MIRRORDD_PEER_IND) {
      mirrordd_handlePeerSignal(&sig);
      if (sig != nullptr) FREE_BUF_FL(&sig);
      continue;
    }
    if (sig->sig_no == VLS_MIRRORDD_ATTACH_PEER) {
      TE_TRACE(TE_DETAIL9, "Attach during wait for VLS_MIRRORDD_MR_RSP");
      PROCESS lost = SENDER_FL(&sig);
      FREE_BUF_FL(&sig);
      remote.attachRef = 0;
      mirrordd_peerLost(lost);
      return FALSE;
    }
    if (sig->sig_no != VLS_MIRRORDD_MR_RSP) {
      TE_TRACE(TE_ERROR, "Received VERY unexpected signal");
      FREE_BUF_FL(&sig);
      return FALSE;
    }
    const auto *response = sig_view<VlsMrRsp>(sig);
    if (outOfDateMrAnswer(&sig) || !mirrordd_fromPeer(&sig, "VLS_MIRRORDD_MR_RSP") || response == nullptr) {
      if (response == nullptr) TE_TRACEF(TE_ERROR, "VLS_MIRRORDD_MR_RSP of %u bytes is too short", sigsize(&sig));
      FREE_BUF_FL(&sig);
      continue;
    }
    TE_TRACE(TE_DETAIL9, "Got VLS_MIRRORDD_MR_RSP");
    remote.sequence = response->sequence;
    *peerMounted = response->status == 0;
    FREE_BUF_FL(&sig);
    return TRUE;
  }
}

/* Reads count sectors from first of the local disk into a new remote write
** request and sends it to the peer (not logged). On a failed read the sync
** stops; FALSE then. */
uint32_t copyToPeer(uint32_t first, uint32_t count) {
  SIGNAL *sig = ALLOC_FL(vls_write_request_size(count), VLS_MIRRORDD_WRITE_REQUEST);
  auto *request = reinterpret_cast<VlsWriteRequest *>(sig);
  request->firstSector = first;
  request->sectorCount = count;
  request->sequence = local.writeSequence++;

  SIGNAL *read = ALLOC_FL(ddb_io_size(1), DDB_READ_REQUEST);
  auto *io = reinterpret_cast<DdbIo *>(read);
  io->unit = local.unit;
  io->segment_count = 1;
  DdbSegment *segment = ddb_segments(io);
  segment->first_sector = first;
  segment->sector_count = count;
  segment->buffer = vls_write_data(request);
  SEND_FL(&read, local.ddPid);
  SIGNAL *reply = awaitFrom(DDB_READ_REPLY, local.ddPid);

  DdbIo *result = ddb_io_view(reply);
  uint32_t status = result != nullptr ? result->status : DDB_STATUS_BAD_REQUEST;
  const DdbSegment *done = result != nullptr && result->segment_count >= 1 ? ddb_segments(result) : nullptr;
  if (status == DDB_STATUS_NOT_MOUNTED) {
    TE_TRACE(TE_ERROR, "Read sector failure detected. Stopping the sync");
    switchMirroringOff();
    FREE_BUF_FL(&reply);
    FREE_BUF_FL(&sig);
    return FALSE;
  }
  if (status != DDB_STATUS_OK) {
    TE_TRACE(TE_ERROR, "Sync stopped, due to read sector failure detected");
    FREE_BUF_FL(&reply);
    FREE_BUF_FL(&sig);
    ERROR_FL(MIRRORDD_EREAD_FAILURE);
    return FALSE;
  }
  if (done == nullptr || done->sector_count != count || done->sectors_done != count) {
    TE_TRACE(TE_ERROR, "Sync stopped, due to mismatch of read and write position");
    FREE_BUF_FL(&reply);
    FREE_BUF_FL(&sig);
    ERROR_FL(MIRRORDD_ESYNC_MISMATCH);
    return FALSE;
  }
  FREE_BUF_FL(&reply);
  mirrordd_sendWriteToPeer(&sig);
  return TRUE;
}

/* Percent of the window below sector, in tens (0 to 10). */
uint32_t progressTens(uint32_t sector) {
  const MirrorddSyncWindow &w = remote.window;
  if (w.syncEnd <= w.syncStart) return 0;
  uint64_t done = sector > w.syncStart ? uint64_t{sector} - w.syncStart : 0;
  return static_cast<uint32_t>(done * 100 / (uint64_t{w.syncEnd} - w.syncStart) / 10);
}

}  // namespace

namespace mirrordd {

bool slaveHasAllWrites() {
  return !local.logOverflow && !syncInterrupted && slaveBehind == MIRRORDD_SLAVE_COMPLETE;
}

bool validRuleHolds() { return slaveHasAllWrites() && writesReachPeer() && !remote.syncing; }

}  // namespace mirrordd

void mirrordd_sendMrReq() {
  awaitSent(MIRRORDD_AWAIT_COMPARISON);
  SIGNAL *request = ALLOC_FL(sizeof(SIGSELECT), VLS_MIRRORDD_MR_REQ);
  SEND_FL(&request, remote.pid);
}

void mirrordd_peerMounted() {
  local.masterRecordCount = readMasterRecordCount();
  mirrordd_sendMrReq();
  uint32_t peerStillMounted = FALSE;
  if (!awaitMrRsp(&peerStillMounted)) return;
  if (!peerStillMounted) {
    /* The mount reply is older than an unmount request this side sent
    ** since (an unmount and a new master mount while it was on its way):
    ** the peer has unmounted again, so it is asked anew. */
    TE_TRACE(TE_INFO, "The peer is no longer mounted: it is asked to mount again");
    remote.mounted = 0;
    return mirrordd_sendMountRequest(TRUE);
  }
  if (syncInterrupted) {
    firstConnect = 0;
    remote.syncing = 0;
    return mirrordd_decideTotalSync(MIRRORDD_CASE_RESTART, remote.sequence);
  }
  if (slaveBehind != MIRRORDD_SLAVE_COMPLETE) {
    firstConnect = 0;
    remote.syncing = 0;
    return mirrordd_decideTotalSync(behindCase(), remote.sequence);
  }
  if (firstConnect && !sameCommit(local.sequence, remote.sequence)) {
    firstConnect = 0;
    return mirrordd_decideTotalSync(MIRRORDD_CASE_A, remote.sequence);
  }
  firstConnect = 0;
  MirrorddWriteLog *log = remote.writeLog;
  if (log != nullptr && log->head != log->tail) {
    SIGNAL *oldest = mirrordd_oldestLogged();
    if (!mirrordd_checkLoggedMasterRecords(oldest) && !local.logOverflow) return mirrordd_sendCopyToPeer(oldest);
    return mirrordd_decideTotalSync(MIRRORDD_CASE_B, remote.sequence);
  }
  /* Nothing else tells whether the slave's disk equals this one. */
  mirrordd_compareWithPeer(FALSE);
}

void mirrordd_compareWithPeer(uint32_t copiedInFull) {
  local.sequence = readLocalSequence();
  if (local.sequence != 0) return mirrordd_sendMrReq();
  if (copiedInFull && slaveHasAllWrites()) return declareSynchronised();
  TE_TRACE(TE_INFO, "No valid master record on the local disk: the disks cannot be compared");
  /* A reason already known stays: it names the sync to come better. */
  if (slaveBehind == MIRRORDD_SLAVE_COMPLETE) slaveBehind = MIRRORDD_SLAVE_UNCONFIRMED;
}

uint32_t mirrordd_checkLoggedMasterRecords(SIGNAL *sig) {
  auto *request = reinterpret_cast<VlsWriteRequest *>(sig);
  uint64_t first = request->firstSector;
  uint64_t recordsFrom = uint64_t{local.lo} + 2;
  uint64_t recordsEnd = uint64_t{local.lo} + local.masterRecordCount + 2;
  if (first >= recordsEnd) return 0;
  const uint8_t *data = vls_write_data(request);
  for (uint64_t s = first; s < first + request->sectorCount; s++, data += DDB_SECTOR_SIZE) {
    uint32_t sequence;
    if (s < recordsFrom || s >= recordsEnd || !hafs_checkMasterRecord(data, &sequence)) continue;
    if (!continuesCommit(remote.sequence, sequence)) return 1;
    remote.sequence = sequence;
  }
  return 0;
}

void mirrordd_handleMrRsp(SIGNAL *sig) {
  if (outOfDateMrAnswer(&sig)) return;
  if (!local.mounted || !local.master || remote.pid == 0 || remote.valid) return;
  if (!mirrordd_fromPeer(&sig, "VLS_MIRRORDD_MR_RSP")) return;
  const auto *response = sig_view<VlsMrRsp>(sig);
  if (response == nullptr) {
    TE_TRACEF(TE_ERROR, "VLS_MIRRORDD_MR_RSP of %u bytes is too short", sigsize(&sig));
    return;
  }
  if (response->status != 0) return;
  if (slaveBehind != MIRRORDD_SLAVE_COMPLETE) return mirrordd_decideTotalSync(behindCase(), response->sequence);
  if (sameCommit(local.sequence, response->sequence) && slaveHasAllWrites()) return declareSynchronised();
  mirrordd_decideTotalSync(MIRRORDD_CASE_C, response->sequence);
}

void mirrordd_handleOkStartSync() {
  syncPermitted = 1;
  if (!syncPending) return;
  releaseWritesForSync();
  mirrordd_decideTotalSync(MIRRORDD_CASE_E, 0);
}

void mirrordd_decideTotalSync(MirrorddSyncCase which, uint32_t remoteSequence) {
  traceReason(which, remoteSequence);
  const CaseTexts &texts = caseTexts[which];
  /* Mirroring is off after read errors on this disk (or stopsync said so
  ** at the start): no total sync starts until the driver starts again, so
  ** none is left waiting for a permission either. */
  if (!mirroringEnabled) {
    TE_TRACE(TE_INFO, texts.refused);
    return;
  }
  if (syncPermitted) {
    if (totalSyncMayStart()) return mirrordd_startTotalSync();
    /* A total sync has run since the pair was last valid and another is
    ** needed: it starts from the retry's handshake, after its interval. */
    TE_TRACE(TE_INFO, "The last total sync did not leave the disks equal: the next waits for a retry");
    return mirrordd_slaveMissedWrites(MIRRORDD_SLAVE_SYNC_FAILED);
  }
  holdWritesForSync();
  if (texts.pending != nullptr) TE_TRACE(TE_INFO, texts.pending);
  console_printf("MIRRORDD: Disk sync needed, will start when appropriate\r\n");
}

void mirrordd_startTotalSync() {
  if (remote.pid == 0) return;
  /* A permission that comes after the master unmounted, or while the slave
  ** takes no writes, finds nothing to copy to: the next handshake decides
  ** again. */
  if (!local.mounted || !local.master || !remote.mounted) {
    TE_TRACE(TE_INFO, "Total sync not started: the disk is not mounted as master with a mounted slave");
    return;
  }
  uint32_t n = readMasterRecordCount();
  if (uint64_t{local.hi} < uint64_t{local.lo} + n + 1) {
    TE_TRACEF(TE_ERROR, "Total sync not possible: partition %u-%u cannot hold %u master records", local.lo, local.hi,
              n);
    return;
  }
  mirrordd_clearWriteLog(remote.writeLog);
  local.logOverflow = 0;
  local.masterRecordCount = n;
  /* The window before the flag: the status command may look while the
  ** console line below is printed. */
  remote.window.syncStart = local.lo;
  remote.window.syncEnd = local.hi + 1;
  remote.window.syncPosition = local.lo + 1;
  remote.syncing = 1;
  syncInterrupted = 0;
  slaveBehind = MIRRORDD_SLAVE_COMPLETE;
  noteTotalSyncStarted();
  /* A comparison asked before now speaks of the slave's disk as it was
  ** before the sync began to change it: its answer is dropped. */
  awaitOutdateAll(MIRRORDD_AWAIT_COMPARISON);
  TE_TRACE(TE_INFO, "Starting Disk sync.");
  console_printf("MIRRORDD: Starting complete sync of slave disk\r\n");

  uint32_t sectors = n + 2;
  SIGNAL *sig = ALLOC_FL(vls_write_request_size(sectors), VLS_MIRRORDD_WRITE_REQUEST);
  auto *zeros = reinterpret_cast<VlsWriteRequest *>(sig);
  zeros->firstSector = local.lo;
  zeros->sectorCount = sectors;
  zeros->sequence = local.writeSequence++;
  memset(vls_write_data(zeros), 0, size_t{sectors} * DDB_SECTOR_SIZE);
  mirrordd_sendWriteToPeer(&sig);
}

void mirrordd_sendNextSyncChunk() {
  MirrorddSyncWindow &w = remote.window;
  uint64_t recordArea = uint64_t{w.syncStart} + local.masterRecordCount + 2;
  if (w.syncPosition < recordArea) w.syncPosition = static_cast<uint32_t>(recordArea);
  uint32_t position = w.syncPosition;
  if (position >= w.syncEnd) {
    /* Nothing lies between the record area and the end. */
    w.syncPosition = w.syncEnd;
    return mirrordd_sendLastSyncStage();
  }
  uint32_t end = w.syncEnd - position > SYNC_CHUNK_SECTORS ? position + SYNC_CHUNK_SECTORS : w.syncEnd;
  uint32_t tens = progressTens(end);
  if (tens != progressTens(position)) {
    console_printf("MIRRORDD: Sync progress - %lu %%\r\n", static_cast<unsigned long>(tens) * 10);
    TE_TRACEF(TE_DETAIL5, "Sync progress - %d %%", static_cast<int>(tens * 10));
  }
  w.syncPosition = end;
  copyToPeer(position, end - position);
}

void mirrordd_sendLastSyncStage() {
  MirrorddSyncWindow &w = remote.window;
  uint32_t start = w.syncStart;
  if (copyToPeer(start, local.masterRecordCount + 2)) w.syncPosition = start;
}
