/*
** The file-system server "ose_fss", the file-system process "ose_afm_/c" and
** the start of a node's storage platform (see file_system_server.h).
*/
#include "file_system_server.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "device_driver.h"
#include "image_disk.h"
#include "node_state.h"

namespace host {
namespace {

// Each registered driver name maps to one of these: the registering process, its kind and version,
// and the attach reference that supervises that process.
struct Registration {
  PROCESS pid;
  uint32_t kind;
  uint32_t version;
  OSATTREF supervision;
};

// Per node, shared between the server process and the fss_* functions, so every access to drivers
// and refused holds mutex. refused maps a name to the status that registration returns instead of
// entering it; fss_refuse_driver sets it.
struct FssState {
  std::mutex mutex;
  std::map<std::string, Registration> drivers;
  std::map<std::string, uint32_t> refused;
  PROCESS pid = 0;
};

// The function-local static gives one registry for all nodes, created on first use; create, of and
// current pick each node's state from it.
NodeStates<FssState> &servers() {
  static NodeStates<FssState> states;
  return states;
}

// Counts as dead when no kernel is current.
bool alive(PROCESS pid) {
  Kernel *kernel = current_kernel();
  return kernel != nullptr && kernel->process_alive(pid);
}

class FileSystemServer {
 public:
  explicit FileSystemServer(std::shared_ptr<FssState> state) : state_(std::move(state)) {}

  // Only registration requests and attach signals are handled; any other signal is just freed. An
  // attach signal names the dead driver as its sender.
  void run() {
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *sig = receive(any);
      if (sig->sig_no == FSS_REGISTER_DRIVER_REQ)
        register_driver(sig);
      else if (sig->sig_no == OS_ATTACH_SIG)
        driver_gone(sender(&sig));
      // answer sends the buffer back, and an OSE send leaves the pointer null, so only a buffer
      // that was dropped or not answered is freed here.
      if (sig != nullptr) free_buf(&sig);
    }
  }

 private:
  std::shared_ptr<FssState> state_;

  // The reply reuses the request buffer, so the sender gets its own request back with only sig_no
  // and status changed.
  static void answer(SIGNAL *&sig, uint32_t status) {
    sig->sig_no = FSS_REGISTER_DRIVER_RSP;
    reinterpret_cast<FssRegisterDriver *>(sig)->status = status;
    send(&sig, sender(&sig));
  }

  /* The name of a well-formed request, or empty. */
  static std::string requested_name(SIGNAL *sig) {
    auto *req = sig_view<FssRegisterDriver>(sig);
    if (req == nullptr) return {};
    // The name must end in a NUL inside the buffer: if room is 16 and none of those 16 bytes is
    // NUL, strnlen returns 16, which is not below room, and the request counts as malformed.
    size_t room = sigsize(&sig) - offsetof(FssRegisterDriver, name);
    size_t length = strnlen(req->name, room);
    return length < room ? std::string(req->name, length) : std::string();
  }

  void register_driver(SIGNAL *&sig) {
    if (sigsize(&sig) < offsetof(FssRegisterDriver, version)) return; /* no room for an answer: dropped */
    std::string name = requested_name(sig);
    if (name.empty()) {
      answer(sig, FSS_EBAD_REQUEST);
      return;
    }
    auto *req = reinterpret_cast<FssRegisterDriver *>(sig);
    PROCESS from = sender(&sig);
    uint32_t status = decide(name, from);
    if (status == FSS_OK) enter(name, from, req->kind, req->version);
    answer(sig, status);
  }

  // A refusal set for the name wins. Otherwise the name is in use only while a different, live
  // process holds it, so a process registering again, or taking a dead holder's name, gets FSS_OK.
  // alive is asked after the lock is released.
  uint32_t decide(const std::string &name, PROCESS from) {
    PROCESS holder = 0;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      auto refusal = state_->refused.find(name);
      if (refusal != state_->refused.end()) return refusal->second;
      auto it = state_->drivers.find(name);
      if (it != state_->drivers.end()) holder = it->second.pid;
    }
    return holder != 0 && holder != from && alive(holder) ? FSS_ENAME_IN_USE : FSS_OK;
  }

