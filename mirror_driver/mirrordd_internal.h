/*
** What the units of the mirror driver share among themselves: the driver's
** module state (written only by Vls_mirrordd_proc), the routines one unit
** offers the others, and small helpers for waiting on answers.
**
** The state lives once per loaded module (the module is built with hidden
** visibility), in namespace mirrordd; the routines keep their unit names.
*/
#pragma once

#include "device_driver.h"
#include "mirrordd.h"
#include "te_handlers.h"

/* Why the slave may lack writes the master acknowledged: the master's write
** log of an earlier mount is gone (a remount, or a restart of the driver),
** a remote write failed, the disks could not be compared when the slave
** mounted or a replay to it ended (no valid master record on the master's
** disk), so what the slave's disk holds is not known, or the master
** acknowledged writes without mirroring or logging them (a total sync
** waited for permission, or mirroring was off), or a total sync did not
** leave the disks equal and the next waits for a retry, or the master's own
** disk refused a write the slave may have got (the slave then holds what
** the file system was told is not written). */
enum MirrorddSlaveBehind : uint32_t {
  MIRRORDD_SLAVE_COMPLETE,
  MIRRORDD_SLAVE_LOG_LOST,
  MIRRORDD_SLAVE_WRITE_FAILED,
  MIRRORDD_SLAVE_UNCONFIRMED,
  MIRRORDD_SLAVE_NOT_MIRRORED,
  MIRRORDD_SLAVE_SYNC_FAILED,
  MIRRORDD_SLAVE_MASTER_WRITE_FAILED,
  MIRRORDD_SLAVE_BEHIND_KINDS
};

/* What the receive loop does after a signal has been handled. */
enum MirrorddNext { MIRRORDD_SERVE, MIRRORDD_REINITIALISE, MIRRORDD_SHUT_DOWN };

/* A receive-loop handler: takes the signal over by setting *sig to null
** (sent, kept or freed); the loop frees what is left. */
typedef MirrorddNext (*MirrorddHandler)(SIGNAL **sig);

/* A received signal in group 17 with its name (or text). */
#define MIRRORDD_REC_SIG(sig, name)                                                   \
  do {                                                                                \
    if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, (sig), (name), teCurrentObject); \
  } while (0)

