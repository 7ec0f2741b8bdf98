/*
** The node lock and the names of a database file (see database_files.h).
*/
#include "database_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include "upgrade_record.h"

namespace host {
namespace {

std::mutex held_mutex;
std::set<std::pair<dev_t, ino_t>> held; /* files whose lock this process holds */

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

std::string resolved_database_path(const std::string &file) {
  std::error_code failed;
  std::string resolved = std::filesystem::weakly_canonical(file, failed).string();
  return failed || resolved.empty() ? file : resolved;
}

namespace {

/* The other names of the file (st) in its own folder: the same device and inode. */
std::vector<std::string> other_names_beside(const std::string &file, const struct stat &st) {
  std::vector<std::string> names;
  std::error_code failed;
  std::filesystem::path folder = std::filesystem::absolute(file, failed).parent_path();
  for (const auto &entry : std::filesystem::directory_iterator(folder, failed)) {
    struct stat other {};
    if (stat(entry.path().c_str(), &other) != 0 || other.st_dev != st.st_dev || other.st_ino != st.st_ino) continue;
    if (entry.path().filename() != std::filesystem::path(file).filename()) names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

/* Which name to keep: a copy an upgrade kept keeps its own name (the
** record names it by that name), so the other names go; otherwise any
** one, named where they lie beside the file. */
std::string name_to_keep(const std::string &file, const struct stat &st) {
  if (std::optional<KeptCopy> kept = kept_copy(file)) {
    std::string copy = read_upgrade_record(kept->database).record.copy;
    std::string text = "it is " + copy + ", the copy kept when the upgrade " + (kept->ended ? "" : "under way ") +
                       "of database " + kept->database + " began (" + upgrade_record_of(kept->database) +
                       " names it)";
    if (same_file(copy, file) && std::filesystem::path(copy).filename() == std::filesystem::path(file).filename())
      return text + ": keep that name and remove the other links to it (a copy goes by the name its record gives)";
    return text + ": keep that name and remove this one (rm " + shell_quoted(file) + "); to work on the copy, copy it "
           "(cp " + shell_quoted(copy) + " NEW.db)";
  }
  std::vector<std::string> others = other_names_beside(file, st);
  if (others.empty())
    return "its other names lie outside its folder (find / -xdev -samefile " + shell_quoted(file) + " lists them): "
           "keep one name (remove the other links) and use that";
  std::string listed;
  for (const std::string &name : others) listed += (listed.empty() ? "" : ", ") + name;
  return "its other names beside it: " + listed + ": keep one name (remove the other links) and use that";
}

}  // namespace

std::string several_names_refusal(const std::string &file) {
  struct stat st {};
  if (stat(file.c_str(), &st) != 0 || st.st_nlink <= 1 || S_ISDIR(st.st_mode)) return ""; /* a folder is no database */
  return "database " + file + " has " + std::to_string(st.st_nlink) +
         " names (hard links): SQLite's journal and write-ahead log follow the name, so a database reached under "
         "several names can be damaged through them; " + name_to_keep(file, st);
}

std::string folder_refusal(const std::string &file, FolderUse use, const std::string &missing_advice) {
  std::error_code ignored;
  std::filesystem::path folder = std::filesystem::absolute(file, ignored).parent_path();
  /* each folder from the top down: one that is missing, or closed to this user, hides all below it */
  std::filesystem::path reached;
  for (const std::filesystem::path &part : folder) {
    reached /= part;
    struct stat st {};
    if (stat(reached.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return "its folder " + folder.string() + " does not exist (" + missing_advice + ")";
    if (access(reached.c_str(), X_OK) == 0) continue;
    return "its folder " + folder.string() + " cannot be entered by this user: permission denied" +
           (reached == folder ? "" : " on " + reached.string());
  }
  bool made = use == FolderUse::Write && access(file.c_str(), F_OK) != 0;
  if (made && access(folder.c_str(), W_OK) != 0)
    return "its folder " + folder.string() + " cannot be written by this user: permission denied";
  return "";
}

std::string shell_quoted(const std::string &path) {
  const char plain[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_./,:+@%=-";
  if (!path.empty() && path.find_first_not_of(plain) == std::string::npos) return path;
  std::string text = "'";
  for (char c : path) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace host
