/*
** Tarnik's application processes (see app_processes.h).
*/
#include "app_processes.h"

#include <cstring>

#include "console_print.h"
#include "lm_requests.h"
#include "process_data.h"
#include "tarnik_names.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "app_processes";
constexpr char kStartedLine[] = "Tarnik: application started\n";
constexpr char kRefusedLine[] = "Tarnik: application start not confirmed\n";

const SIGSELECT kAnySignal[] = {0};

PROCESS consolePid = 0;

[[noreturn]] void traceUnexpectedForEver() {
  for (;;) {
    SIGNAL *sig = receive(kAnySignal);
    TE_UNEXPECTED(TE_ERROR, sig);
    free_buf(&sig);
  }
}

}  // namespace

void tarnikConsoleLine(const char *text) {
  if (consolePid == 0) consolePid = lmFindProcess(TARNIK_CONSOLE_PROC, TARNIK_CONSOLE_HUNT_SIG);
  size_t length = strlen(text);
  SIGNAL *ind = alloc(static_cast<OSBUFSIZE>(sizeof(SIGSELECT) + length + 1), TARNIK_CONSOLE_IND);
  memcpy(reinterpret_cast<char *>(ind) + sizeof(SIGSELECT), text, length + 1);
  send(&ind, consolePid);
}

void tarnikMainProc() {
  ProcessDataScope processData;
  teRegisterProcess();
  TE_TRACE(TE_INFO, "Tarnik application starting");
  tarnikConsoleLine(huntAndRequest() ? kStartedLine : kRefusedLine);
  traceUnexpectedForEver();
}

void tarnikConsoleProc() {
  ProcessDataScope processData;
  teRegisterProcess();
  for (;;) {
    SIGNAL *sig = receive(kAnySignal);
    OSBUFSIZE size = sigsize(&sig);
    const char *text = reinterpret_cast<const char *>(sig) + sizeof(SIGSELECT);
    if (sig->sig_no == TARNIK_CONSOLE_IND && size > sizeof(SIGSELECT) &&
        memchr(text, '\0', size - sizeof(SIGSELECT)) != nullptr)
      console_printf("%s", text);
    else
      TE_UNEXPECTED(TE_ERROR, sig);
    free_buf(&sig);
  }
}

void tarnikAppWatchProc() {
  ProcessDataScope processData;
  teRegisterProcess();
  static const SIGSELECT endedSelect[] = {1, OS_ATTACH_SIG};
  for (;;) {
    PROCESS peer = lmFindProcess(TARNIK_APP_PEER, TARNIK_APP_WATCH_HUNT_SIG);
    TE_TRACEF(TE_INFO, "%s is %x", TARNIK_APP_PEER, peer);
    attach(nullptr, peer);
    SIGNAL *ended = receive(endedSelect);
    TE_TRACEF(TE_ERROR, "%s (%x) has ended", TARNIK_APP_PEER, sender(&ended));
    free_buf(&ended);
  }
}
