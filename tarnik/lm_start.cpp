/*
** Tarnik's start handshake and its supervision (see lm_start.h).
**
** When the start peer lives in the module's own block, the start
** indication goes out with lmServerProc as its sender, so the peer's answer
** reaches lmServerProc and the start-up does not wait for it. From another
** block the start-up waits for the answer itself. Either way a refusal, or
** the end of the start peer, is reported as an error and ends the module's
** block.
**
** lmServerProc is a module process (module_process.h); the waits are the
** signal library's.
*/
#include "lm_start.h"

#include <cstdlib>
#include <cstring>

#include "lm_commands.h"
#include "lm_requests.h"
#include "module_process.h"
#include "osemain.h"
#include "tarnik_names.h"
#include "tarnik_protocol.h"
#include "te_handlers.h"
#include "virta_rsq.h"

namespace {

constexpr char TE_UNIT[] = "lm_start";
constexpr OSADDRESS kServerStack = 512;
constexpr OSPRIORITY kServerPriority = 4;

PROCESS createServer() {
  PROCESS server = create_process(OS_PRI_PROC, TARNIK_SERVER_PROC, lmServerProc, kServerStack, kServerPriority, 0, 0,
                                  nullptr, 0, 0);
  start(server);
  return server;
}

tnk::Signal buildStartInd() {
  tnk::Signal ind(sizeof(LmStartInd), LM_START_IND);
  LmStartInd *layout = ind.view<LmStartInd>();
  layout->word113 = LM_START_IND_WORD;
  layout->zero = 0;
  layout->blockEnvNumber = getBlockEnvNumber(current_process());
  return ind;
}

/* The two ways a start ends the module, each reported to the node's error
** handling before the module's block goes. The report is an error, not a
** fatal one: the rest of the node goes on. Its words a and b are the
** signal that ended the start (0 when there was none) and the start peer. */
constexpr uint32_t kReportKind = 1;
constexpr char kStartRefused[] = "Tarnik start refused";
constexpr char kStartPeerEnded[] = "Tarnik start peer ended";

void endModule(uint32_t line, const char *why, SIGSELECT cause) {
  rsqReportError(line, TE_UNIT, kReportKind, why, static_cast<uint32_t>(strlen(why)), cause, lmStartPeer);
  killOwnBlock();
}

/* The peer shares the module's block: its answer goes to lmServerProc. */
void indicateOnBehalfOfServer(tnk::Signal ind, PROCESS server) {
  if (TE_ON(TE_SEND_SIG))
    teSendSig(TE_UNIT, __LINE__, LM_START_IND, lmStartPeer,
              teSprintf("LM_START_IND on behalf of %s", TARNIK_SERVER_PROC), teCurrentObject);
  ind.sendAs(server, lmStartPeer);
}

/* The peer lives in another block: wait here for its answer. Whatever the
** peer answers but the confirmation refuses the start. */
void indicateAndWait(tnk::Signal ind) {
  if (TE_ON(TE_SEND_SIG)) teSendSig(TE_UNIT, __LINE__, LM_START_IND, lmStartPeer, "LM_START_IND", teCurrentObject);
  SIGSELECT refusal = 0;
  const char *failure = kStartRefused;
  try {
    tnk::Signal answer = tnk::requestAnyAnswer(std::move(ind), lmStartPeer);
    if (answer.number() == LM_START_CFM) {
      if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, answer.kernelBuffer(), "LM_START_CFM", teCurrentObject);
      return;
    }
    refusal = answer.number();
  } catch (const tnk::PeerEnded &ended) {
    TE_TRACE(TE_ERROR, ended.what());
    failure = kStartPeerEnded;
  }
  TE_TRACEF(TE_ERROR, "Start refused by %s (answer %x), ending the module", TARNIK_START_PEER, refusal);
  endModule(__LINE__, failure, refusal);
}

/* lmServerProc: keeps the module up while the start peer lives and has not
** refused. */
class StartSupervisor : public ModuleProcess {
  void started() override {
    TE_TRACE(TE_INFO, "Tarnik start supervision running");
    attach(nullptr, lmStartPeer);
  }

  void handle(tnk::Signal &sig) override {
    const char *failure = failureOf(sig);
    if (failure == nullptr) return;
    SIGSELECT cause = sig.number();
    sig.release();
    endModule(__LINE__, failure, cause);
  }

  /* The report of a signal that ends the module, null for any other. */
  static const char *failureOf(const tnk::Signal &sig) {
    switch (sig.number()) {
      case LM_START_CFM:
        if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, sig.kernelBuffer(), "LM_START_CFM", teCurrentObject);
        return nullptr;
      case LM_START_REJ:
        if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, sig.kernelBuffer(), "LM_START_REJ", teCurrentObject);
        TE_TRACEF(TE_ERROR, "Start refused by %s, ending the module", TARNIK_START_PEER);
        return kStartRefused;
      case OS_ATTACH_SIG:
        if (TE_ON(TE_REC_SIG)) teRecSig(TE_UNIT, __LINE__, sig.kernelBuffer(), "OS_ATTACH_SIG", teCurrentObject);
        if (sig.sender() == lmStartPeer) {
          TE_TRACEF(TE_ERROR, "%s has ended, ending the module", TARNIK_START_PEER);
          return kStartPeerEnded;
        }
        TE_TRACEF(TE_ERROR, "Attach signal from unknown process %x", sig.sender());
        return nullptr;
      default:
        TE_TRACEF(TE_ERROR, "Unexpected signal %x from %x", sig.number(), sig.sender());
        return nullptr;
    }
  }
};

}  // namespace

PROCESS lmStartPeer = 0;

void lmStartRoutine() {
  /* Opening the trace extension here rather than in the later trace-object
  ** hooks keeps the start-up's own traces, a refusal among them. */
  teInit();
  TE_ENTRY_TRACE("lmStartRoutine");
  guardEntry([] {
    lmStartPeer = lmFindProcess(TARNIK_START_PEER, LM_START_HUNT_SIG);
    PROCESS server = createServer();
    tnk::Signal ind = buildStartInd();
    if (get_bid(lmStartPeer) == get_bid(current_process()))
      indicateOnBehalfOfServer(std::move(ind), server);
    else
      indicateAndWait(std::move(ind));
    lmRegisterCommands();
  });
  TE_RETURN_TRACE();
}

void lmServerProc() { StartSupervisor().run(); }

uint32_t getBlockEnvNumber(PROCESS pid) {
  uint32_t type = get_ptype(pid);
  if (type == LM_PTYPE_NO_ENV_NUMBER_1 || type == LM_PTYPE_NO_ENV_NUMBER_2) return 0;
  char *value = get_env(get_bid(pid), TARNIK_BLOCK_ENV_NUMBER);
  if (value == nullptr) return 0;
  auto number = static_cast<uint32_t>(strtoul(value, nullptr, 0));
  free_buf(reinterpret_cast<SIGNAL **>(&value));
  return number;
}

uint32_t getOwnBlockEnvNumber() { return getBlockEnvNumber(current_process()); }
