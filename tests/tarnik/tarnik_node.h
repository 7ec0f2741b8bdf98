/*
** A node with the stand-ins of Tarnik's peers, for loading the tarnik
** module and driving it through its peers and its shell commands.
*/
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "console_print.h"
#include "shell.h"
#include "tarnik_names.h"
#include "tarnik_peers.h"
#include "tarnik_protocol.h"
#include "testkit.h"

namespace tarnik_test {

using host::PeerSignal;
using host::ScriptedPeer;
using testkit::TempDir;
using testkit::Tester;
using testkit::TestNode;

inline std::string env_of(PROCESS id, const char *name) {
  char *value = get_env(id, name);
  std::string text = value ? value : "";
  if (value) free_buf(reinterpret_cast<SIGNAL **>(&value));
  return text;
}

/* Lines that reached the node's print process. */
struct ConsoleLog {
  std::mutex mutex;
  std::vector<std::string> lines;
  std::vector<std::string> copy() {
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
  }
};

struct TarnikNode : ::testing::Test {
  TempDir dir;
  TestNode node{dir};
  Tester t{node};
  std::unique_ptr<ScriptedPeer> start_peer;
  std::unique_ptr<ScriptedPeer> app_peer;
  PROCESS bid = 0;

  /* Start peer (in another block unless the test makes its own) and application peer. */
  void start_usual_peers() {
    start_peer = host::tarnik_start_peer(node, TARNIK_START_PEER);
    app_peer = host::tarnik_app_peer(node, TARNIK_APP_PEER);
  }

  /* Loads the module; `before_run` sees its block before any of it runs. */
  PROCESS load(const std::function<void(PROCESS)> &before_run = {}) {
    bid = node.load("tarnik");
    if (before_run) before_run(bid);
    t.run_for(100);
    return bid;
  }

  bool module_alive() { return !node.kernel().processes_of(bid).empty(); }
  PROCESS process(const char *name) { return node.kernel().find_process(name); }

  host::ShellResult run(const std::string &line, OSTIME timeout = host::kShellDefaultTimeout) {
    return host::shell_execute(node, line, "", timeout);
  }

  /* Names of the registered commands, as the shell's help lists them. */
  std::vector<std::string> commands() {
    std::vector<std::string> names;
    std::string help = run("help").output;
    size_t at = 0;
    while (at < help.size()) {
      size_t end = help.find('\n', at);
      if (end == std::string::npos) end = help.size();
      std::string line = help.substr(at, end - at);
      size_t colon = line.find(':');
      if (!line.empty() && line[0] != ' ' && colon != std::string::npos) names.push_back(line.substr(0, colon));
      at = end + 1;
    }
    return names;
  }

  /* Replaces the node's print process by one that keeps every line. */
  std::shared_ptr<ConsoleLog> record_console() {
    auto log = std::make_shared<ConsoleLog>();
    kill_proc(process("Vs_printf_proc"));
    node.start_platform_process("Vs_printf_proc", [log] {
      static const SIGSELECT sel[] = {1, VS_PRINTF_SIG};
      for (;;) {
        SIGNAL *sig = receive(sel);
        if (auto *view = sig_view<VsPrintfSig>(sig)) {
          std::lock_guard<std::mutex> lock(log->mutex);
          log->lines.emplace_back(view->text, strnlen(view->text, sizeof view->text));
        }
        send(&sig, sender(&sig));
      }
    });
    return log;
  }

  std::vector<host::TraceRecord> traces(uint32_t group, const std::string &text_part) {
    std::vector<host::TraceRecord> found;
    for (auto &r : node.traces_with(text_part))
      if (r.group == group) found.push_back(r);
    return found;
  }
};

}  // namespace tarnik_test
