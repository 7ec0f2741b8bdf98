/*
** make_node_database: writes a node database in the previous software's
** layout (node_database_generator.h).
**
**   make_node_database FILE N    FILE anew, N rows per table family
**   make_node_database --list    the tables, their families and columns, and
**                                the CONVERT steps no family entry covers
**   make_node_database --fro KIND I   the FRO id of object I (from 0) of a
**                                kind (sector, carrier, antennaBranch, ...)
**   make_node_database --help    the usage, on stdout
*/
#include <cstdio>
#include <cstdlib>
#include <string>

#include "node_database_generator.h"

namespace {

const char kUsage[] =
    "usage: make_node_database FILE N          writes FILE anew, N rows per table family (1 to 60000)\n"
    "       make_node_database --list          the tables, their families and columns\n"
    "       make_node_database --fro KIND I    the FRO id of object I (from 0) of a kind of object\n"
    "       make_node_database --help\n";

constexpr long long kMostRows = 60000;
constexpr long long kMostIndex = 65534; /* past it the FRO id would be another kind's */

int usage() {
  fputs(kUsage, stderr);
  return 2;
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

int main(int argc, char **argv) {
  std::string first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && first == "--list") return list();
  if (argc == 4 && first == "--fro") return fro(argv[2], argv[3]);
  long long n = argc == 3 ? whole_number(argv[2], 1, kMostRows) : -1;
  if (n < 0 || first.rfind("--", 0) == 0) return usage();
  std::string error;
  if (!node_db::write_node_database(argv[1], n, error)) {
    fprintf(stderr, "make_node_database: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
