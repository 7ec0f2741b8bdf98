/*
** mirrordd: the write log and the remote writes.
**
** Every write the file-system server sends is cut into chunks of at most 2
** sectors; each chunk becomes a VLS_MIRRORDD_WRITE_REQUEST that is kept in
** the write log, a ring, until the peer has acknowledged it. The peer always
** gets a copy, so the logged request survives a lost peer and is replayed
** when the peer returns. One request is outstanding at a time: each reply
** releases the oldest entry and sends the next (during a total sync the
** replies pace the sync chunks too, mirrordd_sync.cpp). The local write
** follows once its chunks are logged. During a total sync a chunk never
** crosses the end of the first n + 2 sectors, which the sync copies last:
** its part before that end waits for the last stage, the rest is treated
** as any other sectors.
**
** While the peer is away the log fills; full with the peer away it
** overflows: it is emptied and writes are no longer logged, which forces a
** total sync when the peer returns. Full with the peer mounted, the driver
** waits for the peer to catch up, no longer than the peer's answers may
** take (mirrordd_recovery.cpp): a slave that answers nothing by then is
** given up, and the log overflows as while the peer is away.
**
** A remote write the slave fails is not an acknowledgement: the slave is
** out of sync, is sent nothing more until it mounts again, and its next
** handshake syncs in full. So does a write the master acknowledges without
** mirroring it (a total sync waits for permission, or mirroring is off):
** equal master records found later do not make up for it.
**
** The log lives in memory, so a mark in the system parameters says whether
** the slave may lack acknowledged writes once the log is gone (a remount, a
** restart of the driver). The mark turns "no" before the first write it
** could miss is acknowledged (a "no" the parameter store refuses is tried
** again at each write until it is stored), and "yes" again at a flush that
** finds the slave holding every write, or once the slave has held every
** write for a quiet spell of a second: a master that crashes then finds the
** disks equal without copying the whole partition, and a burst of writes
** costs the parameter file two writes, not one each.
*/
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "mirrordd_internal.h"
#include "sysparam.h"

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr uint32_t CHUNK_SECTORS = 2;
constexpr char MARK_PATH[] = "disk/mirror";
constexpr char MARK_KEY[] = "slave_has_all_writes";
constexpr OSTIME MARK_QUIET_MS = 1000;

/* What the mark says, as this driver last read or wrote it. */
bool markSaysComplete = true;

/* The quiet spell the mark waits for: running since the tick when the
** receive loop first found the slave holding every write, with the write
** sequence then. A request built since (a write logged) starts it anew. */
struct QuietSpell {
  bool running;
  OSTICK since;
  uint32_t writeSequence;
};
QuietSpell quiet = {false, 0, 0};

uint32_t ringSize() { return writeLogSize + 1; }

/* The ring's bounds: head and tail index its writeLogSize + 1 places. */
[[maybe_unused]] bool inRing(const MirrorddWriteLog *log) { return log->head < ringSize() && log->tail < ringSize(); }

bool logEmpty(const MirrorddWriteLog *log) {
  assert(log == nullptr || inRing(log));
  return log == nullptr || log->head == log->tail;
}

bool logFull(const MirrorddWriteLog *log) {
  assert(inRing(log));
  return (log->head + 1) % ringSize() == log->tail;
}

/* Only into a log with room; the place at head is free then. */
void store(SIGNAL *request) {
  MirrorddWriteLog *log = remote.writeLog;
  assert(request != nullptr && !logFull(log) && log->entries[log->head] == nullptr);
  log->entries[log->head] = request;
  log->head = (log->head + 1) % ringSize();
}

void releaseLog(MirrorddWriteLog *log) {
  if (log == nullptr) return;
  mirrordd_clearWriteLog(log);
  free(log->entries);
  free(log);
}

/* The ring is module memory, released when the module is unloaded. The
** requests in it are kernel buffers of the driver process, which the kernel
** has freed with the process by then, so only the ring itself goes. */
struct WriteLogMemory {
  ~WriteLogMemory() {
    if (remote.writeLog == nullptr) return;
    free(remote.writeLog->entries);
    free(remote.writeLog);
    remote.writeLog = nullptr;
  }
} writeLogMemory;

