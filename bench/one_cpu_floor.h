/*
** The floors the benches measure the kernel stand-in and the mirror driver
** against: two plain threads, both pinned to the CPU the caller runs on,
** passing a token (and for the mirror a frame and its reply) back and
** forth. That is what any hand-over between two threads of one CPU costs,
** which is how the kernel stand-in runs a node's processes, so a ratio to
** it shows what the stand-in and the driver add.
**
** Times are processor time of this program (every thread), which the
** machine's other load does not stretch; the threads measured are the only
** ones at work while they run.
*/
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace bench_floor {

/* Processor time of the whole program, in seconds. */
inline double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/* Pins the calling thread to one CPU; false when it cannot be. */
inline bool pin_to(int cpu) {
  if (cpu < 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

/* The caller's CPUs, to be given back after a floor was measured. */
struct SavedAffinity {
  cpu_set_t set;
  bool saved;
  SavedAffinity() { saved = pthread_getaffinity_np(pthread_self(), sizeof set, &set) == 0; }
  ~SavedAffinity() {
    if (saved) pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  }
};

/* Processor time per round trip of a token passed between two threads of
** one CPU with two semaphores (a futex each), in ns. */
inline double token_round_trip_ns(int rounds) {
  SavedAffinity saved;
  int cpu = sched_getcpu();
  pin_to(cpu);
  sem_t ping, pong;
  sem_init(&ping, 0, 0);
  sem_init(&pong, 0, 0);
  std::thread other([&] {
    pin_to(cpu);
    for (int i = 0; i < rounds; i++) {
      while (sem_wait(&ping) != 0) {
      }
      sem_post(&pong);
    }
  });
  double start = cpu_seconds();
  for (int i = 0; i < rounds; i++) {
    sem_post(&ping);
    while (sem_wait(&pong) != 0) {
    }
  }
  double seconds = cpu_seconds() - start;
  other.join();
  sem_destroy(&ping);
  sem_destroy(&pong);
  return seconds * 1e9 / rounds;
}

/* How a frame goes from one thread to the other. */
enum class FrameLink { Memory, Socket };

/* Reads or writes all of a buffer on a socket; false when the socket ends. */
inline bool whole(int fd, void *data, size_t size, bool reading) {
  auto *p = static_cast<char *>(data);
  while (size > 0) {
    ssize_t n = reading ? read(fd, p, size) : write(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

/* A connected pair of loopback TCP sockets without Nagle's delay; false
** when there is none to be had. */
inline bool loopback_pair(int fds[2]) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = listener >= 0 && bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
            listen(listener, 1) == 0 &&
            getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
  fds[0] = ok ? socket(AF_INET, SOCK_STREAM, 0) : -1;
  ok = ok && fds[0] >= 0 && connect(fds[0], reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  fds[1] = ok ? accept(listener, nullptr, nullptr) : -1;
  if (listener >= 0) close(listener);
  int one = 1;
  for (int i = 0; i < 2; i++)
    if (fds[i] >= 0) setsockopt(fds[i], IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return ok && fds[1] >= 0;
}

/* Processor time, in seconds, of 'count' frames of 'frame' bytes each sent
** from one thread to the other over the link, the other writing each
** frame's data to the file at 'file' (from 'first_offset' on, 'frame'
** bytes apart, wrapping at 'span' bytes) and answering with a reply of
** 'reply' bytes, the sender waiting for each reply before the next frame.
** Both threads on the caller's CPU. Negative when the link cannot be made. */
inline double frame_round_trips_s(FrameLink link, int count, size_t frame, size_t reply, const std::string &file,
                                  uint64_t span) {
  SavedAffinity saved;
  int cpu = sched_getcpu();
  pin_to(cpu);
  int out = open(file.c_str(), O_WRONLY | O_CREAT, 0644);
  int fds[2] = {-1, -1};
  if (out < 0 || (link == FrameLink::Socket && !loopback_pair(fds))) {
    if (out >= 0) close(out);
    for (int fd : fds)
      if (fd >= 0) close(fd);
    return -1;
  }
  std::vector<char> sent(frame, 'f'), received(frame), answer(reply, 'r'), got(reply);
  sem_t frame_ready, reply_ready;
  sem_init(&frame_ready, 0, 0);
  sem_init(&reply_ready, 0, 0);
  std::thread slave([&] {
    pin_to(cpu);
    uint64_t offset = 0;
    for (int i = 0; i < count; i++) {
      if (link == FrameLink::Memory) {
        while (sem_wait(&frame_ready) != 0) {
        }
      } else if (!whole(fds[1], received.data(), frame, true)) {
        return;
      }
      if (pwrite(out, received.data(), frame, static_cast<off_t>(offset)) < 0) return;
      offset = span > frame && offset + 2 * frame <= span ? offset + frame : 0;
      if (link == FrameLink::Memory) {
        memcpy(got.data(), answer.data(), reply);
        sem_post(&reply_ready);
      } else if (!whole(fds[1], answer.data(), reply, false)) {
        return;
      }
    }
  });
  double start = cpu_seconds();
  for (int i = 0; i < count; i++) {
    if (link == FrameLink::Memory) {
      memcpy(received.data(), sent.data(), frame);
      sem_post(&frame_ready);
      while (sem_wait(&reply_ready) != 0) {
      }
    } else if (!whole(fds[0], sent.data(), frame, false) || !whole(fds[0], got.data(), reply, true)) {
      break;
    }
  }
  double seconds = cpu_seconds() - start;
  slave.join();
  for (int fd : fds)
    if (fd >= 0) close(fd);
  close(out);
  sem_destroy(&frame_ready);
  sem_destroy(&reply_ready);
  return seconds;
}

}  // namespace bench_floor
