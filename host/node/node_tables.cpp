/*
** The tables of the node (see node_tables.h). They come from the families
** of steps themselves, the one place that names every table version a
** service converts, so a family added to the services is known here too.
*/
#include "node_tables.h"

#include <sqlite3.h>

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

std::vector<std::string> tables_in(const std::string &file) {
  std::vector<std::string> tables;
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "select name from sqlite_master where type = 'table' order by name", -1, &stmt,
                           nullptr) == SQLITE_OK)
      while (sqlite3_step(stmt) == SQLITE_ROW) tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return tables;
}

}  // namespace host
