/*
** Signal round trip between two processes of one node, against its floor:
** two plain threads on one CPU passing a token back and forth through two
** semaphores (one_cpu_floor.h), which is what any kernel that runs its
** processes as threads of one CPU pays for two hand-overs. Both are
** processor time, measured in one run; prints both per round trip and
** their ratio.
*/
#include <cstdio>

#include "node.h"
#include "one_cpu_floor.h"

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
  double start = bench_floor::cpu_seconds();
  for (int i = 0; i < kRounds; i++) {
    SIGNAL *s = alloc(8, PING);
    send(&s, echo);
    s = receive(ping);
    free_buf(&s);
  }
  double seconds = bench_floor::cpu_seconds() - start;
  node.kernel().release_thread();
  return seconds * 1e9 / kRounds;
}

}  // namespace

int main() {
  double kernel = kernel_round_trip_ns();
  double floor = bench_floor::token_round_trip_ns(kRounds);
  printf("signal round trip: %.0f ns; one-CPU token round trip: %.0f ns; ratio %.2f\n", kernel, floor,
         kernel / floor);
  return 0;
}
