/*
** The link over TCP (see link.h): one end listens on the loopback
** addresses, the other connects to the addresses its host resolved to, and
** reconnects after a loss. Listening on ::1 beside 127.0.0.1 lets a peer
** name either loopback address, or a name (localhost) that resolves to
** ::1 first. Frames are length-prefixed; each
** side opens with a HELLO and counts the link as up once the other's HELLO
** has arrived, so nothing is sent before the other end can take it. cut()
** closes the connection and keeps it closed (no accept, no connect) until
** restore().
**
** One thread per direction. The connection thread reads in large pieces
** and hands each frame to the kernel itself, in order, together with the
** link's changes of state. A sender writes its frame to the socket itself,
** without waiting, when nothing else waits to be written; whatever would
** block (and whatever comes after it) goes to the writer thread, so the
** order on the wire is the order of sending.
*/
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "link.h"

namespace host {
namespace {

constexpr uint32_t kMaxFrame = 64u << 20;
constexpr int kRetryMs = 100;

constexpr size_t kHeaderSize = 20; /* length, type, from, to, name length */
constexpr size_t kReadPiece = 256u << 10;
constexpr int kSocketBuffer = 1 << 20;

void put32(uint8_t *out, uint32_t v) { memcpy(out, &v, 4); }

uint32_t get32(const uint8_t *in) {
  uint32_t v;
  memcpy(&v, in, 4);
  return v;
}

/* The frame's header and name; its data (size bytes) follows them on the
** wire. */
std::vector<uint8_t> header_of(const LinkFrame &frame, size_t size) {
  std::vector<uint8_t> out(kHeaderSize + frame.name.size());
  put32(out.data(), static_cast<uint32_t>(16 + frame.name.size() + size));
  put32(out.data() + 4, frame.type);
  put32(out.data() + 8, frame.from);
  put32(out.data() + 12, frame.to);
  put32(out.data() + 16, static_cast<uint32_t>(frame.name.size()));
  memcpy(out.data() + kHeaderSize, frame.name.data(), frame.name.size());
  return out;
}

std::vector<uint8_t> encode(const LinkFrame &frame) {
  std::vector<uint8_t> out = header_of(frame, frame.data.size());
  out.insert(out.end(), frame.data.begin(), frame.data.end());
  return out;
}

bool write_all(int fd, const std::vector<uint8_t> &bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

/* Writes as much of the frame as goes without waiting: the bytes written,
** or -1 when the connection failed. */
ssize_t write_some(int fd, const std::vector<uint8_t> &header, const uint8_t *data, size_t size) {
  iovec pieces[2] = {{const_cast<uint8_t *>(header.data()), header.size()}, {const_cast<uint8_t *>(data), size}};
  msghdr message{};
  message.msg_iov = pieces;
  message.msg_iovlen = size == 0 ? 1 : 2;
  ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n >= 0) return n;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

constexpr int kPortTries = 20; /* for a port free on both loopback addresses */

LinkPeerAddress loopback(int family, uint16_t port) {
  LinkPeerAddress a;
  if (family == AF_INET) {
    auto *in = reinterpret_cast<sockaddr_in *>(&a.address);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.size = sizeof *in;
  } else {
    auto *in6 = reinterpret_cast<sockaddr_in6 *>(&a.address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    in6->sin6_addr = in6addr_loopback;
    a.size = sizeof *in6;
  }
  return a;
}

/* A socket listening on the loopback address of family; -1 with errno set
** when it cannot be had. */
int listen_on_loopback(int family, uint16_t port) {
  int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  LinkPeerAddress address = loopback(family, port);
  if (::bind(fd, reinterpret_cast<sockaddr *>(&address.address), address.size) != 0 || ::listen(fd, 4) != 0) {
    int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
  return ntohs(address.sin_port);
}

/* The machine has no IPv6 loopback address to listen on. */
bool no_ipv6_loopback(int error) { return error == EAFNOSUPPORT || error == EADDRNOTAVAIL; }

/* The listening sockets on port (0: a port free on both addresses): the
** one on 127.0.0.1, and the one on ::1 where the machine has it. */
std::vector<int> listen_on_loopbacks(const std::string &name, uint16_t port) {
  for (int attempt = 1;; attempt++) {
    int v4 = listen_on_loopback(AF_INET, port);
    int error = errno;
    if (v4 >= 0) {
      int v6 = listen_on_loopback(AF_INET6, port_of(v4));
      error = errno;
      if (v6 >= 0) return {v4, v6};
      if (no_ipv6_loopback(error)) return {v4};
      ::close(v4);
      /* A free port of 127.0.0.1 that ::1 has taken: another one. */
      if (port == 0 && error == EADDRINUSE && attempt < kPortTries) continue;
    }
    throw std::runtime_error("link " + name + ": cannot listen on port " + std::to_string(port) + ": " +
                             strerror(error));
  }
}

}  // namespace

std::vector<LinkPeerAddress> resolve_link_host(const std::string &host, uint16_t port, std::string &why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo *found = nullptr;
  std::vector<LinkPeerAddress> addresses;
  int failed = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (failed != 0) {
    why = "cannot resolve link host " + host + ": " + (failed == EAI_SYSTEM ? strerror(errno) : gai_strerror(failed));
    return addresses;
  }
  for (const addrinfo *a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    LinkPeerAddress address;
    memcpy(&address.address, a->ai_addr, a->ai_addrlen);
    address.size = a->ai_addrlen;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  if (addresses.empty()) why = "cannot resolve link host " + host + ": no address";
  return addresses;
}

SocketLinkEnd::SocketLinkEnd(Node &node, const std::string &name) : LinkEnd(node, name) {}

std::unique_ptr<SocketLinkEnd> SocketLinkEnd::listen(Node &node, const std::string &name, uint16_t port) {
  std::unique_ptr<SocketLinkEnd> end(new SocketLinkEnd(node, name));
  end->listening_ = true;
  end->listen_fds_ = listen_on_loopbacks(name, port);
  end->port_ = port_of(end->listen_fds_.front());
  end->connection_ = std::thread([p = end.get()] { p->run_connection(); });
  end->writer_ = std::thread([p = end.get()] { p->run_writer(); });
  return end;
}

std::unique_ptr<SocketLinkEnd> SocketLinkEnd::connect(Node &node, const std::string &name,
                                                      std::vector<LinkPeerAddress> peer) {
  std::unique_ptr<SocketLinkEnd> end(new SocketLinkEnd(node, name));
  end->peer_ = std::move(peer);
  end->connection_ = std::thread([p = end.get()] { p->run_connection(); });
  end->writer_ = std::thread([p = end.get()] { p->run_writer(); });
  return end;
}

std::unique_ptr<SocketLinkEnd> SocketLinkEnd::connect(Node &node, const std::string &name, const std::string &host,
                                                      uint16_t port) {
  std::string why;
  std::vector<LinkPeerAddress> peer = resolve_link_host(host, port, why);
  if (peer.empty()) throw std::runtime_error(why);
  return connect(node, name, std::move(peer));
}

SocketLinkEnd::~SocketLinkEnd() {
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    closing_ = true;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  }
  socket_cv_.notify_all();
  if (connection_.joinable()) connection_.join();
  if (writer_.joinable()) writer_.join();
  for (int fd : listen_fds_) ::close(fd);
  stop();
}

void SocketLinkEnd::cut() {
  std::lock_guard<std::mutex> lock(socket_mutex_);
  held_down_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

void SocketLinkEnd::restore() {
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    held_down_ = false;
  }
  socket_cv_.notify_all();
}

void SocketLinkEnd::transmit(LinkFrame frame) { write_frame(frame, frame.data.data(), frame.data.size()); }

/* A signal's bytes go from its buffer to the socket, with no copy of their
** own unless part of them has to wait for the writer thread. */
bool SocketLinkEnd::hand_over(Kernel::PhantomSignal &signal, PROCESS remote) {
  LinkFrame frame;
  frame.type = LinkFrame::DATA;
  frame.from = signal.from();
  frame.to = remote;
  frame.name = signal.from_name();
  write_frame(frame, signal.bytes(), signal.size());
  return true;
}

/* The frame with data (size bytes) in place of its own. */
void SocketLinkEnd::write_frame(const LinkFrame &frame, const uint8_t *data, size_t size) {
  std::unique_lock<std::mutex> lock(socket_mutex_);
  if (fd_ < 0 || closing_) {
    lock.unlock();
    drop_frame();
    return;
  }
  std::vector<uint8_t> header = header_of(frame, size);
  ssize_t written = 0;
  if (outbox_.empty() && !writing_) written = write_some(fd_, header, data, size);
  if (written < 0) {
    ::shutdown(fd_, SHUT_RDWR); /* the reader sees the end and closes the connection */
    lock.unlock();
    drop_frame();
    return;
  }
  if (static_cast<size_t>(written) == header.size() + size) {
    lock.unlock();
    drop_frame(); /* on its way: the clock hold of the frame goes */
    return;
  }
  /* The rest waits for the writer thread, behind what waits already. */
  Pending rest;
  size_t at = static_cast<size_t>(written);
  if (at < header.size()) {
    rest.bytes.assign(header.begin() + static_cast<ptrdiff_t>(at), header.end());
    rest.bytes.insert(rest.bytes.end(), data, data + size);
  } else {
    rest.bytes.assign(data + (at - header.size()), data + size);
  }
  outbox_.push_back(std::move(rest));
  lock.unlock();
  socket_cv_.notify_all();
}

/* Waits while held down; false when closing. */
static bool wait_until_free(std::mutex &mutex, std::condition_variable &cv, const bool &held, const bool &closing) {
  std::unique_lock<std::mutex> lock(mutex);
  cv.wait(lock, [&] { return closing || !held; });
  return !closing;
}

/* A connection taken on one of the listening sockets; -1 when none came
** within the retry time. */
static int accept_one(const std::vector<int> &listening) {
  std::vector<pollfd> polls;
  for (int fd : listening) polls.push_back(pollfd{fd, POLLIN, 0});
  if (::poll(polls.data(), polls.size(), kRetryMs) <= 0) return -1;
  for (const pollfd &p : polls)
    if (p.revents & POLLIN) return ::accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
  return -1;
}

/* A connection to the first of the addresses that takes it; -1, after the
** retry time, when none does. */
static int connect_first(const std::vector<LinkPeerAddress> &peer) {
  for (const LinkPeerAddress &a : peer) {
    int fd = ::socket(a.address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) continue;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&a.address), a.size) == 0) return fd;
    ::close(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  return -1;
}

bool SocketLinkEnd::establish() {
  int fd = listening_ ? accept_one(listen_fds_) : connect_first(peer_);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> lock(socket_mutex_);
  if (closing_ || held_down_) {
    ::close(fd);
    return false;
  }
  int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  /* Room for a whole total-sync chunk and more, so a sender seldom has to
  ** leave the rest of a frame to the writer thread. */
  int room = kSocketBuffer;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  fd_ = fd;
  LinkFrame hello;
  hello.type = LinkFrame::HELLO;
  hello.name = name();
  outbox_.push_front(Pending{encode(hello), false});
  socket_cv_.notify_all();
  return true;
}

void SocketLinkEnd::run_connection() {
  run_on_home_cpu(); /* it hands what arrives to the kernel's processes */
  while (wait_until_free(socket_mutex_, socket_cv_, held_down_, closing_)) {
    if (!establish()) continue;
    int fd;
    {
      std::lock_guard<std::mutex> lock(socket_mutex_);
      fd = fd_;
    }
    read_frames(fd);
    close_connection();
  }
}

/* Reads in large pieces and deals with every whole frame in them. */
void SocketLinkEnd::read_frames(int fd) {
  std::vector<uint8_t> buffer(kReadPiece);
  size_t have = 0;
  for (;;) {
    if (have == buffer.size()) buffer.resize(buffer.size() * 2);
    ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (n <= 0) return;
    have += static_cast<size_t>(n);
    size_t at = 0;
    while (have - at >= 4) {
      uint32_t length = get32(buffer.data() + at);
      if (length < 16 || length > kMaxFrame) return; /* malformed: the connection ends */
      if (have - at < 4 + size_t{length}) {
        if (4 + size_t{length} > buffer.size()) buffer.resize(4 + size_t{length});
        break;
      }
      if (!take_frame(buffer.data() + at + 4, length)) return;
      at += 4 + size_t{length};
    }
    memmove(buffer.data(), buffer.data() + at, have - at);
    have -= at;
  }
}

/* One frame's body (after its length word); false when it is malformed. */
bool SocketLinkEnd::take_frame(const uint8_t *body, size_t size) {
  uint32_t type = get32(body), from = get32(body + 4), to = get32(body + 8), name_size = get32(body + 12);
  if (name_size > size - 16) return false;
  std::string frame_name(reinterpret_cast<const char *>(body) + 16, name_size);
  if (type == LinkFrame::HELLO) {
    {
      std::lock_guard<std::mutex> lock(socket_mutex_);
      connected_ = true;
    }
    change_now(true);
    return true;
  }
  receive_now(type, from, to, frame_name, body + 16 + name_size, size - 16 - name_size);
  return true;
}

/* Gives back the clock holds of what will not be written. */
void SocketLinkEnd::release_unwritten(std::deque<Pending> &dropped) {
  for (const Pending &p : dropped)
    if (p.holds) node().kernel().domain().end_external();
  dropped.clear();
}

void SocketLinkEnd::close_connection() {
  std::deque<Pending> dropped;
  {
    /* The writer may be inside a write on the descriptor: its number must
    ** not be given to another socket before that write has returned. */
    std::unique_lock<std::mutex> lock(socket_mutex_);
    int fd = fd_;
    fd_ = -1;
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    socket_cv_.wait(lock, [this] { return !writing_; });
    if (fd >= 0) ::close(fd);
    connected_ = false;
    dropped.swap(outbox_);
  }
  release_unwritten(dropped);
  change_now(false);
}

void SocketLinkEnd::run_writer() {
  run_on_home_cpu(); /* it writes what the processes send */
  for (;;) {
    Pending pending;
    int fd;
    {
      std::unique_lock<std::mutex> lock(socket_mutex_);
      socket_cv_.wait(lock, [this] { return closing_ || (fd_ >= 0 && !outbox_.empty()); });
      if (closing_) {
        std::deque<Pending> dropped;
        dropped.swap(outbox_);
        lock.unlock();
        release_unwritten(dropped);
        return;
      }
      pending = std::move(outbox_.front());
      outbox_.pop_front();
      fd = fd_;
      writing_ = true;
    }
    if (!write_all(fd, pending.bytes)) ::shutdown(fd, SHUT_RDWR);
    {
      std::lock_guard<std::mutex> lock(socket_mutex_);
      writing_ = false;
    }
    socket_cv_.notify_all();
    if (pending.holds) node().kernel().domain().end_external();
  }
}

}  // namespace host
