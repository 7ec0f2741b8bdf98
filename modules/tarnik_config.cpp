/*
** Tarnik: load-module configuration, static process table and start hooks.
*/
#include "lmconf.h"

OSEMAIN_EXPORT const char LMCONF[LMCONF_SIZE] = LMCONF_HEAD
    LMCONF_LINE("OSE_LM_POOL_SIZE", "2000000")
    LMCONF_LINE("OSE_LM_SUPERVISOR_MODE", "NO")
    LMCONF_LINE("OSE_LM_SIGNAL_SIZES", "31,95,159,447,863,2559,4767,8703")
    LMCONF_LINE("OSE_LM_MAIN_PRIORITY", "30")
    LMCONF_LINE("OSE_LM_STACK_SIZES", "256,512,1024,2048,4096,8192,16384,65535")
    LMCONF_LINE("OSE_LM_MAIN_NAME", "Tarnik_lm")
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

void emptyHook() {}

void *const table[] = {nullptr};
OsemainConfig config = {OSEMAIN_FORMAT, 0, 0, 0, nullptr};
const OsemainHook lateHooks[] = {emptyHook};

}  // namespace

const OsemainModule osemainModule = {&config, table, 0, nullptr, 0, lateHooks, std::size(lateHooks)};

OSEMAIN_ENTRY
