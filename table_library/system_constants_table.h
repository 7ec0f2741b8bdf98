/*
** The node's system-constants table: the one table Qolden converts, the
** table from which Vesmar's steps read single constants, and one of the
** tables by which the node program knows a database for the node's. All
** three take its name from here.
*/
#pragma once

inline constexpr char SYSCONST_TABLE[] = "BcNmSysConstHandlerC_1";
