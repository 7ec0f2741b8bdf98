/*
** Error and restart reporting client (see virta_rsq.h).
*/
#include "virta_rsq.h"

#include "kernel_calls.h"

namespace {

constexpr char kUnit[] = "virta_rsq";

// Opened on the first rsqCall and then reused by every later call.
OSADDRESS rsqHandle = 0;
// Looked up on the first shutdown request only.
PROCESS shutdownPid = 0;

intptr_t rsqCall(uint32_t function, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0, intptr_t a4 = 0,
                 intptr_t a5 = 0, intptr_t a6 = 0) {
  if (rsqHandle == 0) rsqHandle = extension_open("rsqInit");
  return extension_call(rsqHandle, function, a1, a2, a3, a4, a5, a6);
}

void report(OSERRCODE code, uint32_t line, const char *file, uint32_t kind, const char *text, uint32_t textLength,
            uint32_t a, uint32_t b) {
  // The record is on the stack, and only its address goes to error2_fl, so it is valid just for
  // that call.
  RsqErrorRecord record{kind, a, b, text, textLength, RSQ_RECORD_TAG, line, file};
  error2_fl(code, reinterpret_cast<OSADDRESS>(&record), kUnit, __LINE__);
}

}  // namespace

void rsqReportRestart(uint32_t line, const char *file, uint32_t kind, const char *text, uint32_t textLength,
                      uint32_t a, uint32_t b) {
  report(RSQ_FATAL_RESTART, line, file, kind, text, textLength, a, b);
}

void rsqReportError(uint32_t line, const char *file, uint32_t kind, const char *text, uint32_t textLength,
                    uint32_t a, uint32_t b) {
  // Kind 4 is never reported.
  if (kind == 4) return;
  report(RSQ_ERROR_REPORT, line, file, kind, text, textLength, a, b);
}

intptr_t rsqFunction1(intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4, intptr_t a5, intptr_t a6) {
  return rsqCall(1, a1, a2, a3, a4, a5, a6);
}
intptr_t rsqFunction2() { return rsqCall(2); }
intptr_t rsqFunction3(intptr_t a1, intptr_t a2) { return rsqCall(3, a1, a2); }

intptr_t rsqFunction4() {
  intptr_t result = rsqCall(4);
  // A result of -1 falls back to the answer of function 2.
  return result == -1 ? rsqCall(2) : result;
}

intptr_t rsqFunction5() {
  intptr_t result = rsqCall(5);
  // A result of -1 is turned into 6.
  return result == -1 ? 6 : result;
}

intptr_t rsqFunction7(intptr_t a1, intptr_t a2, intptr_t a3) { return rsqCall(7, a1, a2, a3); }
intptr_t rsqFunction8(intptr_t a1, intptr_t a2, intptr_t a3) { return rsqCall(8, a1, a2, a3); }
intptr_t rsqFunction9(intptr_t a1, intptr_t a2, intptr_t a3) { return rsqCall(9, a1, a2, a3); }

intptr_t rsqFunction10(uint32_t line, const char *file, uint32_t kind, uint32_t a, uint32_t b) {
  // A result of -1 skips the report and returns 1; otherwise the short record is reported and 0 is
  // returned.
  if (rsqCall(10) == -1) return 1;
  RsqShortRecord record{kind, a, b, RSQ_RECORD_TAG, line, file};
  error2_fl(RSQ_SHORT_REPORT, reinterpret_cast<OSADDRESS>(&record), kUnit, __LINE__);
  return 0;
}

void rsqRequestShutdown(uint32_t word) {
  if (shutdownPid == 0) shutdownPid = pcWaitForProcess("Vs_shutdown_proc");
  auto *req = reinterpret_cast<VsShutdownReq *>(PC_ALLOC(sizeof(VsShutdownReq), VS_SHUTDOWN_REQ));
  req->word = word;
  SIGNAL *sig = reinterpret_cast<SIGNAL *>(req);
  PC_SEND(&sig, shutdownPid);
  const SIGSELECT select[] = {1, VS_SHUTDOWN_REQ};
  // Blocks until a VS_SHUTDOWN_REQ signal comes back, then frees it unread.
  SIGNAL *answer = PC_RECEIVE(select);
  PC_FREE_BUF(&answer);
}
