/*
** redundancy: load-module configuration, static process table and start hooks.
*/
#include "lmconf.h"
#include "mirrordd.h"
#include "te_handlers.h"

// The key=value lines are joined at compile time into one literal behind LMCONF_HEAD, each ending
// in a newline; the 2048-byte LMCONF_SIZE array leaves the bytes after the text zero, and a text
// longer than the array fails to compile.
OSEMAIN_EXPORT const char LMCONF[LMCONF_SIZE] = LMCONF_HEAD
    LMCONF_LINE("OSE_LM_POOL_SIZE", "0")
    LMCONF_LINE("OSE_LM_SUPERVISOR_MODE", "YES")
    LMCONF_LINE("OSE_LM_SIGNAL_SIZES", "31,63,127,255,1023,4095,16383,65535")
    LMCONF_LINE("OSE_LM_MAIN_PRIORITY", "16")
    LMCONF_LINE("OSE_LM_STACK_SIZES", "256,512,1024,2048,4096,8192,16384,65535")
    LMCONF_LINE("OSE_LM_MAIN_NAME", "redundancy_lm")
    LMCONF_LINE("OSE_LM_PROGRAM_TYPE", "SYS_RAM")
    LMCONF_LINE("OSE_LM_DATA_INIT", "YES")
    LMCONF_LINE("OSE_LM_EXEC_MODEL", "PRIVATE")
    LMCONF_LINE("OSE_LM_MAIN_STACK_SIZE", "4000")
    LMCONF_LINE("HEAP_SMALL_BUF_INIT_SIZE", "3728")
    LMCONF_LINE("OSE_LM_BSS_INIT", "YES")
    LMCONF_BUILD_RECORDS("RDN10103_R1A");

namespace {

PROCESS mirrorddPid;
// osemainProcess puts the driver in the module's own block with a stack of 2000 and priority 16;
// startLoadModule zeroes mirrorddPid, then writes the created pid into it.
OsemainProcessEntry driverProcess = osemainProcess("Vls_mirrordd_proc", Vls_mirrordd_proc, 2000, 16, &mirrorddPid);

void *const table[] = {&driverProcess};
OsemainConfig config = {OSEMAIN_FORMAT, 0, 0, 0, nullptr};
// Early hooks run in order before the table is checked or anything is created; late hooks run
// after creation but before startAll starts the driver.
const OsemainHook earlyHooks[] = {mirrordd_installErrorHandler, crcInit};
const OsemainHook lateHooks[] = {mirror_registerCommand, teStartHook};

}  // namespace

// The counts come from std::size, so adding a process or hook to an array keeps each count in
// step.
const OsemainModule osemainModule = {&config, table, std::size(table), earlyHooks, std::size(earlyHooks),
                                     lateHooks, std::size(lateHooks)};

OSEMAIN_ENTRY
