/*
** The link between processors (see link.h): the part every transport
** shares, and the in-memory transport.
**
** Each end has a worker thread that deals with what is queued for it, in
** order, and a daemon process in the platform block that does at its end
** what needs a process: hunting a name the other end asked for, and
** watching (attaching to) every local process the other end has a phantom
** of, to tell it of the process's death. Phantoms live in a block of their
** own per link end. What a transport can hand over at once skips the
** worker: a signal between kernels of one domain goes from the sender's
** kernel call to the addressee (when nothing queued is still ahead of it),
** and a socket's reader deals with its frames itself.
**
** Locks: the kernel calls the remote-hunt resolver and the phantoms'
** forward inside its own lock; they take the registry and end locks, and
** hand frames on without calling the kernel. Link threads never hold an end
** lock across a kernel call.
*/
#include "link.h"

#include <cstring>

namespace host {
namespace {

constexpr SIGSELECT kHuntOrder = 0x7FFD0001; /* worker -> daemon: hunt the name in the buffer */
constexpr SIGSELECT kWatchOrder = 0x7FFD0002; /* worker -> daemon: watch the sender */
constexpr SIGSELECT kFound = 0x7FFD0003;      /* the daemon's hunt signal, the name in the buffer */
constexpr SIGSELECT kGone = 0x7FFD0004;       /* the daemon's attach signal */
constexpr OSPRIORITY kDaemonPriority = 3;

std::string text_of(SIGNAL *sig) {
  size_t size = sigsize(&sig);
  if (size <= sizeof(SIGSELECT)) return {};
  const char *text = reinterpret_cast<const char *>(sig) + sizeof(SIGSELECT);
  return std::string(text, strnlen(text, size - sizeof(SIGSELECT)));
}

std::vector<uint8_t> order_bytes(SIGSELECT number, const std::string &text) {
  std::vector<uint8_t> bytes(sizeof(SIGSELECT) + text.size() + 1, 0);
  memcpy(bytes.data(), &number, sizeof number);
  memcpy(bytes.data() + sizeof number, text.c_str(), text.size());
  return bytes;
}

/* The daemon's view of its end, cut when the end goes. */
struct DaemonLink {
  std::mutex mutex;
  LinkEnd *end = nullptr;
};

}  // namespace

/* The link ends of each kernel, for its remote-hunt resolver. */
class LinkRegistry {
 public:
  static void add(Kernel *kernel, LinkEnd *end) {
    {
      std::lock_guard<std::mutex> lock(mutex());
      ends()[kernel].push_back(end);
    }
    kernel->set_remote_hunt([kernel](const std::string &name) { return resolve(kernel, name); });
  }

  static void remove(Kernel *kernel, LinkEnd *end) {
    std::lock_guard<std::mutex> lock(mutex());
    auto &list = ends()[kernel];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (*it != end) continue;
      list.erase(it);
      break;
    }
    if (list.empty()) ends().erase(kernel);
  }

 private:
  static std::mutex &mutex() {
    static std::mutex m;
    return m;
  }
  static std::map<Kernel *, std::vector<LinkEnd *>> &ends() {
    static std::map<Kernel *, std::vector<LinkEnd *>> e;
    return e;
  }

  /* Inside the kernel's lock. */
  static PROCESS resolve(Kernel *kernel, const std::string &name) {
    std::lock_guard<std::mutex> lock(mutex());
    auto it = ends().find(kernel);
    if (it == ends().end()) return 0;
    for (LinkEnd *end : it->second) {
      const std::string &prefix = end->name();
      if (name.size() > prefix.size() + 1 && name.compare(0, prefix.size(), prefix) == 0 &&
          name[prefix.size()] == '/')
        return end->resolve(name.substr(prefix.size() + 1));
    }
    return 0;
  }
};

namespace {

/* Each end's daemon link, found by the daemon when it starts. */
std::mutex daemon_links_mutex;
std::map<LinkEnd *, std::shared_ptr<DaemonLink>> daemon_links;

}  // namespace

LinkEnd::LinkEnd(Node &node, std::string name) : node_(node), name_(std::move(name)) {
  auto link = std::make_shared<DaemonLink>();
  link->end = this;
  {
    std::lock_guard<std::mutex> lock(daemon_links_mutex);
    daemon_links[this] = link;
  }
  block_ = node_.kernel().new_block("link_" + name_);
  daemon_ = node_.start_platform_process(
      "link_" + name_,
      [link] {
        LinkEnd *end;
        {
          std::lock_guard<std::mutex> lock(link->mutex);
          end = link->end;
        }
        if (end != nullptr) end->run_daemon();
      },
      kDaemonPriority);
  worker_ = std::thread([this] { work(); });
  LinkRegistry::add(&node_.kernel(), this);
}

