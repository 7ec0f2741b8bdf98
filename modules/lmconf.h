/*
** Pieces every module's load-module configuration shares: the LMCONF
** section head, the build records, and the table-entry helpers.
*/
#pragma once

#include <iterator>

#include "osemain.h"

#define LMCONF_HEAD "OSE Configuration"
#define LMCONF_LINE(key, value) key "=" value "\n"
/* Build path; product and revision with build time; build host with build number and source revision. */
#define LMCONF_BUILD_RECORDS(identity)                                    \
  LMCONF_LINE("OSE_LM_IDENTITY", identity)                                \
  LMCONF_LINE("LM_PATH", LM_BUILD_PATH)                                   \
  LMCONF_LINE("LM_VERS", identity " " LM_BUILD_TIME)                      \
  LMCONF_LINE("LM_CMINFO", LM_BUILD_HOST " " LM_BUILD_NUMBER " " LM_SOURCE_REVISION)

constexpr size_t LMCONF_SIZE = 2048;

/* A static process of the module's own block, as every table of these modules has them. */
constexpr OsemainProcessEntry osemainProcess(const char *name, OSENTRYPOINT entry, uint32_t stack, uint8_t priority,
                                             PROCESS *pid) {
  return OsemainProcessEntry{0, 0, name, entry, stack, priority, 0, &osemainOwnBlock, nullptr, 0, pid};
}

/* The module entry the loader runs in the main process. */
#define OSEMAIN_ENTRY                   \
  OSEMAIN_EXPORT void lmEntry() {       \
    osemainCrtHook();                   \
    startLoadModule();                  \
  }
