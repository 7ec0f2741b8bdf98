/*
** The link over TCP on loopback (see link.h): one end listens, the other
** connects and reconnects after a loss. Frames are length-prefixed; each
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

sockaddr_in loopback(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

SocketLinkEnd::SocketLinkEnd(Node &node, const std::string &name) : LinkEnd(node, name) {}

std::unique_ptr<SocketLinkEnd> SocketLinkEnd::listen(Node &node, const std::string &name, uint16_t port) {
  std::unique_ptr<SocketLinkEnd> end(new SocketLinkEnd(node, name));
  end->listening_ = true;
  end->listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int yes = 1;
  setsockopt(end->listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address = loopback(port);
  if (end->listen_fd_ < 0 || ::bind(end->listen_fd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(end->listen_fd_, 4) != 0)
    throw std::runtime_error("link " + name + ": cannot listen on port " + std::to_string(port) + ": " +
                             strerror(errno));
  socklen_t size = sizeof address;
  getsockname(end->listen_fd_, reinterpret_cast<sockaddr *>(&address), &size);
  end->port_ = ntohs(address.sin_port);
  end->connection_ = std::thread([p = end.get()] { p->run_connection(); });
  end->writer_ = std::thread([p = end.get()] { p->run_writer(); });
  return end;
}

std::unique_ptr<SocketLinkEnd> SocketLinkEnd::connect(Node &node, const std::string &name, const std::string &host,
                                                      uint16_t port) {
  std::unique_ptr<SocketLinkEnd> end(new SocketLinkEnd(node, name));
  end->host_ = host;
  end->port_ = port;
  end->connection_ = std::thread([p = end.get()] { p->run_connection(); });
  end->writer_ = std::thread([p = end.get()] { p->run_writer(); });
  return end;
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
  if (listen_fd_ >= 0) ::close(listen_fd_);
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

bool SocketLinkEnd::establish() {
  int fd = -1;
  if (listening_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kRetryMs) <= 0) return false;
    fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  } else {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(port_);
    if (inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
      ::close(fd);
      fd = -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
  }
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
