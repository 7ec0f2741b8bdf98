/*
** The tables of the node (see node_tables.h). They come from the families
** of steps themselves, the one place that names every table version a
** service converts, so a family added to the services is known here too.
*/
#include "node_tables.h"

#include <set>

#include "sue_lists.h"
#include "sue_templates.h"
#include "system_constants_table.h"

namespace host {
namespace {

struct Caseless {
  bool operator()(const std::string &a, const std::string &b) const {
    return sueCompareNames(a.c_str(), b.c_str()) < 0;
  }
};

const std::set<std::string, Caseless> &node_tables() {
  static const std::set<std::string, Caseless> tables = [] {
    std::set<std::string, Caseless> names{SYSCONST_TABLE};
    for (const SueFamily *family : MPSWAUE_families)
      for (size_t i = 0; i < family->rowCount; i++)
        for (const char *table : {family->rows[i].oldTable, family->rows[i].newTable})
          if (table != nullptr && *table != '\0') names.insert(table);
    return names;
  }();
  return tables;
}

}  // namespace

bool is_node_table(const std::string &table) { return node_tables().count(table) != 0; }

}  // namespace host
