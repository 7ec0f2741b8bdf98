/*
** Tarnik's service layer (see service_layer.h).
*/
#include "service_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lm_requests.h"
#include "process_data.h"
#include "tarnik_names.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "service_layer";

PROCESS servicePid = 0; /* a static process: it lives as long as the module */

void answerParameter(const TarnikServiceReq *req, TarnikServiceRsp *rsp) {
  memcpy(rsp->name, req->name, sizeof rsp->name);
  char *value = get_env(get_bid(current_process()), req->name);
  if (value == nullptr) return;
  size_t length = std::min(strlen(value), sizeof rsp->value - 1);
  memcpy(rsp->value, value, length);
  rsp->valueLength = static_cast<uint32_t>(length);
  rsp->status = TARNIK_SERVICE_DONE;
  free_buf(reinterpret_cast<SIGNAL **>(&value));
}

void serve(SIGNAL *sig) {
  auto *req = sig_view<TarnikServiceReq>(sig);
  if (req == nullptr || memchr(req->name, '\0', sizeof req->name) == nullptr) {
    TE_TRACEF(TE_ERROR, "Malformed service request from %x", sender(&sig));
    return;
  }
  auto *rsp = reinterpret_cast<TarnikServiceRsp *>(alloc(sizeof(TarnikServiceRsp), TARNIK_SERVICE_RSP));
  rsp->kind = req->kind;
  if (req->kind == TARNIK_SERVICE_READ_PARAMETER)
    answerParameter(req, rsp);
  else
    TE_TRACEF(TE_ERROR, "Service request of unknown kind %u from %x", req->kind, sender(&sig));
  send(reinterpret_cast<SIGNAL **>(&rsp), sender(&sig));
}

}  // namespace

void tarnikServiceProc() {
  ProcessDataScope processData;
  teRegisterProcess();
  TE_TRACE(TE_INFO, "Tarnik service layer started");
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *sig = receive(any);
    if (sig->sig_no == TARNIK_SERVICE_REQ)
      serve(sig);
    else
      TE_UNEXPECTED(TE_ERROR, sig);
    free_buf(&sig);
  }
}

bool serviceReadParameter(const char *name, char *value, size_t size) {
  if (servicePid == 0) servicePid = lmFindProcess(TARNIK_SERVICE_PROC, TARNIK_SERVICE_HUNT_SIG);
  auto *req = reinterpret_cast<TarnikServiceReq *>(alloc(sizeof(TarnikServiceReq), TARNIK_SERVICE_REQ));
  req->kind = TARNIK_SERVICE_READ_PARAMETER;
  snprintf(req->name, sizeof req->name, "%s", name);
  SIGNAL *answer = lmRequest(reinterpret_cast<SIGNAL **>(&req), servicePid, {TARNIK_SERVICE_RSP});
  if (answer == nullptr) return false;
  auto *rsp = sig_view<TarnikServiceRsp>(answer);
  bool read = rsp != nullptr && rsp->status == TARNIK_SERVICE_DONE;
  if (read) {
    size_t length = std::min<size_t>({rsp->valueLength, strnlen(rsp->value, sizeof rsp->value), size - 1});
    memcpy(value, rsp->value, length);
    value[length] = '\0';
  }
  free_buf(&answer);
  return read;
}
