/*
** A node's configuration database in the layout of the previous software,
** of any size: one version of every chain that the CONVERT list reads, the
** oldest from which the CONVERT run alone carries the chain to its newest
** version (past the links that only a request runs or no list runs), the
** tables that only the traffic application's requests read (of chains the
** CONVERT list does not read), with N rows per table family, the digital
** cable table (which no step converts, but whose FRO ids the cable requests
** count new cables above) and the system-constants table. On request the
** HS-scheduler node table is in the older layout that ZBTINITIATE converts.
**
** The tables and their columns come from the table families themselves
** (the layouts the steps give those versions), so a family that is added
** to the lists is covered by one entry in the generator's table of
** families (node_database_generator.cpp), which says what the family's rows
** stand for and which of their columns refer to rows of other tables.
** Rows are consistent across tables the way a real node's are: each row's
** theclientsuniqueid is the FRO id of the object it stands for (FRO ids
** are ((kind + 1) << 16) + index + 1, where kind is the number of the kind
** of object in the generator's list of kinds: sector 0, carrier 1, ...),
** and a reference column holds the FRO id of an existing object of the
** kind it refers to (antenna branches two to a sector, every carrier on a
** sector, devices two to a device set, device sets on groups, groups on
** auxiliary plug-in units, cables between plug-in units, antenna branches
** and TMAs, ...). Every other column holds its layout's default.
** A chain with an integer-only step carries at most that table's limit of
** rows (1000), so its seeded table gets no more than that.
**
**   make_node_database [--overwrite] FILE ROWS  writes FILE, ROWS rows per family
**   make_node_database --list       the tables it writes, with their families
**   make_node_database --fro KIND I the FRO id of object I (from 0) of a kind
*/
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace node_db {

/* One table the generator writes. */
struct GeneratedTable {
  std::string name;      /* as the step spells it */
  std::string family;    /* the family's name; "system constants" and "digital cable" for the unconverted tables */
  std::string kind;      /* the objects its rows stand for */
  int64_t rows;          /* for the N given */
  bool onePerNode;       /* a node-level table: one row whatever N is */
  std::vector<std::string> columns;
  /* Columns that hold FRO ids of other objects: column and kind. */
  std::vector<std::pair<std::string, std::string>> references;
  /* The newest versions of its chain, which CONVERT carries its rows to;
  ** none for a table that only requests read. */
  std::vector<std::string> newest = {};
};

/* What a database holds beside its size. */
struct NodeDatabaseShape {
  /* The HS-scheduler node table in the layout that ZBTINITIATE converts
  ** (BcLrsHschZbtMgrC_3), as older nodes hold it, instead of the version
  ** the CONVERT list reads; the system constants then hold 139 (100), the
  ** node's maximum scheduled rate that ZBTINITIATE reads. */
  bool zbtInitiateNodeTable = false;
};

/* The tables for N rows per family, in the order they are written. */
std::vector<GeneratedTable> node_tables(int64_t rows_per_family, NodeDatabaseShape shape = {});

/* CONVERT steps that read an old table no family entry of the generator
** describes (a family not in its table yet); empty when it covers all. */
std::vector<std::string> uncovered_convert_steps();

/* What is wrong with the tables written, empty when nothing is: a seeded
** table's newest version that the CONVERT run does not carry it to ("TABLE
** does not reach NEWEST": a gap after the seeded version), and two tables
** of one chain ("A and B are versions of one chain": a node holds one). */
std::vector<std::string> seeding_faults();

/* True for a table that a step converts into a newer version. */
bool is_old_version(const std::string &table);

/* The newest versions of the chain from a table on, as the steps spell
** them: those that no step converts further, reached by the steps of every
** family; the table itself (in lower case) when no step converts it. */
std::vector<std::string> newest_versions(const std::string &table);

/* The FRO id of object index i (from 0) of a kind; -1 for an unknown kind. */
int32_t fro_id(const std::string &kind, int64_t index);
bool known_kind(const std::string &kind);
/* Every kind of object, in the order of their numbers. */
std::vector<std::string> kinds();

/* Why FILE may not be written ("" when it may): nothing there may be; an
** existing database or other file only where overwrite says so; never a
** kept copy, an upgrade record, a journal, a socket or a folder
** (host::what_is_at), a database a node program holds, or one with an
** upgrade's record or copies beside it. */
std::string write_refusal(const std::string &file, bool overwrite);

/* Writes the database anew (overwrite: an existing file it may write);
** false with the reason when write_refusal refused the file or SQLite did. */
bool write_node_database(const std::string &file, int64_t rows_per_family, std::string &error,
                         NodeDatabaseShape shape = {});

}  // namespace node_db
