/*
** The upgrade of a database as it stands beside the file: its record and
** the copies kept before upgrades, with the texts that say what to do when
** either is not as it should be. The upgrade control's server writes the
** record as an upgrade goes on (database_upgrades.h), db_tool reads it and
** writes it anew after a restore, and the node program's driver reads it to
** tell which triggers may go out.
**
** The record of an upgrade, "<file>.upgrade", one line each:
**     copy <file>.before-convert-<n>   the copy kept before the upgrade's
**                                      first trigger that changes tables
**     services <client> ...            the services that got that trigger
**     converted <client> ...           those whose CONVERT was confirmed
**     names <database> ...             the database names they opened it
**                                      under in those runs
**     ended                            CONFIRMED ended the upgrade
** The upgrade control writes it (whole or not at all) and marks it ended
** when CONFIRMED ends the upgrade; it stays, so that copies beside a
** database without a record always mean a record that was lost (and a
** database that may be half converted). db_tool --restore marks the
** database unconverted again, durably before it writes the database. An
** upgrade runs over several node runs, so this record is what tells a
** later run about it, and every run of an upgrade must have the services
** its first trigger had.
**
** Copies are "<file>.before-convert-<n>", numbered in the order they were
** kept; each upgrade keeps one, at its start.
*/
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace host {

/* The upgrade of a database as its record gives it. */
struct UpgradeRecord {
  std::string copy;                /* path of the copy kept when the upgrade began */
  std::set<std::string> services;  /* empty: not known yet (a record db_tool wrote after a restore) */
  std::set<std::string> converted; /* services whose CONVERT of this upgrade was confirmed */
  std::set<std::string> names;     /* database names they opened the file under then (empty: not known) */
  bool ended = false;              /* CONFIRMED ended it */
};

struct RecordRead {
  enum State { Absent, Unreadable, Read } state = Absent;
  UpgradeRecord record;
  std::string why; /* of an unreadable record */

  /* The record of an upgrade that is under way: read and not ended. */
  bool under_way() const { return state == Read && !record.ended; }
};

std::string upgrade_record_of(const std::string &file);

/* The record beside file: absent, unreadable (a line it does not know, no
** copy named, a read error) or read. Its lines are read as they stand
** between blanks: blank lines and the carriage returns of CRLF line ends
** (an editor's) are no lines of their own. An unreadable record whose lines
** include "ended" says so (record.ended): its copy is no way back. */
RecordRead read_upgrade_record(const std::string &file);

/* The record of an upgrade that is under way (read and not ended), or none. */
std::optional<UpgradeRecord> upgrade_under_way(const std::string &file);

/* A write of a record that failed: the path that could not be written (the
** record's temporary file "<record>.partial", the record, or its folder)
** and errno. */
struct RecordWriteFailure {
  std::string path;
  int error = 0;

  /* "its upgrade record R cannot be written (P: cause)" */
  std::string text(const std::string &file) const;
  /* What to do so that the next write succeeds, e.g. "remove the folder P":
  ** about the path that failed, which may not be the record. */
  std::string remedy() const;
};

/* Writes the record whole or not at all, synced with its folder before it
** returns; false (errno set, and failure filled in when given) when it
** failed. The copy is named relative to the file's folder, so it must lie
** beside the file. */
bool record_upgrade(const std::string &file, const UpgradeRecord &upgrade, RecordWriteFailure *failure = nullptr);

/* Why a file cannot be the copy a database is put back from ("" when it
** can): it fails SQLite's integrity check, or it is empty. A file of 0
** bytes (what an interrupted copy of an older version left) is an empty
** database to SQLite, while a copy of a database that held no tables still
** has its first page. */
std::string unusable_copy(const std::string &copy);

/* A copy that a record names: the database whose record it is, and
** whether that upgrade ended. */
struct KeptCopy {
  std::string database;
  bool ended = false;
  bool gone = false; /* no file has the copy's name now */
};

/* Whether file is the copy kept before an upgrade that a record names, and
** of which database: the one answer every program that would write a file
** asks first. As long as a record names a copy, nothing but the step that
** kept it writes it: under way, it is the upgrade's way back; ended, the
** one way to undo the upgrade. The file is followed to the real file
** (symbolic links resolved) and compared with the record's copy as a file
** (device and inode), so no spelling of its name hides it. A file that
** does not exist is matched by its path (its folder's links resolved): a
** program that would create it must not make a file the record takes for
** the copy. */
std::optional<KeptCopy> kept_copy(const std::string &file);

/* "FILE is the copy kept when the upgrade under way of database D began
** (R names it): it is that upgrade's way back", or for an upgrade that
** ended "...: that upgrade ended, and only this copy can undo it": how a
** program that refuses to write a kept copy names it, before it says what
** to do instead. */
std::string kept_copy_text(const std::string &file, const KeptCopy &kept);

/* What a path names, as every program that would write a file asks first
** (each option that writes one says which of these it takes). The path is
** followed to the real file (symbolic links resolved), as kept_copy does;
** a file is taken for a database by SQLite's header, not by its name. */
struct PathKind {
  enum Kind {
    Nothing,   /* nothing there (a link to nothing included) */
    Folder,
    Socket,
    Database,  /* a file that begins as a SQLite database does */
    Journal,   /* "<database>-wal", "-shm" or "-journal" beside a database */
    KeptCopy,  /* the copy kept before an upgrade that a record names */
    Record,    /* "<database>.upgrade": the record of database's upgrade */
    EmptyFile, /* a file of 0 bytes */
    OtherFile, /* any other file: no database, record or copy */
  } kind = Nothing;
  std::string database; /* of a journal, kept copy or record: whose it is */
  bool ended = false;   /* of a kept copy: its upgrade ended */
};
PathKind what_is_at(const std::string &path);

/* "P is a SQLite database", "P is the upgrade record of database D", the
** kept copy's kept_copy_text, ...: how a program that refuses the path names
** what it is, before it says what it takes instead. */
std::string what_is_at_text(const std::string &path, const PathKind &kind);

/* Whether two paths name one file: the same device and inode (a link of
** it included), or the same path. */
bool same_file(const std::string &a, const std::string &b);

/* Where copy lies among the copies beside file (copies_beside): its index,
** or none when it is not one of them. */
std::optional<size_t> place_beside(const std::vector<std::string> &copies, const std::string &copy);

/* How it shows that the upgrade which kept copy ended, so that a restore
** of file from it would undo that upgrade and every change made since
** ("" when it does not): copy lies beside file and is not the copy of
** file's upgrade that may still be under way (the record's, or the latest
** copy where the record is lost or cannot be read and does not say
** ended). */
std::string ended_upgrade_copy(const std::string &file, const std::string &copy);

/* The copies "<file>.before-convert-<n>" that lie beside file, by n. */
std::vector<std::string> copies_beside(const std::string &file);

/* The name of a new copy of file: "<file>.before-convert-<n>" with n one
** above the highest number present, so that numbers follow time even
** after an older copy was removed, and the latest copy is always the one
** of the latest upgrade. */
std::string next_copy_name(const std::string &file);

/* "DB_TOOL FILE --restore COPY", db_tool named by the path it was built
** at and each path quoted for the shell where it needs it, so that the line
** can be pasted as it stands, in any folder. */
std::string restore_command(const std::string &file, const std::string &copy);

/* What to do about a database whose upgrade record is lost (record_there
** false: copies lie beside it without one) or is there but cannot be read;
** ended: the record says its upgrade ended. Begins with "; ". */
std::string lost_record_advice(const std::string &file, bool record_there, bool ended = false);

/* Why the upgrade of a database cannot be followed when its record is
** there but cannot be read, with what to do. */
std::string unreadable_record(const std::string &file, const RecordRead &read);

/* Why the state of file's upgrade is lost, with what to do ("" when it is
** not): its record (read) cannot be read, or is gone while copies lie
** beside the file (records stay after an upgrade ended, so such copies
** mean a record that was lost). The database may then be converted in
** part: the upgrade control keeps no new copy of it and sends it no
** trigger that changes tables, and the driver leaves it to that refusal. */
std::string lost_upgrade_state(const std::string &file, const RecordRead &read);

/* A record that cannot be written ("its upgrade record R cannot be
** written (...)"), with what that leaves and what to do: first what makes
** the next write succeed, then to_do. */
std::string unwritable_record(const std::string &file, const RecordWriteFailure &failure, const std::string &leaves,
                              const std::string &to_do);

}  // namespace host
