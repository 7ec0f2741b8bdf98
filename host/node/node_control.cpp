/*
** Host commands and the control socket of the node program (see
** node_control.h).
*/
#include "node_control.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <vector>

#include "exit_status.h"
#include "image_disk.h"
#include "link.h"
#include "options.h"
#include "process_stdio.h"
#include "shell.h"
#include "system_manager.h"
#include "upgrade_record.h"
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
/* Sectors one "volume write" may make; "volume random" writes 1 to 8. */
constexpr uint64_t kMaxWriteSectors = 1u << 16;
constexpr uint32_t kMaxRandomSectors = 8;

/* A whole number of 32 bits (decimal, 0x hex or 0 octal); false otherwise. */
bool number(const char *text, uint32_t *value) {
  errno = 0;
  char *end = nullptr;
  unsigned long long parsed = strtoull(text, &end, 0);
  if (end == text || *end != '\0' || errno != 0 || text[0] == '-' || parsed > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(parsed);
  return true;
}

/* Reads argv[from..] as numbers; prints which one is bad. */
bool numbers(char **argv, int from, std::initializer_list<uint32_t *> values) {
  int at = from;
  for (uint32_t *value : values) {
    if (!number(argv[at], value)) {
      process_printf("volume: not a number: %s\n", argv[at]);
      return false;
    }
    at++;
  }
  return true;
}

std::vector<uint8_t> data_for(uint32_t first, uint32_t count, uint32_t seed) {
  std::vector<uint8_t> data(size_t{count} * 512);
  std::mt19937 random(seed * 2654435761u + first);
  for (auto &byte : data) byte = static_cast<uint8_t>(random());
  return data;
}

/* What the status of a request says went wrong when no driver answered it. */
const char *volume_failure(uint32_t status) {
  switch (status) {
    case kVolumeNoDriver:
      return "no driver is registered under that name";
    case kVolumeDriverGone:
      return "the driver ended before it answered";
    case kVolumeNoReply:
      return "the driver did not answer in time";
    case kVolumeBadReply:
      return "the driver's answer is too short";
    default:
      return nullptr;
  }
}

int report(uint32_t status) {
  if (const char *why = volume_failure(status)) process_printf("volume: %s\n", why);
  process_printf("status %u\n", status);
  return status == 0 ? 0 : 1;
}

int bad_arguments(const char *why) {
  process_printf("volume: %s\n", why);
  return kUsage;
}

int volume_write(Volume &volume, char **argv) {
  uint32_t first, count, seed;
  if (!numbers(argv, 4, {&first, &count, &seed})) return kUsage;
  if (count == 0) return bad_arguments("COUNT must be at least 1");
  if (count > kMaxWriteSectors) return bad_arguments("at most 65536 sectors in one write");
  std::vector<uint8_t> data = data_for(first, count, seed);
  return report(volume.write_sectors(first, count, data.data()));
}

/* COUNT sectors from FIRST, read and dropped: a read of the file system. */
int volume_read(Volume &volume, char **argv) {
  uint32_t first, count;
  if (!numbers(argv, 4, {&first, &count})) return kUsage;
  if (count > kMaxWriteSectors) return bad_arguments("at most 65536 sectors in one read");
  std::vector<uint8_t> data(size_t{count} * 512);
  return report(volume.read_sectors(first, count, data.data()));
}

/* WRITES writes of 1 to 8 sectors (no more than LO..HI holds), each within LO..HI. */
int volume_random(Volume &volume, char **argv) {
  uint32_t lo, hi, writes, seed;
  if (!numbers(argv, 4, {&lo, &hi, &writes, &seed})) return kUsage;
  if (hi < lo) return bad_arguments("HI is below LO");
  uint64_t span = uint64_t{hi} - lo + 1;
  auto longest = static_cast<uint32_t>(std::min<uint64_t>(span, kMaxRandomSectors));
  std::mt19937 random(seed);
  for (uint32_t i = 0; i < writes; i++) {
    uint32_t count = 1 + random() % longest;
    auto first = static_cast<uint32_t>(lo + random() % (span - count + 1));
    std::vector<uint8_t> data = data_for(first, count, random());
    uint32_t status = volume.write_sectors(first, count, data.data());
    if (status != 0) return report(status);
  }
  process_printf("%u writes\n", writes);
  return report(0);
}

/* The master record of SEQUENCE, in its slot among RECORDS slots after
** LO + 2. The slot is computed wide: one past the end of the disk (when the
** disk tells its size) or past sector 2^32 - 1 is refused, not wrapped onto
** a sector the line does not name. */
int volume_commit(Volume &volume, char **argv) {
  uint32_t lo, records, sequence;
  if (!numbers(argv, 4, {&lo, &records, &sequence})) return kUsage;
  if (records == 0) return bad_arguments("RECORDS must be at least 1");
  uint64_t slot = uint64_t{lo} + 2 + sequence % records;
  if (slot > UINT32_MAX) {
    process_printf("volume: the record's sector LO + 2 + SEQUENCE %% RECORDS = %llu is past sector %u\n",
                   static_cast<unsigned long long>(slot), UINT32_MAX);
    return kUsage;
  }
  uint32_t sectors = 0;
  if (volume.examine_disk(&sectors) == 0 && slot >= sectors) {
    process_printf("volume: the record's sector LO + 2 + SEQUENCE %% RECORDS = %llu is past the disk's %u sectors\n",
                   static_cast<unsigned long long>(slot), sectors);
    return kUsage;
  }
  std::vector<uint8_t> record = file_system_master_record(sequence, records);
  return report(volume.write_sectors(static_cast<uint32_t>(slot), 1, record.data()));
}

/* A partition bound of the mount options that the mirror driver would not
** take (not a whole number) refuses the line, so nothing mounts with
** bounds other than those written. */
bool mount_options_usable(const char *options) {
  for (const char *key : {"lo", "hi"}) {
    uint32_t value;
    if (option_get_value(options, key, &value) != OPTION_BAD_VALUE) continue;
    process_printf("volume: %s in \"%s\" is not a whole number of 32 bits\n", key, options);
    return false;
  }
  return true;
}

int volume_command(int argc, char **argv) {
  if (argc < 4) {
    process_printf("usage: volume mount|unmount|drain|read|write|random|commit DRIVER UNIT ...\n");
    return kUsage;
  }
  std::string what = argv[1];
  uint32_t unit;
  if (!numbers(argv, 3, {&unit})) return kUsage;
  Volume volume(*commands.node, argv[2], unit);
  if (what == "mount" && argc == 5 && !mount_options_usable(argv[4])) return kUsage;
  if ((what == "mount" || what == "unmount") && argc == 5)
    return report(what == "mount" ? volume.mount(argv[4]) : volume.unmount(argv[4]));
  if (what == "drain" && argc <= 5) return report(volume.drain(argc > 4 ? argv[4] : ""));
  if (what == "read" && argc == 6) return volume_read(volume, argv);
  if (what == "write" && argc == 7) return volume_write(volume, argv);
  if (what == "random" && argc == 8) return volume_random(volume, argv);
  if (what == "commit" && argc == 7) return volume_commit(volume, argv);
  return bad_arguments("bad arguments");
}

int link_command(int argc, char **argv) {
  std::string what = argc == 3 ? argv[1] : "";
  if ((what != "cut" && what != "restore" && what != "status") || commands.links.count(argv[2]) == 0) {
    process_printf("usage: link cut|restore|status NAME\n");
    return kUsage;
  }
  SocketLinkEnd *link = commands.links[argv[2]];
  if (what == "cut") link->cut();
  else if (what == "restore") link->restore();
  process_printf("link %s %s\n", argv[2], what == "status" ? (link->up() ? "up" : "down") : what.c_str());
  return 0;
}

/* A fault set past the disk's end could never fire: refused, with why. */
bool sector_on_disk(const ImageDisk &disk, uint32_t sector) {
  std::error_code error;
  uintmax_t bytes = std::filesystem::file_size(disk.image(), error);
  if (error) return true; /* the disk itself answers what it cannot reach */
  uintmax_t sectors = bytes / 512;
  if (sector < sectors) return true;
  process_printf("disk: sector %u is past the end of %s (%ju sectors)\n", sector, disk.device().c_str(), sectors);
  return false;
}

/* Faults of an image disk: reads (or writes) touching a sector answer a
** status (a sector that cannot be read, a disk that cannot be written),
** until the disk is cleared. */
int disk_command(int argc, char **argv) {
  const char *usage =
      "usage: disk fail-reads DEVICE SECTOR [STATUS] | disk fail-writes DEVICE SECTOR [STATUS] | disk clear DEVICE\n";
  std::string what = argc >= 3 ? argv[1] : "";
  bool failReads = what == "fail-reads" && (argc == 4 || argc == 5);
  bool failWrites = what == "fail-writes" && (argc == 4 || argc == 5);
  if (!failReads && !failWrites && !(what == "clear" && argc == 3)) {
    process_printf("%s", usage);
    return kUsage;
  }
  uint32_t sector = 0, status = failReads ? DDB_STATUS_NOT_MOUNTED : DDB_STATUS_IO_ERROR;
  if ((failReads || failWrites) && !(number(argv[3], &sector) && (argc == 4 || number(argv[4], &status)))) {
    process_printf("%s", usage);
    return kUsage;
  }
  if ((failReads || failWrites) && status == DDB_STATUS_OK) {
    /* A disk that answers 0 has done the request: a fault that answers
    ** it would lose the data unseen. */
    process_printf("disk: status 0 is success, not a fault: give a failure status\n");
    return kUsage;
  }
  ImageDisk *disk = find_image_disk(*commands.node, argv[2]);
  if (disk == nullptr) {
    process_printf("disk: no image disk %s\n", argv[2]);
    return kUsage;
  }
  if ((failReads || failWrites) && !sector_on_disk(*disk, sector)) return kUsage;
  if (failReads)
    disk->fail_reads_at(sector, status);
  else if (failWrites)
    disk->fail_writes_at(sector, status);
  else
    disk->clear_faults();
  return 0;
}

int sysmgr_command(int argc, char **argv) {
  struct Order {
    const char *word;
    void (SystemManager::*tell)();
  };
  static const Order orders[] = {{"alive", &SystemManager::peer_alive},
                                 {"dead", &SystemManager::peer_dead},
                                 {"okmount", &SystemManager::ok_mount},
                                 {"oksync", &SystemManager::ok_start_sync}};
  for (const Order &order : orders) {
    if (argc != 2 || commands.manager == nullptr || strcmp(argv[1], order.word) != 0) continue;
    (commands.manager->*order.tell)();
    return 0;
  }
  process_printf("usage: sysmgr alive|dead|okmount|oksync (with --system-manager)\n");
  return kUsage;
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
    register_shell_command("disk", "disk fail-reads|fail-writes DEVICE SECTOR [STATUS] | disk clear DEVICE",
                           "Faults of an image disk", disk_command);
  });
  (void)pid;
}