/* Whether a chunk goes to the peer during a total sync. */
enum ChunkFate { CHUNK_GOES, CHUNK_STAYS, CHUNK_GOES_LAST };

/* The end of the first n + 2 sectors of the partition, which a total sync
** copies last. */
uint64_t syncRecordAreaEnd() { return uint64_t{remote.window.syncStart} + local.masterRecordCount + 2; }

/* Sectors of the next chunk from first, of count left. During a total sync
** no chunk crosses the end of the first n + 2 sectors: the part before it
** waits for the last stage, which copies those sectors alone, while the
** part after it may have been copied already and must go now. */
uint32_t chunkSectors(uint32_t first, uint32_t count) {
  uint32_t chunk = count < CHUNK_SECTORS ? count : CHUNK_SECTORS;
  if (!remote.syncing) return chunk;
  uint64_t areaEnd = syncRecordAreaEnd();
  if (first < areaEnd && first + uint64_t{chunk} > areaEnd) chunk = static_cast<uint32_t>(areaEnd - first);
  return chunk;
}

ChunkFate syncFate(uint64_t first, uint64_t end) {
  const MirrorddSyncWindow &w = remote.window;
  uint64_t recordArea = syncRecordAreaEnd();
  if (end <= w.syncPosition && first >= recordArea) return CHUNK_GOES; /* copied already */
  if (w.syncPosition == w.syncStart) return CHUNK_GOES;                /* the last stage has been sent */
  if (first >= w.syncPosition) return CHUNK_STAYS;                     /* the sync copies it later */
  if (first < recordArea) return CHUNK_STAYS;                          /* copied last, by the last stage */
  return CHUNK_GOES_LAST;                                              /* straddles the position */
}

SIGNAL *buildWriteRequest(uint32_t first, uint32_t count, const uint8_t *data) {
  SIGNAL *sig = ALLOC_FL(vls_write_request_size(count), VLS_MIRRORDD_WRITE_REQUEST);
  auto *request = reinterpret_cast<VlsWriteRequest *>(sig);
  request->firstSector = first;
  request->sectorCount = count;
  request->sequence = local.writeSequence++;
  memcpy(vls_write_data(request), data, size_t{count} * DDB_SECTOR_SIZE);
  return sig;
}

/* Waits for room in a full log while the peer is mounted: for a write
** reply, a mount reply, the loss of the peer or the System Manager's word
** that it is dead, and no longer than the remote writes on their way may
** take to be answered. FALSE when the request had to be dropped and the rest
** of the write is not mirrored; TRUE when the log is to be looked at again
** (after a deadline the peer no longer counts as mounted: the log then
** overflows as while the peer is away). */
uint32_t waitForRoom(SIGNAL *request) {
  static const SIGSELECT select[] = {4, VLS_MIRRORDD_WRITE_REPLY, VLS_MIRRORDD_ATTACH_PEER, VLS_MIRRORDD_MOUNT_REPLY,
                                     VLS_MIRRORDD_PEER_IND};
  TE_TRACE(TE_INFO, "The write log is full: the write waits for room");
  SIGNAL *sig = awaitAnswer(MIRRORDD_AWAIT_WRITE, select);
  if (sig == nullptr) {
    /* Nothing on its way to the peer will free a place. */
    if (remote.mounted) awaitGiveUpPeer();
    return TRUE;
  }
  MIRRORDD_REC_SIG(sig, "Wait for VLS_MIRRORDD_WRITE_REPLY - BUFFER FULL");
  switch (sig->sig_no) {
    case VLS_MIRRORDD_WRITE_REPLY:
      mirrordd_takeWriteReply(&sig);
      FREE_BUF_FL(&sig);
      return TRUE;
    case VLS_MIRRORDD_PEER_IND:
      mirrordd_handlePeerSignal(&sig);
      if (sig != nullptr) FREE_BUF_FL(&sig);
      return TRUE;
    case VLS_MIRRORDD_MOUNT_REPLY:
      MIRRORDD_REC_SIG(sig, "VLS_MIRRORDD_MOUNT_REPLY");
      mirrordd_handleMountReply(sig);
      FREE_BUF_FL(&sig);
      if (writesReachPeer() && !remote.syncing) return TRUE;
      FREE_BUF_FL(&request);
      return FALSE;
    case VLS_MIRRORDD_ATTACH_PEER:
      TE_TRACE(TE_DETAIL9, "Attach during wait for VLS_MIRRORDD_WRITE_REPLY");
      {
        PROCESS lost = SENDER_FL(&sig);
        FREE_BUF_FL(&sig);
        remote.attachRef = 0;
        mirrordd_peerLost(lost);
      }
      FREE_BUF_FL(&request);
      return FALSE;
    default:
      TE_TRACE(TE_ERROR, "Received a VERY unexpected signal");
      FREE_BUF_FL(&sig);
      return TRUE;
  }
}

