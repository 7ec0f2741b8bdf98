/*
** The link over TCP on loopback (see link.h): one end listens, the other
** connects and reconnects after a loss. Frames are length-prefixed; each
** side opens with a HELLO and counts the link as up once the other's HELLO
** has arrived, so nothing is sent before the other end can take it. A
** connection thread reads, a writer thread writes; cut() closes the
** connection and keeps it closed (no accept, no connect) until restore().
*/
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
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

void put32(std::vector<uint8_t> &out, uint32_t v) {
  uint8_t b[4];
  memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}

std::vector<uint8_t> encode(const LinkFrame &frame) {
  std::vector<uint8_t> out;
  out.reserve(24 + frame.name.size() + frame.data.size());
  put32(out, static_cast<uint32_t>(16 + frame.name.size() + frame.data.size()));
  put32(out, frame.type);
  put32(out, frame.from);
  put32(out, frame.to);
  put32(out, static_cast<uint32_t>(frame.name.size()));
  out.insert(out.end(), frame.name.begin(), frame.name.end());
  out.insert(out.end(), frame.data.begin(), frame.data.end());
  return out;
}

bool read_all(int fd, void *buffer, size_t size) {
  auto *p = static_cast<uint8_t *>(buffer);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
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

/* One frame, or false at the end of the connection or on a malformed frame. */
bool read_frame(int fd, LinkFrame &frame) {
  uint32_t length;
  if (!read_all(fd, &length, 4) || length < 16 || length > kMaxFrame) return false;
  std::vector<uint8_t> body(length);
  if (!read_all(fd, body.data(), length)) return false;
  uint32_t words[4];
  memcpy(words, body.data(), 16);
  if (words[3] > length - 16) return false;
  frame.type = words[0];
  frame.from = words[1];
  frame.to = words[2];
  frame.name.assign(reinterpret_cast<const char *>(body.data()) + 16, words[3]);
  frame.data.assign(body.begin() + 16 + words[3], body.end());
  return true;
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

void SocketLinkEnd::transmit(LinkFrame frame) {
  {
    std::lock_guard<std::mutex> lock(socket_mutex_);
    if (fd_ < 0 || closing_) {
      drop_frame();
      return;
    }
    outbox_.push_back(std::move(frame));
  }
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
  fd_ = fd;
  LinkFrame hello;
  hello.type = LinkFrame::HELLO;
  hello.name = name();
  outbox_.push_front(std::move(hello));
  socket_cv_.notify_all();
  return true;
}

void SocketLinkEnd::run_connection() {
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

void SocketLinkEnd::read_frames(int fd) {
  LinkFrame frame;
  while (read_frame(fd, frame)) {
    if (frame.type == LinkFrame::HELLO) {
      {
        std::lock_guard<std::mutex> lock(socket_mutex_);
        connected_ = true;
      }
      set_up(true);
      continue;
    }
    node().kernel().domain().begin_external();
    receive(std::move(frame));
    frame = LinkFrame();
  }
}

void SocketLinkEnd::close_connection() {
  size_t dropped = 0;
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
    for (const LinkFrame &f : outbox_) dropped += f.type != LinkFrame::HELLO;
    outbox_.clear();
  }
  for (size_t i = 0; i < dropped; i++) node().kernel().domain().end_external();
  set_up(false);
}

void SocketLinkEnd::run_writer() {
  for (;;) {
    LinkFrame frame;
    int fd;
    {
      std::unique_lock<std::mutex> lock(socket_mutex_);
      socket_cv_.wait(lock, [this] { return closing_ || (fd_ >= 0 && !outbox_.empty()); });
      if (closing_) {
        size_t dropped = 0;
        for (const LinkFrame &f : outbox_) dropped += f.type != LinkFrame::HELLO;
        outbox_.clear();
        lock.unlock();
        for (size_t i = 0; i < dropped; i++) node().kernel().domain().end_external();
        return;
      }
      frame = std::move(outbox_.front());
      outbox_.pop_front();
      fd = fd_;
      writing_ = true;
    }
    if (!write_all(fd, encode(frame))) ::shutdown(fd, SHUT_RDWR);
    {
      std::lock_guard<std::mutex> lock(socket_mutex_);
      writing_ = false;
    }
    socket_cv_.notify_all();
    if (frame.type != LinkFrame::HELLO) node().kernel().domain().end_external();
  }
}

}  // namespace host