/* ---- control socket ---- */

namespace {

constexpr size_t kLongestSocketPath = sizeof(sockaddr_un::sun_path) - 1;

/* The address of the local socket at path; "" when it fits, else why not:
** a path cut to fit would name another socket, on which another node may
** listen. The node that listens and the client that sends check the same. */
std::string socket_address(const std::string &path, sockaddr_un *address) {
  if (path.size() > kLongestSocketPath)
    return "the path is too long: a local socket's path holds at most " + std::to_string(kLongestSocketPath) +
           " characters, not " + std::to_string(path.size());
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return "";
}

}  // namespace

ControlSocket::ControlSocket(Node &node, std::string path) : node_(node), path_(std::move(path)) {
  sockaddr_un address{};
  if (std::string why = socket_address(path_, &address); !why.empty())
    throw std::runtime_error("cannot open the control socket " + path_ + ": " + why);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct stat there {};
  if (::lstat(path_.c_str(), &there) == 0 && S_ISSOCK(there.st_mode)) ::unlink(path_.c_str());
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd_, 8) != 0) {
    std::string why = strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("cannot open the control socket " + path_ + ": " + why);
  }
  struct stat made {};
  if (::lstat(path_.c_str(), &made) == 0) {
    device_ = made.st_dev;
    inode_ = made.st_ino;
  }
  thread_ = std::thread([this] { accept_clients(); });
}

