/*
** The node program's checks of its database files before anything runs.
** A database file in a folder that does not exist or that this user may
** not enter (or write, to make the file), one that does not exist (unless
** the run may create it), has several names (hard links), is used by
** another node program (one node per database: the program holds a lock on
** each file for its whole life, database_files.h), cannot be opened, is
** read-only (by its mode too, which root would pass), is no database or
** fails SQLite's quick check ends the program at once with the cause:
** modules would otherwise convert a new empty database or a damaged one,
** wait for a connection that never comes, or convert under another node's
** hands. A lock that another program holds on a file is waited for
** (db.busy_timeout_ms), with a line on stderr when the wait begins; one
** held past it ends the program with who may hold it and how to wait
** longer. A database that holds no tables (a file of 0 bytes is one) is
** said on stderr, and the run goes on; one that holds tables but none that
** a service converts (another program's file), and the copy that an
** upgrade under way kept, end it with the cause.
*/
#pragma once

#include <map>
#include <string>
#include <vector>

#include "exit_status.h"

namespace host {

/* Checks each file (create_db: a missing one is made) with the node's
** settings, saying on stderr what ends the run; kExitDone when the run may
** go on, kExitUnusable when it may not. The lock of each file good so far
** is held from here on. */
ExitStatus check_databases(const std::vector<std::string> &files, bool create_db,
                           const std::map<std::string, std::string> &settings);

}  // namespace host