/* Logs a request (and sends it at once when it is the only one). FALSE
** when the request was dropped and the rest of the write is not mirrored. */
uint32_t logRequest(SIGNAL *request) {
  if (logEmpty(remote.writeLog) && remote.mounted) mirrordd_sendCopyToPeer(request);
  for (;;) {
    if (!logFull(remote.writeLog)) {
      store(request);
      return TRUE;
    }
    if (!remote.mounted || remote.attachRef == 0) {
      TE_TRACE(TE_DETAIL6, "Peer is not mounted and log is full");
      mirrordd_clearWriteLog(remote.writeLog);
      local.logOverflow = 1;
      remote.syncing = 0;
      store(request);
      return TRUE;
    }
    if (!waitForRoom(request)) return FALSE;
  }
}

/* Offers each segment of the write to the log, chunk by chunk. */
void mirrorSegments(DdbIo *io) {
  const DdbSegment *segments = ddb_segments(io);
  for (uint32_t i = 0; i < io->segment_count; i++) {
    uint32_t first = segments[i].first_sector;
    uint32_t count = segments[i].sector_count;
    const uint8_t *data = static_cast<const uint8_t *>(segments[i].buffer);
    while (count > 0) {
      if (local.logOverflow) return;
      uint32_t chunk = chunkSectors(first, count);
      ChunkFate fate = remote.syncing ? syncFate(first, uint64_t{first} + chunk) : CHUNK_GOES;
      if (fate != CHUNK_STAYS && !logRequest(buildWriteRequest(first, chunk, data))) return;
      first += chunk;
      data += size_t{chunk} * DDB_SECTOR_SIZE;
      count = fate == CHUNK_GOES_LAST ? 0 : count - chunk;
    }
  }
}

/* Segments the driver can cut into chunks: sectors that stay below 2^32
** and a buffer wherever there are sectors. */
uint32_t segmentsUsable(DdbIo *io) {
  const DdbSegment *segments = ddb_segments(io);
  for (uint32_t i = 0; i < io->segment_count; i++) {
    const DdbSegment &s = segments[i];
    if (uint64_t{s.first_sector} + s.sector_count > UINT32_MAX + uint64_t{1} ||
        (s.sector_count > 0 && s.buffer == nullptr)) {
      TE_TRACEF(TE_ERROR, "Write segment %u of sectors %u + %u cannot be served", i, s.first_sector, s.sector_count);
      return FALSE;
    }
  }
  return TRUE;
}

/* The write goes to the local disk alone, neither sent nor logged: the
** slave lacks it whatever the master records say later, even after a
** permission that came while no slave was there to sync. */
void noteWriteNotMirrored() {
  if (slaveBehind != MIRRORDD_SLAVE_COMPLETE) return;
  slaveBehind = MIRRORDD_SLAVE_NOT_MIRRORED;
  TE_TRACE(TE_INFO, "A write is not mirrored: the slave lacks it until a total sync");
}

