/*
** The CPU token and the clock of a time domain.
**
** Processes are host threads, but only the one that holds the token runs.
** The token passes only inside kernel calls: a process that blocks gives it
** to the first process of the highest-priority ready level (0 highest,
** first come first served within a level); a send or start that readies a
** higher-priority process hands the token over at once. This keeps module
** data free of races without locks and makes runs repeatable. A thread
** waiting for the token sleeps on a word of its own, and the thread that
** hands it the token wakes it after letting the domain's lock go: each
** pass costs one wake-up, never a second one on the lock.
**
** The clock thread fires timers. On virtual time it jumps the clock to the
** next timer as soon as nothing is ready, nothing runs and no host thread
** is about to inject a signal; long time-outs cost nothing. On real time
** it sleeps until the first timer is due and is woken only for an earlier
** one, not each time the domain goes idle.
*/
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cassert>

#include "kernel_internal.h"

namespace host {
namespace {

uint64_t real_now(Domain::State &s) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - s.epoch)
                                   .count());
}

void fire_expired(Domain::State &s, uint64_t now) {
  while (!s.timers.empty() && s.timers.begin()->first <= now) {
    Process *p = s.timers.begin()->second;
    s.timers.erase(s.timers.begin());
    p->timer_armed = false;
    p->timed_out = true;
    make_ready(s, p);
  }
}

bool idle(Domain::State &s) { return s.running == nullptr && s.ready_count == 0; }

/* The clock thread sleeps until told, or on real time until the first
** timer is due (wakes_at). */
void wait_for_news(std::unique_lock<DomainLock> &lock, Domain::State &s, uint64_t wakes_at) {
  s.clock_wakes_at = wakes_at;
  if (wakes_at == UINT64_MAX)
    s.clock_cv.wait(lock);
  else
    s.clock_cv.wait_until(lock, s.epoch + std::chrono::milliseconds(wakes_at));
  s.clock_wakes_at = 0;
}

void clock_loop(Domain *d) {
  settle_on_home_cpu(); /* it readies the processes its timers wake */
  Domain::State &s = d->state();
  std::unique_lock<DomainLock> lock(s.mutex);
  while (!s.stopping) {
    if (s.timers.empty()) {
      wait_for_news(lock, s, UINT64_MAX);
      continue;
    }
    uint64_t first = s.timers.begin()->first;
    if (d->virtual_time()) {
      if (idle(s) && s.external == 0) {
        if (first > s.virtual_now) s.virtual_now = first;
        fire_expired(s, s.virtual_now);
        dispatch(s);
      } else {
        wait_for_news(lock, s, UINT64_MAX);
      }
    } else if (real_now(s) >= first) {
      fire_expired(s, real_now(s));
      dispatch(s);
    } else {
      wait_for_news(lock, s, first);
    }
  }
}

}  // namespace

Domain::Domain(bool virtual_time) : virtual_time_(virtual_time), state_(std::make_unique<State>()) {
  state_->virtual_time = virtual_time;
  state_->clock = std::thread(clock_loop, this);
}

Domain::~Domain() {
  {
    std::lock_guard<DomainLock> lock(state_->mutex);
    state_->stopping = true;
    state_->clock_cv.notify_all();
  }
  state_->clock.join();
}

uint64_t Domain::now_ms() {
  std::lock_guard<DomainLock> lock(state_->mutex);
  return now_locked(*this);
}

uint64_t Domain::token_handoffs() {
  std::lock_guard<DomainLock> lock(state_->mutex);
  return state_->handoffs;
}

void Domain::begin_external() {
  std::lock_guard<DomainLock> lock(state_->mutex);
  state_->external++;
}

void Domain::hold_clock() { state_->external++; }

void Domain::unhold_clock() { state_->external--; }

void Domain::end_external() {
  std::lock_guard<DomainLock> lock(state_->mutex);
  state_->external--;
  if (virtual_time_) state_->clock_cv.notify_all(); /* only virtual time waits for it */
}

uint64_t now_locked(Domain &d) { return d.virtual_time() ? d.state().virtual_now : real_now(d.state()); }

void make_ready(Domain::State &ds, Process *p, bool front) {
  assert(p->state != PState::Ready && "a process waits in the ready queue once");
  p->state = PState::Ready;
  ReadyLevel &level = ds.ready[p->priority];
  if (front) {
    p->next_ready = level.first;
    level.first = p;
    if (level.last == nullptr) level.last = p;
  } else {
    p->next_ready = nullptr;
    (level.last != nullptr ? level.last->next_ready : level.first) = p;
    level.last = p;
  }
  ds.ready_count++;
  ds.ready_levels[p->priority / 64] |= uint64_t{1} << (p->priority % 64);
}

namespace {

/* The highest-priority level (lowest number) below limit that holds a
** ready process, or -1: found from the levels' bits, not by looking at
** every level. */
int first_ready_level(const Domain::State &ds, int limit) {
  for (int word = 0; word * 64 < limit; word++) {
    uint64_t bits = ds.ready_levels[word];
    if (bits == 0) continue;
    int level = word * 64 + __builtin_ctzll(bits);
    return level < limit ? level : -1;
  }
  return -1;
}

}  // namespace

