/*
** The System Manager stand-in (see system_manager.h). Orders reach its
** process as signals from outside; the process waits for the driver to
** exist, then sends what it was told, with itself as sender, so the
** driver's confirmations come back to it.
*/
#include "system_manager.h"

#include <cstring>
#include <vector>

#include "link.h"
#include "node.h"

namespace host {

struct SystemManager::State {
  std::string peer_path;
  std::string driver;
  std::atomic<uint32_t> confirmations{0};
};

namespace {

constexpr SIGSELECT kOrder = 0x7FFC0001;     /* +4 the number to send, +8 its text */
constexpr SIGSELECT kHuntDriver = 0x7FFC0002;

void run(std::shared_ptr<SystemManager::State> state) {
  static const SIGSELECT any[] = {0};
  static const SIGSELECT huntSel[] = {1, kHuntDriver};
  PROCESS driver = 0;
  for (;;) {
    SIGNAL *sig = receive(any);
    if (sig->sig_no == SM_PEER_CFM) {
      state->confirmations++;
    } else if (sig->sig_no == kOrder && sigsize(&sig) >= 8) {
      if (driver == 0) {
        SIGNAL *h = alloc(sizeof(SIGSELECT), kHuntDriver);
        hunt(state->driver.c_str(), 0, nullptr, &h);
        h = receive(huntSel);
        driver = sender(&h);
        free_buf(&h);
        attach(nullptr, driver);
      }
      const char *bytes = reinterpret_cast<const char *>(sig);
      SIGSELECT number;
      memcpy(&number, bytes + 4, 4);
      size_t text_size = sigsize(&sig) - 8;
      SIGNAL *out = alloc(static_cast<OSBUFSIZE>(4 + text_size), number);
      memcpy(reinterpret_cast<char *>(out) + 4, bytes + 8, text_size);
      send(&out, driver);
    } else if (sig->sig_no == OS_ATTACH_SIG) {
      driver = 0; /* the driver is gone; look for the next one */
    }
    free_buf(&sig);
  }
}

}  // namespace

SystemManager::SystemManager(Node &node, std::string peer_path, std::string driver)
    : node_(node), state_(std::make_shared<State>()) {
  state_->peer_path = std::move(peer_path);
  state_->driver = std::move(driver);
  auto state = state_;
  pid_ = node.start_platform_process("Sys_manager_proc", [state] { run(state); }, 6);
}

SystemManager::~SystemManager() = default;

uint32_t SystemManager::confirmations() const { return state_->confirmations; }

/* The order carries the signal's words after its number: {number, words...}. */
void SystemManager::order(SIGSELECT number, const std::string &text) {
  std::vector<uint8_t> bytes(8 + text.size(), 0);
  memcpy(bytes.data(), &kOrder, 4);
  memcpy(bytes.data() + 4, &number, 4);
  memcpy(bytes.data() + 8, text.data(), text.size());
  node_.kernel().inject_bytes(bytes.data(), bytes.size(), 0, pid_);
}

/* PEER_IND: +4 alive, +8 the path with its NUL. */
static std::string peer_words(uint32_t alive, const std::string &path) {
  std::string words(4, '\0');
  memcpy(words.data(), &alive, 4);
  return words + path + std::string(1, '\0');
}

void SystemManager::peer_alive() { order(SM_PEER_IND, peer_words(1, state_->peer_path)); }
void SystemManager::peer_dead() { order(SM_PEER_IND, peer_words(0, state_->peer_path)); }
void SystemManager::ok_mount() { order(SM_OK_MOUNT_IND, std::string(4, '\0')); }
void SystemManager::ok_start_sync() { order(SM_OK_START_SYNC_IND, std::string(4, '\0')); }

void SystemManager::follow(LinkEnd &link) {
  link.add_listener([this](bool up) { up ? peer_alive() : peer_dead(); });
  if (link.up()) peer_alive();
}

}  // namespace host
