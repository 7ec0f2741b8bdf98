/*
** TEMPORARY: declaration of the database client's function table that the
** platform clients fetch at module start, until platform_clients/
** virta_dbagent.h exists. Delete this file and include that header instead
** once it does.
*/
#pragma once

#include "database_api.h"
#include "virta_database.h"

/* The database client's function table, filled once at module start. */
extern VirtaDbApi virtaDbApi;
