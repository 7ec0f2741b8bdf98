/*
** The node program's checks of its database files (see database_checks.h).
*/
#include "database_checks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "database_files.h"
#include "node.h"
#include "node_tables.h"
#include "sqlite_connection.h"
#include "upgrade_record.h"

namespace host {
namespace {

/* How the checks before the run wait for a lock another program holds. */
db::LockWait start_lock_wait(const std::map<std::string, std::string> &settings, const std::string &file) {
  db::LockWait wait;
  wait.timeout_ms = static_cast<int>(setting_number(settings, "db.busy_timeout_ms"));
  wait.waiting = [file, ms = wait.timeout_ms] {
    fprintf(stderr, "node: %s is locked by another program: waiting up to %d ms\n", file.c_str(), ms);
  };
  return wait;
}

/* Whether the node lock of a file is ours; says why not on stderr. */
bool locked(const std::string &file, NodeLock lock) {
  if (lock == NodeLock::Taken) return true;
  if (lock == NodeLock::Held)
    fprintf(stderr, "node: database %s is in use by another node program (one node per database)\n", file.c_str());
  else
    fprintf(stderr, "node: cannot lock %s: %s\n", file.c_str(), strerror(errno));
  return false;
}

/* Why a file that SQLite can use is still no database of this node ("" when
** it is): another program's file, which holds tables but none that a
** service converts (a trigger would add the services' tables to it), or
** one whose tables cannot be read. A file that holds no tables at all is a
** new database, and goes on (said above). */
std::string not_the_nodes(const std::string &file, bool holds_tables, const db::LockWait &wait) {
  if (!holds_tables) return "";
  std::vector<std::string> tables;
  if (db::Outcome read = db::tables_in(file, &tables, wait); !read.ok())
    return read.text + db::lock_advice(read, wait.timeout_ms);
  std::string listed;
  for (const std::string &table : tables) {
    if (is_node_table(table)) return "";
    if (listed.size() < 60) listed += (listed.empty() ? "" : ", ") + table;
    else if (listed.back() != '.') listed += ", ...";
  }
  return "database " + file + " holds no table of the node (it holds " + listed + "): it is another program's "
         "file, to which the services would add their tables; name the node's database with --db";
}

/* A record, a journal or a socket is another file's, whatever SQLite would
** make of it with --create-db: named for what it is. A file that is no
** database at all SQLite names so below. */
std::string wrong_kind(const std::string &file) {
  PathKind kind = what_is_at(file);
  if (kind.kind != PathKind::Record && kind.kind != PathKind::Journal && kind.kind != PathKind::Socket) return "";
  return "--db " + what_is_at_text(file, kind) +
         ": --db takes a SQLite database, or nothing there with --create-db; name another file";
}

}  // namespace

ExitStatus check_databases(const std::vector<std::string> &files, bool create_db,
                           const std::map<std::string, std::string> &settings) {
  for (const std::string &file : files) {
    std::error_code ignored;
    bool existed = std::filesystem::exists(file, ignored);
    if (std::string refusal = wrong_kind(file); !refusal.empty()) {
      fprintf(stderr, "node: %s\n", refusal.c_str());
      return kExitUnusable;
    }
    if (std::string refusal = folder_refusal(file, create_db ? FolderUse::Write : FolderUse::Enter,
                                                   "--create-db makes a file, not its folder: mkdir -p makes it");
        !refusal.empty()) {
      fprintf(stderr, "node: database file %s: %s\n", file.c_str(), refusal.c_str());
      return kExitUnusable;
    }
    /* the copy an upgrade kept is its way back: a run on it would convert the copy and leave the upgrade
    ** without one; one that is gone is not made anew under its name, empty */
    if (std::optional<KeptCopy> kept = kept_copy(file)) {
      fprintf(stderr, "node: %s, no database to run on; name %s with --db\n", kept_copy_text(file, *kept).c_str(),
              kept->database.c_str());
      return kExitUnusable;
    }
    if (!create_db && !existed) {
      fprintf(stderr, "node: database file %s does not exist (--create-db makes a new one)\n", file.c_str());
      return kExitUnusable;
    }
    if (std::string refusal = several_names_refusal(file); !refusal.empty()) {
      fprintf(stderr, "node: %s\n", refusal.c_str());
      return kExitUnusable;
    }
    db::LockWait wait = start_lock_wait(settings, file);
    /* a file that cannot even be opened to lock is left to SQLite's words */
    NodeLock early = existed ? take_node_lock(file) : NodeLock::Unopenable;
    if (early == NodeLock::Held && !locked(file, early)) return kExitUnusable;
    auto use = create_db ? db::FileUse::Create : db::FileUse::Write;
    db::Outcome usable = db::check_database_file(file, use, wait);
    if (!usable.ok()) {
      fprintf(stderr, "node: %s%s\n", usable.text.c_str(), db::lock_advice(usable, wait.timeout_ms).c_str());
      return kExitUnusable;
    }
    if (!locked(file, take_node_lock(file))) return kExitUnusable;
    bool tables = false;
    db::Outcome whole = db::check_integrity(file, db::Integrity::Quick, &tables, wait);
    if (!whole.ok()) {
      fprintf(stderr, "node: %s%s\n", whole.text.c_str(), db::lock_advice(whole, wait.timeout_ms).c_str());
      return kExitUnusable;
    }
    if (!tables && existed) fprintf(stderr, "node: database %s holds no tables\n", file.c_str());
    if (std::string refusal = not_the_nodes(file, tables, wait); !refusal.empty()) {
      fprintf(stderr, "node: %s\n", refusal.c_str());
      return kExitUnusable;
    }
  }
  return kExitDone;
}

}  // namespace host
