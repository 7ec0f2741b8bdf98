/*
** The one CPU that the threads of this program's processors run on.
**
** Only one process of a domain runs at a time, and a round trip between
** processors (in memory or over a socket) passes work from thread to thread
** without any two of them running at once. Spread over the machine's CPUs
** by the host's scheduler, each pass wakes a thread on another CPU, which
** costs far more than the pass itself (tens of microseconds when that CPU
** sleeps, as on a virtual machine, and a wait in its run queue under load).
** Kept on one CPU, a pass is a switch between two threads of that CPU. So
** every process thread, every host thread while it acts as a process, the
** domains' clocks and the links' threads settle on one CPU, chosen once:
** the one the first of them was running on. Nothing is lost by it, since
** they never run side by side anyway.
**
** An adopted thread gets its own CPUs back when it is released, and a child
** that a settled thread forks starts with the CPUs that thread had before,
** so a program started from a test is not confined with it.
*/
#include <pthread.h>
#include <sched.h>

#include "kernel_internal.h"

namespace host {
namespace {

/* The CPUs the calling thread had before it first settled. */
thread_local SavedCpus original_cpus;

void restore_original_in_child() {
  if (original_cpus.saved) sched_setaffinity(0, sizeof original_cpus.set, &original_cpus.set);
}

/* -1 when there is none: the threads then stay where the scheduler puts them. */
int home_cpu() {
  static const int cpu = [] {
    cpu_set_t allowed;
    int current = sched_getcpu();
    if (current < 0 || current >= CPU_SETSIZE || sched_getaffinity(0, sizeof allowed, &allowed) != 0 ||
        !CPU_ISSET(current, &allowed))
      return -1;
    pthread_atfork(nullptr, nullptr, restore_original_in_child);
    return current;
  }();
  return cpu;
}

}  // namespace

SavedCpus settle_on_home_cpu() {
  SavedCpus before;
  int cpu = home_cpu();
  if (cpu < 0 || sched_getaffinity(0, sizeof before.set, &before.set) != 0) return before;
  cpu_set_t home;
  CPU_ZERO(&home);
  CPU_SET(cpu, &home);
  if (sched_setaffinity(0, sizeof home, &home) != 0) return before;
  before.saved = true;
  if (!original_cpus.saved) original_cpus = before;
  return before;
}

void run_on_home_cpu() { settle_on_home_cpu(); }

void restore_cpus(const SavedCpus &cpus) {
  if (cpus.saved) sched_setaffinity(0, sizeof cpus.set, &cpus.set);
}

}  // namespace host