LinkEnd::~LinkEnd() {
  LinkRegistry::remove(&node_.kernel(), this);
  stop();
  {
    std::lock_guard<std::mutex> lock(daemon_links_mutex);
    auto it = daemon_links.find(this);
    if (it != daemon_links.end()) {
      std::lock_guard<std::mutex> daemon_lock(it->second->mutex);
      it->second->end = nullptr;
      daemon_links.erase(it);
    }
  }
  node_.kernel().end_process(daemon_);
  std::vector<PROCESS> phantoms;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[remote, phantom] : phantom_of_) phantoms.push_back(phantom);
    phantom_of_.clear();
  }
  for (PROCESS p : phantoms) node_.kernel().end_process(p);
}

bool LinkEnd::up() {
  std::lock_guard<std::mutex> lock(mutex_);
  return up_;
}

void LinkEnd::add_listener(std::function<void(bool up)> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listeners_.push_back(std::move(listener));
}

uint64_t LinkEnd::signals_sent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

size_t LinkEnd::phantoms() {
  std::lock_guard<std::mutex> lock(mutex_);
  return phantom_of_.size();
}

void LinkEnd::set_observer(Observer observer) {
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  observer_ = std::move(observer);
}

void LinkEnd::pause() {
  std::lock_guard<std::mutex> lock(inbox_mutex_);
  paused_ = true;
}

void LinkEnd::resume() {
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    paused_ = false;
  }
  inbox_cv_.notify_all();
}

/* Every item in the inbox holds the domain's clock until it is dealt
** with: what it leads to (a hunt answered, a phantom ended) must happen
** before virtual time moves on. A frame brings the hold its transport took. */
void LinkEnd::receive(LinkFrame frame) {
  Item item{Item::FRAME, std::move(frame), 0};
  push(std::move(item));
}

void LinkEnd::set_up(bool up) {
  if (mark(up)) announce(up);
}

bool LinkEnd::mark(bool up) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (up_ == up) return false;
  up_ = up;
  return true;
}

void LinkEnd::announce(bool up) {
  node_.kernel().domain().hold_clock();
  push(Item{up ? Item::UP : Item::DOWN, {}, 0});
}

void LinkEnd::silence() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    up_ = false;
    listeners_.clear();
  }
  stop();
}

void LinkEnd::stop() {
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    if (stopping_) return;
    stopping_ = true;
  }
  inbox_cv_.notify_all();
  if (worker_.joinable()) worker_.join();
  drop_received();
}

void LinkEnd::drop_frame() { node_.kernel().domain().unhold_clock(); }

void LinkEnd::drop_received() {
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    for (auto it = inbox_.begin(); it != inbox_.end();) {
      if (it->kind != Item::FRAME && !stopping_) {
        ++it;
        continue;
      }
      it = inbox_.erase(it);
      dropped++;
    }
    pending_ -= dropped;
  }
  for (size_t i = 0; i < dropped; i++) node_.kernel().domain().end_external();
}

void LinkEnd::push(Item item) {
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    inbox_.push_back(std::move(item));
    pending_++;
  }
  inbox_cv_.notify_one();
}

void LinkEnd::receive_now(uint32_t type, PROCESS from, PROCESS to, const std::string &name, const uint8_t *data,
                          size_t size) {
  bool virtual_time = node_.kernel().domain().virtual_time();
  if (virtual_time) node_.kernel().domain().begin_external(); /* nothing jumps the clock meanwhile */
  Observer observer;
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    observer = observer_;
  }
  if (observer && type == LinkFrame::DATA && size >= 4) observer(std::vector<uint8_t>(data, data + size), from, to);
  handle_frame(type, from, to, name, data, size);
  if (virtual_time) node_.kernel().domain().end_external();
}

bool LinkEnd::deliver_in_call(Kernel::PhantomSignal &signal, PROCESS remote) {
  {
    std::lock_guard<std::mutex> lock(inbox_mutex_);
    if (pending_ != 0 || paused_ || observer_ || stopping_) return false;
  }
  PROCESS phantom;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = phantom_of_.find(signal.from());
    if (!up_ || it == phantom_of_.end()) return false;
    phantom = it->second;
  }
  signal.deliver_to(node_.kernel(), phantom, remote); /* an addressee that is gone: dropped, as a send to it */
  return true;
}

void LinkEnd::change_now(bool up) {
  if (!mark(up)) return;
  if (!up) return went_down();
  notify(true);
  node_.kernel().retry_pending_hunts();
}

