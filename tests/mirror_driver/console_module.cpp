/*
** A small load module for the console print tests. Its static process
** "console_client" prints the text of each CONSOLE_TEST_REQ with
** console_printf and answers with the count console_printf returned; its
** shell command "cprint" prints each of its arguments on a line of its own.
*/
#include <cstring>

#include "console_print.h"
#include "lmconf.h"
#include "shell.h"

OSEMAIN_EXPORT const char LMCONF[LMCONF_SIZE] = LMCONF_HEAD
    LMCONF_LINE("OSE_LM_MAIN_PRIORITY", "16")
    LMCONF_LINE("OSE_LM_MAIN_NAME", "Console_lm");

namespace {

constexpr SIGSELECT CONSOLE_TEST_REQ = 0x7E000001; /* +4 the text, terminated */
constexpr SIGSELECT CONSOLE_TEST_RSP = 0x7E000002; /* +4 the count (i32) */

void client() {
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *req = receive(any);
    OSBUFSIZE size = sigsize(&req);
    const char *text = reinterpret_cast<const char *>(req) + 4;
    int count = -1;
    if (req->sig_no == CONSOLE_TEST_REQ && size > 4 && memchr(text, '\0', size - 4) != nullptr)
      count = console_printf("%s", text);
    SIGNAL *rsp = alloc(8, CONSOLE_TEST_RSP);
    reinterpret_cast<int32_t *>(rsp)[1] = count;
    send(&rsp, sender(&req));
    free_buf(&req);
  }
}

int printCommand(int argc, char **argv) {
  for (int i = 1; i < argc; i++) console_printf("%s\n", argv[i]);
  return 0;
}

void registerCommand() { register_shell_command("cprint", "cprint <text>...", "Prints its arguments", printCommand); }

PROCESS clientPid;
OsemainProcessEntry clientEntry = osemainProcess("console_client", client, 2000, 12, &clientPid);
void *const table[] = {&clientEntry};
OsemainConfig config = {OSEMAIN_FORMAT, 0, 0, 0, nullptr};
const OsemainHook lateHooks[] = {registerCommand};

}  // namespace

const OsemainModule osemainModule = {&config, table, std::size(table), nullptr, 0, lateHooks, std::size(lateHooks)};

OSEMAIN_ENTRY
