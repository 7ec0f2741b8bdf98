/*
** make_node_database: writes a node database in the previous software's
** layout (node_database_generator.h).
**
**   make_node_database FILE N    FILE anew, N rows per table family
**   make_node_database --list    the tables, their families and columns, and
**                                the CONVERT steps no family entry covers
**   make_node_database --fro KIND I   the FRO id of object I (from 0) of a
**                                kind (sector, carrier, antennaBranch, ...)
*/
#include <cstdio>
#include <cstdlib>
#include <string>

#include "node_database_generator.h"

namespace {

int list() {
  for (const node_db::GeneratedTable &t : node_db::node_tables(2)) {
    printf("%s (%s, %s%s):", t.name.c_str(), t.family.c_str(), t.kind.c_str(), t.onePerNode ? ", one per node" : "");
    for (const std::string &c : t.columns) printf(" %s", c.c_str());
    printf("\n");
  }
  for (const std::string &step : node_db::uncovered_convert_steps()) printf("not covered: %s\n", step.c_str());
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 2 && std::string(argv[1]) == "--list") return list();
  if (argc == 4 && std::string(argv[1]) == "--fro") {
    if (!node_db::known_kind(argv[2])) {
      fprintf(stderr, "make_node_database: no kind of object %s\n", argv[2]);
      return 2;
    }
    printf("%d\n", node_db::fro_id(argv[2], atoll(argv[3])));
    return 0;
  }
  char *end = nullptr;
  long long n = argc == 3 ? strtoll(argv[2], &end, 10) : 0;
  if (argc != 3 || *end != '\0' || n < 1 || n > 60000) {
    fprintf(stderr, "usage: make_node_database FILE N   (N rows per table family, 1 to 60000)\n"
                    "       make_node_database --list\n"
                    "       make_node_database --fro KIND INDEX\n");
    return 2;
  }
  std::string error;
  if (!node_db::write_node_database(argv[1], n, error)) {
    fprintf(stderr, "make_node_database: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
