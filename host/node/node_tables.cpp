/*
** The tables of the node (see node_tables.h). They come from the families
** of steps themselves, the one place that names every table version a
** service converts, so a family added to the services is known here too.
*/
#include "node_tables.h"

#include <sqlite3.h>

#include <set>
#include <sstream>

#include "finish_guard.h"
#include "sqlite_connection.h"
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

namespace {

/* The text of the system-constants row ("" where there is not exactly one). */
std::string system_constants_of(const std::string &file) {
  sqlite3 *db = nullptr;
  std::string text;
  int rows = 0;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt *query = nullptr;
    std::string sql = std::string("select systemConstants from ") + SYSCONST_TABLE;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK)
      while (sqlite3_step(query) == SQLITE_ROW && ++rows == 1)
        if (const unsigned char *column = sqlite3_column_text(query, 0)) text = reinterpret_cast<const char *>(column);
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return rows == 1 ? text : "";
}

/* Whether every constant of the text is one CONVERT keeps (1000 to 1009). */
bool only_kept_constants(const std::string &constants) {
  std::stringstream pieces(constants);
  for (std::string piece; std::getline(pieces, piece, ',');) {
    std::string key = piece.substr(0, piece.find(':'));
    if (key.size() != 4 || key.compare(0, 3, "100") != 0 || key[3] < '0' || key[3] > '9') return false;
  }
  return true;
}

/* A table FINISH would drop that the file holds beside a newer version of
** its chain, as "T with its newer version V" ("" when there is none):
** CONVERT carried it on, and no FINISH has run since. */
std::string converted_table_left(const std::string &file) {
  std::vector<std::string> tables;
  /* A file whose tables cannot be read is refused by the check of a half
  ** converted file before anything is kept or sent: nothing to tell here. */
  if (!db::tables_in(file, &tables).ok()) return "";
  std::set<std::string, Caseless> held(tables.begin(), tables.end());
  for (const SueListEntry &entry : MPSWAUE_finishList)
    for (const char *table : MPSWAUE_tablesDroppedBy(entry)) {
      if (held.count(table) == 0) continue;
      for (const std::string &newer : MPSWAUE_newerVersionsOf(table))
        if (held.count(newer) != 0) return std::string(table) + " with its newer version " + newer;
    }
  return "";
}

}  // namespace

std::string convert_done_in(const std::string &file) {
  std::string constants = system_constants_of(file);
  if (constants.empty() || !only_kept_constants(constants)) return "";
  std::string left = converted_table_left(file);
  if (left.empty()) return "";
  return std::string("its system constants, ") + SYSCONST_TABLE + ", hold only those CONVERT keeps (1000 to 1009), "
         "and it holds " + left + ", which FINISH drops";
}

}  // namespace host
