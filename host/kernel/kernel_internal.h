/*
** Internal structures of the host kernel, shared by its source files:
** signal buffer headers, processes, blocks, the per-domain scheduler state
** and the per-kernel tables. Every field here is guarded by the domain's
** mutex.
*/
#pragma once

#include <sched.h>

#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <array>
#include <atomic>
#include <chrono>
#include <unordered_set>
#include <vector>

#include "host_kernel.h"

namespace host {

constexpr uint32_t kBufferMagic = 0x5349474eu;  /* live buffer */
constexpr uint32_t kFreedMagic = 0x46524545u;   /* freed buffer */

/* Hidden header in front of every signal buffer. */
struct alignas(16) SigHdr {
  uint32_t magic;
  PROCESS owner; /* 0: held by the kernel (attach and hunt signals, host threads) */
  PROCESS sender;
  PROCESS addressee;
  OSBUFSIZE size;
  unsigned line;
  const char *file;
  SigHdr *prev; /* owner's list of held buffers */
  SigHdr *next;
};
static_assert(sizeof(SigHdr) % 16 == 0, "user part of a buffer must stay aligned");

inline SigHdr *header_of(SIGNAL *sig) { return reinterpret_cast<SigHdr *>(sig) - 1; }
inline SIGNAL *user_of(SigHdr *h) { return reinterpret_cast<SIGNAL *>(h + 1); }

/* The buffers of a domain not yet freed, so that a stray or twice-freed
** pointer is refused before its header is trusted. An open-addressing set
** of pointers: every signal passes through it twice (alloc and free), so it
** allocates nothing per buffer, unlike a node-based set. */
class LiveBuffers {
 public:
  void insert(SigHdr *h) {
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    size_t i = find_slot(h);
    if (slots_[i] == h) return;
    if (slots_[i] == nullptr) used_++;
    slots_[i] = h;
    count_++;
  }
  void erase(SigHdr *h) {
    if (slots_.empty()) return;
    size_t i = find_slot(h);
    if (slots_[i] != h) return;
    slots_[i] = tombstone();
    count_--;
  }
  size_t count(SigHdr *h) const {
    if (slots_.empty()) return 0;
    return slots_[find_slot(h)] == h ? 1 : 0;
  }
  size_t size() const { return count_; }

 private:
  static SigHdr *tombstone() { return reinterpret_cast<SigHdr *>(uintptr_t{1}); }
  static size_t hash(SigHdr *h) {
    uint64_t x = reinterpret_cast<uintptr_t>(h) >> 4; /* headers are 16-byte aligned */
    x *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(x >> 20);
  }
  /* The slot holding h, or else the first free slot of its probe run (a
  ** tombstone met on the way, or the empty slot ending it). */
  size_t find_slot(SigHdr *h) const {
    size_t mask = slots_.size() - 1;
    size_t i = hash(h) & mask;
    size_t reuse = SIZE_MAX;
    for (;; i = (i + 1) & mask) {
      SigHdr *s = slots_[i];
      if (s == h) return i;
      if (s == nullptr) return reuse != SIZE_MAX ? reuse : i;
      if (s == tombstone() && reuse == SIZE_MAX) reuse = i;
    }
  }
  void grow() {
    std::vector<SigHdr *> old = std::move(slots_);
    size_t size = 64;
    while (size * 3 < (count_ + 1) * 8) size *= 2; /* at most 3/8 full afterwards */
    slots_.assign(size, nullptr);
    used_ = count_ = 0;
    for (SigHdr *h : old)
      if (h != nullptr && h != tombstone()) insert(h);
  }