SIGNAL *buildDrainRequest() {
  SIGNAL *sig = ALLOC_FL(ddb_drain_size(local.options), DDB_DRAIN_REQUEST);
  auto *request = reinterpret_cast<DdbDrain *>(sig);
  request->unit = local.unit;
  request->reserved = 0;
  memcpy(request->text, local.options, strlen(local.options) + 1);
  return sig;
}

}  // namespace

void mirrordd_writePath(SIGNAL **sig) {
  DdbIo *io = ddb_io_view(*sig);
  if (io == nullptr) return refuseRequest(sig, DDB_STATUS_BAD_REQUEST);
  if (!segmentsUsable(io)) return replyWithStatus(sig, DDB_STATUS_BAD_REQUEST);
  if (mirrordd_slaveRefuses(sig, "DDB_WRITE_REQUEST")) return;
  if (local.master) markWritesPending();
  if (writesReachPeer() && remote.writeLog != nullptr)
    mirrorSegments(io);
  else if (local.master)
    noteWriteNotMirrored();
  mirrordd_forwardToLocalDisk(*sig, DDB_WRITE_REPLY);
  *sig = nullptr;
}

void mirrordd_handleWriteReply(const VlsWriteReply *reply) {
  if (!local.master || !local.mounted || remote.pid == 0) return;
  /* A reply to what went before the slave stopped taking writes. */
  if (!remote.mounted) return;
  if (reply->status != 0) {
    TE_TRACEF(TE_ERROR, "Remote write failure. Status: 0x%08X.", reply->status);
    return mirrordd_slaveMissedWrites(MIRRORDD_SLAVE_WRITE_FAILED);
  }
  MirrorddWriteLog *log = remote.writeLog;
  const MirrorddSyncWindow &w = remote.window;
  if (remote.syncing) {
    if (w.syncPosition == w.syncEnd) return mirrordd_sendLastSyncStage();
    if (!logEmpty(log)) {
      mirrordd_releaseOldest();
      if (!logEmpty(log)) mirrordd_sendCopyToPeer(mirrordd_oldestLogged());
      return;
    }
    if (w.syncPosition != w.syncStart) return mirrordd_sendNextSyncChunk();
  }
  if (!logEmpty(log)) mirrordd_releaseOldest();
  if (!logEmpty(log)) {
    SIGNAL *oldest = mirrordd_oldestLogged();
    if (remote.valid || remote.syncing) return mirrordd_sendCopyToPeer(oldest);
    if (mirrordd_checkLoggedMasterRecords(oldest) || local.logOverflow)
      return mirrordd_decideTotalSync(MIRRORDD_CASE_D, 0);
    return mirrordd_sendCopyToPeer(oldest);
  }
  if (remote.valid) return;
  /* The replay or the total sync has ended: compare the master records. */
  uint32_t copiedInFull = remote.syncing;
  remote.syncing = 0;
  mirrordd_compareWithPeer(copiedInFull);
}

void mirrordd_slaveMissedWrites(MirrorddSlaveBehind why) {
  remote.valid = 0;
  remote.syncing = 0;
  remote.mounted = 0;
  slaveBehind = why;
  mirrordd_clearWriteLog(remote.writeLog); /* the sync at the next handshake copies it all */
  TE_TRACE(TE_INFO, "Disks are out of sync: the peer gets no more writes until it mounts again");
}

void mirrordd_masterWriteFailed(uint32_t status) {
  TE_TRACEF(TE_ERROR, "The master's own write failed. Status: 0x%08X.", status);
  mirrordd_slaveMissedWrites(MIRRORDD_SLAVE_MASTER_WRITE_FAILED);
}