void LinkEnd::work() {
  run_on_home_cpu(); /* it hands its items to the kernel's processes */
  for (;;) {
    Item item;
    Observer observer;
    {
      std::unique_lock<std::mutex> lock(inbox_mutex_);
      inbox_cv_.wait(lock, [this] { return stopping_ || (!paused_ && !inbox_.empty()); });
      if (stopping_) return;
      item = std::move(inbox_.front());
      inbox_.pop_front();
      observer = observer_;
    }
    if (observer && item.kind == Item::FRAME && item.frame.type == LinkFrame::DATA && item.frame.data.size() >= 4)
      observer(item.frame.data, item.frame.from, item.frame.to);
    handle(item);
    {
      std::lock_guard<std::mutex> lock(inbox_mutex_);
      pending_--;
    }
    node_.kernel().domain().end_external();
  }
}

void LinkEnd::handle(Item &item) {
  switch (item.kind) {
    case Item::FRAME:
      handle_frame(item.frame.type, item.frame.from, item.frame.to, item.frame.name, item.frame.data.data(),
                   item.frame.data.size());
      break;
    case Item::WATCH: {
      SIGSELECT number = kWatchOrder;
      node_.kernel().inject_bytes(reinterpret_cast<const uint8_t *>(&number), sizeof number, item.pid, daemon_);
      break;
    }
    case Item::DOWN:
      went_down();
      break;
    case Item::UP:
      notify(true);
      node_.kernel().retry_pending_hunts();
      break;
  }
}

void LinkEnd::handle_frame(uint32_t type, PROCESS from, PROCESS to, const std::string &name, const uint8_t *data,
                           size_t size) {
  if (!up()) return; /* arrived after the link went down */
  Kernel &kernel = node_.kernel();
  switch (type) {
    case LinkFrame::DATA: {
      PROCESS phantom = phantom_for(from, name);
      kernel.inject_bytes(data, size, phantom, to);
      break;
    }
    case LinkFrame::HUNT_REQUEST: {
      std::vector<uint8_t> order = order_bytes(kHuntOrder, name);
      kernel.inject_bytes(order.data(), order.size(), 0, daemon_);
      break;
    }
    case LinkFrame::HUNT_ANSWER: {
      PROCESS phantom = phantom_for(from, name);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        found_[name] = phantom;
        asked_.erase(name);
      }
      kernel.retry_pending_hunts();
      break;
    }
    case LinkFrame::DEAD:
      end_phantom(from);
      break;
    default:
      break;
  }
}

PROCESS LinkEnd::phantom_for(PROCESS remote, const std::string &remote_name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = phantom_of_.find(remote);
    if (it != phantom_of_.end()) return it->second;
  }
  /* The remote pid travels in the forwarder: the phantom can be found
  ** (and sent to) before this end has noted it. */
  PROCESS phantom = node_.kernel().new_phantom(block_, name_ + "/" + remote_name,
                                               [this, remote](Kernel::PhantomSignal &signal) { forward(signal, remote); });
  std::lock_guard<std::mutex> lock(mutex_);
  phantom_of_[remote] = phantom;
  return phantom;
}

void LinkEnd::end_phantom(PROCESS remote) {
  PROCESS phantom = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = phantom_of_.find(remote);
    if (it == phantom_of_.end()) return;
    phantom = it->second;
    phantom_of_.erase(it);
    for (auto f = found_.begin(); f != found_.end();) {
      if (f->second == phantom)
        f = found_.erase(f);
      else
        ++f;
    }
  }
  node_.kernel().end_process(phantom);
}

void LinkEnd::went_down() {
  std::vector<PROCESS> phantoms;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto &[remote, phantom] : phantom_of_) phantoms.push_back(phantom);
    phantom_of_.clear();
    found_.clear();
    asked_.clear();
    exposed_.clear();
  }
  for (PROCESS p : phantoms) node_.kernel().end_process(p);
  notify(false);
}

void LinkEnd::notify(bool up) {
  std::vector<std::function<void(bool)>> listeners;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners = listeners_;
  }
  for (auto &listener : listeners) listener(up);
}

/* Inside the kernel's lock. */
PROCESS LinkEnd::resolve(const std::string &rest) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!up_) return 0;
  auto it = found_.find(rest);
  if (it != found_.end()) return it->second;
  if (!asked_.insert(rest).second) return 0;
  node_.kernel().domain().hold_clock();
  LinkFrame frame;
  frame.type = LinkFrame::HUNT_REQUEST;
  frame.name = rest;
  transmit(std::move(frame));
  return 0;
}

/* Inside the sender's kernel call; the clock is held for the signal. Every
** forward runs under the domain's lock, so frames leave in the order of
** sending even though the end's lock is let go before a hand-over: no end
** holds its own lock while it takes the other end's. */
void LinkEnd::forward(Kernel::PhantomSignal &signal, PROCESS remote) {
  PROCESS from = signal.from();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!up_) {
      drop_frame();
      return;
    }
    sent_++;
    if (exposed_.insert(from).second) {
      node_.kernel().domain().hold_clock();
      push(Item{Item::WATCH, {}, from});
    }
  }
  if (hand_over(signal, remote)) return;
  LinkFrame frame;
  frame.type = LinkFrame::DATA;
  frame.from = from;
  frame.to = remote;
  frame.name = signal.from_name();
  frame.data.assign(signal.bytes(), signal.bytes() + signal.size());
  std::lock_guard<std::mutex> lock(mutex_);
  if (!up_) {
    drop_frame();
    return;
  }
  transmit(std::move(frame));
}