  std::vector<SigHdr *> slots_; /* null: empty; tombstone(): freed */
  size_t used_ = 0;             /* slots not empty, tombstones included */
  size_t count_ = 0;
};

enum class PState { Stopped, Ready, Running, Receiving, Delaying, Dead };

/* A thread's CPUs as they were before it settled on the home CPU. */
struct SavedCpus {
  cpu_set_t set;
  bool saved = false; /* false: it did not settle, nothing to give back */
};

struct Process {
  Kernel *kernel = nullptr;
  PROCESS pid = 0;
  PROCESS bid = 0;
  std::string name;
  PROCESS_TYPE type = OS_PRI_PROC;
  OSPRIORITY priority = 0;
  PState state = PState::Stopped;
  bool adopted = false;  /* a host thread acting as a process */
  Process *outer = nullptr; /* what the adopted thread was before, restored on release */
  SavedCpus outer_cpus;     /* the adopted thread's CPUs before, restored on release */
  bool killed = false;   /* dead for everyone else; unwinds at its next kernel call */
  bool unwinding = false;
  bool thread_started = false;
  bool thread_done = false;
  std::function<void()> body;
  std::thread thread;
  std::atomic<uint32_t> wake_word{0}; /* its thread sleeps on it while another holds the token */

  std::deque<SigHdr *> queue;  /* received, not yet taken */
  SigHdr held;                 /* sentinel of the list of buffers it owns */
  /* What it receives: the caller's own list, read only while it waits in
  ** receive, which the list outlives. */
  const SIGSELECT *select = nullptr;
  Process *next_ready = nullptr; /* behind it in its ready level */
  bool timer_armed = false;
  std::multimap<uint64_t, Process *>::iterator timer;
  bool timed_out = false;

  OSERRH error_handler = nullptr;
  std::map<std::string, std::string> env;
  std::map<OSADDRESS *, OSADDRESS> variables; /* its own values of process variables */
  /* A phantom stands for a process on another processor: whatever is
  ** delivered to it goes to the link instead of a queue. */
  std::function<void(SigHdr *)> forward;

  Process() { held.prev = held.next = &held; }
};

struct Block {
  PROCESS bid = 0;
  std::string name;
  OSERRH error_handler = nullptr;
  std::map<std::string, std::string> env;
  bool dead = false;
};

struct Attachment {
  PROCESS attacher;
  PROCESS target;
  SigHdr *sig;
};

struct PendingHunt {
  std::string name;
  PROCESS hunter;
  SigHdr *sig;
};

/* The lock of a domain's state: a word that is 0 (free), 1 (held) or 2
** (held, with a thread asleep on it). Every kernel call takes it, usually
** free; then it costs one atomic instruction each way, inlined, where a
** std::mutex pays for calls and for owner and kind bookkeeping it needs
** not. */
class DomainLock {
 public:
  void lock() {
    uint32_t free = 0;
    if (!word_.compare_exchange_strong(free, 1, std::memory_order_acquire)) wait_until_free();
  }
  bool try_lock() {
    uint32_t free = 0;
    return word_.compare_exchange_strong(free, 1, std::memory_order_acquire);
  }
  void unlock() {
    if (word_.exchange(0, std::memory_order_release) == 2) wake_waiter();
  }

 private:
  void wait_until_free();
  void wake_waiter();

