/*
** Vesmar: load-module configuration, static process table and start hooks.
*/
#include "lmconf.h"
#include "mpswaue_service.h"
#include "te_handlers.h"
#include "virta_database.h"
#include "virta_dbagent.h"
#include "vs_procvar.h"

// The signal and stack size lists match the redundancy module's, while this module sets a pool of
// 300000 and a 6400000-byte heap.
OSEMAIN_EXPORT const char LMCONF[LMCONF_SIZE] = LMCONF_HEAD
    LMCONF_LINE("OSE_LM_POOL_SIZE", "300000")
    LMCONF_LINE("OSE_LM_SUPERVISOR_MODE", "NO")
    LMCONF_LINE("OSE_LM_SIGNAL_SIZES", "31,63,127,255,1023,4095,16383,65535")
    LMCONF_LINE("OSE_LM_MAIN_PRIORITY", "16")
    LMCONF_LINE("OSE_LM_STACK_SIZES", "256,512,1024,2048,4096,8192,16384,65535")
    LMCONF_LINE("OSE_LM_MAIN_NAME", "Vesmar_lm")
    LMCONF_LINE("OSE_LM_PROGRAM_TYPE", "APP_RAM")
    LMCONF_LINE("HEAP_SHARED_MODE", "True")
    LMCONF_LINE("OSE_LM_DATA_INIT", "YES")
    LMCONF_LINE("OSE_LM_EXEC_MODEL", "PRIVATE")
    LMCONF_LINE("OSE_LM_MAIN_STACK_SIZE", "4000")
    LMCONF_LINE("OSE_LM_HEAP_SIZE", "6400000")
    LMCONF_LINE("HEAP_SMALL_BUF_INIT_SIZE", "6400000")
    LMCONF_LINE("OSE_LM_BSS_INIT", "YES")
    LMCONF_BUILD_RECORDS("VSM10101_R1A");

namespace {

// Each pid is zeroed by buildEntryList, then set when its process is created.
PROCESS ifSupportPid, dbNamePid, servicePid;
OsemainProcessEntry ifSupport = osemainProcess("Vs_IfSupport_proc", Vs_IfSupport_proc, 2000, 10, &ifSupportPid);
OsemainProcessEntry dbName = osemainProcess("VsDb_name_proc", VsDb_name_proc, 768, 14, &dbNamePid);
// This stack of 65535 equals the largest value in OSE_LM_STACK_SIZES.
OsemainProcessEntry service = osemainProcess("MPSWAUE_main", MPSWAUE_main, 65535, 22, &servicePid);

void *const table[] = {&ifSupport, &dbName, &service};
OsemainConfig config = {OSEMAIN_FORMAT, 0, 0, 0, nullptr};
// crcInit runs first, so the CRC tables are filled before any process of the module is created.
const OsemainHook earlyHooks[] = {crcInit};
// osemainMallocEnvHook sets MALLOC_RETURN_ONLY_ON_SUCCESS in the block's environment before the
// later hooks run, and osemainUserHook does nothing; all five hooks run before the three processes
// are started.
const OsemainHook lateHooks[] = {osemainMallocEnvHook, osemainUserHook, VirtaDbAgent_fetchApi, VirtaPoly_init,
                                 teStartHook};

}  // namespace

const OsemainModule osemainModule = {&config, table, std::size(table), earlyHooks, std::size(earlyHooks),
                                     lateHooks, std::size(lateHooks)};

OSEMAIN_ENTRY
