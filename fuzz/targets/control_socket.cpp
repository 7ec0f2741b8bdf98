/*
** Fuzz target: the node program's control socket. Each record is what one
** client writes on one connection (then it closes its sending side and
** reads the answer to its end), on a node with the node program's own
** commands and the redundancy module on its disk. The tester lets the node
** run meanwhile, as the node program's clock does.
*/
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "mirror_world.h"
#include "node_control.h"
#include "system_manager.h"

namespace {

using fuzz::Bytes;

struct ControlWorld {
  fuzz::World &world = fuzz_mirror::world();
  std::string path = world.dir().file("control");
  host::ControlSocket socket{world.node(), path};
  ControlWorld() { host::register_node_commands(world.node(), {}, nullptr); }
};

ControlWorld &control() {
  static ControlWorld *w = new ControlWorld();
  return *w;
}

void talk(const std::string &path, const Bytes &record) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    fuzz::fault("cannot reach the control socket");
  size_t at = 0;
  while (at < record.size()) {
    ssize_t n = ::write(fd, record.data() + at, record.size() - at);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  char buffer[4096];
  while (::read(fd, buffer, sizeof buffer) > 0) {
  }
  ::close(fd);
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

std::vector<Bytes> seeds() {
  std::vector<Bytes> seeds;
  for (const char *line : {"help\n", "mirror status\n", "volume mount mirrordd 0 unit=0,lo=100,hi=1099,global\n",
                           "volume write mirrordd 0 400 2 7\n", "volume random mirrordd 0 100 1099 5 3\n",
                           "volume commit mirrordd 0 100 1 9\n", "volume drain mirrordd 0\n",
                           "volume unmount mirrordd 0 unit=0\n", "link status peer\n", "link cut peer\n",
                           "sysmgr alive\n", "sysmgr okmount\n", "no_such_command a b\n", "\n", "volume\n"})
    seeds.push_back(fuzz::join_records({text(line)}));
  return seeds;
}

void run(const uint8_t *data, size_t size) {
  ControlWorld &c = control();
  for (const Bytes &record : fuzz::split_records(data, size)) {
    std::atomic<bool> done{false};
    std::thread client([&] {
      talk(c.path, record);
      done = true;
    });
    while (!done) c.world.tester().run_for(10);
    client.join();
    c.world.settle(10);
  }
  c.world.expect_alive(fuzz_mirror::kDriver);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"control_socket", {}, seeds, run};
  return t;
}