ControlSocket::~ControlSocket() {
  stopping_ = true;
  ::shutdown(fd_, SHUT_RDWR);
  if (thread_.joinable()) thread_.join();
  {
    /* A client still waiting for its line gets the end of its connection. */
    std::lock_guard<std::mutex> lock(clients_mutex_);
    for (auto &client : clients_) ::shutdown(client->fd, SHUT_RDWR);
  }
  join_clients(true);
  ::close(fd_);
  /* only the socket it made: whatever took the path since stays */
  struct stat there {};
  if (::lstat(path_.c_str(), &there) == 0 && S_ISSOCK(there.st_mode) && there.st_dev == device_ &&
      there.st_ino == inode_)
    ::unlink(path_.c_str());
}

void ControlSocket::accept_clients() {
  while (!stopping_) {
    join_clients(false);
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 200) <= 0) continue;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval wait{kControlLineWaitMs / 1000, (kControlLineWaitMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::lock_guard<std::mutex> lock(clients_mutex_);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->thread = std::thread([this, c = client.get()] { serve(*c); });
    clients_.push_back(std::move(client));
  }
}

/* Joins the clients that are done (all: every client); their descriptors
** are closed only here, so the destructor never shuts a reused number. */
void ControlSocket::join_clients(bool all) {
  std::list<std::unique_ptr<Client>> ended;
  {
    std::lock_guard<std::mutex> lock(clients_mutex_);
    for (auto it = clients_.begin(); it != clients_.end();) {
      if (all || (*it)->done) {
        ended.push_back(std::move(*it));
        it = clients_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto &client : ended) {
    client->thread.join();
    ::close(client->fd);
  }
}

namespace {

enum class LineRead { Line, Closed, TooLong, NoLine };

/* The line up to its newline, or up to the end of the connection. */
LineRead read_line(int fd, std::string *line) {
  char buffer[512];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return LineRead::NoLine; /* the wait ran out, or the connection failed */
    if (n == 0) return line->empty() ? LineRead::Closed : LineRead::Line;
    const char *end = static_cast<const char *>(memchr(buffer, '\n', static_cast<size_t>(n)));
    line->append(buffer, end != nullptr ? static_cast<size_t>(end - buffer) : static_cast<size_t>(n));
    if (line->size() > kControlMaxLine) return LineRead::TooLong;
    if (end != nullptr) return LineRead::Line;
  }
}

/* Sends without SIGPIPE: a client that went away only loses its answer. */
void send_all(int fd, const std::string &text) {
  size_t at = 0;
  while (at < text.size()) {
    ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

/* The answer to a line that did not run as a command: why, and the node
** program's exit status for it. */
std::string refusal(const std::string &why, ExitStatus status) {
  return "error=" + why + "\nstatus=" + std::to_string(status) + "\n";
}

/* The command's output and result, or why it did not run. */
std::string answer_to(Node &node, const std::string &line) {
  ShellResult result = shell_execute(node, line);
  if (!result.answered)
    return refusal("the shell did not answer \"" + line + "\" within " + std::to_string(kShellDefaultTimeout) + " ms",
                   kExitNoAnswer);
  if (!result.found) {
    std::string registered;
    for (const std::string &name : shell_command_names(node)) registered += " " + name;
    return refusal("no such command: \"" + line + "\"; the commands registered: help" + registered, kExitFailed);
  }
  return result.output + "status=" + std::to_string(result.status) + "\n";
}

}  // namespace

void ControlSocket::serve(Client &client) {
  std::string line;
  switch (read_line(client.fd, &line)) {
    case LineRead::Line:
      send_all(client.fd, answer_to(node_, line));
      break;
    case LineRead::TooLong:
      send_all(client.fd, refusal("a line of more than " + std::to_string(kControlMaxLine) + " characters",
                                  kExitUnusable));
      break;
    case LineRead::NoLine:
      send_all(client.fd, refusal("no command line within " + std::to_string(kControlLineWaitMs) + " ms",
                                  kExitUnusable));
      break;
    case LineRead::Closed:
      break;
  }
  ::shutdown(client.fd, SHUT_RDWR);
  client.done = true;
}

namespace {

/* Why the control socket at path cannot be reached, and what makes one:
** only a node program started with --control listens on it. */
std::string unreachable_socket(const std::string &path, int why) {
  std::string start = "start a node with --control " + path;
  struct stat st {};
  if (why == ENOENT) return "there is no such socket (" + start + ")";
  if (stat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) return "it is no socket (" + start + ")";
  if (why == ECONNREFUSED) return "no node listens on it any more (" + start + ")";
  return strerror(why);
}

/* The whole answer of the node to line; false when the socket cannot be
** reached (said on stderr). */
bool exchange(const std::string &path, const std::string &line, std::string *answer) {
  sockaddr_un address{};
  if (std::string why = socket_address(path, &address); !why.empty()) {
    fprintf(stderr, "node: cannot reach %s: %s\n", path.c_str(), why.c_str());
    return false;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    int why = errno;
    fprintf(stderr, "node: cannot reach %s: %s\n", path.c_str(), unreachable_socket(path, why).c_str());
    if (fd >= 0) ::close(fd);
    return false;
  }
  send_all(fd, line + "\n");
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) answer->append(buffer, static_cast<size_t>(n));
  ::close(fd);
  return true;
}

}  // namespace

std::string control_path_refusal(const std::string &path) {
  PathKind kind = what_is_at(path);
  std::string takes = ": --control takes nothing there, or a socket no node listens on; name another path";
  if (kind.kind == PathKind::Nothing) return "";
  if (kind.kind != PathKind::Socket) return what_is_at_text(path, kind) + takes;
  sockaddr_un address{};
  if (!socket_address(path, &address).empty()) return ""; /* the socket's own check names the length */
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  bool listened = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  if (!listened) return "";
  return path + " is the control socket of a node that runs" + takes;
}

int control_send(const std::string &path, const std::string &line) {
  std::string answer;
  if (!exchange(path, line, &answer)) return kExitUnusable;
  const size_t status_at = answer.rfind("status=");
  if (status_at == std::string::npos || (status_at > 0 && answer[status_at - 1] != '\n')) {
    fputs(answer.c_str(), stdout);
    fprintf(stderr, "node: no answer from %s to \"%s\" (the node ended, or was stopped, while it ran)\n",
            path.c_str(), line.c_str());
    return kExitNoAnswer;
  }
  /* The result as the node wrote it: a command's result is 32 bits without
  ** sign (4294967041 where no driver answers), never cut to an int. */
  const size_t result_at = status_at + 7;
  const std::string result = answer.substr(result_at, answer.find('\n', result_at) - result_at);
  const bool refused = answer.rfind("error=", 0) == 0 && answer.find('\n') + 1 == status_at;
  if (refused) {
    fprintf(stderr, "node: %s\n", answer.substr(6, status_at - 7).c_str());
    return atoi(result.c_str()); /* the node program's own exit status for the refusal */
  }
  fputs(answer.substr(0, status_at).c_str(), stdout);
  if (result == "0") return kExitDone;
  fprintf(stderr, "node: \"%s\" failed: its command ended with result %s\n", line.c_str(), result.c_str());
  return kExitFailed;
}

}  // namespace host
