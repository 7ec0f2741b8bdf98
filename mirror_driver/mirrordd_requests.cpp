/*
** mirrordd: the device-driver requests of the file-system server.
**
** Every DDB_ request is answered to its sender with the request number + 1.
** The driver answers the interface and shutdown requests itself; the others
** go to the real disk driver of the local disk, whose reply is relayed.
** Mount, unmount, format, drain and write carry the mirroring: a mount with
** the option "global" makes this side the master and has the peer mount
** too; unmount and drain first flush the write log to the peer; a format on
** the master is passed to the peer; every write is offered to the write log
** before it reaches the local disk (mirrordd_writelog.cpp).
**
** A request too short for its layout, or whose option string is not
** terminated inside the buffer or does not fit the driver's option field,
** is refused with DDB_STATUS_BAD_REQUEST and a group 1 trace.
**
** While this side is mounted as slave its disk belongs to the master: the
** local file system may neither write to it, unmount (or format) it, nor
** mount it as master; those requests are refused with 310.
*/
#include <cstring>

#include "hafs.h"
#include "mirrordd_internal.h"
#include "options.h"

using namespace mirrordd;

namespace {

constexpr char TE_UNIT[] = "mirrordd";
constexpr char INTERFACE_NAME[] = "EFS \"Mirror Device Driver, R1A01\" mirrordd dd";
constexpr OSTIME AFM_HUNT_MS = 10000;

/* Supervision of "ose_afm_/c", replaced at each master mount. */
OSATTREF afmAttachRef = 0;

uint32_t replyStatus(SIGNAL *reply) {
  const auto *words = sig_view<DdbHeader>(reply);
  if (words != nullptr) return words->status;
  return sigsize(&reply) >= offsetof(DdbHeader, unit) ? reinterpret_cast<const uint32_t *>(reply)[1]
                                                        : DDB_STATUS_BAD_REQUEST;
}

/* The option string of a mount or unmount request that the driver keeps,
** or null after refusing the request. */
const char *keptOptions(SIGNAL **sig) {
  const char *options = requestText(*sig, offsetof(DdbText, text));
  if (options == nullptr) {
    refuseRequest(sig, DDB_STATUS_BAD_REQUEST);
    return nullptr;
  }
  if (strlen(options) >= MIRRORDD_OPTIONS_SIZE) {
    TE_TRACEF(TE_ERROR, "Option string of %u characters does not fit the %u of the driver",
              static_cast<unsigned>(strlen(options)), static_cast<unsigned>(MIRRORDD_OPTIONS_SIZE - 1));
    refuseRequest(sig, DDB_STATUS_BAD_REQUEST);
    return nullptr;
  }
  return options;
}

/* Sends the request to the local disk and returns the disk's reply. */
SIGNAL *askLocalDisk(SIGNAL **request, SIGSELECT replyNumber) {
  SEND_FL(request, local.ddPid);
  return awaitFrom(replyNumber, local.ddPid);
}

void superviseFileSystemProcess() {
  afmPid = HUNT_W_TMO_FL("ose_afm_/c", AFM_HUNT_MS);
  if (afmPid == 0) {
    TE_TRACE(TE_ERROR, "ose_afm_/c not found\n");
    return;
  }
  if (afmAttachRef != 0) DETACH_FL(&afmAttachRef);
  afmAttachRef = ATTACH_FL(nullptr, afmPid);
}

void mountAsMaster(SIGNAL **sig, const char *options) {
  PROCESS from = SENDER_FL(sig);
  local.unit = reinterpret_cast<DdbText *>(*sig)->unit;
  mirrordd_readPartitionOptions(options);
  copyText(local.options, sizeof local.options, options);
  SIGNAL *reply = askLocalDisk(sig, DDB_MOUNT_REPLY);
  setUpWriteLog();
  uint32_t status = replyStatus(reply);
  if (status == DDB_STATUS_OK) {
    local.logOverflow = 0;
    local.mounted = 1;
    local.master = 1;
    mirrordd_clearWriteLog(remote.writeLog);
    /* The slave counts as a valid mirror again only through this mount's
    ** handshake; until then writes are logged, not sent. */
    remote.valid = 0;
    remote.mounted = 0;
    TE_TRACE(TE_INFO, "Disk is mounted as master.");
    readLogMark();
    local.sequence = readLocalSequence();
    if (remote.pid != 0) mirrordd_sendMountRequest(TRUE);
    superviseFileSystemProcess();
  } else {
    TE_TRACEF(TE_ERROR, "Failed to mount disk as master. Status: 0x%08X.", status);
  }
  SEND_FL(&reply, from);
}

void handleMount(SIGNAL **sig) {
  const char *options = requestText(*sig, offsetof(DdbText, text));
  if (options == nullptr) return refuseRequest(sig, DDB_STATUS_BAD_REQUEST);
  if (strstr(options, "global") != nullptr) {
    /* A slave taking its master's disk as master of its own would write to
    ** it unseen by the master, which still shows its slave valid. */
    if (mirrordd_slaveRefuses(sig, "DDB_MOUNT_REQUEST")) return;
    if ((options = keptOptions(sig)) != nullptr) mountAsMaster(sig, options);
    return;
  }
  PROCESS from = SENDER_FL(sig);
  SIGNAL *reply = askLocalDisk(sig, DDB_MOUNT_REPLY);
  if (replyStatus(reply) != DDB_STATUS_OK) TE_TRACE(TE_ERROR, "Disk mount failed");
  SEND_FL(&reply, from);
}

void handleUnmount(SIGNAL **sig) {
  if (mirrordd_slaveRefuses(sig, "DDB_UNMOUNT_REQUEST")) return;
  const char *options = keptOptions(sig);
  if (options == nullptr) return;
  PROCESS from = SENDER_FL(sig);
  local.unit = reinterpret_cast<DdbText *>(*sig)->unit;
  copyText(local.options, sizeof local.options, options);
  SIGNAL *reply = askLocalDisk(sig, DDB_UNMOUNT_REPLY);
  if (replyStatus(reply) == DDB_STATUS_OK) {
    mirrordd_flushWriteLog();
    if (local.master) markSlaveComplete();
    /* The slave is asked to unmount: it is no mirror to wait for until the
    ** next master mount has handshaked with it again. */
    remote.valid = 0;
    local.mounted = 0;
    local.master = 0;
    local.logOverflow = 0;
    if (remote.pid != 0) {
      SIGNAL *peerRequest = buildTextRequest(VLS_MIRRORDD_UNMOUNT_REQUEST, local.unit, local.options);
      SEND_FL(&peerRequest, remote.pid);
    }
  }
  SEND_FL(&reply, from);
}

void handleFormat(SIGNAL **sig) {
  const char *text = requestText(*sig, offsetof(DdbText, text));
  if (text == nullptr) return refuseRequest(sig, DDB_STATUS_BAD_REQUEST);
  if (!local.master) return replyWithStatus(sig, DDB_STATUS_WRONG_ROLE);
  auto *request = reinterpret_cast<DdbText *>(*sig);
  local.unit = request->unit;
  if (remote.pid != 0) {
    SIGNAL *peerRequest = buildTextRequest(VLS_MIRRORDD_FORMAT_REQUEST, request->unit, text);
    awaitSent(MIRRORDD_AWAIT_FORMAT);
    SEND_FL(&peerRequest, remote.pid);
  }
  PROCESS from = SENDER_FL(sig);
  SIGNAL *reply = askLocalDisk(sig, DDB_FORMAT_DISK_REPLY);
  mirrordd_clearWriteLog(remote.writeLog);
  local.logOverflow = 0;
  SEND_FL(&reply, from);
}

void handleDrain(SIGNAL **sig) {
  if (local.master) {
    mirrordd_flushWriteLog();
    markSlaveComplete();
  }
  mirrordd_forwardToLocalDisk(*sig, DDB_DRAIN_REPLY);
  *sig = nullptr;
}

void handleInterface(SIGNAL **sig) {
  auto *reply = reinterpret_cast<DdbInterfaceReply *>(ALLOC_FL(sizeof(DdbInterfaceReply), DDB_INTERFACE_REPLY));
  reply->status = DDB_STATUS_OK;
  memcpy(reply->name, INTERFACE_NAME, sizeof reply->name);
  reply->reserved = 0;
  reply->count = DDB_INTERFACE_REQUESTS;
  memcpy(reply->requests, DDB_ALL_REQUESTS, sizeof reply->requests);
  SIGNAL *out = reinterpret_cast<SIGNAL *>(reply);
  SEND_FL(&out, SENDER_FL(sig));
}

void handleShutdownRequest(SIGNAL **sig) {
  if (sigsize(sig) < offsetof(DdbHeader, unit)) return refuseRequest(sig, DDB_STATUS_REFUSED);
  replyWithStatus(sig, DDB_STATUS_REFUSED);
}

void handleForwarded(SIGNAL **sig) {
  mirrordd_forwardToLocalDisk(*sig, (*sig)->sig_no + 1);
  *sig = nullptr;
}

struct RequestEntry {
  SIGSELECT number;
  const char *name; /* traced on receipt; null: not traced */
  void (*handler)(SIGNAL **sig);
};

const RequestEntry requestTable[] = {
    {DDB_INTERFACE_REQUEST, "DDB_INTERFACE_REQUEST", handleInterface},
    {DDB_SHUTDOWN_REQUEST, "DDB_SHUTDOWN_REQUEST", handleShutdownRequest},
    {DDB_EXAMINE_REQUEST, "DDB_EXAMINE_REQUEST", handleForwarded},
    {DDB_MOUNT_REQUEST, "DDB_MOUNT_REQUEST", handleMount},
    {DDB_UNMOUNT_REQUEST, "DDB_UNMOUNT_REQUEST", handleUnmount},
    {DDB_SET_CACHE_REQUEST, "DDB_SET_CACHE_REQUEST", handleForwarded},
    {DDB_DRAIN_REQUEST, "DDB_DRAIN_REQUEST", handleDrain},
    {DDB_READ_REQUEST, nullptr, handleForwarded},
    {DDB_WRITE_REQUEST, nullptr, mirrordd_writePath},
    {DDB_EXAMINE_DISK_REQUEST, "DDB_EXAMINE_DISK_REQUEST", handleForwarded},
    {DDB_FORMAT_DISK_REQUEST, "DDB_FORMAT_DISK_REQUEST", handleFormat},
};

}  // namespace

