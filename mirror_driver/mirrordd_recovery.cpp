/*
** mirrordd: bringing a slave that is not valid back without help from
** outside, and saying why it is not valid.
**
** While this side is the mounted master and its peer is known, the peer is
** either valid or on its way back: a handshake, a comparison of master
** records or a remote write (a replay, a total sync) is unanswered, a total
** sync waits for the System Manager's permission, or mirroring is off until
** the driver starts again (a failed read of this disk). Any other state is
** stalled: a remote write failed, the slave refused to mount, a total sync
** did not leave the disks equal, or the disks could not be compared. Nothing
** the peer sends would ever end such a state, so the receive loop asks
** (retryWhenStalled, before each wait for a signal): once the pair has been
** stalled for the retry interval, the master asks the slave to mount again,
** and that handshake ends in a replay, a comparison or a total sync as any
** other. The check looks at what is in flight, not at the path that left
** the pair stalled, so every such path ends in a retry.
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
#include "mirrordd_internal.h"

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr OSTIME FIRST_RETRY_MS = 500;
constexpr OSTIME LAST_RETRY_MS = 8000;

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

/* Why the slave may lack writes, as the status says it. */
const char *behindReason() {
  if (local.logOverflow) return "the write log overflowed";
  if (syncInterrupted) return "a total sync was cut short";
  switch (slaveBehind) {
    case MIRRORDD_SLAVE_LOG_LOST:
      return "the write log of an earlier mount is lost";
    case MIRRORDD_SLAVE_WRITE_FAILED:
      return "a remote write failed";
    case MIRRORDD_SLAVE_UNCONFIRMED:
      return "the disks could not be compared";
    case MIRRORDD_SLAVE_NOT_MIRRORED:
      return "writes were not mirrored";
    case MIRRORDD_SLAVE_SYNC_FAILED:
      return "a total sync did not leave the disks equal";
    default:
      return nullptr;
  }
}

/* The master and its peer are both there, and the peer is not valid. */
bool peerNotValid() { return local.mounted && local.master && remote.pid != 0 && !remote.valid; }

/* Something unanswered, or someone else, will move the pair on. */
bool pairOnItsWay() {
  return !mirroringEnabled || syncPending || mountRequestTo == remote.pid || mirrordd_comparisonsUnanswered() != 0 ||
         writesUnanswered() != 0;
}

bool stalled() { return peerNotValid() && !pairOnItsWay(); }

void askPeerToMountAgain() {
  recovery.armed = false;
  recovery.attempts++;
  const char *reason = mirrordd_peerNotValidReason();
  TE_TRACEF(TE_INFO, "The peer is asked to mount again, attempt %u: %s", recovery.attempts,
            reason != nullptr ? reason : "not valid");
  /* Nothing is in flight, so a total sync that was copying has lost its
  ** place: the handshake starts it over. */
  if (remote.syncing) {
    remote.syncing = 0;
    syncInterrupted = 1;
  }
  remote.mounted = 0;
  mirrordd_askPeerToMountAgain();
}

}  // namespace

namespace mirrordd {

OSTIME retryWhenStalled() {
  if (!stalled()) {
    recovery.armed = false;
    return MIRRORDD_WAIT_FOREVER;
  }
  if (!recovery.armed) {
    recovery = {true, get_ticks(), retryDelay(recovery.attempts), recovery.attempts, recovery.totalSyncs};
    const char *reason = mirrordd_peerNotValidReason();
    TE_TRACEF(TE_INFO, "The peer is not valid (%s): it is asked to mount again in %u ms",
              reason != nullptr ? reason : "not valid", recovery.delay);
  }
  OSTIME waited = msSince(recovery.since);
  if (waited < recovery.delay) return recovery.delay - waited;
  askPeerToMountAgain();
  return MIRRORDD_WAIT_FOREVER;
}

OSTIME retryDueInMs() {
  if (!recovery.armed || !stalled()) return MIRRORDD_WAIT_FOREVER;
  OSTIME waited = msSince(recovery.since);
  return waited < recovery.delay ? recovery.delay - waited : 0;
}

bool totalSyncMayStart() { return recovery.totalSyncs <= recovery.attempts; }

void noteTotalSyncStarted() { recovery.totalSyncs++; }

void noteRecovered() { recovery = {false, 0, 0, 0, 0}; }

}  // namespace mirrordd

const char *mirrordd_peerNotValidReason() {
  if (!peerNotValid()) return nullptr;
  if (!mirroringEnabled)
    return stopSync ? "mirroring is off: stopsync is set" : "mirroring is off after a read of this disk failed";
  if (syncPending) return "a total sync waits for permission";
  if (remote.syncing) return "a total sync is copying the disk";
  if (mountRequestTo == remote.pid) return "the peer is asked to mount";
  if (const char *behind = behindReason()) return behind;
  if (!remote.mounted) return "the peer has not mounted";
  if (mirrordd_comparisonsUnanswered() != 0) return "the disks are being compared";
  if (writesUnanswered() != 0) return "the write log is replayed to the peer";
  return "the disks differ";
}
