/*
** Fetch of the database client's function table (see virta_dbagent.h).
*/
#include "virta_dbagent.h"

#include <cstdlib>

#include "kernel_calls.h"
#include "virta_rsq.h"

namespace {

constexpr char TE_UNIT[] = "virta_dbagent";
constexpr char kAgent[] = "Osa_dbAgent_proc";
constexpr char kNoAgent[] = "No response hunting for Osa_dbAgent_proc";

/* The module's heap as the library may use it. */
void *moduleAlloc(uint32_t size, const char *, int) { return malloc(size); }

}  // namespace

VirtaDbApi virtaDbApi = {};

void VirtaDbAgent_fetchApi() {
  /* The hook runs before the module's last hook opens trace and error; open
  ** it now so a missing agent is traced before the node restarts. */
  teInit();
  TE_ENTRY_TRACE("VirtaDbAgent_fetchApi");
  SIGNAL *huntSig = PC_ALLOC(sizeof(SIGSELECT), VIRTA_HUNT_SIG);
  hunt(kAgent, 0, nullptr, &huntSig);
  const SIGSELECT huntSelect[] = {1, VIRTA_HUNT_SIG};
  huntSig = receive_w_tmo(VIRTA_DBAGENT_HUNT_MS, huntSelect);
  if (huntSig == nullptr) {
    TE_TRACEF(TE_ERROR, "No response hunting for Osa_dbAgent_proc after %d msec.",
              static_cast<int>(VIRTA_DBAGENT_HUNT_MS));
    rsqReportRestart(__LINE__, TE_UNIT, 1, kNoAgent, sizeof kNoAgent - 1, 0, 0);
    return;
  }
  PROCESS agent = PC_SENDER(&huntSig);
  PC_FREE_BUF(&huntSig);

  auto *req = reinterpret_cast<VsDbAgentReq *>(PC_ALLOC(sizeof(VsDbAgentReq), VS_DBAGENT_REQ));
  req->allocFunc = moduleAlloc;
  req->freeFunc = free;
  SIGNAL *reqSig = reinterpret_cast<SIGNAL *>(req);
  PC_SEND(&reqSig, agent);

  const SIGSELECT rspSelect[] = {1, VS_DBAGENT_RSP};
  SIGNAL *rsp = PC_RECEIVE(rspSelect);
  if (auto *answer = sig_view<VsDbAgentRsp>(rsp)) {
    virtaDbApi = answer->api; /* word k of the answer is table word k */
  } else {
    TE_TRACE(TE_ERROR, "Database agent answer too short for the function table");
  }
  PC_FREE_BUF(&rsp);
  TE_RETURN_TRACE();
}
