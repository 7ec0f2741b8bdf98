/*
** mirrordd: bringing a slave that is not valid back without help from
** outside, and saying why it is not valid.
**
** While this side is the mounted master and its peer is known, the peer is
** either valid or on its way back: a handshake, a comparison of master
** records or a remote write (a replay, a total sync) is unanswered (and
** not for longer than its answer may take, below), a total sync waits for
** the System Manager's permission, or mirroring is off until the driver
** starts again (a failed read of this disk). Any other state is stalled: a
** remote write failed, the master's own write failed, the slave refused to
** mount, a total sync did not leave the disks equal, the disks could not
** be compared, or the slave let an answer become overdue. Nothing the peer
** sends would ever end such a state, so the receive loop asks
** (retryWhenStalled, before each wait for a signal): once the pair has been
** stalled for the retry interval, the master asks the slave to mount again,
** and that handshake ends in a replay, a comparison or a total sync as any
** other. The check looks at what is in flight, not at the path that left
** the pair stalled, so every such path ends in a retry; the one table of
** the states of a peer that is not valid gives both the check and the
** reason the status shows.
**
** The interval starts at FIRST_RETRY_MS and doubles with every attempt since
** the pair was last valid, up to LAST_RETRY_MS: a fault that lasts (a full
** disk, a sector that cannot be read) costs one attempt every few seconds,
** and the pair is valid again within LAST_RETRY_MS and one total sync of the
** time the fault clears. Total syncs are paced the same way: after one
** total sync since the pair was last valid, the next starts only from a
** handshake of a retry, so syncs that fail the same way back to back (each
** ending in another decision to sync) wait the growing interval too.
*/
#include <iterator>

#include "mirrordd_internal.h"

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr OSTIME FIRST_RETRY_MS = 500;
constexpr OSTIME LAST_RETRY_MS = 8000;
constexpr OSTIME ANSWER_MS = 5000;

/* The retry of a stalled pair: armed since the tick when the receive loop
** first found the pair stalled, due after delay. attempts counts the
** handshakes asked since the pair was last valid (or a new peer was
** found); totalSyncs the total syncs started in that time. */
struct Recovery {
  bool armed;
  OSTICK since;
  OSTIME delay;
  uint32_t attempts;
  uint32_t totalSyncs;
};
Recovery recovery = {false, 0, 0, 0, 0};

OSTIME retryDelay(uint32_t attempts) {
  OSTIME delay = FIRST_RETRY_MS;
  for (uint32_t i = 0; i < attempts && delay < LAST_RETRY_MS; i++) delay *= 2;
  return delay < LAST_RETRY_MS ? delay : LAST_RETRY_MS;
}

OSTIME msSince(OSTICK tick) { return static_cast<OSTIME>(uint64_t{get_ticks() - tick} * system_tick() / 1000); }

/* ---- what the master waits for from its peer ----
**
** Every request whose answer moves the pair on is counted for the process
** it went to: a mount request (the handshake), a master-record request (a
** comparison), a remote write (a replay, a total sync, or a write while the
** slave is valid), a format request. Each ends in one of three ways,
** whichever comes first:
** - its answer, counted from the process it went to whether or not that
**   process is still the peer known: a peer the System Manager reports dead
**   and alive again is the same process, and it answers what it was sent;
** - the loss of that process (its supervision fired: it died, or the link
**   went down and took what was on it), and a request to another process
**   starts the count anew;
** - the time an answer may take, ANSWER_MS since the last request of its
**   kind or answer: a slave answers each within milliseconds, except a mount
**   request its System Manager has not yet allowed it to serve, which it
**   may hold for as long as that takes. The answers still due then are
**   given up, whatever state the pair is in (awaitGiveUpOverdue): their
**   late answers are dropped as out of date, a slave that took writes is
**   no longer valid and gets no more until it mounts again, and the retry
**   of the stalled pair asks anew. A mount, master-record or format request
**   supersedes the ones before it, and their late answers are dropped too. */
struct Awaited {
  PROCESS to;
  uint32_t unanswered;
  uint32_t outOfDate;
  OSTICK lastMove;
};
Awaited awaited[MIRRORDD_AWAIT_KINDS] = {};

struct AwaitedKind {
  const char *what;
  bool supersedes;
};
const AwaitedKind awaitedKinds[] = {
    /* MIRRORDD_AWAIT_MOUNT */ {"mount request", true},
    /* MIRRORDD_AWAIT_COMPARISON */ {"master-record request", true},
    /* MIRRORDD_AWAIT_WRITE */ {"remote write", false},
    /* MIRRORDD_AWAIT_FORMAT */ {"format request", true},
};
static_assert(std::size(awaitedKinds) == MIRRORDD_AWAIT_KINDS, "one row per kind of answer awaited");

