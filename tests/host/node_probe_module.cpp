/*
** A small load module for the tests of the node program. Its main process
** registers these shell commands at once, "probe" last (a test that has
** seen it knows the others):
**   await PATH      waits until the file PATH exists, then prints "awaited"
**   halt            a fatal error: the processor halts
**   probe WORD...   prints "probe:" and its words
** and, after 300 ms more of running, "late", which prints "late".
*/
#include <unistd.h>

#include "kernel.h"
#include "process_stdio.h"
#include "shell.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT const char LMCONF[2048] =
    "OSE Configuration"
    "OSE_LM_MAIN_PRIORITY=16\n"
    "OSE_LM_MAIN_NAME=Probe_lm\n";

namespace {

constexpr OSTIME kLateRegistrationMs = 300;
constexpr OSTIME kAwaitPollMs = 5;

int probeCommand(int argc, char **argv) {
  process_printf("probe:");
  for (int i = 1; i < argc; i++) process_printf(" %s", argv[i]);
  process_printf("\n");
  return 0;
}

/* Lets a test order what it does before the command answers. */
int awaitCommand(int argc, char **argv) {
  if (argc != 2) return 20;
  while (access(argv[1], F_OK) != 0) delay(kAwaitPollMs);
  process_printf("awaited\n");
  return 0;
}

int haltCommand(int, char **) {
  error(OSE_FATAL_RESTART);
  return 0;
}

int lateCommand(int, char **) {
  process_printf("late\n");
  return 0;
}

}  // namespace

PROBE_EXPORT void lmEntry() {
  register_shell_command("await", "await PATH", "Answers once the file exists", awaitCommand);
  register_shell_command("halt", "halt", "Halts the processor", haltCommand);
  register_shell_command("probe", "probe WORD...", "Prints its words", probeCommand);
  delay(kLateRegistrationMs);
  register_shell_command("late", "late", "Registered after a while", lateCommand);
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *sig = receive(any);
    free_buf(&sig);
  }
}
