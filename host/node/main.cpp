/*
** The node program: one processor with its platform services and the load
** modules named on the command line.
**
**   node --module build/modules/vesmar.so [--module ...] --root DIR
**        [--trace FILE] [--trace-mask OBJECT=MASK] [--set KEY=VALUE]
**        [--virtual-time] [--run-ms N]
**        [--link NAME=listen:PORT | --link NAME=connect:HOST:PORT ...]
**        [--system-manager LINK [--ok-mount] [--ok-sync]]
**        [--control SOCKET] [--command LINE ...]
**   node --send SOCKET LINE
**
** It prints each module's block and processes once they have started, runs
** the --command lines, and runs for --run-ms milliseconds (default 1000; 0:
** until SIGINT or SIGTERM). It exits with status 3 when the processor
** halted on a fatal error (the halt code is printed).
**
** --link joins this processor to another node program over TCP on loopback;
** the other processor's processes are then hunted as "NAME/process".
** --system-manager starts the System Manager stand-in for the mirror driver,
** which reports the peer behind that link alive while the link is up;
** --ok-mount and --ok-sync have it allow slave mounts and total syncs.
** --control opens a local socket that takes command lines (node_control.h);
** --send is the client: it runs one line on a running node and prints the
** output, with the command's result as exit status.
*/
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link.h"
#include "node.h"
#include "node_control.h"
#include "shell.h"
#include "system_manager.h"

namespace {

std::atomic<bool> stop_requested{false};

void on_signal(int) { stop_requested = true; }

void usage() {
  fprintf(stderr,
          "usage: node --module FILE [--module FILE ...] --root DIR [--trace FILE]\n"
          "            [--trace-mask OBJECT=MASK] [--set KEY=VALUE] [--virtual-time] [--run-ms N]\n"
          "            [--link NAME=listen:PORT|NAME=connect:HOST:PORT] [--system-manager LINK]\n"
          "            [--ok-mount] [--ok-sync] [--control SOCKET] [--command LINE]\n"
          "       node --send SOCKET LINE\n");
  exit(2);
}

std::pair<std::string, std::string> split(const std::string &kv) {
  size_t eq = kv.find('=');
  if (eq == std::string::npos) usage();
  return {kv.substr(0, eq), kv.substr(eq + 1)};
}

void print_module(host::Node &node, PROCESS bid) {
  host::Kernel &k = node.kernel();
  printf("module %s started: block 0x%x\n", k.process_name(k.processes_of(bid).empty() ? 0 : k.processes_of(bid)[0]).c_str(), bid);
  for (PROCESS pid : k.processes_of(bid)) printf("  process 0x%x %s\n", pid, k.process_name(pid).c_str());
}

/* "NAME=listen:PORT" or "NAME=connect:HOST:PORT". */
std::unique_ptr<host::SocketLinkEnd> open_link(host::Node &node, const std::string &text) {
  auto [name, how] = split(text);
  if (how.rfind("listen:", 0) == 0)
    return host::SocketLinkEnd::listen(node, name, static_cast<uint16_t>(std::stoul(how.substr(7))));
  if (how.rfind("connect:", 0) == 0) {
    std::string rest = how.substr(8);
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos) usage();
    return host::SocketLinkEnd::connect(node, name, rest.substr(0, colon),
                                        static_cast<uint16_t>(std::stoul(rest.substr(colon + 1))));
  }
  usage();
  return nullptr;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::string(argv[1]) == "--send") return host::control_send(argv[2], argv[3]);

  host::NodeConfig config;
  config.virtual_time = false;
  std::vector<std::string> modules, link_options, command_lines;
  std::string system_manager_link, control_path;
  bool ok_mount = false, ok_sync = false;
  unsigned run_ms = 1000;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) usage();
      return argv[++i];
    };
    if (arg == "--module") modules.push_back(value());
    else if (arg == "--root") config.root = value();
    else if (arg == "--trace") config.trace_file = value();
    else if (arg == "--trace-mask") {
      auto [name, mask] = split(value());
      config.trace_masks[name] = static_cast<uint32_t>(strtoul(mask.c_str(), nullptr, 0));
    } else if (arg == "--set") {
      auto [key, val] = split(value());
      config.settings[key] = val;
    } else if (arg == "--virtual-time") config.virtual_time = true;
    else if (arg == "--run-ms") run_ms = static_cast<unsigned>(std::stoul(value()));
    else if (arg == "--link") link_options.push_back(value());
    else if (arg == "--system-manager") system_manager_link = value();
    else if (arg == "--ok-mount") ok_mount = true;
    else if (arg == "--ok-sync") ok_sync = true;
    else if (arg == "--control") control_path = value();
    else if (arg == "--command") command_lines.push_back(value());
    else usage();
  }
  if (modules.empty() || config.root.empty()) usage();
  setvbuf(stdout, nullptr, _IOLBF, 0);

  int status = 0;
  {
    host::Node node(config);
    /* Links and the System Manager go before the node does. */
    std::vector<std::unique_ptr<host::SocketLinkEnd>> links;
    std::map<std::string, host::SocketLinkEnd *> by_name;
    for (const auto &option : link_options) {
      links.push_back(open_link(node, option));
      by_name[links.back()->name()] = links.back().get();
    }
    std::unique_ptr<host::SystemManager> manager;
    if (!system_manager_link.empty()) {
      if (by_name.count(system_manager_link) == 0) usage();
      manager = std::make_unique<host::SystemManager>(node, system_manager_link);
      if (ok_mount) manager->ok_mount();
      if (ok_sync) manager->ok_start_sync();
    }
    host::register_node_commands(node, by_name, manager.get());

    std::vector<PROCESS> blocks;
    for (const auto &m : modules) blocks.push_back(node.load_module(m));
    if (manager) manager->follow(*by_name[system_manager_link]);
    bool halted = node.kernel().wait_halted(run_ms == 0 ? 100 : run_ms);
    for (PROCESS bid : blocks) print_module(node, bid);
    for (const auto &line : command_lines) host::shell_run_and_print(node, line);

    std::unique_ptr<host::ControlSocket> control;
    if (!control_path.empty()) control = std::make_unique<host::ControlSocket>(node, control_path);
    if (run_ms == 0) {
      signal(SIGINT, on_signal);
      signal(SIGTERM, on_signal);
      while (!stop_requested && !halted) halted = node.kernel().wait_halted(100);
    }
    for (const auto &e : node.kernel().error_log())
      printf("error 0x%08x extra 0x%lx in %s at %s:%u\n", e.code, static_cast<unsigned long>(e.extra),
             e.process.c_str(), e.file.c_str(), e.line);
    if (halted) {
      printf("processor halted: 0x%08x\n", node.kernel().halt_code());
      fflush(stdout);
      _exit(3);
    }
    control.reset();
    links.clear();
    manager.reset();
  }
  return status;
}
