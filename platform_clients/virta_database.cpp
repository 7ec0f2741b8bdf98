/*
** Database name tracking (see virta_database.h).
**
** The name record is written only by VsDb_name_proc and read by the
** conversion process; the name is copied before the known flag is set, and
** a replaced name makes the next reader wait 500 ms first.
*/
#include "virta_database.h"

#include <cstdio>
#include <cstring>

#include "kernel_calls.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "virta_database";
constexpr char kServiceName[] = "Vs_database";
// A publisher name containing this text is cut at that point and "rtrdb" is put in its place
// before the database name is built.
constexpr char kSupervisor[] = "Vs_rtrdb_supervisor";
// Poll interval; each second of waiting in VirtaDb2_getName costs two polls.
constexpr OSTIME kPollMs = 500;

/* +8 offset; the publisher's name at byte 16 + offset, terminated within the signal. */
struct NsPublicationInd {
  SIGSELECT sigNo;
  uint32_t reserved;
  uint32_t offset;
  uint32_t reserved2;
};

// The subscribed name starts at byte 4 + 8 = 12. It is declared as one char, so its real extent
// comes only from the signal size.
struct NsSubscribeCfm {
  SIGSELECT sigNo;
  uint32_t reserved[2];
  char name[1];
};

// Returns a pointer into the signal at byte 16 + offset, and only when that byte lies inside the
// buffer and a NUL follows before the end. For example, with size 40 and offset 8 it searches
// bytes 24 to 39.
char *publisherOf(SIGNAL *sig) {
  auto *ind = sig_view<NsPublicationInd>(sig);
  if (ind == nullptr) return nullptr;
  size_t size = sigsize(&sig);
  size_t at = 16 + static_cast<size_t>(ind->offset);
  if (ind->offset > size || at >= size) return nullptr;
  char *name = reinterpret_cast<char *>(sig) + at;
  return memchr(name, '\0', size - at) ? name : nullptr;
}

// The name goes at byte 8 together with its NUL. For "Vs_database" (11 characters) this allocates
// 23 bytes and fills bytes 8 to 19.
void subscribe(PROCESS nameServer) {
  size_t length = strlen(kServiceName);
  SIGNAL *req = PC_ALLOC(static_cast<OSBUFSIZE>(length + 12), NS_SUBSCRIBE_REQ);
  memcpy(reinterpret_cast<char *>(req) + 8, kServiceName, length + 1);
  PC_SEND(&req, nameServer);
}

// The whole 256-byte built name is copied, and only then is known set. A name that replaces an
// already known one sets changed, so the next reader waits first.
void published(SIGNAL *sig) {
  char *publisher = publisherOf(sig);
  if (publisher == nullptr) {
    TE_UNEXPECTED(TE_ERROR, sig);
    return;
  }
  TE_TRACEF(TE_DETAIL9, "Database service added by %s", publisher);
  memcpy(virtaDbName.storedName, VirtaDb_buildDbName(publisher), sizeof virtaDbName.storedName);
  if (virtaDbName.known) virtaDbName.changed = 1;
  virtaDbName.known = 1;
  TE_TRACEF(TE_DETAIL9, "Database name set to %s", virtaDbName.storedName);
}

// Only the publisher whose derived name equals the stored one clears known; removal by any other
// publisher leaves the name in use.
void unpublished(SIGNAL *sig) {
  char *publisher = publisherOf(sig);
  if (publisher == nullptr) {
    TE_UNEXPECTED(TE_ERROR, sig);
    return;
  }
  TE_TRACEF(TE_DETAIL9, "Database service removed by %s", publisher);
  if (strcmp(VirtaDb_buildDbName(publisher), virtaDbName.storedName) != 0) return;
  virtaDbName.known = 0;
  TE_TRACEF(TE_DETAIL9, "Database name removed: %s", virtaDbName.storedName);
}

// Only traced, after checking that the name ends inside the signal.
void subscribed(SIGNAL *sig) {
  OSBUFSIZE size = sigsize(&sig);
  const char *name = size > 12 ? reinterpret_cast<NsSubscribeCfm *>(sig)->name : nullptr;
  if (name == nullptr || memchr(name, '\0', size - 12) == nullptr) {
    TE_UNEXPECTED(TE_ERROR, sig);
    return;
  }
  TE_TRACEF(TE_DETAIL9, "Now subscribing on %s", name);
}

}  // namespace

VirtaDbNameState virtaDbName = {};

// The 6-byte copy writes "rtrdb" plus a NUL, so "X_Vs_rtrdb_supervisor_2" becomes "ose/X_rtrdb".
// The result lives in the shared buildBuffer and is overwritten by the next call.
const char *VirtaDb_buildDbName(char *publisher) {
  if (char *found = strstr(publisher, kSupervisor)) memcpy(found, "rtrdb", 6);
  snprintf(virtaDbName.buildBuffer, sizeof virtaDbName.buildBuffer, "ose/%s", publisher);
  return virtaDbName.buildBuffer;
}

// 1800 seconds is the 30-minute wait that VirtaDb_init reports on failure.
int VirtaDb_getName(const char **name) { return VirtaDb2_getName(name, 1800); }

int VirtaDb2_getName(const char **name, uint32_t seconds) {
  TE_ENTRY_TRACE("VirtaDb2_getName");
  if (virtaDbName.changed) {
    delay(kPollMs);
    virtaDbName.changed = 0;
  }
  // Two polls per second, counted in 64 bits so that 2 × seconds cannot overflow. A value of 0
  // means one check with no delay; 3 seconds gives 6 polls, up to 3 s.
  uint64_t polls = seconds == 0 ? 1 : 2ull * seconds;
  for (uint64_t i = 0; i < polls; i++) {
    if (virtaDbName.known) {
      *name = virtaDbName.storedName;
      TE_RETURN_TRACE();
      return 1;
    }
    if (seconds != 0) delay(kPollMs);
  }
  *name = nullptr;
  TE_TRACE(TE_DETAIL9, "Database service not published in Name Server");
  TE_RETURN_TRACE();
  return 0;
}

// Never returns. It blocks until the name server process exists, subscribes once, then handles and
// frees every received signal in turn.
void VsDb_name_proc() {
  // A zero count selects any signal.
  static const SIGSELECT anySignal[] = {0};
  teRegisterProcess();
  subscribe(pcWaitForProcess("ose_ns"));
  for (;;) {
    teCurrentObject->usedMask = 0;
    SIGNAL *sig = PC_RECEIVE(anySignal);
    switch (sig->sig_no) {
      case NS_PUBLISHED_IND: published(sig); break;
      case NS_UNPUBLISHED_IND: unpublished(sig); break;
      case NS_SUBSCRIBE_CFM: subscribed(sig); break;
      default: TE_UNEXPECTED(TE_ERROR, sig); break;
    }
    PC_FREE_BUF(&sig);
  }
}
