/*
** A small helper of the README's run command: runs SQL statements on a
** database file and prints what queries return, one row a line with the
** columns separated by " | "; prints every table; puts back a copy that the
** upgrade control kept before CONVERT.
**
**   db_tool [--create] FILE "SQL" ["SQL" ...]
**   db_tool FILE --tables          every table with its rows
**   db_tool FILE --counts          every table with its number of rows,
**                                  "TABLE ROWS" a line, by name
**   db_tool FILE --restore COPY [--undo-ended-upgrade]
**                                  FILE becomes the database in COPY again
**   db_tool --help (or -h)         the usage, on stdout
**
** A FILE that does not exist is refused (a mistyped name would otherwise
** read as an empty database) unless --create asks for a new one; --create
** on a database that exists says that the statements add to it. An upgrade
** record, a journal of SQLite's, a socket or a file that is no database
** (host::what_is_at) is no FILE of any form, a restore's included. Any other
** argument that looks like an option ("--" and a letter) is a usage error
** (SQLite would take it for a comment and do nothing), and so is --tables
** or --counts with other words; SQL text may still
** begin with a comment ("-- text", a blank after the dashes). A wrong
** command line says what is wrong (no FILE, an option before it, nothing
** to do with it), then the usage. A FILE that no one may write by its mode
** is only read, by root too.
**
** --restore refuses while a node program uses FILE (it holds the node lock,
** database_files.h), and refuses a COPY that is not a whole database: one
** that fails SQLite's integrity check or is empty (what an interrupted
** copy of an older version left). A healthy FILE takes COPY
** through SQLite's online backup, so its write-ahead log is taken into
** account and it ends up holding exactly COPY's pages. A FILE that is
** missing or is a damaged database (exactly when a restore is needed)
** is replaced whole by a new copy of COPY, written beside it and renamed
** into place. A restored FILE counts as not converted in the upgrade under
** way, which keeps its record: FINISH then waits for a CONVERT again. The
** record says so before the database is written, so a restore killed at
** any point costs at most a second restore. A record that is lost or
** cannot be read is written anew when COPY is one of the copies beside
** FILE: the upgrade that kept it is under way again.
**
** A COPY kept when an upgrade began that has ended since (the record says
** ended, or a later upgrade kept a copy of its own) would undo that
** upgrade and every change made since: it is refused, saying so, unless
** --undo-ended-upgrade asks for exactly that. The upgrade that kept COPY
** is then under way again, as its record says.
**
** A FILE that is the copy an upgrade record names (host::kept_copy: the
** way back of an upgrade under way, or the one way to undo one that
** ended) is written by no form of db_tool: statements and --create are
** refused (--tables and --counts only read it), and so is a restore over
** it; the two files given the wrong way round are named for what they
** are, with the command meant. While an upgrade is under way, a COPY
** other than the one its record names is refused unless
** --not-the-kept-copy says it is the user's own copy of FILE made before
** the upgrade.
**
** FILE is used under its resolved name (symbolic links followed), as the
** node program uses it, so that its lock and record are the node's; a FILE
** with several hard links is refused (database_files.h).
**
** Test hook: with DB_TOOL_HOLD_RESTORE=1 in the environment, a restore
** stops for good once the record is written, after a line on stderr, to
** be killed there.
**
** Exit status: 0 done, 1 a statement failed, 2 a wrong command or a
** database file that cannot be used (the message names it).
*/
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database_files.h"
#include "upgrade_record.h"
#include "sqlite_connection.h"