MirrorddNext mirrordd_handleDdbRequest(SIGNAL **sig) {
  for (const RequestEntry &entry : requestTable) {
    if (entry.number != (*sig)->sig_no) continue;
    if (entry.name != nullptr) MIRRORDD_REC_SIG(*sig, entry.name);
    /* Whatever goes on to the disk must at least carry status and unit,
    ** reads their segments too, or the disk could not answer it. */
    bool answeredHere = entry.number == DDB_INTERFACE_REQUEST || entry.number == DDB_SHUTDOWN_REQUEST;
    bool tooShort = !answeredHere && sigsize(sig) < sizeof(DdbHeader);
    if (entry.number == DDB_READ_REQUEST && ddb_io_view(*sig) == nullptr) tooShort = true;
    if (tooShort)
      refuseRequest(sig, DDB_STATUS_BAD_REQUEST);
    else
      entry.handler(sig);
    break;
  }
  return MIRRORDD_SERVE;
}

void mirrordd_forwardToLocalDisk(SIGNAL *request, SIGSELECT replyNumber) {
  PROCESS from = SENDER_FL(&request);
  SIGNAL *reply = askLocalDisk(&request, replyNumber);
  /* The write went to the slave before this disk refused it: the slave may
  ** hold what the file system is told is not written. */
  if (reply->sig_no == DDB_WRITE_REPLY && local.master && replyStatus(reply) != DDB_STATUS_OK)
    mirrordd_masterWriteFailed(replyStatus(reply));
  if (reply->sig_no == DDB_READ_REPLY && replyStatus(reply) == DDB_STATUS_NOT_MOUNTED && remote.valid) {
    TE_TRACE(TE_ERROR, "Read sector failure detected.");
    if (remote.pid != 0) {
      mirrordd_flushWriteLog();
      mirrordd_drainLocalDisk();
    }
    SEND_FL(&reply, from);
    ERROR_FL(MIRRORDD_EREAD_FAILURE);
    return;
  }
  SEND_FL(&reply, from);
}

