/*
** Load-module start-up: the static process table of a module, its start
** hooks, and startLoadModule, which creates the module's processes in table
** order, starts them and then supervises them for ever. Also the CRC lookup
** tables that the early hook crcInit builds.
**
** Each module supplies one OsemainModule (its generated configuration,
** modules/<name>_config.cpp); startLoadModule reads it.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel.h"

using OsemainHook = void (*)();

struct OsemainProcessEntry;

struct OsemainBlockEntry {
  uint32_t kind; /* non-zero */
  const char *name;
  uint32_t user;
  PROCESS *remoteCallServer; /* pid variable of the server, or &osemainNoServer */
  uint8_t supervisorMode;
  uint32_t poolSize;
  uint32_t signalSizeCount;
  uint32_t signalSizes[4];
  uint32_t stackSizeCount;
  uint32_t stackSizes[4];
  uint32_t poolBase;
  PROCESS bid;
};

/* One redirection item; the record's items are rewritten in place into the
** kernel's form ({pairs, default pid} then {signal, pid} pairs) once every
** target exists. */
struct OsemainRedirectionItem {
  uint32_t signalNumber;
  uint32_t last;
  const OsemainProcessEntry *target; /* or &osemainNoDefault on the last item */
};
/* Items of 12 bytes on the 32-bit target. */
static_assert(sizeof(void *) != 4 || sizeof(OsemainRedirectionItem) == 12);

struct OsemainRedirection {
  uint32_t resolved;
  OsemainRedirectionItem *items;
};

struct OsemainProcessEntry {
  uint32_t kind; /* 0 */
  uint32_t type;
  const char *name;
  OSENTRYPOINT entry;
  uint32_t stackSize;
  uint8_t priority;
  uint32_t timeSlice;
  OsemainBlockEntry *block; /* or &osemainOwnBlock */
  OsemainRedirection *redirection;
  uint16_t vector;
  PROCESS *pid;
};

struct OsemainConfig {
  uint32_t format; /* must be 5 at start; cleared after the check */
  uint32_t runOnce;
  uint32_t blockCount;
  uint32_t processCount;
  void **entries; /* the entry list, built at start */
};

constexpr uint32_t OSEMAIN_FORMAT = 5;
constexpr OSERRCODE OSEMAIN_EBAD_CONFIG = 0x9523;
constexpr OSERRCODE OSEMAIN_ENOT_CREATED = 0x9520;
constexpr OSERRCODE OSEMAIN_EUNEXPECTED = 0xFFFFFFFE;

/* A module's generated start-up data. */
struct OsemainModule {
  OsemainConfig *config;
  void *const *table; /* entries in table order: OsemainBlockEntry* or OsemainProcessEntry* */
  size_t tableLength;
  const OsemainHook *earlyHooks;
  size_t earlyHookCount;
  const OsemainHook *lateHooks;
  size_t lateHookCount;
};

extern const OsemainModule osemainModule; /* defined by each module */

extern OsemainBlockEntry osemainOwnBlock;
extern PROCESS osemainNoServer;
extern const OsemainProcessEntry osemainNoDefault;

[[noreturn]] void startLoadModule();
void killOwnBlock();
void osemainUserHook();
void osemainCrtHook();
/* Late hook: MALLOC_RETURN_ONLY_ON_SUCCESS=TRUE on the module's own block. */
void osemainMallocEnvHook();

/* CRC lookup tables. */
extern uint16_t crc8Table[256];
extern uint16_t crc16Table[256];
void crcMakeTable(uint16_t polynomial, int width, uint16_t *table);
void crcInit();
uint16_t crc8Update(const void *data, uint16_t length, uint16_t crc);
uint16_t crc16Update(const void *data, uint16_t length, uint16_t crc);

/* The module entry: run-time start-up, then startLoadModule. */
#define OSEMAIN_EXPORT extern "C" __attribute__((visibility("default")))