namespace {

const char kUsage[] =
    "usage: db_tool [--create] FILE \"SQL\" [\"SQL\" ...]   runs the statements, prints the rows of queries\n"
    "       db_tool FILE --tables                  every table with its rows\n"
    "       db_tool FILE --counts                  every table with its number of rows\n"
    "       db_tool FILE --restore COPY [--undo-ended-upgrade] [--not-the-kept-copy]\n"
    "                                              FILE becomes the database in COPY again; a COPY of an upgrade\n"
    "                                              that ended only with --undo-ended-upgrade (undoes it and every\n"
    "                                              change made since); while an upgrade is under way, a COPY other\n"
    "                                              than the one its record names only with --not-the-kept-copy\n"
    "                                              (your own copy of FILE made before the upgrade)\n"
    "       db_tool --help (or -h)\n"
    "FILE must exist unless --create is given; COPY is a copy the node kept (FILE.before-convert-N).\n"
    "A copy that an upgrade record names is never written: no statement, --create or restore takes it as FILE;\n"
    "nor is an upgrade record, a journal or a file that is no database. --create on a database that exists adds to it.\n";

const char kUndoEnded[] = "--undo-ended-upgrade";
const char kNotTheKeptCopy[] = "--not-the-kept-copy";

/* What is wrong first, when known, then how db_tool is called. */
int usage(const std::string &why = "") {
  if (!why.empty()) fprintf(stderr, "db_tool: %s\n", why.c_str());
  fputs(kUsage, stderr);
  return 2;
}

/* Why a command line without a FILE and something to do with it is wrong. */
std::string missing_part(const std::vector<std::string> &args) {
  if (args.empty()) return "FILE is missing, and what to do with it";
  if (args[0].rfind("--", 0) == 0)
    return "FILE goes first: " + args[0] + " comes after it (db_tool FILE " + args[0] + ")";
  return "nothing to do with " + args[0] + ": give SQL, --tables, --counts or --restore COPY after it";
}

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

/* "T" with the quotes in T doubled: a table name as SQL text. */
std::string quoted_name(const std::string &name) {
  std::string quoted = "\"";
  for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

/* The tables of the database; false (said) when the catalogue could not be read. */
bool read_tables(sqlite3 *db, std::vector<std::string> *names) {
  if (host::db::table_names(db, names)) return true;
  fprintf(stderr, "db_tool: the tables cannot be read: %s\n", sqlite3_errmsg(db));
  return false;
}

int print_tables(sqlite3 *db) {
  std::vector<std::string> names;
  int failed = read_tables(db, &names) ? 0 : 1;
  for (const auto &name : names) {
    printf("%s\n", name.c_str());
    failed |= run(db, "select * from " + quoted_name(name));
  }
  return failed;
}

int print_counts(sqlite3 *db) {
  std::vector<std::string> names;
  int failed = read_tables(db, &names) ? 0 : 1;
  for (const auto &name : names) {
    sqlite3_stmt *stmt = nullptr;
    std::string sql = "select count(*) from " + quoted_name(name);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
      printf("%s %lld\n", name.c_str(), static_cast<long long>(sqlite3_column_int64(stmt, 0)));
    } else {
      fprintf(stderr, "db_tool: %s\n", sqlite3_errmsg(db));
      failed = 1;
    }
    sqlite3_finalize(stmt);
  }
  return failed;
}

/* 0 when the file exists, or may be made, and SQLite can read it. */
int check_file(const std::string &file, bool create) {
  std::error_code ignored;
  if (std::string refusal = host::folder_refusal(file, create ? host::FolderUse::Write : host::FolderUse::Enter,
                                                 "--create makes a file, not its folder: mkdir -p makes it");
      !refusal.empty()) {
    fprintf(stderr, "db_tool: database file %s: %s\n", file.c_str(), refusal.c_str());
    return 2;
  }
  if (!create && !std::filesystem::exists(file, ignored)) {
    fprintf(stderr, "db_tool: database file %s does not exist (--create makes a new one)\n", file.c_str());
    return 2;
  }
  auto use = create ? host::db::FileUse::Create : host::db::FileUse::Read;
  host::db::Outcome usable = host::db::check_database_file(file, use);
  if (usable.ok()) return 0;
  fprintf(stderr, "db_tool: %s\n", usable.text.c_str());
  return 2;
}

/* Whether a FILE that exists is to be replaced whole rather than written
** over page by page: a damaged database (one SQLite no longer takes for a
** database among them; a file that is none at all is refused before, by
** kind_refusal). Other failures
** (read-only, unreadable) refuse the restore with the message. */
bool replaced_whole(const std::string &file, host::db::Outcome &refusal) {
  host::db::Outcome usable = host::db::check_database_file(file, host::db::FileUse::Write);
  int code = usable.native & 0xff;
  if (!usable.ok() && code != SQLITE_NOTADB && code != SQLITE_CORRUPT) {
    refusal = usable;
    return false;
  }
  return !usable.ok() || !host::db::check_integrity(file, host::db::Integrity::Quick).ok();
}

/* A restored database is the one from before the upgrade: not converted.
** The record says so durably before the database is written, so that a
** restore killed at any point leaves no unconverted database marked
** converted (it costs at most a second restore). A record that is lost or
** cannot be read is written anew when the copy is one that lies beside the
** file: the upgrade it began is under way again, from that copy. False
** (with the cause on stderr) when the record could not be written. */
bool mark_unconverted(const std::string &file, const std::string &copy) {
  host::RecordRead read = host::read_upgrade_record(file);
  host::UpgradeRecord upgrade = read.record;
  bool beside = host::place_beside(host::copies_beside(file), copy).has_value();
  bool its_own = read.state == host::RecordRead::Read && !upgrade.ended && host::same_file(upgrade.copy, copy);
  if (its_own || (!beside && read.state == host::RecordRead::Read)) {
    if (upgrade.ended || upgrade.converted.empty()) return true;
    upgrade.converted.clear();
    upgrade.names.clear();
  } else {
    if (!beside) return true;
    upgrade = host::UpgradeRecord{copy, {}, {}, {}, false};
  }
  host::RecordWriteFailure failure;
  if (host::record_upgrade(file, upgrade, &failure)) return true;
  fprintf(stderr, "db_tool: %s: not restored; %s, then restore again\n", failure.text(file).c_str(),
          failure.remedy().c_str());
  return false;
}

/* Test hook DB_TOOL_HOLD_RESTORE: stops here for good, to be killed. */
void hold_for_test() {
  const char *hold = getenv("DB_TOOL_HOLD_RESTORE");
  if (hold == nullptr || strcmp(hold, "1") != 0) return;
  fprintf(stderr, "db_tool: restore held by the test hook before the database is written\n");
  fflush(stderr);
  for (;;) pause();
}

/* A copy that cannot be restored from (why: it does not exist, it is the
** database itself): which copies are there, to restore from instead. */
int no_copy(const std::string &file, const std::string &copy, const std::string &why) {
  std::vector<std::string> copies = host::copies_beside(file);
  std::string beside;
  for (const std::string &c : copies) beside += (beside.empty() ? "" : ", ") + c;
  std::string instead = copies.empty() ? "no copy lies beside " + file + " (the node names each copy it keeps)"
                                      : "the copies beside " + file + ": " + beside;
  fprintf(stderr, "db_tool: the copy %s %s: nothing restored; %s\n", copy.c_str(), why.c_str(), instead.c_str());
  return 2;
}

/* A copy of an upgrade that ended, unless the user asked to undo it. */
int ended_upgrade_refusal(const std::string &file, const std::string &copy, bool undo_ended) {
  std::string ended = host::ended_upgrade_copy(file, copy);
  if (ended.empty() || undo_ended) return 0;
  fprintf(stderr,
          "db_tool: the upgrade of %s that kept %s ended (%s): a restore would undo that upgrade and every change "
          "made to the database since; nothing restored. To undo them all the same: %s %s\n",
          file.c_str(), copy.c_str(), ended.c_str(), host::restore_command(file, copy).c_str(), kUndoEnded);
  return 2;
}

/* The restore that puts database back from its kept copy, with the option
** a copy of an upgrade that ended needs. */
std::string restore_from_kept(const std::string &database, const std::string &copy, const host::KeptCopy &kept) {
  return host::restore_command(database, copy) + (kept.ended ? std::string(" ") + kUndoEnded : "");
}

/* The name of a kept copy that is gone is written by nothing either: a file
** made under it would be taken for the copy, as its record names it. */
int gone_copy_refusal(const std::string &file, const host::KeptCopy &kept, const char *what) {
  fprintf(stderr, "db_tool: %s; %s: name another FILE\n", host::kept_copy_text(file, kept).c_str(), what);
  return 2;
}

/* A FILE that is the copy a record names is written by nothing: not by a
** restore either, which would leave its upgrade without a way back. Two
** files given the wrong way round (the copy first, the database after
** --restore) are named for what they are, with the command meant. */
int kept_copy_restore_refusal(const std::string &file, const std::string &copy) {
  std::optional<host::KeptCopy> kept = host::kept_copy(file);
  if (!kept) return 0;
  if (kept->gone) return gone_copy_refusal(file, *kept, "nothing restored");
  if (host::same_file(kept->database, copy)) {
    fprintf(stderr,
            "db_tool: the two files are the wrong way round: %s; %s is its database. Nothing restored. To put the "
            "database back as it was before its upgrade: %s\n",
            host::kept_copy_text(file, *kept).c_str(), copy.c_str(), restore_from_kept(copy, file, *kept).c_str());
    return 2;
  }
  fprintf(stderr, "db_tool: %s, which nothing may write: nothing restored. To put its database back from it: %s\n",
          host::kept_copy_text(file, *kept).c_str(), restore_from_kept(kept->database, file, *kept).c_str());
  return 2;
}

/* While an upgrade is under way, its record names the copy it began from:
** a restore from any other file puts back a database the upgrade did not
** begin from (another database's copy, a copy of the half-converted file)
** and is refused unless the user says it is their own copy of this
** database made before the upgrade. */
int other_file_refusal(const std::string &file, const std::string &copy, bool not_the_kept_copy) {
  std::optional<host::UpgradeRecord> upgrade = host::upgrade_under_way(file);
  if (!upgrade || not_the_kept_copy || host::same_file(upgrade->copy, copy)) return 0;
  fprintf(stderr,
          "db_tool: the upgrade under way of %s began from the copy %s (%s names it), and %s is not that copy: "
          "nothing restored. To put the database back as it was before the upgrade: %s; to restore from %s all the "
          "same (your own copy of the database made before the upgrade): %s %s\n",
          file.c_str(), upgrade->copy.c_str(), host::upgrade_record_of(file).c_str(), copy.c_str(),
          host::restore_command(file, upgrade->copy).c_str(), copy.c_str(), host::restore_command(file, copy).c_str(),
          kNotTheKeptCopy);
  return 2;
}

struct RestoreOptions {
  bool undo_ended = false;
  bool not_the_kept_copy = false;
};

int restore(const std::string &file, const std::string &copy, RestoreOptions options) {
  if (int refused = kept_copy_restore_refusal(file, copy)) return refused;
  std::error_code ignored;
  for (const std::string &path : {file, copy})
    if (std::string refusal = host::folder_refusal(path, host::FolderUse::Enter, "mkdir -p makes it");
        !refusal.empty()) {
      fprintf(stderr, "db_tool: %s: %s: nothing restored\n", path.c_str(), refusal.c_str());
      return 2;
    }
  if (!std::filesystem::exists(copy, ignored)) return no_copy(file, copy, "does not exist");
  if (host::same_file(file, copy)) return no_copy(file, copy, "is the database itself");
  if (int refused = ended_upgrade_refusal(file, copy, options.undo_ended)) return refused;
  if (int refused = check_file(copy, false)) return refused;
  if (std::string unusable = host::unusable_copy(copy); !unusable.empty()) {
    fprintf(stderr, "db_tool: %s: not restored\n", unusable.c_str());
    return 2;
  }
  if (host::ended_upgrade_copy(file, copy).empty())
    if (int refused = other_file_refusal(file, copy, options.not_the_kept_copy)) return refused;
  bool exists = std::filesystem::exists(file, ignored);
  if (exists && host::take_node_lock(file) == host::NodeLock::Held) {
    fprintf(stderr, "db_tool: database %s is in use by a node program: end it before the restore\n", file.c_str());
    return 2;
  }
  host::db::Outcome refusal;
  bool whole_file = !exists || replaced_whole(file, refusal);
  if (!refusal.ok()) {
    fprintf(stderr, "db_tool: %s\n", refusal.text.c_str());
    return 2;
  }
  if (!mark_unconverted(file, copy)) return 2;
  hold_for_test();
  host::db::Outcome restored =
      whole_file ? host::db::write_whole_copy(copy, file) : host::db::copy_database(copy, file);
  if (!restored.ok()) {
    fprintf(stderr, "db_tool: %s\n", restored.text.c_str());
    return 2;
  }
  printf("%s restored from %s\n", file.c_str(), copy.c_str());
  return 0;
}

bool only_reads(const std::vector<std::string> &commands) {
  return std::all_of(commands.begin(), commands.end(),
                     [](const std::string &c) { return c == "--tables" || c == "--counts"; });
}

/* A kept copy is only read: --tables and --counts show it; statements,
** which may write it, are refused before it is opened. */
int kept_copy_statements_refusal(const std::string &file, const std::vector<std::string> &commands) {
  std::optional<host::KeptCopy> kept = host::kept_copy(file);
  if (kept && kept->gone) return gone_copy_refusal(file, *kept, "no statement run");
  if (!kept || only_reads(commands)) return 0;
  fprintf(stderr,
          "db_tool: %s, which nothing may write: no statement run (--tables and --counts show what it holds). To "
          "put its database back from it: %s\n",
          host::kept_copy_text(file, *kept).c_str(), restore_from_kept(kept->database, file, *kept).c_str());
  return 2;
}

int run_statements(const std::string &file, const std::vector<std::string> &commands) {
  sqlite3 *db = nullptr;
  /* a file no one may write by its mode is only read, by root too, and so
  ** is a kept copy */
  bool read_only = !host::db::read_only_mode(file).empty() || host::kept_copy(file).has_value();
  int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    fprintf(stderr, "db_tool: cannot open %s: %s\n", file.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return 2;
  }
  int failed = 0;
  for (const auto &command : commands)
    failed |= command == "--tables" ? print_tables(db) : command == "--counts" ? print_counts(db) : run(db, command);
  sqlite3_close(db);
  return failed;
}

/* FILE is a SQLite database (an empty file is one to SQLite), or nothing
** there for --create or --restore to make: an upgrade record, a journal of
** SQLite's, a socket or a file that is no database is never db_tool's FILE,
** whatever the form (a restore would write a database over it). A kept copy
** has refusals of its own, which name the command meant. */
int kind_refusal(const std::string &file, bool restore) {
  host::PathKind kind = host::what_is_at(file);
  bool taken = kind.kind != host::PathKind::Record && kind.kind != host::PathKind::Journal &&
               kind.kind != host::PathKind::Socket && kind.kind != host::PathKind::OtherFile;
  if (taken) return 0;
  std::string way_out = kind.kind == host::PathKind::OtherFile
                            ? "; if it is your database, damaged so that SQLite no longer knows it, move it away "
                              "and restore again"
                            : "";
  fprintf(stderr, "db_tool: %s: db_tool takes as FILE a SQLite database, or nothing there (for --create or "
                  "--restore to make); nothing %s%s\n",
          host::what_is_at_text(file, kind).c_str(), restore ? "restored" : "run", way_out.c_str());
  return 2;
}

/* --create on a database that exists adds to it: said, so that a user who
** meant a new file knows the one named was not made anew. */
void say_added_to(const std::string &file, bool create, bool existed) {
  if (create && existed)
    fprintf(stderr, "db_tool: database %s exists: --create makes only a FILE that does not exist, so the statements "
                    "add to it\n", file.c_str());
}

}  // namespace

