/*
** Whether a database is the node's: the names of the tables the services
** convert, read from their table families (the steps' old and new tables)
** and the system-constants table, so that the node program can refuse
** another program's file before a trigger adds the services' tables to it.
*/
#pragma once

#include <string>
#include <vector>

namespace host {

/* Whether table (any case) is one that a service's step reads or writes. */
bool is_node_table(const std::string &table);


}  // namespace host
