/*
** Tarnik: load-module configuration, static process table and start hooks.
**
** After the processes are created the start-up runs an empty hook, then
** lmStartRoutine (start handshake, lmServerProc, shell commands), then the
** trace-object hooks in their fixed order.
*/
#include "app_processes.h"
#include "lm_start.h"
#include "lmconf.h"
#include "service_layer.h"
#include "tarnik_names.h"
#include "tarnik_protocol.h"
#include "trace_objects.h"

// Compared with the other modules this one has a large pool and heap, and HEAP_SMALL_BUF_INIT_SIZE
// is set to the same value as OSE_LM_HEAP_SIZE.
OSEMAIN_EXPORT const char LMCONF[LMCONF_SIZE] = LMCONF_HEAD
    LMCONF_LINE("OSE_LM_POOL_SIZE", "2000000")
    LMCONF_LINE("OSE_LM_SUPERVISOR_MODE", "NO")
    LMCONF_LINE("OSE_LM_SIGNAL_SIZES", "31,95,159,447,863,2559,4767,8703")
    LMCONF_LINE("OSE_LM_MAIN_PRIORITY", "30")
    LMCONF_LINE("OSE_LM_STACK_SIZES", "256,512,1024,2048,4096,8192,16384,65535")
    LMCONF_LINE("OSE_LM_MAIN_NAME", TARNIK_LM_MAIN_NAME)
    LMCONF_LINE("OSE_LM_PROGRAM_TYPE", "APP_RAM")
    LMCONF_LINE("HEAP_SHARED_MODE", "TRUE")
    LMCONF_LINE("OSE_LM_DATA_INIT", "YES")
    LMCONF_LINE("OSE_LM_EXEC_MODEL", "PRIVATE")
    LMCONF_LINE("OSE_LM_MAIN_STACK_SIZE", "3000")
    LMCONF_LINE("OSE_LM_HEAP_SIZE", "13312640")
    LMCONF_LINE("HEAP_SMALL_BUF_INIT_SIZE", "13312640")
    LMCONF_LINE("OSE_LM_BSS_INIT", "YES")
    LMCONF_BUILD_RECORDS("TRN10104_R1A");

namespace {

// Does nothing, but as the first entry of lateHooks it runs before lmStartRoutine.
void emptyHook() {}

// buildEntryList zeroes each pid, and createProcess fills it at creation, so late hooks can
// already use these pids.
PROCESS mainPid, servicePid, consolePid, appWatchPid;

OsemainProcessEntry mainEntry = osemainProcess(TARNIK_MAIN_PROC, tarnikMainProc, 4096, 10, &mainPid);
OsemainProcessEntry serviceEntry = osemainProcess(TARNIK_SERVICE_PROC, tarnikServiceProc, 2048, 8, &servicePid);
OsemainProcessEntry consoleEntry = osemainProcess(TARNIK_CONSOLE_PROC, tarnikConsoleProc, 1024, 14, &consolePid);
OsemainProcessEntry appWatchEntry =
    osemainProcess(TARNIK_APP_WATCH_PROC, tarnikAppWatchProc, 1024, 12, &appWatchPid);

// All four entries are in the own block with no redirection, so the first creation pass creates
// them in this order; the second pass creates nothing and ends the loop.
void *const table[] = {&mainEntry, &serviceEntry, &consoleEntry, &appWatchEntry};
OsemainConfig config = {OSEMAIN_FORMAT, 0, 0, 0, nullptr};

// Late hooks run in array order after creation and before startAll, so the trace objects start in
// the listed order (1, 24, 23, 3, 4, 0, 5 to 22, 26, 2), not in numeric order.
const OsemainHook lateHooks[] = {
    emptyHook,
    lmStartRoutine,
    traceObjectStartHook<1>,
    traceObjectStartHook<24>,
    traceObjectStartHook<23>,
    traceObjectStartHook<3>,
    traceObjectStartHook<4>,
    traceObjectStartHook<0>,
    traceObjectStartHook<5>,
    traceObjectStartHook<6>,
    traceObjectStartHook<7>,
    traceObjectStartHook<8>,
    traceObjectStartHook<9>,
    traceObjectStartHook<10>,
    traceObjectStartHook<11>,
    traceObjectStartHook<12>,
    traceObjectStartHook<13>,
    traceObjectStartHook<14>,
    traceObjectStartHook<15>,
    traceObjectStartHook<16>,
    traceObjectStartHook<17>,
    traceObjectStartHook<18>,
    traceObjectStartHook<19>,
    traceObjectStartHook<20>,
    traceObjectStartHook<21>,
    traceObjectStartHook<22>,
    traceObjectStartHook<26>,
    traceObjectStartHook<2>,
};
// The 26 trace handles here are 0 to 24 except 25, plus 26; adding or removing a hook breaks the
// build until this count changes.
static_assert(std::size(lateHooks) == 2 + 26);

/* Handles 25 and 27 have hooks of the same form that no list runs. */
[[maybe_unused]] const OsemainHook unlistedTraceObjectHooks[] = {traceObjectStartHook<25>, traceObjectStartHook<27>};

}  // namespace

// With a null early-hook list and a count of 0, the early-hook loop in startLoadModule runs
// nothing and never reads the pointer.
const OsemainModule osemainModule = {&config, table, std::size(table), nullptr, 0, lateHooks, std::size(lateHooks)};

OSEMAIN_ENTRY
