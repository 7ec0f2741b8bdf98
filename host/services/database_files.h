/*
** What the host keeps on and beside a database file, so that a database
** never gets lost around an upgrade:
**
**  - the node lock: one node program per database. The node program takes
**    an exclusive lock on each of its database files for its whole life
**    (flock on the file itself, which SQLite's own byte-range locks never
**    touch); the system lets it go when the process ends in any way, a
**    kill -9 included, so nothing is left to clean up. db_tool --restore
**    takes it too, and refuses while a node holds it.
**
**  - the record of an upgrade under way, "<file>.upgrade": the name of the
**    copy kept before the upgrade's first trigger that changes tables
**    ("<file>.before-convert-<n>", beside the file) and whether a CONVERT
**    of that upgrade was confirmed. The upgrade control writes it (whole or
**    not at all) and removes it when CONFIRMED ends the upgrade; db_tool
**    --restore marks the database unconverted again. An upgrade runs over
**    several node runs, so this record is what tells a later run about it.
*/
#pragma once

#include <optional>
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

struct UpgradeUnderWay {
  std::string copy;       /* path of the copy kept when the upgrade began */
  bool converted = false; /* a CONVERT of this upgrade was confirmed by every subscriber */
};

std::string upgrade_record_of(const std::string &file);

/* The upgrade under way on the database in file, or none. A record that
** cannot be read names no copy. */
std::optional<UpgradeUnderWay> upgrade_under_way(const std::string &file);

/* Writes the record whole or not at all; false (errno set) when it failed. */
bool record_upgrade(const std::string &file, const UpgradeUnderWay &upgrade);

/* Removes the record: no upgrade is under way any more. */
bool end_upgrade(const std::string &file);

}  // namespace host