  std::atomic<uint32_t> word_{0};
};

/* The ready processes of one priority level, first come first served: a
** list through the processes themselves, so readying one allocates nothing. */
struct ReadyLevel {
  Process *first = nullptr;
  Process *last = nullptr;
};

struct Domain::State {
  DomainLock mutex;
  std::array<ReadyLevel, 256> ready;
  size_t ready_count = 0;
  std::array<uint64_t, 4> ready_levels{}; /* bit n of word n/64: level n is not empty */
  Process *running = nullptr;
  std::multimap<uint64_t, Process *> timers;
  uint64_t virtual_now = 0;
  std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  std::atomic<int> external{0}; /* signals in flight outside the kernel; see Domain::hold_clock */
  LiveBuffers live; /* every buffer not yet freed, to refuse strangers */
  uint64_t handoffs = 0; /* times the token went to a process */
  bool stopping = false;
  bool virtual_time = false;
  /* When the clock thread wakes up by itself next (ms on the domain's
  ** clock; UINT64_MAX: never, it waits to be told; 0: it is awake). On real
  ** time it is told only of a timer earlier than that. */
  uint64_t clock_wakes_at = 0;
  std::condition_variable_any clock_cv;
  std::condition_variable_any halt_cv; /* kernels waiting for processes to end or halt */
  std::thread clock;
};

struct Kernel::Impl {
  Kernel *self;
  Domain::State *ds;
  std::map<PROCESS, std::unique_ptr<Process>> processes; /* dead ones stay until teardown */
  std::map<PROCESS, Block> blocks;
  std::map<OSATTREF, Attachment> attachments;
  std::list<PendingHunt> hunts;
  std::map<std::string, Extension> extensions;
  std::vector<std::string> extension_names; /* handle = index + 1 */
  std::vector<ErrorRecord> errors;
  std::map<OSADDRESS *, OSADDRESS> variable_defaults; /* value seen by processes without their own */
  RemoteHunt remote_hunt;
  bool halted = false;
  bool shut_down = false;
  OSERRCODE halt_code = 0;
  OSATTREF next_ref = 1;
  int alloc_fill = -1; /* fill_new_signals: the byte, or -1 to clear */
};

/* ---- scheduler.cpp ---- */
uint64_t now_locked(Domain &d);
void make_ready(Domain::State &ds, Process *p, bool front = false);
/* Gives the free token to the first ready process and returns it (null:
** none ready, or the token is held); its thread is still to be woken. */
Process *hand_on(Domain::State &ds);
void wake(Process *p);
/* hand_on and wake at once. */
void dispatch(Domain::State &ds);
/* Waits, the lock let go meanwhile, until the caller holds the token and
** has taken the wake that came with it; wake_first (handed the token by
** the caller) is woken once the lock is let go. Every hand-over of the
** token to another process must be followed by that process's wake. */
void await_token(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self, Process *wake_first = nullptr);
/* await_token, then the caller's process variables switched in; throws
** ProcessKilled when it was killed meanwhile. */
void wait_for_token(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self,
                    Process *wake_first = nullptr);
void give_up_token(Domain::State &ds, Process *self);
/* The calling process gives up the token and waits to get it back. */
void pass_token(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self);
void preempt_if_needed(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self);
void arm_timer(Domain &d, Process *p, uint64_t ms);
void disarm_timer(Domain::State &ds, Process *p);
void switch_in_variables(Process *p);
void switch_out_variables(Process *p);

/* ---- home_cpu.cpp ---- */
/* Keeps the calling thread on the home CPU; returns what it had before. */
SavedCpus settle_on_home_cpu();
void restore_cpus(const SavedCpus &cpus);

/* ---- kernel.cpp ---- */
Process *current_proc();
void set_current_proc(Process *p);
Process *find_live(Kernel::Impl &k, PROCESS pid);
Process *find_any(PROCESS pid); /* any kernel of this host process */
/* Marks a process dead for everyone: attachments fire, it leaves hunts and
** names. Its thread unwinds later. */
void mark_dead(Kernel::Impl &k, Process *p);
void free_held(Process *p);

/* A kernel call of the calling process: the domain locked, and a killed
** caller unwound before anything is done for it. */
struct Call {
  Process *self;
  Kernel::Impl &k;
  Domain::State &ds;
  std::unique_lock<DomainLock> lock;
};
Call enter_call();

/* ---- signals.cpp ---- */
/* zeroed false: the caller fills every byte itself. */
SigHdr *new_buffer(OSBUFSIZE size, SIGSELECT signo, PROCESS owner, const char *file, unsigned line,
                   bool zeroed = true);
void destroy_buffer(SigHdr *h);
void hold(Process *p, SigHdr *h);
void unhold(SigHdr *h);
/* Delivers a buffer (already out of its sender's hands) to a process; a dead
** or unknown addressee frees it. Returns the addressee when it was readied. */
Process *deliver(Kernel::Impl &k, SigHdr *h, PROCESS from, PROCESS to);
bool selected(const SIGSELECT *sel, SIGSELECT no);

/* ---- errors.cpp ---- */
/* Records an error in the log and halts on fatal codes; no handlers. */
void record_error(Kernel::Impl &k, OSERRCODE code, OSADDRESS extra, Process *p, const char *file, unsigned line);
/* Misuse detected by the kernel: record and halt; a killed caller unwinds. */
void kernel_misuse(OSERRCODE code, OSADDRESS extra, const char *file, unsigned line);
void halt_locked(Kernel::Impl &k, OSERRCODE code);

}  // namespace host
