/*
** Tarnik's service layer (see service_layer.h).
*/
#include "service_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "lm_requests.h"
#include "module_process.h"
#include "tarnik_names.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "service_layer";

// 0 until the first serviceReadParameter looks the process up; later calls reuse the found id.
PROCESS servicePid = 0; /* a static process: it lives as long as the module */

/* Fills in the value of an answer that startAnswer made. */
void answerParameter(const TarnikServiceReq *req, TarnikServiceRsp *rsp) {
  // Read from the serving process's own block, which is the module's block; when the variable is
  // absent nothing is filled and status stays 0.
  char *value = get_env(get_bid(current_process()), req->name);
  if (value == nullptr) return;
  // Cut to 255 bytes, so the zeroed last byte of value stays the terminator; e.g. a 300-byte value
  // sends 255 bytes with valueLength 255.
  size_t length = std::min(strlen(value), sizeof rsp->value - 1);
  memcpy(rsp->value, value, length);
  rsp->valueLength = static_cast<uint32_t>(length);
  rsp->status = TARNIK_SERVICE_DONE;
  // Freed only after its bytes are copied into the answer.
  free_buf(reinterpret_cast<SIGNAL **>(&value));
}

/* An answer with every word set: no value yet (status 0, an empty text),
** the request's kind and name. A new buffer's contents are not relied on. */
void startAnswer(const TarnikServiceReq *req, TarnikServiceRsp *rsp) {
  *rsp = TarnikServiceRsp{};
  // Set again because the zeroing above cleared the number the allocation wrote.
  rsp->sigNo = TARNIK_SERVICE_RSP;
  rsp->kind = req->kind;
  memcpy(rsp->name, req->name, sizeof rsp->name);
}

/* The static process "Tarnik_service". */
class ServiceProcess : public ModuleProcess {
  void started() override { TE_TRACE(TE_INFO, "Tarnik service layer started"); }

  void handle(tnk::Signal &sig) override {
    if (sig.number() == TARNIK_SERVICE_REQ)
      serve(sig);
    else
      TE_UNEXPECTED(TE_ERROR, sig.kernelBuffer());
  }

  static void serve(const tnk::Signal &sig) {
    auto *req = sig.view<TarnikServiceReq>();
    // get_env reads the name as a text, so a name with no terminator in its 64 bytes is refused
    // and no answer is sent.
    if (req == nullptr || memchr(req->name, '\0', sizeof req->name) == nullptr) {
      TE_TRACEF(TE_ERROR, "Malformed service request from %x", sig.sender());
      return;
    }
    tnk::Signal rsp(sizeof(TarnikServiceRsp), TARNIK_SERVICE_RSP);
    startAnswer(req, rsp.view<TarnikServiceRsp>());
    // Any other kind still gets an answer, with status 0.
    if (req->kind == TARNIK_SERVICE_READ_PARAMETER)
      answerParameter(req, rsp.view<TarnikServiceRsp>());
    else
      TE_TRACEF(TE_ERROR, "Service request of unknown kind %u from %x", req->kind, sig.sender());
    // The request is still owned here, so its sender can be read; it is freed when handle()
    // returns.
    rsp.send(sig.sender());
  }
};

}  // namespace

void tarnikServiceProc() { ServiceProcess().run(); }

bool serviceReadParameter(const char *name, char *value, size_t size) {
  if (servicePid == 0) servicePid = lmFindProcess(TARNIK_SERVICE_PROC, TARNIK_SERVICE_HUNT_SIG);
  tnk::Signal req(sizeof(TarnikServiceReq), TARNIK_SERVICE_REQ);
  req.view<TarnikServiceReq>()->kind = TARNIK_SERVICE_READ_PARAMETER;
  // snprintf cuts a long name to 63 bytes and terminates it, which serve() requires.
  snprintf(req.view<TarnikServiceReq>()->name, sizeof TarnikServiceReq::name, "%s", name);
  try {
    tnk::Signal answer = tnk::request(std::move(req), servicePid, {TARNIK_SERVICE_RSP}, TARNIK_SERVICE_RSP);
    auto *rsp = answer.view<TarnikServiceRsp>();
    if (rsp == nullptr || rsp->status != TARNIK_SERVICE_DONE) return false;
    // The least of the stated length, the text's real length and the caller's room; e.g.
    // valueLength 10 with size 8 copies 7 bytes and puts the terminator at 7.
    size_t length = std::min<size_t>({rsp->valueLength, strnlen(rsp->value, sizeof rsp->value), size - 1});
    memcpy(value, rsp->value, length);
    value[length] = '\0';
    return true;
  } catch (const tnk::PeerEnded &ended) {
    TE_TRACE(TE_ERROR, ended.what());
    return false;
  }
}