/* The peer process that let an answer become overdue while it took writes,
** until it answers anything again (0: none). */
PROCESS silentPeer = 0;

/* An answer of the peer known is awaited: one not out of date. */
bool awaitsCurrent(const Awaited &a) { return a.to != 0 && a.to == remote.pid && a.unanswered > a.outOfDate; }

/* Milliseconds its answers may still take; 0 when none is on its way. */
OSTIME answerTimeLeft(MirrorddAwaited kind) {
  const Awaited &a = awaited[kind];
  if (!awaitsCurrent(a)) return 0;
  OSTIME waited = msSince(a.lastMove);
  return waited < ANSWER_MS ? ANSWER_MS - waited : 0;
}

/* The soonest time an answer on its way is no longer waited for. */
OSTIME nextAnswerDeadline() {
  OSTIME soonest = MIRRORDD_WAIT_FOREVER;
  for (uint32_t kind = 0; kind < MIRRORDD_AWAIT_KINDS; kind++) {
    OSTIME left = answerTimeLeft(static_cast<MirrorddAwaited>(kind));
    if (left != 0 && left < soonest) soonest = left;
  }
  return soonest;
}

/* The slave took writes and let an answer become overdue: it is not valid
** and takes no writes (they are logged, and the log overflows as while the
** peer is away) until it answers a retry's mount request; a total sync it
** was copying starts over then. */
void slaveStoppedAnswering() {
  remote.valid = 0;
  remote.mounted = 0;
  if (remote.syncing) {
    remote.syncing = 0;
    syncInterrupted = 1;
  }
  silentPeer = remote.pid;
  TE_TRACE(TE_INFO, "The slave does not answer: it gets no more writes until it mounts again");
}

/* ---- why the peer is not valid, and whether anything moves it on ---- */

template <MirrorddSlaveBehind why>
bool behindBecause() {
  return slaveBehind == why;
}

/* One row per state of a peer that is not valid, in the order the status
** gives the first that holds as the reason. onItsWay: something
** unanswered, or someone else, will move the pair on from this state. */
struct NotValidState {
  bool (*holds)();
  const char *reason;
  bool onItsWay;
};

const NotValidState notValidStates[] = {
    {[] { return !mirroringEnabled && stopSync; }, "mirroring is off: stopsync is set", true},
    {[] { return !mirroringEnabled; }, "mirroring is off after a read of this disk failed", true},
    {[] { return syncPending != 0; }, "a total sync waits for permission", true},
    {[] { return silentPeer != 0 && silentPeer == remote.pid; }, "the slave does not answer", false},
    {[] { return awaitOnItsWay(MIRRORDD_AWAIT_FORMAT); }, "the peer is asked to format", true},
    {[] { return remote.syncing != 0; }, "a total sync is copying the disk", false},
    {[] { return awaitOnItsWay(MIRRORDD_AWAIT_MOUNT); }, "the peer is asked to mount", true},
    {[] { return local.logOverflow != 0; }, "the write log overflowed", false},
    {[] { return syncInterrupted != 0; }, "a total sync was cut short", false},
    {behindBecause<MIRRORDD_SLAVE_LOG_LOST>, "the write log of an earlier mount is lost", false},
    {behindBecause<MIRRORDD_SLAVE_WRITE_FAILED>, "a remote write failed", false},
    {behindBecause<MIRRORDD_SLAVE_UNCONFIRMED>, "the disks could not be compared", false},
    {behindBecause<MIRRORDD_SLAVE_NOT_MIRRORED>, "writes were not mirrored", false},
    {behindBecause<MIRRORDD_SLAVE_SYNC_FAILED>, "a total sync did not leave the disks equal", false},
    {behindBecause<MIRRORDD_SLAVE_MASTER_WRITE_FAILED>, "the master's own write failed", false},
    {[] { return remote.mounted == 0; }, "the peer has not mounted", false},
    {[] { return awaitOnItsWay(MIRRORDD_AWAIT_COMPARISON); }, "the disks are being compared", true},
    {[] { return awaitOnItsWay(MIRRORDD_AWAIT_WRITE); }, "the write log is replayed to the peer", true},
    {[] { return true; }, "the disks differ", false},
};

/* The master and its peer are both there, and the peer is not valid. */
bool peerNotValid() { return local.mounted && local.master && remote.pid != 0 && !remote.valid; }

bool stalled() {
  if (!peerNotValid()) return false;
  for (const NotValidState &state : notValidStates)
    if (state.onItsWay && state.holds()) return false;
  return true;
}

