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
#include <filesystem>
#include <fstream>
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
const char kConvertedLine[] = "converted";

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

std::optional<UpgradeUnderWay> upgrade_under_way(const std::string &file) {
  std::ifstream in(upgrade_record_of(file));
  if (!in) return std::nullopt;
  UpgradeUnderWay upgrade;
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(kCopyLine, 0) == 0) upgrade.copy = (folder / line.substr(sizeof kCopyLine - 1)).string();
    else if (line == kConvertedLine) upgrade.converted = true;
  }
  return upgrade;
}

bool record_upgrade(const std::string &file, const UpgradeUnderWay &upgrade) {
  std::string text = kCopyLine + std::filesystem::path(upgrade.copy).filename().string() + "\n";
  if (upgrade.converted) text += std::string(kConvertedLine) + "\n";
  return db::write_whole_file(upgrade_record_of(file), text);
}

/* The removal is synced too: a record that came back after a crash would
** name the copy of an earlier upgrade as the one to restore. */
bool end_upgrade(const std::string &file) {
  if (unlink(upgrade_record_of(file).c_str()) != 0) return errno == ENOENT;
  std::string folder = std::filesystem::path(file).parent_path().string();
  int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

}  // namespace host
