/*
** TEMPORARY: declarations of the database client adapter of the platform
** clients (database name tracking and the fetched client function table)
** until platform_clients/virta_database.h and virta_dbagent.h exist. Delete
** this file and include those headers instead once they do.
*/
#pragma once

#include "database_api.h"

/* The database client's function table, filled once at module start. */
extern VirtaDbApi virtaDbApi;

/* Waits until the database name is known; 1 with the name, 0 without. */
int VirtaDb_getName(const char **name);
