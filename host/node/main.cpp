/*
** The node program: one processor with its platform services and the load
** modules named on the command line.
**
**   node --module build/modules/vesmar.so [--module ...] --root DIR
**        [--trace FILE] [--trace-mask OBJECT=MASK] [--set KEY=VALUE]
**        [--db NAME=FILE] [--db FILE] [--trigger NAME ...]
**        [--settle-ms N] [--timeout-ms N] [--virtual-time] [--run-ms N]
**
** --db NAME=FILE names the SQLite file of database NAME (e.g.
** ose/rtrdb=/data/rtrdb.db); --db FILE is the file of every other name.
**
** Without --trigger it prints each module's block and processes once they
** have started, runs for --run-ms milliseconds (default 1000), and exits.
** With --trigger it waits until the modules have subscribed to the upgrade
** control (then --settle-ms without a new subscriber, default 1000), sends
** the triggers in order, prints each confirmation as one line and exits
** when all are confirmed: status 0 when every result was 0, 1 otherwise,
** 4 when no client subscribed or a confirmation did not come within
** --timeout-ms (default 1800000). A trigger that failed (result 1) stops the
** sequence. Status 3 means the processor halted on a fatal error (the halt
** code is printed).
*/
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "node.h"
#include "upgrade_control.h"

namespace {

void usage() {
  fprintf(stderr,
          "usage: node --module FILE [--module FILE ...] --root DIR [--trace FILE]\n"
          "            [--trace-mask OBJECT=MASK] [--set KEY=VALUE] [--db NAME=FILE] [--db FILE]\n"
          "            [--trigger NAME ...] [--settle-ms N] [--timeout-ms N] [--virtual-time] [--run-ms N]\n");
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

}  // namespace

int main(int argc, char **argv) {
  host::NodeConfig config;
  config.virtual_time = false;
  std::vector<std::string> modules;
  unsigned run_ms = 1000;
  host::UpgradeDrive drive;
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
    else if (arg == "--db") {
      std::string db = value();
      if (db.find('=') == std::string::npos) {
        config.settings["db.default"] = db;
      } else {
        auto [name, file] = split(db);
        config.settings["db." + name] = file;
      }
    } else if (arg == "--trigger") drive.triggers.push_back(value());
    else if (arg == "--settle-ms") drive.settle_ms = static_cast<OSTIME>(std::stoul(value()));
    else if (arg == "--timeout-ms") drive.timeout_ms = static_cast<OSTIME>(std::stoul(value()));
    else usage();
  }
  if (modules.empty() || config.root.empty()) usage();

  host::Node node(config);
  std::vector<PROCESS> blocks;
  for (const auto &m : modules) blocks.push_back(node.load_module(m));
  int status = 0;
  bool halted;
  if (drive.triggers.empty()) {
    halted = node.kernel().wait_halted(run_ms);
  } else {
    status = host::drive_upgrade(node, drive, stdout);
    halted = node.kernel().halted();
  }
  for (PROCESS bid : blocks) print_module(node, bid);
  for (const auto &e : node.kernel().error_log())
    printf("error 0x%08x extra 0x%lx in %s at %s:%u\n", e.code, static_cast<unsigned long>(e.extra),
           e.process.c_str(), e.file.c_str(), e.line);
  if (halted) {
    printf("processor halted: 0x%08x\n", node.kernel().halt_code());
    fflush(stdout);
    _exit(3);
  }
  fflush(stdout);
  return status;
}
