/*
** make_node_database: writes a node database in the previous software's
** layout (node_database_generator.h).
**
**   make_node_database [--overwrite] FILE ROWS
**                                FILE, ROWS rows per table family
**   make_node_database --list    the tables, their families and columns, and
**                                the CONVERT steps no family entry covers
**   make_node_database --fro KIND I   the FRO id of object I (from 0) of a
**                                kind (sector, carrier, antennaBranch, ...)
**   make_node_database --help    the usage, on stdout (-h too)
**
** A wrong command line says what is wrong (a word missing or too many, a
** number out of range, a FILE that is a folder) before the usage, with
** status 2. A family whose chain carries fewer rows than ROWS gets as many
** as it carries, and the program says so.
**
** FILE is a file that does not exist; an existing database or other file
** is written anew only with --overwrite. It never writes a database that is
** in use or in an upgrade, nor another file's: a FILE that a node program
** holds, that has an upgrade's record or copies beside it, or that is a
** kept copy, an upgrade record, a journal, a socket or a folder is refused
** with status 2, naming what it is (node_db::write_refusal).
*/
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "database_files.h"
#include "upgrade_record.h"
#include "node_database_generator.h"

namespace {

const char kUsage[] =
    "usage: make_node_database [--overwrite] FILE ROWS\n"
    "                                          writes FILE, ROWS rows per table family (1 to 60000); an existing\n"
    "                                          database or file only with --overwrite, never a kept copy, an\n"
    "                                          upgrade record or a database in use\n"
    "       make_node_database --list          the tables, their families and columns\n"
    "       make_node_database --fro KIND I    the FRO id of object I (from 0) of a kind of object\n"
    "       make_node_database --help (or -h)\n";

constexpr long long kMostRows = 60000;
constexpr long long kMostIndex = 65534; /* past it the FRO id would be another kind's */

int usage() {
  fputs(kUsage, stderr);
  return 2;
}

/* What is wrong with the command line, then the usage. */
int wrong(const std::string &why) {
  fprintf(stderr, "make_node_database: %s\n", why.c_str());
  return usage();
}

/* The words after the first that its form takes: none past `takes`. */
int check_count(const std::vector<std::string> &args, size_t takes, const std::string &missing) {
  if (args.size() < takes + 1) return wrong(missing);
  if (args.size() > takes + 1) return wrong("one word too many: \"" + args[takes + 1] + "\"");
  return 0;
}

/* A whole number from low to high in decimal digits; -1 for any other text. */
long long whole_number(const char *text, long long low, long long high) {
  char *end = nullptr;
  long long n = strtoll(text, &end, 10);
  bool digits = *text >= '0' && *text <= '9';
  return digits && *end == '\0' && n >= low && n <= high ? n : -1;
}

int list() {
  for (const node_db::GeneratedTable &t : node_db::node_tables(2)) {
    printf("%s (%s, %s%s):", t.name.c_str(), t.family.c_str(), t.kind.c_str(), t.onePerNode ? ", one per node" : "");
    for (const std::string &c : t.columns) printf(" %s", c.c_str());
    printf("\n");
  }
  for (const std::string &step : node_db::uncovered_convert_steps()) printf("not covered: %s\n", step.c_str());
  return 0;
}

int fro(const std::string &kind, const char *index_text) {
  if (!node_db::known_kind(kind)) {
    std::string kinds;
    for (const std::string &k : node_db::kinds()) kinds += (kinds.empty() ? "" : ", ") + k;
    fprintf(stderr,
            "make_node_database: no kind of object %s; the kinds are %s (--list shows which tables hold each)\n",
            kind.c_str(), kinds.c_str());
    return 2;
  }
  long long index = whole_number(index_text, 0, kMostIndex);
  if (index < 0) {
    fprintf(stderr, "make_node_database: --fro takes an index from 0 to %lld, not \"%s\"\n", kMostIndex, index_text);
    return 2;
  }
  printf("%d\n", node_db::fro_id(kind, index));
  return 0;
}

}  // namespace

/* Says which families hold fewer rows than asked: their chains carry no
** more (a step of integer-only tables takes at most 1000 rows). */
void say_capped(long long rows) {
  std::map<int64_t, std::set<std::string>> families;
  for (const node_db::GeneratedTable &t : node_db::node_tables(rows))
    if (!t.onePerNode && t.rows < rows) families[t.rows].insert(t.family);
  for (const auto &[held, names] : families) {
    std::string listed;
    for (const std::string &name : names) listed += (listed.empty() ? "\"" : ", \"") + name + "\"";
    printf("make_node_database: %lld rows, not %lld, in the tables of the families %s: a step of their chains "
           "carries no more\n",
           static_cast<long long>(held), rows, listed.c_str());
  }
}

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string first = args.empty() ? "" : args[0];
  if (first == "--help" || first == "-h") {
    if (int wrong_count = check_count(args, 0, "")) return wrong_count;
    fputs(kUsage, stdout);
    return 0;
  }
  if (first == "--list") {
    if (int wrong_count = check_count(args, 0, "")) return wrong_count;
    return list();
  }
  if (first == "--fro") {
    if (int wrong_count = check_count(args, 2, args.size() < 2 ? "--fro KIND I: KIND and I are missing"
                                                               : "--fro KIND I: I is missing"))
      return wrong_count;
    return fro(args[1], args[2].c_str());
  }
  bool overwrite = first == "--overwrite";
  if (overwrite) {
    args.erase(args.begin());
    first = args.empty() ? "" : args[0];
  }
  if (first.rfind("-", 0) == 0) return wrong("unknown option " + first);
  if (int wrong_count = check_count(args, 1, args.empty() ? "FILE and ROWS are missing"
                                                          : "ROWS is missing: the rows per table family"))
    return wrong_count;
  long long rows = whole_number(args[1].c_str(), 1, kMostRows);
  if (rows < 0)
    return wrong("ROWS takes a whole number from 1 to " + std::to_string(kMostRows) + ", not \"" + args[1] + "\"");
  std::error_code ignored;
  if (std::filesystem::is_directory(first, ignored)) {
    fprintf(stderr, "make_node_database: %s is a folder, not a database file: nothing written\n", first.c_str());
    return 2;
  }
  if (std::string refusal = host::folder_refusal(first, host::FolderUse::Write,
                                                 "make_node_database makes a file, not its folder: mkdir -p makes it");
      !refusal.empty()) {
    fprintf(stderr, "make_node_database: database file %s: %s: nothing written\n", first.c_str(), refusal.c_str());
    return 2;
  }
  if (std::string refusal = node_db::write_refusal(first, overwrite); !refusal.empty()) {
    fprintf(stderr, "make_node_database: %s: not written\n", refusal.c_str());
    return 2;
  }
  std::string error;
  if (!node_db::write_node_database(first, rows, error)) {
    fprintf(stderr, "make_node_database: %s\n", error.c_str());
    return 1;
  }
  say_capped(rows);
  return 0;
}
