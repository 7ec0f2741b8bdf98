/*
** The database as platform processes: the agent "Osa_dbAgent_proc" that
** hands the client library's function table to load modules, and the
** publisher of the name-server service "Vs_database".
**
** The publisher's process name tells clients the database name: a
** publisher "abc/Vs_rtrdb_supervisor" stands for database "ose/abc/rtrdb",
** one named "db1" for "ose/db1". Node settings:
**   db.publisher   process name of the node's publisher (default
**                  "Vs_rtrdb_supervisor", database "ose/rtrdb")
**   db.publish     "0": the publisher starts without publishing
** Tests start further publishers and make any publisher withdraw and
** publish again (set_publication, or HOST_PUBLICATION_REQ).
*/
#pragma once

#include <string>

#include "kernel.h"

namespace host {

class Node;

constexpr char kDatabaseService[] = "Vs_database";
constexpr char kDefaultDatabasePublisher[] = "Vs_rtrdb_supervisor";

/* The library state, the agent and the node's publisher. */
void start_database_services(Node &node);

PROCESS start_database_publisher(Node &node, const std::string &process_name, bool publish_now = true);

/* Makes a publisher (or the upgrade control) publish or withdraw; from a
** process of the node it waits for the answer, from a host thread not. */
void set_publication(Node &node, PROCESS publisher, bool publish);

}  // namespace host