void mirrordd_flushWriteLog() {
  static const SIGSELECT select[] = {3, VLS_MIRRORDD_WRITE_REPLY, VLS_MIRRORDD_ATTACH_PEER, VLS_MIRRORDD_PEER_IND};
  if (remote.pid == 0) return;
  while (!logEmpty(remote.writeLog) && remote.valid) {
    SIGNAL *sig = awaitAnswer(MIRRORDD_AWAIT_WRITE, select);
    if (sig == nullptr) {
      /* Given up (the slave no longer counts as valid), or nothing on its way. */
      if (remote.valid) awaitGiveUpPeer();
      break;
    }
    if (sig->sig_no == VLS_MIRRORDD_PEER_IND) {
      mirrordd_handlePeerSignal(&sig);
      if (sig != nullptr) FREE_BUF_FL(&sig);
      continue;
    }
    if (sig->sig_no == VLS_MIRRORDD_ATTACH_PEER) {
      remote.attachRef = 0;
      mirrordd_peerLost(SENDER_FL(&sig));
      FREE_BUF_FL(&sig);
      return;
    }
    mirrordd_takeWriteReply(&sig);
    FREE_BUF_FL(&sig);
  }
  if (remote.pid == 0) return; /* reported dead meanwhile */
  SIGNAL *drain = buildDrainRequest();
  SEND_FL(&drain, remote.pid);
}

void mirrordd_drainLocalDisk() {
  if (local.ddPid == 0) return;
  SIGNAL *request = buildDrainRequest();
  SEND_FL(&request, local.ddPid);
  SIGNAL *reply = awaitFrom(DDB_DRAIN_REPLY, local.ddPid);
  const auto *words = sig_view<DdbHeader>(reply);
  uint32_t status = words != nullptr ? words->status : DDB_STATUS_BAD_REQUEST;
  if (status != DDB_STATUS_OK) TE_TRACEF(TE_ERROR, "Drain of the local disk failed. Status: 0x%08X.", status);
  FREE_BUF_FL(&reply);
}

void mirrordd_clearWriteLog(MirrorddWriteLog *log) {
  if (log == nullptr) return;
  assert(inRing(log));
  while (log->tail != log->head) {
    if (log->entries[log->tail] != nullptr) FREE_BUF_FL(&log->entries[log->tail]);
    log->tail = (log->tail + 1) % ringSize();
  }
  log->head = 0;
  log->tail = 0;
}

void mirrordd_sendCopyToPeer(SIGNAL *request) {
  OSBUFSIZE size = sigsize(&request);
  SIGNAL *copy = ALLOC_FL(size, request->sig_no);
  memcpy(copy, request, size);
  mirrordd_sendWriteToPeer(&copy);
}

void mirrordd_sendWriteToPeer(SIGNAL **request) {
  awaitSent(MIRRORDD_AWAIT_WRITE);
  SEND_FL(request, remote.pid);
}

void mirrordd_takeWriteReply(SIGNAL **sig) {
  /* Counted off before anything else: a reply that arrives while the peer
  ** is not known is still the answer of the process it went to. One given
  ** up answers nothing the master still waits for: the slave has been asked
  ** to mount since, and the log replays what it held. */
  if (awaitAnswerOutOfDate(MIRRORDD_AWAIT_WRITE, SENDER_FL(sig))) return;
  if (!mirrordd_fromPeer(sig, "VLS_MIRRORDD_WRITE_REPLY")) return;
  if (const auto *reply = sig_view<VlsWriteReply>(*sig))
    mirrordd_handleWriteReply(reply);
  else
    TE_TRACEF(TE_ERROR, "Write reply of %u bytes is too short", static_cast<unsigned>(sigsize(sig)));
}

SIGNAL *mirrordd_oldestLogged() {
  assert(!logEmpty(remote.writeLog));
  return remote.writeLog->entries[remote.writeLog->tail];
}

void mirrordd_releaseOldest() {
  MirrorddWriteLog *log = remote.writeLog;
  assert(!logEmpty(log) && log->entries[log->tail] != nullptr);
  FREE_BUF_FL(&log->entries[log->tail]);
  log->entries[log->tail] = nullptr;
  log->tail = (log->tail + 1) % ringSize();
}

