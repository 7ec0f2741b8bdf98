/*
** Signal round trip between two processes of one node, against the floor
** any token-passing kernel on host threads has to pay: two plain threads
** handing a token back and forth through a mutex and condition variable.
** Prints both times per round trip and their ratio, measured in one run.
*/
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "node.h"

namespace {

constexpr int kRounds = 20000;
constexpr SIGSELECT PING = 100;

double kernel_round_trip_ns() {
  host::NodeConfig config;
  config.virtual_time = false;
  host::Node node(config);
  static const SIGSELECT ping[] = {1, PING};
  PROCESS echo = node.start_platform_process("echo", [] {
    for (;;) {
      SIGNAL *s = receive(ping);
      send(&s, sender(&s));
    }
  });
  PROCESS bid = node.kernel().new_block("bench");
  node.kernel().adopt_thread(bid, "bench", 10);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; i++) {
    SIGNAL *s = alloc(8, PING);
    send(&s, echo);
    s = receive(ping);
    free_buf(&s);
  }
  auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  node.kernel().release_thread();
  return ns / kRounds;
}

double condvar_round_trip_ns() {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;
  bool stop = false;
  std::thread other([&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      cv.wait(lock, [&] { return turn == 1 || stop; });
      if (stop) return;
      turn = 0;
      cv.notify_all();
    }
  });
  auto start = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> lock(m);
    for (int i = 0; i < kRounds; i++) {
      turn = 1;
      cv.notify_all();
      cv.wait(lock, [&] { return turn == 0; });
    }
    stop = true;
    cv.notify_all();
  }
  auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  other.join();
  return ns / kRounds;
}

}  // namespace

int main() {
  double plain = condvar_round_trip_ns();
  double kernel = kernel_round_trip_ns();
  printf("signal round trip: %.0f ns; condition-variable token round trip: %.0f ns; ratio %.2f\n", kernel, plain,
         kernel / plain);
  return 0;
}
