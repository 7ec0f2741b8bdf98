/*
** A node: kernel, platform services and loaded modules (see node.h).
*/
#include "node.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <set>

#include "database_client.h"
#include "module_loader.h"
#include "platform_services.h"
#include "trace_store.h"

namespace host {
namespace {

std::mutex nodes_mutex;
std::map<Kernel *, Node *> nodes;

}  // namespace

Node::Node(NodeConfig config, std::shared_ptr<Domain> domain) : config_(std::move(config)) {
  if (!domain) domain = std::make_shared<Domain>(config_.virtual_time);
  traces_ = std::make_unique<TraceStore>(config_.trace_file, config_.trace_masks);
  kernel_ = std::make_unique<Kernel>(config_.name, domain);
  {
    std::lock_guard<std::mutex> lock(nodes_mutex);
    nodes[kernel_.get()] = this;
  }
  if (!config_.root.empty()) mkdir(host_path("/c").c_str(), 0777); /* the node's volume "/c" */
  platform_block_ = kernel_->new_block("platform");
  start_base_services(*this);
}

Node::~Node() {
  Kernel *k = kernel_.get();
  kernel_->shutdown(); /* every process ends before modules and services go */
  kernel_.reset();
  modules_.clear();
  services_.clear();
  std::lock_guard<std::mutex> lock(nodes_mutex);
  nodes.erase(k);
}

bool known_setting(const std::string &key) {
  static const std::set<std::string> settings{
      "ns.refuse",   "sysparam.file", "tarnik.peers", "uc.versions", "uc.reject",
      "uc.subscribe_result", "uc.publish", "uc.backup", "uc.hold_copy"};
  static const char *const families[] = {"disk.", "rsq.result."}; /* a device, a function number follows */
  if (settings.count(key) != 0 || is_database_stand_in_setting(key)) return true;
  for (const char *family : families)
    if (key.size() > strlen(family) && key.compare(0, strlen(family), family) == 0) return true;
  return false;
}

std::string Node::setting(const std::string &key, const std::string &fallback) const {
  auto it = config_.settings.find(key);
  return it == config_.settings.end() ? fallback : it->second;
}

std::string Node::host_path(const std::string &node_path) const {
  if (node_path.empty() || node_path[0] != '/') return node_path;
  return config_.root + node_path;
}

PROCESS Node::load_module(const std::string &shared_object) {
  modules_.push_back(std::make_unique<LoadedModule>(*kernel_, shared_object));
  return modules_.back()->block();
}

PROCESS Node::start_platform_process(const std::string &name, std::function<void()> body, OSPRIORITY priority) {
  PROCESS pid = kernel_->new_process(platform_block_, name, std::move(body), priority);
  kernel_->start_process(pid);
  return pid;
}

Node *Node::of(Kernel *kernel) {
  std::lock_guard<std::mutex> lock(nodes_mutex);
  auto it = nodes.find(kernel);
  return it == nodes.end() ? nullptr : it->second;
}

Node *Node::current() { return of(current_kernel()); }

}  // namespace host
