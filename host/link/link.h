/*
** The link between two processors.
**
** Each processor (kernel) that takes part in a link has a LinkEnd, named
** after the processor at the other end ("cpuB"). A process reaches a process
** of the other processor by hunting "<link name>/<process name>": the link
** asks the other end, which hunts the name there (now or when it appears)
** and answers with the process it found; the link then creates a phantom, a
** local stand-in named like the hunt, and the hunt is answered with it.
** Whatever is sent to a phantom crosses the link byte for byte and arrives
** from a phantom of the sender (created on first use), so the receiver can
** answer it. Signals keep their order on a link.
**
** An attach on a phantom fires when the process it stands for dies (the
** other end watches every process that has a phantom at this end) and when
** the link goes down: a cut ends every phantom at both ends. Hunts made
** while the link is down stay pending and are asked again when it is up.
**
** Two transports:
**   MemoryLink      two kernels of one test process that share one Domain;
**                   a test cuts and restores it. A signal's buffer goes
**                   from the sender's kernel call straight to the
**                   addressee's queue, with no copy, whenever nothing
**                   received before it still waits at the other end;
**                   otherwise its bytes queue behind, in order.
**   SocketLinkEnd   one end in a node process, over TCP; one end listens
**                   on the loopback addresses (127.0.0.1, and ::1 where
**                   the machine has it), the other connects (and
**                   reconnects) to the addresses its host resolved to. The
**                   sender writes from the signal's buffer to the socket
**                   itself while nothing waits to be written (a writer
**                   thread takes a copy of what would block);
**                   the connection's reader hands what arrives to the kernel.
** Peer signals carry no addresses; the link never looks inside them.
**
** A LinkEnd must be destroyed before its node.
*/
#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "node.h"

namespace host {

/* What crosses a link. */
struct LinkFrame {
  enum Type : uint32_t {
    DATA = 1,         /* a signal: from the sender (with its name) to the addressee */
    HUNT_REQUEST = 2, /* name: hunt it at your end, answer when found */
    HUNT_ANSWER = 3,  /* from: the process found under name */
    DEAD = 4,         /* from: a process of the sending end has died */
    HELLO = 5,        /* socket transport: the other end is ready */
  };
  uint32_t type = DATA;
  PROCESS from = 0;
  PROCESS to = 0;
  std::string name;
  std::vector<uint8_t> data;
};

class LinkEnd {
 public:
  LinkEnd(Node &node, std::string name);
  virtual ~LinkEnd();
  LinkEnd(const LinkEnd &) = delete;
  LinkEnd &operator=(const LinkEnd &) = delete;

  const std::string &name() const { return name_; }
  Node &node() { return node_; }
  bool up();
  /* Called with true when the link comes up and false when it goes down,
  ** from a link thread (never inside a kernel call). */
  void add_listener(std::function<void(bool up)> listener);
  /* Signals that crossed from this end, and phantoms alive at this end. */
  uint64_t signals_sent();
  size_t phantoms();

  /* Test hooks. An observer sees every signal that arrives at this end
  ** (its bytes, the signal number first), in order, before it is delivered. A paused end
  ** keeps what arrives until it is resumed; the domain's clock stands
  ** still meanwhile, so a test must not wait for time while it pauses. */
  using Observer = std::function<void(const std::vector<uint8_t> &bytes, PROCESS from, PROCESS to)>;
  void set_observer(Observer observer);
  void pause();
  void resume();

 protected:
  /* Hands a frame to the transport. Runs inside kernel calls: must not
  ** call the kernel or wait for anything but a short lock. The frame holds
  ** the domain's clock until the other end has dealt with it. */
  virtual void transmit(LinkFrame frame) = 0;
  /* A signal for the remote process dealt with at once, from the sender's
  ** kernel call and without this end's lock, when the transport can: its
  ** buffer handed on or its bytes written as they stand; false: transmit
  ** it as a frame. The signal holds the clock as a frame would. */
  virtual bool hand_over(Kernel::PhantomSignal &, PROCESS) { return false; }
  /* The transport's incoming frames, in order; each holds the clock of
  ** this end's domain (taken by the transport) until it is dealt with. */
  void receive(LinkFrame frame);
  /* An incoming frame dealt with at once, on the transport's own thread,
  ** when that thread is the only one that receives (no clock hold). */
  void receive_now(uint32_t type, PROCESS from, PROCESS to, const std::string &name, const uint8_t *data,
                   size_t size);
  /* Inside the kernel call of a sender of this end's domain: hands the
  ** signal's buffer straight to its addressee here (remote). False when it
  ** must queue instead: something received earlier still waits, an
  ** observer watches or the end is paused, or the sender has no phantom
  ** here yet. */
  bool deliver_in_call(Kernel::PhantomSignal &signal, PROCESS remote);
  /* The change of state dealt with at once (mark, then act), on the
  ** transport's thread, so it is ordered with the frames that thread hands
  ** over. */
  void change_now(bool up);
  /* The transport's changes of state; set_up is mark, then announce. */
  void set_up(bool up);
  bool mark(bool up); /* false when it was so already */
  void announce(bool up);
  /* Ends the worker; transports call it first in their destructors. */
  void stop();
  /* Down without telling anyone, and the worker ended: the link is going. */
  void silence();
  /* Releases the clock a frame held when the transport drops it unsent;
  ** may run inside a kernel call. */
  void drop_frame();
  /* Drops the frames received and not yet dealt with. */
  void drop_received();

