/*
** The node lock and the record of an upgrade under way (see
** database_files.h).
*/
#include "database_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

#include "sqlite_connection.h"

namespace host {
namespace {

std::mutex held_mutex;
std::set<std::pair<dev_t, ino_t>> held; /* files whose lock this process holds */

const char kCopyLine[] = "copy ";

}  // namespace

NodeLock take_node_lock(const std::string &file) {
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return NodeLock::Unopenable;
  struct stat st {};
  fstat(fd, &st);
  std::lock_guard<std::mutex> lock(held_mutex);
  if (held.count({st.st_dev, st.st_ino}) != 0) {
    close(fd);
    return NodeLock::Taken;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int why = errno;
    close(fd);
    errno = why;
    return why == EWOULDBLOCK ? NodeLock::Held : NodeLock::Unopenable;
  }
  held.insert({st.st_dev, st.st_ino}); /* fd stays open: the lock lives as long as the process */
  return NodeLock::Taken;
}

std::string upgrade_record_of(const std::string &file) { return file + ".upgrade"; }

namespace {

const char kServicesLine[] = "services";
const char kConvertedLine[] = "converted";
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
  }
  return read;
}

std::optional<UpgradeRecord> upgrade_under_way(const std::string &file) {
  RecordRead read = read_upgrade_record(file);
  if (read.state != RecordRead::Read || read.record.ended) return std::nullopt;
  return read.record;
}

bool record_upgrade(const std::string &file, const UpgradeRecord &upgrade, RecordWriteFailure *failure) {
  std::string text = kCopyLine + std::filesystem::path(upgrade.copy).filename().string() + "\n";
  if (!upgrade.services.empty()) text += kServicesLine + joined(upgrade.services) + "\n";
  if (!upgrade.converted.empty()) text += kConvertedLine + joined(upgrade.converted) + "\n";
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

std::string resolved_database_path(const std::string &file) {
  std::error_code failed;
  std::string resolved = std::filesystem::weakly_canonical(file, failed).string();
  return failed || resolved.empty() ? file : resolved;
}

std::string several_names_refusal(const std::string &file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || st.st_nlink <= 1 || S_ISDIR(st.st_mode)) return ""; /* a folder is no database */
  return "database " + file + " has " + std::to_string(st.st_nlink) +
         " names (hard links): SQLite's journal and write-ahead log follow the name, so a database reached under "
         "several names can be damaged through them; keep one name (remove the other links) and use that";
}

std::string shell_quoted(const std::string &path) {
  const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./,:+@%=-";
  if (!path.empty() && path.find_first_not_of(plain) == std::string::npos) return path;
  std::string text = "'";
  for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

std::string restore_command(const std::string &file, const std::string &copy) {
  return shell_quoted(DB_TOOL_PROGRAM) + " " + shell_quoted(file) + " --restore " + shell_quoted(copy);
}

}  // namespace host