Process *hand_on(Domain::State &ds) {
  if (ds.running != nullptr) return nullptr;
  if (ds.ready_count == 0) {
    if (ds.virtual_time) ds.clock_cv.notify_all(); /* idle: virtual time may move on */
    return nullptr;
  }
  int first = first_ready_level(ds, static_cast<int>(ds.ready.size()));
  assert(first >= 0 && "a ready process sits in a level marked as holding one");
  ReadyLevel &level = ds.ready[static_cast<size_t>(first)];
  Process *p = level.first;
  level.first = p->next_ready;
  p->next_ready = nullptr;
  if (level.first == nullptr) {
    level.last = nullptr;
    ds.ready_levels[first / 64] &= ~(uint64_t{1} << (first % 64));
  }
  ds.ready_count--;
  assert(p->state == PState::Ready && "only a ready process gets the token");
  p->state = PState::Running;
  ds.running = p;
  ds.handoffs++;
  return p;
}

void dispatch(Domain::State &ds) {
  if (Process *p = hand_on(ds)) wake(p);
}

/* Marked as slept on (2) before sleeping, so the holder's unlock wakes a
** sleeper; a thread woken takes it as 2 as well, for any other sleeper. */
void DomainLock::wait_until_free() {
  while (word_.exchange(2, std::memory_order_acquire) != 0)
    syscall(SYS_futex, &word_, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
}

void DomainLock::wake_waiter() { syscall(SYS_futex, &word_, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

/* A process's thread sleeps on its own word (0 idle, 1 woken, 2 asleep),
** not on the domain's lock: the thread that hands it the token wakes it
** after letting the lock go, so it never wakes into a lock still held.
** Each hand-over to another process brings exactly one wake, and the
** process takes it before it goes on (await_token): a wake left over would
** let it go on at a later hand-over before that one's wake came, and its
** record could be freed (its node ended) under a wake still on its way.
** Only the futex call may come after the woken thread went on; it names an
** address and nothing more, and every sleeper here checks its word again. */
void wake(Process *p) {
  if (p->wake_word.exchange(1, std::memory_order_acq_rel) == 2)
    syscall(SYS_futex, &p->wake_word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

namespace {

void sleep_until_woken(Process *self) {
  uint32_t idle = 0;
  if (self->wake_word.compare_exchange_strong(idle, 2, std::memory_order_acq_rel)) {
    while (self->wake_word.load(std::memory_order_acquire) == 2)
      syscall(SYS_futex, &self->wake_word, FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
  }
  self->wake_word.store(0, std::memory_order_relaxed);
}

}  // namespace

void await_token(std::unique_lock<DomainLock> &lock, [[maybe_unused]] Domain::State &ds, Process *self,
                 Process *wake_first) {
  if (wake_first != self) { /* a process that handed the token to itself has no wake to wait for */
    lock.unlock();
    if (wake_first != nullptr) wake(wake_first);
    sleep_until_woken(self); /* comes only with the token, which stays the process's until it gives it up */
    lock.lock();
  }
  assert(ds.running == self && "a process is woken only when handed the token");
  assert(self->wake_word.load(std::memory_order_relaxed) == 0 && "no wake is left for a process that holds the token");
}

void give_up_token(Domain::State &ds, Process *self) {
  switch_out_variables(self);
  if (ds.running == self) ds.running = nullptr;
  dispatch(ds);
}

void wait_for_token(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self, Process *wake_first) {
  await_token(lock, ds, self, wake_first);
  assert(ds.running == self && self->state == PState::Running && "one running process per domain");
  switch_in_variables(self);
  if (self->killed && !self->unwinding) {
    self->unwinding = true;
    throw ProcessKilled{};
  }
}

void pass_token(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self) {
  switch_out_variables(self);
  if (ds.running == self) ds.running = nullptr;
  wait_for_token(lock, ds, self, hand_on(ds));
}

void preempt_if_needed(std::unique_lock<DomainLock> &lock, Domain::State &ds, Process *self) {
  if (first_ready_level(ds, self->priority) < 0) return;
  make_ready(ds, self, true); /* first in its level when its turn comes back */
  pass_token(lock, ds, self);
}

void arm_timer(Domain &d, Process *p, uint64_t ms) {
  Domain::State &ds = d.state();
  p->timed_out = false;
  uint64_t due = now_locked(d) + ms;
  p->timer = ds.timers.emplace(due, p);
  p->timer_armed = true;
  /* On real time the clock needs telling only when it would sleep past
  ** this timer; virtual time decides afresh at every change. */
  if (ds.virtual_time || due < ds.clock_wakes_at) ds.clock_cv.notify_all();
}

void disarm_timer(Domain::State &ds, Process *p) {
  if (!p->timer_armed) return;
  ds.timers.erase(p->timer);
  p->timer_armed = false;
}

/* A process variable holds each registered process's own value; processes
** that never registered it share one default value. */
void switch_in_variables(Process *p) {
  for (auto &[address, fallback] : p->kernel->impl().variable_defaults) {
    auto own = p->variables.find(address);
    *address = own != p->variables.end() ? own->second : fallback;
  }
}

void switch_out_variables(Process *p) {
  for (auto &[address, fallback] : p->kernel->impl().variable_defaults) {
    auto own = p->variables.find(address);
    if (own != p->variables.end())
      own->second = *address;
    else
      fallback = *address;
  }
}

}  // namespace host
