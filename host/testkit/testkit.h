/*
** What tests use to run real parts: a node inside the test process, tester
** processes that send and receive signals, trace and error-log queries,
** virtual time, and temporary folders.
**
** Typical use:
**   TempDir dir;
**   TestNode node(dir);                  // platform services running
**   Tester t(node);                      // the test thread is now a process
**   node.load("vesmar");                 // module runs when t waits
**   SIGNAL *s = t.receive_w_tmo(1000, {MY_SIG});
**
** The tester holds the CPU token whenever the test body runs, so nothing
** else moves until it waits (receive, delay, run_for); virtual time jumps
** only while it waits.
*/
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "node.h"
#include "trace_store.h"

namespace testkit {

using host::Node;
using host::NodeConfig;

/* A temporary folder removed with everything in it. */
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/* Path of a built load module by its short name ("vesmar", "redundancy"). */
std::string module_path(const std::string &name);

/* A node in the test process; virtual time unless told otherwise. It keeps
** every trace record in memory, where any other node keeps the newest only
** (TraceStore::kKeptRecords). */
class TestNode : public Node {
 public:
  explicit TestNode(const TempDir &root, NodeConfig config = {}, std::shared_ptr<host::Domain> domain = nullptr);
  PROCESS load(const std::string &module_name) { return load_module(module_path(module_name)); }
  bool halted() { return kernel().halted(); }
  std::vector<host::ErrorRecord> errors() { return kernel().error_log(); }
  bool has_error(OSERRCODE code);
  std::vector<host::TraceRecord> traces_with(const std::string &text_part);
};

/* The calling thread as a process of the node, in a block of its own. */
class Tester {
 public:
  explicit Tester(Node &node, const std::string &name = "tester", OSPRIORITY priority = 0);
  ~Tester();
  Tester(const Tester &) = delete;
  Tester &operator=(const Tester &) = delete;

  PROCESS pid() const { return pid_; }
  PROCESS bid() const { return bid_; }

  /* Waits for one of the numbers (empty list: any signal); null on time-out. */
  SIGNAL *receive_w_tmo(OSTIME ms, std::initializer_list<SIGSELECT> numbers = {});
  SIGNAL *receive(std::initializer_list<SIGSELECT> numbers = {});
  /* Lets the node run for this long (virtual time: at once). */
  void run_for(OSTIME ms) { delay(ms); }
  /* Waits until a process of that name exists (0 after the time-out). */
  PROCESS hunt_for(const std::string &name, OSTIME ms = 10000) { return hunt_w_tmo(name.c_str(), ms); }

 private:
  Node &node_;
  PROCESS bid_;
  PROCESS pid_;
};

/* Module code linked into a test program keeps its module data (cached
** server pids, the trace handle) for the life of the program, as a module
** does for the life of its node. Tests that run such code share one node per
** program: this fixture hands it out, with the test thread as its tester. */
class SharedNodeTest : public ::testing::Test {
 protected:
  static TestNode &shared_node();
  static Tester &shared_tester();
  TestNode &node = shared_node();
  Tester &t = shared_tester();
};

/* Typed allocation of a signal of a layout, zero-filled. */
template <class Layout>
Layout *make_signal(SIGSELECT signo, OSBUFSIZE size = sizeof(Layout)) {
  return reinterpret_cast<Layout *>(alloc(size, signo));
}

}  // namespace testkit
