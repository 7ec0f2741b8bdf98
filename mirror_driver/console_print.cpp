/*
** Console print routine (see console_print.h). Plain kernel calls: the
** routine records no call sites of its own.
*/
#include "console_print.h"

#include <cstdio>

#include "process_stdio.h"

namespace {

/* Found on the first message that needs it; the print process lives as
** long as the node, so the pid is kept for the life of the module. */
PROCESS printProcess = 0;

bool runsShellCommand() {
  char *argv = get_env(current_process(), "ARGV");
  if (argv == nullptr) return false;
  free_buf(reinterpret_cast<SIGNAL **>(&argv));
  return true;
}

PROCESS findPrintProcess() {
  SIGNAL *huntSig = alloc(sizeof(SIGSELECT), CONSOLE_HUNT_SIG);
  hunt("Vs_printf_proc", 0, nullptr, &huntSig);
  static const SIGSELECT huntSelect[] = {1, CONSOLE_HUNT_SIG};
  huntSig = receive(huntSelect);
  PROCESS pid = sender(&huntSig);
  free_buf(&huntSig);
  return pid;
}

}  // namespace

int console_vprintf(const char *format, va_list args) {
  if (runsShellCommand()) return process_vprintf(format, args);
  if (printProcess == 0) printProcess = findPrintProcess();
  auto *sig = reinterpret_cast<VsPrintfSig *>(alloc(sizeof(VsPrintfSig), VS_PRINTF_SIG));
  int result = vsnprintf(sig->text, sizeof sig->text, format, args);
  sig->last = 0;
  send(reinterpret_cast<SIGNAL **>(&sig), printProcess);
  static const SIGSELECT printedSelect[] = {1, VS_PRINTF_SIG};
  SIGNAL *printed = receive(printedSelect);
  free_buf(&printed);
  return result;
}

int console_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = console_vprintf(format, args);
  va_end(args);
  return result;
}
