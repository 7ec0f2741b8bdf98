/*
** File calls of the run-time library (see node_files.h).
*/
#include "node_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "node.h"

namespace {

/* Only absolute node paths without ".." are mapped; anything else is refused,
** so a path can never leave the node's root. */
bool host_path_of(const char *path, std::string &out) {
  host::Node *node = host::Node::current();
  if (node == nullptr || path == nullptr || path[0] != '/' || std::string(path).find("..") != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  out = node->host_path(path);
  return true;
}

}  // namespace

int fs_mkdir(const char *path, mode_t mode) {
  std::string host;
  if (!host_path_of(path, host)) return -1;
  if (mkdir(host.c_str(), mode) != 0) return -1;
  return chmod(host.c_str(), mode);
}

DIR *fs_opendir(const char *path) {
  std::string host;
  if (!host_path_of(path, host)) return nullptr;
  return opendir(host.c_str());
}

int fs_closedir(DIR *dir) { return closedir(dir); }
