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

/* What in a database file shows that CONVERT converted it and no FINISH
** has run since ("" when nothing does): its system constants hold only
** those the system-constants service's CONVERT keeps, and it holds a table
** that FINISH drops beside a newer version of its chain, as Vesmar's FINISH
** reads it. The system-constants service's turn of CONVERT comes last, and
** only once every other service confirmed its own, so its mark stands for
** the whole CONVERT. The file is read, not its record, since a file put
** back by hand and one converted with the copy off are known only there;
** a file FINISH has finished takes a new upgrade's CONVERT. */
std::string convert_done_in(const std::string &file);


}  // namespace host