namespace mirrordd {

extern MirrorddLocal local;
extern MirrorddRemote remote;

/* Further flags, each its own variable; they keep their values when the
** driver initialises again. Module state is the driver's design: one driver
** process per loaded module owns these records and flags, and the "mirror"
** command and the error handler read them where they are. */
extern uint32_t syncPermitted;
extern uint32_t syncPending;
/* stopsync=yes was read at the start: mirroring is off for it, not for a
** failed read, and the status says so. */
extern uint32_t stopSync;
extern uint32_t writeLogSize;
extern uint32_t mirroringEnabled;
extern uint32_t firstConnect;
extern PROCESS afmPid;
extern uint32_t okMountSeen;

/* A peer's mount request that came before the System Manager allowed
** mounting, held until it does (request null: none held). */
struct MirrorddHeldMount {
  SIGNAL *request;
  PROCESS sender;
};
extern MirrorddHeldMount heldMount;

/* A total sync was cut short by the loss of the peer: the copy on the peer
** misses whatever was in flight, so the next handshake starts over. */
extern uint32_t syncInterrupted;
/* The master this side last mounted as slave for; losing another process
** (an earlier stand-in of the same master, say) does not unmount it, and
** only it may write, format or unmount this side's disk. */
extern PROCESS slaveMaster;

/* Whether the slave may lack writes this master acknowledged, and why
** (MirrorddSlaveBehind). The next handshake with the slave, or the next
** comparison of master records, then takes the total-sync path; starting
** the sync clears it. */
extern uint32_t slaveBehind;

/* Most master records a partition can be asked to hold: the last stage of a
** total sync sends the first n + 2 sectors in one request, which must stay
** a sensible size (1024 sectors, half a megabyte). */
constexpr uint32_t MIRRORDD_MAX_MASTER_RECORDS = 1022;

/* Waits for a signal of that number sent by that process; one of the same
** number from elsewhere is not the awaited answer: it is traced as the
** receive loop would trace it and freed. */
SIGNAL *awaitFrom(SIGSELECT number, PROCESS from);

/* Copies at most size - 1 characters of text into to and terminates. */
void copyText(char *to, size_t size, const char *text);

/* The option-string text of a DDB_ text request, or null (with a group 1
** trace) when the buffer is too short or the text is not terminated in it. */
const char *requestText(SIGNAL *sig, size_t offset);

/* A new text request (mount, unmount, format layout) to a peer or disk. */
SIGNAL *buildTextRequest(SIGSELECT number, uint32_t word2, const char *text);

/* Refuses a request with the status and a group 1 trace: its buffer goes
** back renumbered when it has room for a status word, else a fresh reply
** {request + 1, status, 0} does. */
void refuseRequest(SIGNAL **sig, uint32_t status);

/* Sends the request back to its sender as its reply with the status. */
void replyWithStatus(SIGNAL **sig, uint32_t status);

/* Master records of the local disk within the mounted partition. */
uint32_t masterRecordLimit();
uint32_t readLocalSequence();
uint32_t readMasterRecordCount();

/* Peer supervision and the write log, for initialisation and the loop. */
void stopPeerSupervision();
uint32_t writeLogCount(const MirrorddWriteLog *log);
void setUpWriteLog();

/* The mark that outlives the driver: whether the slave holds every write
** this master acknowledged (system parameter "disk/mirror", key
** "slave_has_all_writes", "yes" or "no"; absent means yes). A master mount
** reads it; the first write a master acknowledges makes it "no"; it says
** "yes" again once the slave holds every write (valid, the log empty, the
** writes mirrored): at a flush that finds it so (markSlaveComplete), and
** once it has stayed so for a quiet spell, which the receive loop waits
** for (markAfterQuietSpell, called before each wait for a signal: it writes
** the mark when the spell is over, else returns how long the loop may wait
** before it looks again, MIRRORDD_WAIT_FOREVER when no spell runs). */
void readLogMark();
void markWritesPending();
void markSlaveComplete();
constexpr OSTIME MIRRORDD_WAIT_FOREVER = UINT32_MAX;
OSTIME markAfterQuietSpell();

/* Nothing says the slave may lack a write this master acknowledged: no
** overflowed log, no total sync cut short, no reason in slaveBehind. */
bool slaveHasAllWrites();

/* The whole rule of remote.valid (below): the slave holds every write this
** master acknowledged, new writes reach it, and no total sync copies the
** disk. */
bool validRuleHolds();

/* What the master waits for from its peer: requests of a kind it sent and
** the peer has not answered (mirrordd_recovery.cpp). Each ends by its
** answer, by the loss of the process it went to, or once no answer of its
** kind has come for the time an answer may take. */
enum MirrorddAwaited {
  MIRRORDD_AWAIT_MOUNT,
  MIRRORDD_AWAIT_COMPARISON,
  MIRRORDD_AWAIT_WRITE,
  MIRRORDD_AWAIT_FORMAT,
  MIRRORDD_AWAIT_KINDS
};
/* A request of the kind goes to the peer now known. A mount or
** master-record request supersedes the ones of its kind before it. */
void awaitSent(MirrorddAwaited kind);
/* Counts an answer of the kind from the process from off; TRUE when it
** answers an earlier request than the latest of its kind (the caller
** drops it). An answer counts whether or not its sender is still the peer
** known: a peer reported dead and alive again is the same process. */
bool awaitAnswerOutOfDate(MirrorddAwaited kind, PROCESS from);
/* The answers still due of the kind are out of date. */
void awaitOutdateAll(MirrorddAwaited kind);
/* Whether a request of the kind to the peer now known is on its way: not
** answered yet, and within the time its answer may take. */
bool awaitOnItsWay(MirrorddAwaited kind);
/* Gives up every answer of the peer known that is overdue (no answer of
** its kind for the time an answer may take); a slave that took writes (valid,
** syncing or replaying) is then no longer valid, is sent nothing more until it
** answers a mount request again, and the status says it does not answer.
** Every wait for the peer passes here: the receive loop before each wait,
** and each wait inside a handler once its time is up. */
void awaitGiveUpOverdue();
/* A wait for the peer that nothing on its way can end: the slave counts as
** one that does not answer, as if an answer had become overdue. */
void awaitGiveUpPeer();
/* A wait inside a handler for an answer of the kind: the next signal of
** select, or null once no answer of the kind is on its way any more (none
** was, its time is up and it was given up, or the peer was lost or reported
** dead meanwhile). */
SIGNAL *awaitAnswer(MirrorddAwaited kind, const SIGSELECT *select);
/* The process was lost: nothing it was sent is answered any more. */
void awaitForgetAnswersOf(PROCESS lost);
/* The driver starts anew: nothing is awaited. */
void awaitNothing();

/* The retry of a pair that is stalled, not valid with nothing on its way
** to make it so (mirrordd_recovery.cpp): called before each wait for a
** signal, it first gives up the answers that are overdue (in any state of
** the pair), asks the slave to mount again once the retry is due, and
** returns how long the loop may wait before it looks again: until the retry
** is due, or while the pair is not stalled until the soonest answer on its
** way is overdue (MIRRORDD_WAIT_FOREVER when none is). */
OSTIME retryWhenStalled();
/* Milliseconds until the retry of a stalled pair, or MIRRORDD_WAIT_FOREVER. */
OSTIME retryDueInMs();
/* Total syncs are paced by the retries: after one since the pair was last
** valid, the next starts only from a retry's handshake. */
bool totalSyncMayStart();
void noteTotalSyncStarted();
/* The pair is valid, or a new peer was found: retries start short again. */
void noteRecovered();

/* The rule of remote.valid: the peer is valid only while it holds every
** write this master acknowledged and new writes reach it. Writes reach it
** while mirroring is on and no total sync waits for the System Manager's
** permission. The only writes of mirroringEnabled and syncPending are the
** three routines below, and each that stops writes from reaching the peer
** clears remote.valid with it; the only place that sets remote.valid
** (declaring the disks synchronised, mirrordd_sync.cpp) checks the rule,
** and refuses too while a total sync copies the disk. */
bool writesReachPeer();
/* Mirroring ends until the driver starts again (a failed read of the local
** disk): writes go to the local disk alone, no total sync runs or starts,
** and the peer is not valid. */
void switchMirroringOff();
/* A total sync is needed and waits for permission; nothing is mirrored
** meanwhile, so the peer is not valid. */
void holdWritesForSync();
/* The permission has come: the sync decided on it takes over. */
void releaseWritesForSync();

}  // namespace mirrordd

