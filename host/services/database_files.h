/*
** What holds for a database file whoever uses it, so that a database is
** never used by two nodes or under two names (the record of an upgrade
** and the copies beside a database are upgrade_record.h's):
**
**  - the node lock: one node program per database. The node program takes
**    an exclusive lock on each of its database files for its whole life
**    (flock on the file itself, which SQLite's own byte-range locks never
**    touch); the system lets it go when the process ends in any way, a
**    kill -9 included, so nothing is left to clean up. db_tool --restore
**    takes it too, and refuses while a node holds it.
**
**  - the names of a file: the state belongs to the file, not to a name.
**    Callers resolve symbolic links first (resolved_database_path), and a
**    file with several hard links is refused: SQLite's journal and
**    write-ahead log follow the name, so a database reached under two
**    names can be damaged through them.
*/
#pragma once

#include <string>

namespace host {

enum class NodeLock {
  Taken,      /* this process holds it now */
  Held,       /* another process holds it */
  Unopenable, /* the file cannot be opened (errno tells why) */
};

/* Takes the node lock of an existing database file without waiting; the
** lock stays until the process ends. Taking it again in the same process
** is a no-op (Taken), whatever the file's path spelling. */
NodeLock take_node_lock(const std::string &file);

/* The path a database file is used under: symbolic links resolved, so that
** its lock, record and copies are the same whatever name reaches it. */
std::string resolved_database_path(const std::string &file);

/* Why a database file may not be used under its name ("" when it may): it
** has several hard links. */
std::string several_names_refusal(const std::string &file);

/* What a file's folder is needed for: to reach the file in it, or to make
** a file in it too. */
enum class FolderUse { Enter, Write };

/* What keeps the folder of a file from its use ("" when nothing does), to
** follow "FILE: " in a message: the folder does not exist ("its folder D
** does not exist (" + missing_advice + ")"), or this user may not enter it
** or one above it ("cannot be entered by this user: permission denied"),
** or may not make the file in it where use is Write ("cannot be
** written"; the caller says what needs it). A folder
** that cannot be entered is told apart from one that is missing: the system
** answers both with "no such file" to a program that only asks for the
** file. */
std::string folder_refusal(const std::string &file, FolderUse use, const std::string &missing_advice);

/* A path quoted for the shell where it needs it (blanks, quotes, $). */
std::string shell_quoted(const std::string &path);

}  // namespace host
