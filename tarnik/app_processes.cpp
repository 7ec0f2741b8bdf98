/*
** Tarnik's application processes (see app_processes.h).
*/
#include "app_processes.h"

#include <cstring>

#include "console_print.h"
#include "lm_requests.h"
#include "module_process.h"
#include "tarnik_names.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "app_processes";
constexpr char kStartedLine[] = "Tarnik: application started\n";
constexpr char kRefusedLine[] = "Tarnik: application start not confirmed\n";

PROCESS consolePid = 0;

/* Tarnik_main: starts the application, then only traces what it is sent. */
class MainProcess : public ModuleProcess {
  void started() override {
    TE_TRACE(TE_INFO, "Tarnik application starting");
    tarnikConsoleLine(huntAndRequest() ? kStartedLine : kRefusedLine);
  }

  void handle(tnk::Signal &sig) override { TE_UNEXPECTED(TE_ERROR, sig.kernelBuffer()); }
};

/* Tarnik_console: prints the lines it is handed. */
class ConsoleProcess : public ModuleProcess {
  void handle(tnk::Signal &sig) override {
    if (sig.number() == TARNIK_CONSOLE_IND && sig.holdsText(sizeof(SIGSELECT)))
      console_printf("%s", sig.bytes(sizeof(SIGSELECT)));
    else
      TE_UNEXPECTED(TE_ERROR, sig.kernelBuffer());
  }
};

/* Tarnik_appWatch: follows the application peer through its ends and
** returns. */
class AppWatchProcess : public ModuleProcess {
  PROCESS peer_ = 0;

  void started() override { watch(); }

  void handle(tnk::Signal &sig) override {
    if (sig.number() != OS_ATTACH_SIG || sig.sender() != peer_) {
      TE_UNEXPECTED(TE_ERROR, sig.kernelBuffer());
      return;
    }
    TE_TRACEF(TE_ERROR, "%s (%x) has ended", TARNIK_APP_PEER, peer_);
    sig.release();
    watch();
  }

  /* Waits until the peer exists, then attaches to it. */
  void watch() {
    peer_ = lmFindProcess(TARNIK_APP_PEER, TARNIK_APP_WATCH_HUNT_SIG);
    TE_TRACEF(TE_INFO, "%s is %x", TARNIK_APP_PEER, peer_);
    attach(nullptr, peer_);
  }
};

}  // namespace

void tarnikConsoleLine(const char *text) {
  if (consolePid == 0) consolePid = lmFindProcess(TARNIK_CONSOLE_PROC, TARNIK_CONSOLE_HUNT_SIG);
  size_t length = strlen(text);
  tnk::Signal ind(static_cast<OSBUFSIZE>(sizeof(SIGSELECT) + length + 1), TARNIK_CONSOLE_IND);
  memcpy(ind.bytes(sizeof(SIGSELECT)), text, length + 1);
  ind.send(consolePid);
}

void tarnikMainProc() { MainProcess().run(); }
void tarnikConsoleProc() { ConsoleProcess().run(); }
void tarnikAppWatchProc() { AppWatchProcess().run(); }