/* ---- routines of the units ---- */

/* mirrordd_requests.cpp */
MirrorddNext mirrordd_handleDdbRequest(SIGNAL **sig);
void mirrordd_forwardToLocalDisk(SIGNAL *request, SIGSELECT replyNumber);
/* TRUE after refusing with 310 a request of the local file system that
** only the master may make of a mounted slave's disk (write, unmount, a
** master mount). */
uint32_t mirrordd_slaveRefuses(SIGNAL **sig, const char *name);
/* Reads "lo" and "hi" of the options into local, leaving absent ones. */
void mirrordd_readPartitionOptions(const char *options);

/* mirrordd_writelog.cpp */
void mirrordd_writePath(SIGNAL **sig);
void mirrordd_handleWriteReply(const VlsWriteReply *reply);
void mirrordd_flushWriteLog();
void mirrordd_drainLocalDisk();
void mirrordd_clearWriteLog(MirrorddWriteLog *log);
/* Sends the peer a copy of a logged request. */
void mirrordd_sendCopyToPeer(SIGNAL *request);
/* Every remote write goes to the peer through here, and every reply from
** it comes back through mirrordd_takeWriteReply: together they count the
** writes the peer has not answered. */
void mirrordd_sendWriteToPeer(SIGNAL **request);
void mirrordd_takeWriteReply(SIGNAL **sig);
SIGNAL *mirrordd_oldestLogged();
/* The master's own disk refused a write that may have reached the slave:
** the slave is not valid until a total sync has copied this disk to it. */
void mirrordd_masterWriteFailed(uint32_t status);
void mirrordd_releaseOldest();