void LinkEnd::send_from_daemon(LinkFrame frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!up_) return;
  node_.kernel().domain().hold_clock();
  transmit(std::move(frame));
}

void LinkEnd::run_daemon() {
  std::shared_ptr<DaemonLink> link;
  {
    std::lock_guard<std::mutex> lock(daemon_links_mutex);
    link = daemon_links[this];
  }
  std::set<PROCESS> watched;
  auto watch = [&watched](PROCESS pid) {
    if (pid == 0 || !watched.insert(pid).second) return;
    SIGNAL *gone = alloc(sizeof(SIGSELECT), kGone);
    attach(&gone, pid);
  };
  auto tell = [&link](LinkFrame frame) {
    std::lock_guard<std::mutex> lock(link->mutex);
    if (link->end != nullptr) link->end->send_from_daemon(std::move(frame));
  };
  static const SIGSELECT any[] = {0};
  for (;;) {
    SIGNAL *sig = ::receive(any);
    switch (sig->sig_no) {
      case kHuntOrder: {
        std::string name = text_of(sig);
        std::vector<uint8_t> bytes = order_bytes(kFound, name);
        SIGNAL *hunt_sig = alloc(static_cast<OSBUFSIZE>(bytes.size()), kFound);
        memcpy(hunt_sig, bytes.data(), bytes.size());
        hunt(name.c_str(), 0, nullptr, &hunt_sig);
        break;
      }
      case kFound: {
        PROCESS found = sender(&sig);
        watch(found);
        LinkFrame frame;
        frame.type = LinkFrame::HUNT_ANSWER;
        frame.from = found;
        frame.name = text_of(sig);
        tell(std::move(frame));
        break;
      }
      case kWatchOrder:
        watch(sender(&sig));
        break;
      case kGone: {
        PROCESS gone = sender(&sig);
        watched.erase(gone);
        LinkFrame frame;
        frame.type = LinkFrame::DEAD;
        frame.from = gone;
        tell(std::move(frame));
        break;
      }
      default:
        break;
    }
    if (sig != nullptr) free_buf(&sig);
  }
}

/* ---- in memory ---- */

class MemoryLink::End : public LinkEnd {
 public:
  End(Node &node, const std::string &name) : LinkEnd(node, name) {}
  ~End() override { stop(); }

  End *peer = nullptr;

  bool mark_state(bool up) { return mark(up); }
  void announce_state(bool up) { announce(up); }
  void halt() { silence(); }
  void drop_inbox() { drop_received(); }

 protected:
  /* A signal goes straight to the other kernel when it can (the two share
  ** the domain's lock, which the sender holds); anything else queues. */
  bool hand_over(Kernel::PhantomSignal &signal, PROCESS remote) override {
    if (!peer->deliver_in_call(signal, remote)) return false;
    drop_frame(); /* dealt with: the clock hold of the frame goes */
    return true;
  }
  void transmit(LinkFrame frame) override { peer->receive(std::move(frame)); }
};

MemoryLink::MemoryLink(Node &a, const std::string &name_at_a, Node &b, const std::string &name_at_b, bool up) {
  if (&a.kernel().domain() != &b.kernel().domain())
    throw std::invalid_argument("an in-memory link joins kernels of one domain");
  a_ = std::make_unique<End>(a, name_at_a);
  b_ = std::make_unique<End>(b, name_at_b);
  a_->peer = b_.get();
  b_->peer = a_.get();
  if (up) restore();
}

MemoryLink::~MemoryLink() {
  /* Neither end may hand a frame to an end that is gone, nor tell its
  ** listeners of a link that merely ends with the test. */
  a_->halt();
  b_->halt();
  a_.reset();
  b_.reset();
}

LinkEnd &MemoryLink::end_a() { return *a_; }
LinkEnd &MemoryLink::end_b() { return *b_; }

/* Both ends change state before either acts on it: an end that came up
** first must not send to one that still counts itself down. */
void MemoryLink::change(bool up) {
  bool a = a_->mark_state(up);
  bool b = b_->mark_state(up);
  if (!up) {
    a_->drop_inbox();
    b_->drop_inbox();
  }
  if (a) a_->announce_state(up);
  if (b) b_->announce_state(up);
}

void MemoryLink::cut() { change(false); }

void MemoryLink::restore() { change(true); }

}  // namespace host
