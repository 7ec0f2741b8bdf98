/*
** TEMPORARY: the module table of the database client and its fetch from
** "Osa_dbAgent_proc", until the platform clients hold them (virta_dbagent).
** Tests fetch the table exactly as a module's start hook does.
*/
#include <cstdlib>

#include "pending_platform_clients.h"
#include "table_fixture.h"

VirtaDbApi virtaDbApi = {};

namespace table_test {

namespace {

void *module_alloc(uint32_t size, const char *, int) { return malloc(size); }

}  // namespace

void fetch_database_api() {
  PROCESS agent = hunt_w_tmo("Osa_dbAgent_proc", 10000);
  ASSERT_NE(agent, 0u);
  auto *req = reinterpret_cast<VsDbAgentReq *>(alloc(sizeof(VsDbAgentReq), VS_DBAGENT_REQ));
  req->allocFunc = module_alloc;
  req->freeFunc = free;
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(req);
  send(&sig, agent);
  static const SIGSELECT sel[] = {1, VS_DBAGENT_RSP};
  SIGNAL *rsp = receive_w_tmo(10000, sel);
  auto *view = sig_view<VsDbAgentRsp>(rsp);
  ASSERT_NE(view, nullptr);
  virtaDbApi = view->api;
  free_buf(&rsp);
}

}  // namespace table_test