/* An argument that looks like an option: "--" and a letter ("--count",
** "--restore=COPY"); SQL text that begins with a comment ("-- ...") has a
** blank after the dashes. */
bool option_like(const std::string &a) {
  return a.size() > 2 && a.rfind("--", 0) == 0 && isalpha(static_cast<unsigned char>(a[2]));
}

bool misspelled(const std::vector<std::string> &args) {
  for (size_t i = 0; i < args.size(); i++) {
    const std::string &a = args[i];
    if (!option_like(a)) continue;
    bool known = a == "--tables" || a == "--counts" || (a == "--restore" && i == 1);
    if (!known) {
      fprintf(stderr, "db_tool: unknown option %s\n", a.c_str());
      return true;
    }
  }
  return false;
}

/* --tables and --counts go alone after FILE: with more words db_tool would
** print every table before it failed on the rest. Why a mix is refused
** ("" when there is none). */
std::string mixed_listing(const std::vector<std::string> &args) {
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] != "--tables" && args[i] != "--counts") continue;
    if (args.size() == 2) return "";
    const std::string &other = args[i == 1 ? 2 : 1];
    return args[i] + " goes alone after FILE, not with \"" + other + "\" (db_tool FILE " + args[i] + ")";
  }
  return "";
}

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    fputs(kUsage, stdout);
    return 0;
  }
  bool create = !args.empty() && args[0] == "--create";
  if (create) args.erase(args.begin());
  if (args.size() < 2 || option_like(args[0])) return usage(missing_part(args));
  /* the file under its resolved name: its lock and record are the node's */
  std::string file = host::resolved_database_path(args[0]);
  if (std::string refusal = host::several_names_refusal(file); !refusal.empty()) {
    fprintf(stderr, "db_tool: %s\n", refusal.c_str());
    return 2;
  }
  if (int refused = kind_refusal(file, args[1] == "--restore")) return refused;
  if (args[1] == "--restore") {
    if (create) return usage("--create makes a new FILE for SQL; --restore makes FILE from COPY without it");
    if (args.size() < 3 || option_like(args[2])) return usage("--restore takes one COPY after it");
    RestoreOptions options;
    for (size_t i = 3; i < args.size(); i++) {
      const bool known = args[i] == kUndoEnded || args[i] == kNotTheKeptCopy;
      bool &given = args[i] == kUndoEnded ? options.undo_ended : options.not_the_kept_copy;
      if (!known || given)
        return usage(args[i] + (known ? " is given twice" : option_like(args[i]) ? " is no option of --restore"
                                                                                : " is a second COPY") +
                     ": after --restore COPY come only " + kUndoEnded + " and " + kNotTheKeptCopy + ", once each");
      given = true;
    }
    return restore(file, host::resolved_database_path(args[2]), options);
  }
  if (misspelled(args)) return usage();
  if (std::string mix = mixed_listing(args); !mix.empty()) return usage(mix);
  if (int refused = kept_copy_statements_refusal(file, {args.begin() + 1, args.end()})) return refused;
  std::error_code ignored;
  bool existed = std::filesystem::exists(file, ignored);
  if (int refused = check_file(file, create)) return refused;
  say_added_to(file, create, existed);
  return run_statements(file, {args.begin() + 1, args.end()});
}