uint32_t mirrordd_slaveRefuses(SIGNAL **sig, const char *name) {
  if (!local.mounted || local.master) return FALSE;
  TE_TRACEF(TE_ERROR, "%s refused with status 0x%08X: the disk is mounted as slave of 0x%x", name,
            DDB_STATUS_WRONG_ROLE, slaveMaster);
  replyWithStatus(sig, DDB_STATUS_WRONG_ROLE);
  return TRUE;
}

void mirrordd_readPartitionOptions(const char *options) {
  struct Bound {
    const char *key;
    uint32_t *value;
  };
  const Bound bounds[] = {{"lo", &local.lo}, {"hi", &local.hi}};
  for (const Bound &bound : bounds) {
    uint32_t value;
    int rc = option_get_value(options, bound.key, &value);
    if (rc == OPTION_OK)
      *bound.value = value;
    else if (rc == OPTION_BAD_VALUE)
      TE_TRACEF(TE_ERROR, "Option %s is not a number, %u kept", bound.key, *bound.value);
  }
}

namespace mirrordd {

uint32_t masterRecordLimit() {
  /* The records lie in sectors lo + 2 .. lo + n + 1 of the partition; an
  ** unknown end (hi not above lo) bounds them only by the request size. */
  uint64_t limit = MIRRORDD_MAX_MASTER_RECORDS;
  if (local.hi > local.lo) {
    uint64_t room = local.hi >= uint64_t{local.lo} + 2 ? uint64_t{local.hi} - local.lo - 1 : 1;
    if (room < limit) limit = room;
  }
  return static_cast<uint32_t>(limit);
}

uint32_t readLocalSequence() {
  uint32_t limit = masterRecordLimit();
  uint32_t count = 0;
  uint32_t sequence = hafs_readSequenceNumber(local.unit, local.lo, local.ddPid, limit, &count);
  if (count > limit)
    TE_TRACEF(TE_ERROR, "Master record count %u does not fit the partition, %u records read", count, limit);
  return sequence;
}

uint32_t readMasterRecordCount() {
  uint32_t limit = masterRecordLimit();
  uint32_t count = hafs_readMasterRecordCount(local.unit, local.lo, local.ddPid);
  if (count == 0) return 1;
  if (count > limit) {
    TE_TRACEF(TE_ERROR, "Master record count %u does not fit the partition, %u used", count, limit);
    return limit;
  }
  return count;
}

}  // namespace mirrordd