/* mirrordd_peer.cpp */
MirrorddNext mirrordd_handlePeerSignal(SIGNAL **sig);
void mirrordd_notifySystemManager();
/* lost: the peer process whose supervision fired (0: not known). */
void mirrordd_peerLost(PROCESS lost);
void mirrordd_mountAsSlave(PROCESS requester, SIGNAL *request);
void mirrordd_handleMountReply(SIGNAL *reply);
void mirrordd_huntPeer();
/* first: the first request of a handshake (none while one to the same
** peer is unanswered); otherwise a repeat after a refusal. */
void mirrordd_sendMountRequest(uint32_t first);
/* The slave has missed a write: it is no longer valid and is sent nothing
** more until its next mount, whose handshake syncs in full. */
void mirrordd_slaveMissedWrites(MirrorddSlaveBehind why);
/* TRUE when a reply from the peer comes from the peer now known. */
uint32_t mirrordd_fromPeer(SIGNAL **sig, const char *what);
/* The mount request of a retry of a stalled pair: a refusal is not
** repeated at once, the next retry repeats it. */
void mirrordd_sendRetryMountRequest();

/* mirrordd_recovery.cpp */
/* Why the master's peer is not valid, or null when it is valid (or this
** side is no mounted master with a known peer). */
const char *mirrordd_peerNotValidReason();

/* mirrordd_sync.cpp */
void mirrordd_peerMounted();
/* Asks the peer for its master-record sequence; an answer to an earlier
** request is then out of date, and dropped when it comes. */
void mirrordd_sendMrReq();
/* Reads the local master-record sequence and asks the peer for its own, to
** compare them when the answer comes. When this disk has no valid first
** record there is nothing to compare: a peer that a total sync has just
** copied everything to (copiedInFull) is valid; any other stays not valid
** (with a trace) and is marked unconfirmed (slaveBehind), so that the first
** comparison that can be made syncs it in full. Every handshake, replay and
** total sync that ends without a decision of its own ends here. */
void mirrordd_compareWithPeer(uint32_t copiedInFull);
uint32_t mirrordd_checkLoggedMasterRecords(SIGNAL *request);
void mirrordd_startTotalSync();
void mirrordd_handleMrRsp(SIGNAL *sig);
void mirrordd_handleOkStartSync();
/* The total-sync decision of the handshake cases. */
enum MirrorddSyncCase { MIRRORDD_CASE_A, MIRRORDD_CASE_B, MIRRORDD_CASE_C, MIRRORDD_CASE_D, MIRRORDD_CASE_E,
                        MIRRORDD_CASE_RESTART, MIRRORDD_CASE_LOG_LOST, MIRRORDD_CASE_WRITE_FAILED,
                        MIRRORDD_CASE_UNCONFIRMED, MIRRORDD_CASE_NOT_MIRRORED, MIRRORDD_CASE_SYNC_FAILED,
                        MIRRORDD_CASE_MASTER_WRITE_FAILED, MIRRORDD_SYNC_CASES };
void mirrordd_decideTotalSync(MirrorddSyncCase which, uint32_t remoteSequence);
void mirrordd_sendNextSyncChunk();
void mirrordd_sendLastSyncStage();
