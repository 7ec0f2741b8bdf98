/*
** The record of an upgrade and the copies beside a database (see
** upgrade_record.h).
*/
#include "upgrade_record.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "database_files.h"
#include "sqlite_connection.h"

namespace host {

namespace {

const char kRecordSuffix[] = ".upgrade";

}  // namespace

std::string upgrade_record_of(const std::string &file) { return file + kRecordSuffix; }

namespace {

const char kCopyLine[] = "copy ";
const char kServicesLine[] = "services";
const char kConvertedLine[] = "converted";
const char kNamesLine[] = "names";
const char kEndedLine[] = "ended";
const char kCopySuffix[] = ".before-convert-";

/* The line without the blanks around it (a CRLF line end's carriage return
** among them). */
std::string trimmed(const std::string &line) {
  const char blanks[] = " \t\r\f\v";
  size_t first = line.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

/* Whether a record that cannot be read still says that its upgrade ended. */
bool says_ended(const std::string &record) {
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);)
    if (trimmed(line) == kEndedLine) return true;
  return false;
}

std::vector<std::string> words_of(const std::string &line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string joined(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += " " + name;
  return text;
}

/* The number n of "<file>.before-convert-<n>" (0 when the name is none). */
unsigned copy_number(const std::string &file_name, const std::string &name) {
  std::string prefix = file_name + kCopySuffix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::string digits = name.substr(prefix.size());
  if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') return 0;
  return static_cast<unsigned>(std::stoul(digits));
}

/* Why a record of file that names copy is another file's ("" when it is
** file's own): a record names only copies of its own file, so one copied
** or renamed from another database's record would put that database's rows
** back in this one. */
std::string another_files_copy(const std::string &file, const std::string &copy) {
  std::string name = std::filesystem::path(file).filename().string();
  std::string copy_name = std::filesystem::path(copy).filename().string();
  if (copy_number(name, copy_name) != 0) return "";
  return "it names the copy " + copy_name + ", which is no copy of " + name + " (those are " + name + kCopySuffix +
         "N): it is another database's record, copied or renamed, and not this file's";
}

}  // namespace

RecordRead read_upgrade_record(const std::string &file) {
  RecordRead read;
  std::error_code failed;
  if (!std::filesystem::exists(upgrade_record_of(file), failed) && !failed) return read;
  errno = 0;
  std::ifstream in(upgrade_record_of(file));
  if (!in) {
    read.state = RecordRead::Unreadable;
    read.why = strerror(errno);
    return read;
  }
  read.state = RecordRead::Read;
  UpgradeRecord &record = read.record;
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  for (std::string line; std::getline(in, line);) {
    line = trimmed(line);
    if (line.empty()) continue;
    std::vector<std::string> words = words_of(line);
    std::string copy = line.rfind(kCopyLine, 0) == 0 ? line.substr(sizeof kCopyLine - 1) : "";
    if (!copy.empty() && record.copy.empty() && copy.find('/') == std::string::npos) {
      record.copy = (folder / copy).string();
    } else if (!words.empty() && words[0] == kServicesLine) {
      record.services.insert(words.begin() + 1, words.end());
    } else if (!words.empty() && words[0] == kConvertedLine) {
      record.converted.insert(words.begin() + 1, words.end());
    } else if (!words.empty() && words[0] == kNamesLine) {
      record.names.insert(words.begin() + 1, words.end());
    } else if (line == kEndedLine) {
      record.ended = true;
    } else {
      read.state = RecordRead::Unreadable;
      read.why = "it holds a line it should not: \"" + line.substr(0, 40) + "\"";
      record.ended = says_ended(upgrade_record_of(file));
      return read;
    }
  }
  if (in.bad() || record.copy.empty()) {
    read.state = RecordRead::Unreadable;
    read.why = in.bad() ? std::string(strerror(errno)) : "it names no copy";
  } else if (std::string other = another_files_copy(file, record.copy); !other.empty()) {
    read.state = RecordRead::Unreadable;
    read.why = other;
  }
  return read;
}

std::optional<UpgradeRecord> upgrade_under_way(const std::string &file) {
  RecordRead read = read_upgrade_record(file);
  if (!read.under_way()) return std::nullopt;
  return read.record;
}

bool record_upgrade(const std::string &file, const UpgradeRecord &upgrade, RecordWriteFailure *failure) {
  std::string text = kCopyLine + std::filesystem::path(upgrade.copy).filename().string() + "\n";
  if (!upgrade.services.empty()) text += kServicesLine + joined(upgrade.services) + "\n";
  if (!upgrade.converted.empty()) text += kConvertedLine + joined(upgrade.converted) + "\n";
  if (!upgrade.names.empty()) text += kNamesLine + joined(upgrade.names) + "\n";
  if (upgrade.ended) text += std::string(kEndedLine) + "\n";
  std::string failed_path;
  if (db::write_whole_file(upgrade_record_of(file), text, &failed_path)) return true;
  int error = errno;
  if (failure != nullptr) *failure = RecordWriteFailure{failed_path, error};
  errno = error;
  return false;
}

std::string RecordWriteFailure::text(const std::string &file) const {
  return "its upgrade record " + upgrade_record_of(file) + " cannot be written (" + path + ": " + strerror(error) +
         ")";
}

/* About the path that failed, not the record: a folder left where the
** record's new text is first written stops every write until it goes,
** whatever the record's own permissions say. */
std::string RecordWriteFailure::remedy() const {
  std::error_code ignored;
  switch (error) {
    case EISDIR:
      return "remove the folder " + shell_quoted(path);
    case EACCES:
    case EPERM:
      if (std::filesystem::exists(path, ignored) && !std::filesystem::is_directory(path, ignored))
        return "let this user write " + path + " and its folder";
      return "let this user write the folder " + std::filesystem::path(path).parent_path().string();
    case EROFS:
      return "mount the file system of " + path + " writable";
    case ENOSPC:
    case EDQUOT:
      return "free space on the file system of " + path;
    default:
      return "make " + path + " writable";
  }
}

std::string unusable_copy(const std::string &copy) {
  db::Outcome whole = db::check_integrity(copy, db::Integrity::Full);
  if (!whole.ok()) return whole.text;
  std::error_code failed;
  if (std::filesystem::file_size(copy, failed) == 0 && !failed)
    return copy + " is an empty file, no copy of a database";
  return "";
}

bool same_file(const std::string &a, const std::string &b) {
  std::error_code ignored;
  return a == b || std::filesystem::equivalent(a, b, ignored);
}

std::optional<size_t> place_beside(const std::vector<std::string> &copies, const std::string &copy) {
  for (size_t i = 0; i < copies.size(); i++)
    if (same_file(copies[i], copy)) return i;
  return std::nullopt;
}

/* The records lie beside their databases, and each names a copy beside
** it: the records to look at are those in the folder of the real file. */
std::optional<KeptCopy> kept_copy(const std::string &file) {
  std::error_code failed;
  bool gone = !std::filesystem::exists(file, failed);
  std::filesystem::path real = gone ? std::filesystem::weakly_canonical(file, failed)
                                    : std::filesystem::canonical(file, failed);
  if (failed) real = file;
  for (const auto &entry : std::filesystem::directory_iterator(real.parent_path(), failed)) {
    std::string record = entry.path().string();
    size_t length = sizeof kRecordSuffix - 1;
    if (record.size() <= length || record.compare(record.size() - length, length, kRecordSuffix) != 0) continue;
    std::string database = record.substr(0, record.size() - length);
    RecordRead read = read_upgrade_record(database);
    if (read.state != RecordRead::Read) continue;
    if (gone ? std::filesystem::weakly_canonical(read.record.copy, failed) == real
             : same_file(read.record.copy, real.string()))
      return KeptCopy{database, read.record.ended, gone};
  }
  return std::nullopt;
}

std::string kept_copy_text(const std::string &file, const KeptCopy &kept) {
  std::string named = file + " is " + (kept.gone ? "the name of " : "") + "the copy kept when the upgrade " +
                      (kept.ended ? "" : "under way ") + "of database " + kept.database + " began (" +
                      upgrade_record_of(kept.database) + " names it)";
  if (kept.gone) return named + ", and that copy is gone: a file made under its name would be taken for it";
  return named + (kept.ended ? ": that upgrade ended, and only this copy can undo it"
                             : ": it is that upgrade's way back");
}

namespace {

bool ends_with(const std::string &text, const std::string &end) {
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

/* Whether the file begins as every SQLite database does. */
bool sqlite_header(const std::string &file) {
  static const char kHeader[] = "SQLite format 3"; /* and its terminating zero: 16 bytes */
  char head[sizeof kHeader] = {};
  std::ifstream in(file, std::ios::binary);
  return in.read(head, sizeof head) && std::memcmp(head, kHeader, sizeof kHeader) == 0;
}

/* The database a journal file of SQLite's belongs to ("" when none lies beside it). */
std::string journal_of(const std::string &file) {
  std::error_code ignored;
  for (const char *suffix : {"-wal", "-shm", "-journal"})
    if (ends_with(file, suffix)) {
      std::string database = file.substr(0, file.size() - strlen(suffix));
      if (std::filesystem::is_regular_file(database, ignored)) return database;
    }
  return "";
}

/* The database whose upgrade record the file is ("" when it is none): its
** name is "<database>.upgrade", and the database is there or the file reads
** as a record. */
std::string record_of(const std::string &file) {
  if (!ends_with(file, kRecordSuffix)) return "";
  std::string database = file.substr(0, file.size() - (sizeof kRecordSuffix - 1));
  std::error_code ignored;
  if (std::filesystem::exists(database, ignored) || read_upgrade_record(database).state == RecordRead::Read)
    return database;
  return "";
}

}  // namespace

PathKind what_is_at(const std::string &path) {
  std::error_code failed;
  std::filesystem::file_status status = std::filesystem::status(path, failed);
  if (failed || !std::filesystem::exists(status)) return {PathKind::Nothing, "", false};
  if (std::filesystem::is_directory(status)) return {PathKind::Folder, "", false};
  if (std::filesystem::is_socket(status)) return {PathKind::Socket, "", false};
  std::filesystem::path real = std::filesystem::canonical(path, failed);
  std::string file = failed ? path : real.string();
  if (std::optional<KeptCopy> kept = kept_copy(file)) return {PathKind::KeptCopy, kept->database, kept->ended};
  if (std::string database = record_of(file); !database.empty()) return {PathKind::Record, database, false};
  if (std::string database = journal_of(file); !database.empty()) return {PathKind::Journal, database, false};
  if (std::filesystem::is_regular_file(status) && sqlite_header(file)) return {PathKind::Database, "", false};
  if (std::filesystem::is_regular_file(status) && std::filesystem::file_size(file, failed) == 0 && !failed)
    return {PathKind::EmptyFile, "", false};
  return {PathKind::OtherFile, "", false};
}

std::string what_is_at_text(const std::string &path, const PathKind &kind) {
  switch (kind.kind) {
    case PathKind::Nothing: return path + " does not exist";
    case PathKind::Folder: return path + " is a folder";
    case PathKind::Socket: return path + " is a socket";
    case PathKind::Database: return path + " is a SQLite database";
    case PathKind::Journal: return path + " is a journal of database " + kind.database + " (SQLite writes it)";
    case PathKind::KeptCopy: return kept_copy_text(path, KeptCopy{kind.database, kind.ended});
    case PathKind::Record: return path + " is the upgrade record of database " + kind.database;
    case PathKind::EmptyFile: return path + " is an empty file";
    case PathKind::OtherFile: break;
  }
  return path + " is a file that is no database, record or copy";
}

std::string ended_upgrade_copy(const std::string &file, const std::string &copy) {
  std::vector<std::string> copies = copies_beside(file);
  std::optional<size_t> beside = place_beside(copies, copy);
  if (!beside) return "";
  RecordRead read = read_upgrade_record(file);
  if (read.record.ended)
    return "its record " + upgrade_record_of(file) + " says so";
  bool latest = *beside + 1 == copies.size();
  if (read.state == RecordRead::Read && !same_file(read.record.copy, copy))
    return "the upgrade under way began later, kept as " + read.record.copy;
  if (read.state != RecordRead::Read && !latest)
    return "a later upgrade began since, kept as " + copies.back();
  return "";
}

std::vector<std::string> copies_beside(const std::string &file) {
  std::filesystem::path path(file);
  std::string name = path.filename().string();
  std::map<unsigned, std::string> copies;
  std::error_code failed;
  for (const auto &entry : std::filesystem::directory_iterator(path.parent_path(), failed))
    if (unsigned n = copy_number(name, entry.path().filename().string()); n != 0) copies[n] = entry.path().string();
  std::vector<std::string> by_number;
  for (const auto &[n, copy] : copies) by_number.push_back(copy);
  return by_number;
}

std::string next_copy_name(const std::string &file) {
  std::vector<std::string> copies = copies_beside(file);
  unsigned highest = copies.empty() ? 0 : copy_number(std::filesystem::path(file).filename().string(),
                                                      std::filesystem::path(copies.back()).filename().string());
  return file + kCopySuffix + std::to_string(highest + 1);
}

std::string restore_command(const std::string &file, const std::string &copy) {
  return shell_quoted(DB_TOOL_PROGRAM) + " " + shell_quoted(file) + " --restore " + shell_quoted(copy);
}

/* What to do about a database whose upgrade record is lost, or is there
** but cannot be read. Each upgrade keeps one copy, at its start, and copies
** are numbered in the order they were kept: the latest is the one of the
** upgrade that may not have ended. A copy of an upgrade that ended is no
** way back: a restore from it would undo the upgrade and every change made
** since, so the advice never offers one where the record says the upgrade
** ended, and offers one only for an upgrade that did not end where the
** record is lost and cannot tell. */
std::string lost_record_advice(const std::string &file, bool record_there, bool ended) {
  std::string remove_record = record_there ? " remove the record," : "";
  std::vector<std::string> copies = copies_beside(file);
  if (copies.empty()) return "; no copy lies beside it. If the database is as it should be, remove the record and run again";
  std::string names;
  for (const std::string &copy : copies) names += (names.empty() ? "" : ", ") + copy;
  if (ended)
    return "; it says its upgrade ended, so no copy beside it (" + names + ") is a way back: a restore would undo "
           "the upgrade and every change made since. If the database is as it should be," + remove_record +
           " move the copies away and run again";
  return "; an upgrade that did not end may have converted it in part. Copies beside it: " + names +
         ". If the latest upgrade did not end, restore the one kept when it began (the latest copy): " +
         restore_command(file, copies.back()) + "; if it ended (a restore would then undo it and every change "
         "made since), or if the database is as it should be," + remove_record + " move the copies away and run again";
}

std::string unreadable_record(const std::string &file, const RecordRead &read) {
  return "its upgrade record " + upgrade_record_of(file) + " cannot be read (" + read.why + ")" +
         lost_record_advice(file, true, read.record.ended);
}

std::string lost_upgrade_state(const std::string &file, const RecordRead &read) {
  if (read.state == RecordRead::Unreadable) return unreadable_record(file, read);
  if (read.state == RecordRead::Absent && !copies_beside(file).empty())
    return "copies of it lie beside it, but " + upgrade_record_of(file) + ", the record of their upgrade, is gone" +
           lost_record_advice(file, false);
  return "";
}

std::string unwritable_record(const std::string &file, const RecordWriteFailure &failure, const std::string &leaves,
                              const std::string &to_do) {
  return failure.text(file) + ", so " + leaves + "; " + failure.remedy() + ", then " +
         to_do;
}

}  // namespace host