  void enter(const std::string &name, PROCESS from, uint32_t kind, uint32_t version) {
    OSATTREF old = 0;
    bool same_driver = false;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      auto it = state_->drivers.find(name);
      if (it != state_->drivers.end()) {
        same_driver = it->second.pid == from;
        old = it->second.supervision;
      }
    }
    // A new holder drops the old holder's supervision and is attached itself, so its death later
    // reaches run as OS_ATTACH_SIG; the same process keeps its existing attach.
    if (old != 0 && !same_driver) detach(&old);
    OSATTREF supervision = same_driver ? old : attach(nullptr, from);
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->drivers[name] = Registration{from, kind, version, supervision};
  }

  // Removes every name the dead process held, not only the first.
  void driver_gone(PROCESS pid) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto it = state_->drivers.begin(); it != state_->drivers.end();) {
      if (it->second.pid == pid)
        it = state_->drivers.erase(it);
      else
        ++it;
    }
  }
};

/* "ose_afm_/c": the file-system process of the volume "/c". The mirror
** driver only looks for it and supervises it; it takes whatever it gets. */
void afm_process() {
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *sig = receive(any);
    free_buf(&sig);
  }
}

// A relative image is taken under the node's root: root "/n1" and image "a.img" give "/n1/a.img".
// An empty or absolute image is returned unchanged.
std::string image_path(const Node &node, const std::string &image) {
  if (image.empty() || image[0] == '/') return image;
  return node.config().root + "/" + image;
}

}  // namespace

void start_file_system_server(Node &node) {
  std::shared_ptr<FssState> state = servers().create(node);
  state->pid = node.start_platform_process("ose_fss", [state] { FileSystemServer(state).run(); }, 4);
}

void start_storage_services(Node &node) {
  start_file_system_server(node);
  node.start_platform_process("ose_afm_/c", afm_process, 8);
  const std::string prefix = "disk.";
  for (const auto &[key, value] : node.config().settings) {
    // Every setting "disk.NAME" with a non-empty NAME starts an image disk NAME; a key that is
    // just "disk." is skipped.
    if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size()) continue;
    start_image_disk(node, ImageDiskConfig{key.substr(prefix.size()), image_path(node, value)});
  }
}

// FSS_OK lifts a refusal; nothing happens before the node's server state exists.
void fss_refuse_driver(Node &node, const std::string &name, uint32_t status) {
  std::shared_ptr<FssState> state = servers().of(&node);
  if (!state) return;
  std::lock_guard<std::mutex> lock(state->mutex);
  if (status == FSS_OK)
    state->refused.erase(name);
  else
    state->refused[name] = status;
}

// Unlike fss_lookup, this returns the registered process without checking that it is alive; it
// returns 0 when the name is unknown.
PROCESS fss_driver(Node &node, const std::string &name) {
  std::shared_ptr<FssState> state = servers().of(&node);
  if (!state) return 0;
  std::lock_guard<std::mutex> lock(state->mutex);
  auto it = state->drivers.find(name);
  return it == state->drivers.end() ? 0 : it->second.pid;
}

std::vector<std::string> fss_drivers(Node &node) {
  std::vector<std::string> names;
  std::shared_ptr<FssState> state = servers().of(&node);
  if (!state) return names;
  std::lock_guard<std::mutex> lock(state->mutex);
  for (const auto &entry : state->drivers) names.push_back(entry.first);
  return names;
}

}  // namespace host

// kind 0 matches any kind and a negative version matches any version; a registered process that
// has died yields 0.
PROCESS fss_lookup(const char *name, uint32_t kind, int32_t version) {
  std::shared_ptr<host::FssState> state = host::servers().current();
  if (!state || name == nullptr) return 0;
  PROCESS pid = 0;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->drivers.find(name);
    if (it == state->drivers.end()) return 0;
    const host::Registration &r = it->second;
    if (kind != 0 && r.kind != kind) return 0;
    if (version >= 0 && r.version != static_cast<uint32_t>(version)) return 0;
    pid = r.pid;
  }
  return host::alive(pid) ? pid : 0;
}
