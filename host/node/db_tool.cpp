/*
** A small helper of the README's run command: runs SQL statements on a
** database file and prints what queries return, one row a line with the
** columns separated by " | ".
**
**   db_tool FILE "SQL" ["SQL" ...]
**   db_tool FILE --tables          every table with its rows
*/
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

/* Prints the column names before the first row of each statement. */
int print_row(void *header_done, int columns, char **values, char **names) {
  bool &done = *static_cast<bool *>(header_done);
  if (!done) {
    std::string header;
    for (int i = 0; i < columns; i++) header += (i ? " | " : "") + std::string(names[i]);
    printf("  %s\n", header.c_str());
    done = true;
  }
  std::string line;
  for (int i = 0; i < columns; i++) line += (i ? " | " : "") + std::string(values[i] ? values[i] : "NULL");
  printf("  %s\n", line.c_str());
  return 0;
}

int run(sqlite3 *db, const std::string &sql) {
  char *error = nullptr;
  bool header_done = false;
  if (sqlite3_exec(db, sql.c_str(), print_row, &header_done, &error) == SQLITE_OK) return 0;
  fprintf(stderr, "db_tool: %s: %s\n", sql.c_str(), error ? error : "failed");
  sqlite3_free(error);
  return 1;
}

int collect_name(void *names, int, char **values, char **) {
  static_cast<std::vector<std::string> *>(names)->push_back(values[0]);
  return 0;
}

int print_tables(sqlite3 *db) {
  std::vector<std::string> names;
  sqlite3_exec(db, "select name from sqlite_master where type='table' order by name", collect_name, &names,
               nullptr);
  int failed = 0;
  for (const auto &name : names) {
    printf("%s\n", name.c_str());
    std::string quoted;
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    failed |= run(db, "select * from \"" + quoted + "\"");
  }
  return failed;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: db_tool FILE \"SQL\" [\"SQL\" ...] | db_tool FILE --tables\n");
    return 2;
  }
  sqlite3 *db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) {
    fprintf(stderr, "db_tool: cannot open %s\n", argv[1]);
    return 1;
  }
  int failed = 0;
  for (int i = 2; i < argc; i++) failed |= std::string(argv[i]) == "--tables" ? print_tables(db) : run(db, argv[i]);
  sqlite3_close(db);
  return failed;
}