const char *notValidReason() {
  for (const NotValidState &state : notValidStates)
    if (state.holds()) return state.reason;
  return nullptr;
}

void retryHandshake() {
  recovery.armed = false;
  recovery.attempts++;
  TE_TRACEF(TE_INFO, "The peer is asked to mount again, attempt %u: %s", recovery.attempts, notValidReason());
  /* Nothing is in flight, so a total sync that was copying has lost its
  ** place: the handshake starts it over. */
  if (remote.syncing) {
    remote.syncing = 0;
    syncInterrupted = 1;
  }
  /* Until its mount reply the slave takes no writes: they are logged. */
  remote.mounted = 0;
  mirrordd_sendRetryMountRequest();
}

}  // namespace

namespace mirrordd {

OSTIME retryWhenStalled() {
  awaitGiveUpOverdue();
  if (!stalled()) {
    recovery.armed = false;
    return nextAnswerDeadline();
  }
  if (!recovery.armed) {
    recovery = {true, get_ticks(), retryDelay(recovery.attempts), recovery.attempts, recovery.totalSyncs};
    TE_TRACEF(TE_INFO, "The peer is not valid (%s): it is asked to mount again in %u ms", notValidReason(),
              recovery.delay);
  }
  OSTIME waited = msSince(recovery.since);
  if (waited < recovery.delay) return recovery.delay - waited;
  retryHandshake();
  return nextAnswerDeadline();
}

OSTIME retryDueInMs() {
  if (!recovery.armed || !stalled()) return MIRRORDD_WAIT_FOREVER;
  OSTIME waited = msSince(recovery.since);
  return waited < recovery.delay ? recovery.delay - waited : 0;
}

bool totalSyncMayStart() { return recovery.totalSyncs <= recovery.attempts; }

void noteTotalSyncStarted() { recovery.totalSyncs++; }

void noteRecovered() { recovery = {false, 0, 0, 0, 0}; }

void awaitSent(MirrorddAwaited kind) {
  Awaited &a = awaited[kind];
  if (a.to != remote.pid) a = {remote.pid, 0, 0, 0};
  if (awaitedKinds[kind].supersedes) a.outOfDate = a.unanswered;
  a.unanswered++;
  a.lastMove = get_ticks();
}

bool awaitAnswerOutOfDate(MirrorddAwaited kind, PROCESS from) {
  Awaited &a = awaited[kind];
  if (from == 0 || from != a.to || a.unanswered == 0) return false;
  if (from == silentPeer) silentPeer = 0;
  a.unanswered--;
  a.lastMove = get_ticks();
  if (a.outOfDate == 0) return false;
  a.outOfDate--;
  TE_TRACEF(TE_DETAIL9, "Answer to an earlier %s: dropped", awaitedKinds[kind].what);
  return true;
}

void awaitOutdateAll(MirrorddAwaited kind) { awaited[kind].outOfDate = awaited[kind].unanswered; }

bool awaitOnItsWay(MirrorddAwaited kind) { return answerTimeLeft(kind) != 0; }

void awaitForgetAnswersOf(PROCESS lost) {
  for (Awaited &a : awaited)
    if (lost != 0 && a.to == lost) a = {0, 0, 0, 0};
}

void awaitNothing() {
  for (Awaited &a : awaited) a = {0, 0, 0, 0};
  silentPeer = 0;
}

void awaitGiveUpOverdue() {
  bool gaveUp = false;
  for (uint32_t kind = 0; kind < MIRRORDD_AWAIT_KINDS; kind++) {
    Awaited &a = awaited[kind];
    if (!awaitsCurrent(a) || msSince(a.lastMove) < ANSWER_MS) continue;
    TE_TRACEF(TE_INFO, "No answer to a %s for %u ms: %u no longer waited for", awaitedKinds[kind].what,
              msSince(a.lastMove), a.unanswered - a.outOfDate);
    a.outOfDate = a.unanswered;
    gaveUp = true;
  }
  if (gaveUp && remote.mounted) slaveStoppedAnswering();
}

void awaitGiveUpPeer() {
  if (remote.mounted || remote.valid) slaveStoppedAnswering();
}

SIGNAL *awaitAnswer(MirrorddAwaited kind, const SIGSELECT *select) {
  for (;;) {
    awaitGiveUpOverdue();
    OSTIME left = answerTimeLeft(kind);
    if (left == 0) return nullptr;
    SIGNAL *sig = RECEIVE_W_TMO_FL(left, select);
    if (sig != nullptr) return sig;
  }
}

}  // namespace mirrordd

const char *mirrordd_peerNotValidReason() { return peerNotValid() ? notValidReason() : nullptr; }
