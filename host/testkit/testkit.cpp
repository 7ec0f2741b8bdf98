/*
** Test nodes, tester processes and temporary folders (see testkit.h).
*/
#include "testkit.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace testkit {

// mkdtemp rewrites the trailing XXXXXX in place, so name holds the created path. Failure throws
// because no test node can run without its root.
TempDir::TempDir() {
  char name[] = "/tmp/nodetestXXXXXX";
  if (mkdtemp(name) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = name;
}

// Errors from removal go into the error_code, so the destructor never throws.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// TESTKIT_MODULE_DIR comes from the build; for example, "vesmar" becomes <dir>/vesmar.so.
std::string module_path(const std::string &name) { return std::string(TESTKIT_MODULE_DIR) + "/" + name + ".so"; }

namespace {

// Only empty fields are filled. A node named "n1" traces to <dir>/n1.trace.
NodeConfig with_root(const TempDir &root, NodeConfig config) {
  if (config.root.empty()) config.root = root.path();
  if (config.trace_file.empty()) config.trace_file = root.file(config.name + ".trace");
  return config;
}

}  // namespace

// The config is completed before the Node base is built, so the node starts with its root and
// trace file set.
TestNode::TestNode(const TempDir &root, NodeConfig config, std::shared_ptr<host::Domain> domain)
    : Node(with_root(root, std::move(config)), std::move(domain)) {
  traces().keep_every_record(); /* tests read whole runs back */
}

bool TestNode::has_error(OSERRCODE code) {
  for (const auto &e : errors())
    if (e.code == code) return true;
  return false;
}

std::vector<host::TraceRecord> TestNode::traces_with(const std::string &text_part) {
  std::vector<host::TraceRecord> found;
  for (auto &r : traces().records())
    if (r.text.find(text_part) != std::string::npos) found.push_back(r);
  return found;
}

Tester::Tester(Node &node, const std::string &name, OSPRIORITY priority) : node_(node) {
  bid_ = node.kernel().new_block(name);
  pid_ = node.kernel().adopt_thread(bid_, name, priority);
}

Tester::~Tester() { node_.kernel().release_thread(); }

SIGNAL *Tester::receive_w_tmo(OSTIME ms, std::initializer_list<SIGSELECT> numbers) {
  // The count comes first, then the numbers; an empty list gives {0}, which takes any signal.
  std::vector<SIGSELECT> sel{static_cast<SIGSELECT>(numbers.size())};
  sel.insert(sel.end(), numbers.begin(), numbers.end());
  return ::receive_w_tmo(ms, sel.data());
}

SIGNAL *Tester::receive(std::initializer_list<SIGSELECT> numbers) {
  std::vector<SIGSELECT> sel{static_cast<SIGSELECT>(numbers.size())};
  sel.insert(sel.end(), numbers.begin(), numbers.end());
  return ::receive(sel.data());
}

namespace {

// Members are built in declaration order and destroyed in reverse: the tester releases its thread
// before the node goes, and the folder is removed last.
struct SharedNode {
  TempDir dir;
  TestNode node{dir};
  Tester tester{node};
};

// Built on first use, once per program, and destroyed at exit.
SharedNode &shared() {
  static SharedNode instance;
  return instance;
}

}  // namespace

TestNode &SharedNodeTest::shared_node() { return shared().node; }
Tester &SharedNodeTest::shared_tester() { return shared().tester; }

}  // namespace testkit
