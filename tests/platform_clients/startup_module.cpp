/*
** A small load module for start-up tests, built in several variants:
**   STARTUP_NORMAL       two processes, a block no process names, a redirection
**   STARTUP_BAD_FORMAT   table format word 4
**   STARTUP_SECOND_RUN   a static process runs the start-up again
**   STARTUP_WAITING      a process whose block waits for a server never created
** Hooks append their names to the block variable HOOKS so tests see the order.
*/
#include <cstring>
#include <string>

#include "lmconf.h"

OSEMAIN_EXPORT const char LMCONF[LMCONF_SIZE] = LMCONF_HEAD
    LMCONF_LINE("OSE_LM_MAIN_PRIORITY", "16")
    LMCONF_LINE("OSE_LM_MAIN_NAME", "Startup_lm")
    LMCONF_LINE("TEST_KEY", "from-lmconf");

namespace {
#pragma GCC diagnostic ignored "-Wunused-variable"
#pragma GCC diagnostic ignored "-Wunused-function"

extern OsemainRedirectionItem redirectItems[];
extern OsemainRedirection redirect;

void note(const char *hook) {
  PROCESS bid = get_bid(current_process());
  char *old = get_env(bid, "HOOKS");
  std::string hooks = old ? std::string(old) + "," + hook : hook;
  if (old) free_buf(reinterpret_cast<SIGNAL **>(&old));
  set_env(bid, "HOOKS", hooks.c_str());
}

void early1() { note("early1"); }
void early2() { note("early2"); }
void late1() {
  note("late1");
  /* The resolved redirection table as the kernel received it, for the tests. */
  const auto *form = reinterpret_cast<const uint32_t *>(redirectItems);
  std::string text = redirect.resolved ? "" : "unresolved";
  for (uint32_t i = 0; redirect.resolved && i < 2 * form[0]; i++) text += (i ? "," : "") + std::to_string(form[i]);
  set_env(get_bid(current_process()), "REDIRECTION", text.c_str());
}
void late2() { note("late2"); }

void idle() {
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *s = receive(any);
    free_buf(&s);
  }
}

void runStartupAgain() { startLoadModule(); }

PROCESS firstPid, secondPid, serverPid, blockedPid;

#if defined(STARTUP_SECOND_RUN)
OsemainProcessEntry first = osemainProcess("startup_first", runStartupAgain, 1000, 12, &firstPid);
#else
OsemainProcessEntry first = osemainProcess("startup_first", idle, 1000, 12, &firstPid);
#endif
OsemainRedirectionItem redirectItems[] = {{1234, 0, &first}, {0, 1, &osemainNoDefault}};
OsemainRedirection redirect = {0, redirectItems};
OsemainProcessEntry second = {0, 0, "startup_second", idle, 1000, 20, 0, &osemainOwnBlock, &redirect, 0, &secondPid};
OsemainBlockEntry unusedBlock = {1, "startup_unused", 0, &osemainNoServer, 0, 0, 0, {}, 0, {}, 0, 0};
OsemainBlockEntry waitingBlock = {1, "startup_waiting", 0, &serverPid, 0, 0, 0, {}, 0, {}, 0, 0};
OsemainProcessEntry blocked = {0, 0, "startup_blocked", idle, 1000, 20, 0, &waitingBlock, nullptr, 0, &blockedPid};
/* Names a block but is never in the table, so its pid variable stays 0. */
OsemainProcessEntry neverCreated = osemainProcess("startup_server", idle, 1000, 20, &serverPid);

#if defined(STARTUP_WAITING)
void *const table[] = {&first, &waitingBlock, &blocked};
#else
void *const table[] = {&first, &unusedBlock, &second};
#endif

#if defined(STARTUP_BAD_FORMAT)
OsemainConfig config = {4, 0, 0, 0, nullptr};
#else
OsemainConfig config = {OSEMAIN_FORMAT, 0, 0, 0, nullptr};
#endif
const OsemainHook earlyHooks[] = {early1, early2};
const OsemainHook lateHooks[] = {late1, late2};

}  // namespace

const OsemainModule osemainModule = {&config, table, std::size(table), earlyHooks, std::size(earlyHooks),
                                     lateHooks, std::size(lateHooks)};

OSEMAIN_ENTRY