 private:
  struct Item {
    enum Kind { FRAME, WATCH, DOWN, UP } kind;
    LinkFrame frame;
    PROCESS pid = 0;
  };

  Node &node_;
  std::string name_;
  PROCESS block_ = 0;
  PROCESS daemon_ = 0;

  std::mutex mutex_; /* guards the tables and the state below; transmit runs under it; never held across a kernel call */
  bool up_ = false;
  std::map<PROCESS, PROCESS> phantom_of_;       /* remote pid -> local phantom */
  std::map<PROCESS, PROCESS> remote_of_;        /* local phantom -> remote pid */
  std::map<std::string, PROCESS> found_;        /* hunted name -> phantom */
  std::set<std::string> asked_;                 /* names asked for and not answered */
  std::set<PROCESS> exposed_;                   /* local senders the other end has phantoms of */
  std::vector<std::function<void(bool)>> listeners_;
  uint64_t sent_ = 0;

  std::mutex inbox_mutex_;
  std::condition_variable inbox_cv_;
  std::deque<Item> inbox_;
  size_t pending_ = 0; /* items pushed and not yet dealt with (in the inbox or in the worker's hands) */
  bool stopping_ = false;
  bool paused_ = false;
  Observer observer_;
  std::thread worker_;

  friend class LinkRegistry;
  friend class MemoryLink;

  PROCESS resolve(const std::string &rest);
  void forward(Kernel::PhantomSignal &signal, PROCESS remote);
  void push(Item item);
  void work();
  void handle(Item &item);
  void handle_frame(uint32_t type, PROCESS from, PROCESS to, const std::string &name, const uint8_t *data,
                    size_t size);
  PROCESS phantom_for(PROCESS remote, const std::string &remote_name);
  void end_phantom(PROCESS remote);
  void went_down();
  void notify(bool up);
  void send_from_daemon(LinkFrame frame);
  void run_daemon();
};

/* Two kernels of one test process joined in memory; both must share one
** Domain. a calls the other processor name_at_a, b calls it name_at_b. The
** link is up from the start unless told otherwise (restore() brings it up). */
class MemoryLink {
 public:
  MemoryLink(Node &a, const std::string &name_at_a, Node &b, const std::string &name_at_b, bool up = true);
  ~MemoryLink();
  LinkEnd &end_a();
  LinkEnd &end_b();
  /* Drops what is in flight and ends every phantom at both ends. */
  void cut();
  void restore();

 private:
  class End;
  void change(bool up);
  std::unique_ptr<End> a_;
  std::unique_ptr<End> b_;
};

/* One address of a link's peer, as the socket calls take it. */
struct LinkPeerAddress {
  sockaddr_storage address{};
  socklen_t size = 0;
};

/* The addresses of host (a name, an IPv4 address or an IPv6 address) for
** TCP on port, in the order to try them. Empty when host does not resolve,
** with why: "cannot resolve link host HOST: " and the resolver's reason. */
std::vector<LinkPeerAddress> resolve_link_host(const std::string &host, uint16_t port, std::string &why);

/* One end of a link between node processes, over TCP. */
class SocketLinkEnd : public LinkEnd {
 public:
  /* Listens on 127.0.0.1 and, where the machine has it, on ::1, both on
  ** port; port 0 takes a port free on both (see port()). Throws
  ** std::runtime_error, naming the port and the cause, when the port
  ** cannot be had. */
  static std::unique_ptr<SocketLinkEnd> listen(Node &node, const std::string &name, uint16_t port);
  /* Connects to the first of the addresses that takes the connection, and
  ** again so after each loss. */
  static std::unique_ptr<SocketLinkEnd> connect(Node &node, const std::string &name,
                                                std::vector<LinkPeerAddress> peer);
  /* The same for host resolved on port; throws std::runtime_error with the
  ** reason when host does not resolve. */
  static std::unique_ptr<SocketLinkEnd> connect(Node &node, const std::string &name, const std::string &host,
                                                uint16_t port);
  ~SocketLinkEnd() override;
  uint16_t port() const { return port_; }
  /* Closes the connection and keeps it closed until restore(). */
  void cut();
  void restore();

 protected:
  void transmit(LinkFrame frame) override;
  bool hand_over(Kernel::PhantomSignal &signal, PROCESS remote) override;

 private:
  /* Bytes to write; holds: whether they hold the domain's clock. */
  struct Pending {
    std::vector<uint8_t> bytes;
    bool holds = true;
  };

  SocketLinkEnd(Node &node, const std::string &name);
  void run_connection();
  bool establish();
  void read_frames(int fd);
  bool take_frame(const uint8_t *bytes, size_t size);
  void write_frame(const LinkFrame &frame, const uint8_t *data, size_t size);
  void run_writer();
  void close_connection();
  void release_unwritten(std::deque<Pending> &dropped);

  bool listening_ = false;
  std::vector<LinkPeerAddress> peer_;
  uint16_t port_ = 0;
  std::vector<int> listen_fds_;

  std::mutex socket_mutex_;
  std::condition_variable socket_cv_;
  int fd_ = -1;
  bool connected_ = false; /* HELLO exchanged */
  bool held_down_ = false;
  bool closing_ = false;
  bool writing_ = false;
  std::deque<Pending> outbox_;
  std::thread connection_;
  std::thread writer_;
};

}  // namespace host