namespace mirrordd {

uint32_t writeLogCount(const MirrorddWriteLog *log) {
  if (log == nullptr) return 0;
  assert(inRing(log));
  return (log->head + ringSize() - log->tail) % ringSize();
}

void readLogMark() {
  char value[8];
  markSaysComplete = !(sysparam_get_string(MARK_PATH, MARK_KEY, value, sizeof value) == SYSPARAM_OK &&
                       strcmp(value, "no") == 0);
  if (markSaysComplete || slaveBehind != MIRRORDD_SLAVE_COMPLETE) return;
  slaveBehind = MIRRORDD_SLAVE_LOG_LOST;
  TE_TRACE(TE_INFO, "The write log of an earlier mount is lost: the slave may lack writes");
}

namespace {

/* A "no" that could not be stored is not noted: the stored mark may still
** say "yes", so the next write tries again, and each that fails is traced.
** A "yes" that could not be stored leaves "no" there, which errs on the
** safe side (a total sync after a restart): it is noted and not retried. */
void writeMark(bool complete) {
  const char *value = complete ? "yes" : "no";
  if (sysparam_set_string(MARK_PATH, MARK_KEY, value) == SYSPARAM_OK) {
    markSaysComplete = complete;
    return;
  }
  if (complete) markSaysComplete = true;
  TE_TRACEF(TE_ERROR, "System parameter %s %s=%s could not be written%s", MARK_PATH, MARK_KEY, value,
            complete ? "" : ": tried again at the next write");
}

/* The slave holds every write this master acknowledged: it is valid, it
** has acknowledged every logged write, nothing says it missed one, and the
** writes go to it (they are mirrored, no total sync waits). */
bool slaveHoldsEveryWrite() {
  return local.master && remote.valid && logEmpty(remote.writeLog) && writesReachPeer() && slaveHasAllWrites();
}

OSTIME msSince(OSTICK tick) { return static_cast<OSTIME>(uint64_t{get_ticks() - tick} * system_tick() / 1000); }

}  // namespace

void markWritesPending() {
  if (markSaysComplete) writeMark(false);
}

void markSlaveComplete() {
  if (!markSaysComplete && slaveHoldsEveryWrite()) writeMark(true);
}

OSTIME markAfterQuietSpell() {
  if (markSaysComplete || !local.mounted || !slaveHoldsEveryWrite()) {
    quiet.running = false;
    return MIRRORDD_WAIT_FOREVER;
  }
  if (!quiet.running || quiet.writeSequence != local.writeSequence) quiet = {true, get_ticks(), local.writeSequence};
  OSTIME quietFor = msSince(quiet.since);
  if (quietFor < MARK_QUIET_MS) return MARK_QUIET_MS - quietFor;
  TE_TRACEF(TE_DETAIL6, "Write log empty for %u ms with a valid slave: the slave holds every write", quietFor);
  quiet.running = false;
  writeMark(true);
  return MIRRORDD_WAIT_FOREVER;
}

void setUpWriteLog() {
  releaseLog(remote.writeLog);
  remote.writeLog = nullptr;
  uint32_t size;
  if (sysparam_get_value("qvb/sw/write_log", "size", &size) != SYSPARAM_OK) size = MIRRORDD_DEFAULT_WRITE_LOG_SIZE;
  if (size == 0 || size >= UINT32_MAX / sizeof(SIGNAL *)) {
    TE_TRACEF(TE_ERROR, "Write log size %u cannot be used, %u taken", size, MIRRORDD_DEFAULT_WRITE_LOG_SIZE);
    size = MIRRORDD_DEFAULT_WRITE_LOG_SIZE;
  }
  auto *log = static_cast<MirrorddWriteLog *>(calloc(1, sizeof(MirrorddWriteLog)));
  auto **entries = static_cast<SIGNAL **>(calloc(size_t{size} + 1, sizeof(SIGNAL *)));
  if (log == nullptr || entries == nullptr) {
    TE_TRACEF(TE_ERROR, "No memory for a write log of %u entries", size);
    free(log);
    free(entries);
    return;
  }
  log->entries = entries;
  writeLogSize = size;
  remote.writeLog = log;
}

}  // namespace mirrordd
