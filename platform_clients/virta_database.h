/*
** Database name tracking: the static process VsDb_name_proc follows the
** name-server service "Vs_database" and keeps the database name that
** connections use; VirtaDb_getName waits until one is known.
*/
#pragma once

#include <cstdint>

#include "kernel.h"

constexpr SIGSELECT NS_SUBSCRIBE_REQ = 31608;
constexpr SIGSELECT NS_SUBSCRIBE_CFM = 31610;
constexpr SIGSELECT NS_PUBLISHED_IND = 31611;
constexpr SIGSELECT NS_UNPUBLISHED_IND = 31612;

/* A derived name is held whole: a name that did not fit would connect to
** another database. */
constexpr size_t VIRTA_DB_NAME_SIZE = 256;

struct VirtaDbNameState {
  char storedName[VIRTA_DB_NAME_SIZE];
  uint8_t known;
  uint8_t changed;
  char buildBuffer[VIRTA_DB_NAME_SIZE];
};

extern VirtaDbNameState virtaDbName;

int VirtaDb_getName(const char **name);
int VirtaDb2_getName(const char **name, uint32_t seconds);
const char *VirtaDb_buildDbName(char *publisher);
void VsDb_name_proc();

/* ---- synchronous SQL routines (nothing in the modules calls them) ---- */

struct VirtaDbHandles {
  uint32_t environment;
  uint32_t connection;
  uint32_t statement;
  uint32_t connected;
};

int VirtaDb_init(VirtaDbHandles *handles);
int VirtaDb_disconnect(VirtaDbHandles *handles);
int VirtaDb_reconnect(VirtaDbHandles *handles);
int VirtaDb_handleSignal(VirtaDbHandles *handles, SIGNAL **signal);
/* A heap text the caller frees with free(). */
char *VirtaDb_diagText(int16_t handleType, uint32_t handle, int *disconnected);
/* A copy in a kernel buffer the caller frees with free_buf. */
void VirtaDb_getError(int16_t handleType, uint32_t handle, char **copy, int *disconnected);
int VirtaDb_tableExists(VirtaDbHandles *handles, const char *table, int *exists);
