/*
** Host commands and the control socket of the node program (see
** node_control.h).
*/
#include "node_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "link.h"
#include "process_stdio.h"
#include "shell.h"
#include "system_manager.h"
#include "volume.h"

namespace host {
namespace {

/* What the command handlers reach; one node per program. */
struct Commands {
  Node *node = nullptr;
  std::map<std::string, SocketLinkEnd *> links;
  SystemManager *manager = nullptr;
};
Commands commands;

constexpr int kUsage = 20;

uint32_t number(const char *text) { return static_cast<uint32_t>(strtoul(text, nullptr, 0)); }

std::vector<uint8_t> data_for(uint32_t first, uint32_t count, uint32_t seed) {
  std::vector<uint8_t> data(size_t{count} * 512);
  std::mt19937 random(seed * 2654435761u + first);
  for (auto &byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

int report(uint32_t status) {
  process_printf("status %u\n", status);
  return status == 0 ? 0 : 1;
}

int volume_command(int argc, char **argv) {
  if (argc < 4) {
    process_printf("usage: volume mount|unmount|drain|write|random|commit DRIVER UNIT ...\n");
    return kUsage;
  }
  std::string what = argv[1];
  Volume volume(*commands.node, argv[2], number(argv[3]));
  if ((what == "mount" || what == "unmount") && argc == 5)
    return report(what == "mount" ? volume.mount(argv[4]) : volume.unmount(argv[4]));
  if (what == "drain") return report(volume.drain(argc > 4 ? argv[4] : ""));
  if (what == "write" && argc == 7) {
    uint32_t first = number(argv[4]), count = number(argv[5]);
    std::vector<uint8_t> data = data_for(first, count, number(argv[6]));
    return report(volume.write_sectors(first, count, data.data()));
  }
  if (what == "random" && argc == 8) {
    uint32_t lo = number(argv[4]), hi = number(argv[5]), writes = number(argv[6]);
    std::mt19937 random(number(argv[7]));
    for (uint32_t i = 0; i < writes; i++) {
      uint32_t count = 1 + random() % 8;
      uint32_t first = lo + random() % (hi - lo + 2 - count);
      std::vector<uint8_t> data = data_for(first, count, random());
      uint32_t status = volume.write_sectors(first, count, data.data());
      if (status != 0) return report(status);
    }
    process_printf("%u writes\n", writes);
    return report(0);
  }
  if (what == "commit" && argc == 7) {
    uint32_t lo = number(argv[4]), records = number(argv[5]), sequence = number(argv[6]);
    std::vector<uint8_t> record = file_system_master_record(sequence, records);
    return report(volume.write_sectors(lo + 2 + sequence % records, 1, record.data()));
  }
  process_printf("volume: bad arguments\n");
  return kUsage;
}

int link_command(int argc, char **argv) {
  if (argc != 3 || commands.links.count(argv[2]) == 0) {
    process_printf("usage: link cut|restore|status NAME\n");
    return kUsage;
  }
  SocketLinkEnd *link = commands.links[argv[2]];
  std::string what = argv[1];
  if (what == "cut") link->cut();
  else if (what == "restore") link->restore();
  else if (what != "status") return kUsage;
  process_printf("link %s %s\n", argv[2], what == "status" ? (link->up() ? "up" : "down") : what.c_str());
  return 0;
}

int sysmgr_command(int argc, char **argv) {
  if (argc != 2 || commands.manager == nullptr) {
    process_printf("usage: sysmgr alive|dead|okmount|oksync (with --system-manager)\n");
    return kUsage;
  }
  std::string what = argv[1];
  if (what == "alive") commands.manager->peer_alive();
  else if (what == "dead") commands.manager->peer_dead();
  else if (what == "okmount") commands.manager->ok_mount();
  else if (what == "oksync") commands.manager->ok_start_sync();
  else return kUsage;
  return 0;
}

}  // namespace

void register_node_commands(Node &node, std::map<std::string, SocketLinkEnd *> links, SystemManager *manager) {
  commands.node = &node;
  commands.links = std::move(links);
  commands.manager = manager;
  PROCESS pid = node.start_platform_process("node_commands", [] {
    register_shell_command("volume", "volume <what> DRIVER UNIT ...", "Requests to a driver of the file-system server",
                           volume_command);
    register_shell_command("link", "link cut|restore|status NAME", "The link to another processor", link_command);
    register_shell_command("sysmgr", "sysmgr alive|dead|okmount|oksync", "Tells the mirror driver",
                           sysmgr_command);
  });
  (void)pid;
}

/* ---- control socket ---- */

ControlSocket::ControlSocket(Node &node, std::string path) : node_(node), path_(std::move(path)) {
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
  ::unlink(path_.c_str());
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0)
    throw std::runtime_error("cannot open the control socket " + path_);
  thread_ = std::thread([this] { serve(); });
}

ControlSocket::~ControlSocket() {
  stopping_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::unlink(path_.c_str());
}

void ControlSocket::serve() {
  while (!stopping_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string line;
    char c;
    while (::read(client, &c, 1) == 1 && c != '\n') line += c;
    ShellResult result = shell_execute(node_, line);
    std::string answer = result.output;
    if (!result.found) answer += "no such command: " + line + "\n";
    answer += "status=" + std::to_string(result.found ? result.status : 127) + "\n";
    size_t at = 0;
    while (at < answer.size()) {
      ssize_t n = ::write(client, answer.data() + at, answer.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::close(client);
  }
}

int control_send(const std::string &path, const std::string &line) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    fprintf(stderr, "node: cannot reach %s\n", path.c_str());
    return 2;
  }
  std::string request = line + "\n";
  if (::write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) return 2;
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) answer.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  size_t last = answer.rfind("status=");
  int status = last == std::string::npos ? 2 : atoi(answer.c_str() + last + 7);
  fputs(answer.substr(0, last == std::string::npos ? answer.size() : last).c_str(), stdout);
  return status;
}

}  // namespace host
