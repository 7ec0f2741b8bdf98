/*
** The System Manager stand-in (see system_manager.h). Orders reach its
** process as signals from outside; the process waits for the driver to
** exist, then sends what it was told, with itself as sender, so the
** driver's confirmations come back to it. It supervises the driver: a
** driver that starts again (its module restarted) is told what the one
** before knew: mounting and syncing allowed, and the last peer state.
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
constexpr SIGSELECT kForgetOkSync = 0x7FFC0003; /* a new driver is not told syncs are permitted */

using Order = std::vector<uint8_t>; /* the signal to send: its number, then its words */

/* What the process keeps: the driver it tells, what waits for a driver,
** and what it has told so far, for a driver that starts again. */
struct Telling {
  PROCESS driver = 0;
  bool hunting = false;
  std::vector<Order> waiting;
  Order peer;            /* the last peer indication */
  Order ok_mount, ok_sync; /* empty until sent once */

  void remember(const Order &order) {
    SIGSELECT number;
    memcpy(&number, order.data(), 4);
    if (number == SM_PEER_IND) peer = order;
    if (number == SM_OK_MOUNT_IND) ok_mount = order;
    if (number == SM_OK_START_SYNC_IND) ok_sync = order;
  }

  /* A new driver learns what the one before it knew. */
  void retell() {
    waiting.clear();
    for (const Order *o : {&ok_mount, &ok_sync, &peer})
      if (!o->empty()) waiting.push_back(*o);
  }

  void look_for_driver(const std::string &name) {
    if (hunting) return;
    hunting = true;
    SIGNAL *h = alloc(sizeof(SIGSELECT), kHuntDriver);
    hunt(name.c_str(), 0, nullptr, &h);
  }

  void tell(const Order &order) {
    SIGNAL *out = alloc(static_cast<OSBUFSIZE>(order.size()), 0);
    memcpy(out, order.data(), order.size());
    send(&out, driver);
  }
};

void run(std::shared_ptr<SystemManager::State> state) {
  static const SIGSELECT any[] = {0};
  Telling t;
  for (;;) {
    SIGNAL *sig = receive(any);
    if (sig->sig_no == SM_PEER_CFM) {
      state->confirmations++;
    } else if (sig->sig_no == kOrder && sigsize(&sig) >= 8) {
      Order order(reinterpret_cast<const uint8_t *>(sig) + 4, reinterpret_cast<const uint8_t *>(sig) + sigsize(&sig));
      t.remember(order);
      if (t.driver != 0) {
        t.tell(order);
      } else {
        t.waiting.push_back(order);
        t.look_for_driver(state->driver);
      }
    } else if (sig->sig_no == kForgetOkSync) {
      t.ok_sync.clear();
    } else if (sig->sig_no == kHuntDriver) {
      t.hunting = false;
      t.driver = sender(&sig);
      attach(nullptr, t.driver);
      for (const Order &order : t.waiting) t.tell(order);
      t.waiting.clear();
    } else if (sig->sig_no == OS_ATTACH_SIG && sender(&sig) == t.driver) {
      /* The driver is gone; the next one is told what this one knew. */
      t.driver = 0;
      t.retell();
      t.look_for_driver(state->driver);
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

void SystemManager::forget_ok_start_sync() {
  const SIGSELECT number = kForgetOkSync;
  node_.kernel().inject_bytes(reinterpret_cast<const uint8_t *>(&number), sizeof number, 0, pid_);
}

void SystemManager::follow(LinkEnd &link) {
  link.add_listener([this](bool up) { up ? peer_alive() : peer_dead(); });
  if (link.up()) peer_alive();
}

}  // namespace host
