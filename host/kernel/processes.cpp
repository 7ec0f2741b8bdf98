/*
** Processes and blocks: creation, start, death, hunt by name, attach,
** delay and the process records that get_pcb hands out.
**
** A process dies at once for everyone else (its attachments fire, its name
** can no longer be hunted, signals to it are dropped) and unwinds its own
** thread at its next kernel call; its buffers are freed when the thread
** ends. Pids are never reused within a run.
*/
#include <atomic>
#include <cstring>

#include <cassert>

#include "kernel_internal.h"

namespace host {
namespace {

/* Initial-exec: the library is loaded with the program, never opened later,
** so every kernel call finds its process without a call into the loader. */
__attribute__((tls_model("initial-exec"))) thread_local Process *tl_current = nullptr;
// Pids and block ids share this counter, so an id names at most one thing and is never handed out
// twice in a run; 0 is never issued and means none.
std::atomic<PROCESS> next_id{0x10001};

/* Every kernel of the host process, so a pid can be looked up anywhere. */
std::mutex registry_mutex;
// Every constructed Kernel not yet destroyed, guarded by registry_mutex rather than any domain
// lock; find_any searches it.
std::set<Kernel *> kernels;

// This private number lets hunt_w_tmo receive only its own answer and find its own pending hunt
// again on timeout.
constexpr SIGSELECT kHuntWaitSig = 0x7FFF0001; /* hunt_w_tmo's private hunt signal */


// A block that kill_proc marked dead counts as absent here, unlike block_of in errors.cpp.
Block *find_block_locked(Kernel::Impl &k, PROCESS bid) {
  auto it = k.blocks.find(bid);
  return it == k.blocks.end() || it->second.dead ? nullptr : &it->second;
}

/* Exact name among live processes: the hunter's own block first, then the
** oldest. */
Process *lookup_name(Kernel::Impl &k, const std::string &name, PROCESS hunter_bid) {
  // processes is ordered by pid and pids only grow, so the first match met is the oldest. A match
  // in the hunter's block wins even if newer. Processes not yet started are found too.
  Process *oldest = nullptr;
  for (auto &[pid, p] : k.processes) {
    if (p->killed || p->state == PState::Dead || p->name != name) continue;
    if (p->bid == hunter_bid) return p.get();
    if (oldest == nullptr) oldest = p.get();
  }
  return oldest;
}

PROCESS resolve_name(Kernel::Impl &k, const std::string &name, PROCESS hunter_bid) {
  if (Process *p = lookup_name(k, name, hunter_bid)) return p->pid;
  // The resolver's answer is returned as it is, 0 included.
  if (k.remote_hunt) return k.remote_hunt(name);
  return 0;
}

void answer_pending_hunts(Kernel::Impl &k) {
  // A dead hunter's buffer is destroyed. A name now found has its signal delivered to the hunter
  // as if sent by the found process. Other hunts keep waiting.
  for (auto it = k.hunts.begin(); it != k.hunts.end();) {
    Process *hunter = find_live(k, it->hunter);
    PROCESS found = hunter ? resolve_name(k, it->name, hunter->bid) : 0;
    if (hunter == nullptr) {
      k.ds->live.erase(it->sig);
      destroy_buffer(it->sig);
      it = k.hunts.erase(it);
    } else if (found != 0) {
      deliver(k, it->sig, found, it->hunter);
      it = k.hunts.erase(it);
    } else {
      ++it;
    }
  }
}

Process *add_process(Kernel::Impl &k, PROCESS bid, const std::string &name, std::function<void()> body,
                     OSPRIORITY priority, PROCESS_TYPE type) {
  // The process starts Stopped with no thread; launch gives it one.
  auto p = std::make_unique<Process>();
  p->kernel = k.self;
  p->pid = next_id++;
  p->bid = bid;
  p->name = name;
  p->priority = priority;
  p->type = type;
  p->body = std::move(body);
  Process *raw = p.get();
  k.processes[raw->pid] = std::move(p);
  // Hunts are retried only after the new process is in the table, so a hunt for its name is
  // answered at once, even before it starts.
  answer_pending_hunts(k);
  return raw;
}

void finish_process(Kernel::Impl &k, Process *p) {
  mark_dead(k, p);
  free_held(p);
  p->state = PState::Dead;
  p->thread_done = true;
  // Wakes shutdown, which waits for every thread_done.
  k.ds->halt_cv.notify_all();
}

void thread_main(Process *p) {
  // CPU and identity come first, because launch has readied this process already and the token may
  // reach it at any moment.
  settle_on_home_cpu();
  set_current_proc(p);
  Kernel::Impl &k = p->kernel->impl();
  try {
    {
      std::unique_lock<DomainLock> lock(k.ds->mutex);
      // The body runs only once the token is held. wait_for_token throws ProcessKilled if the
      // process was killed before it first ran.
      wait_for_token(lock, *k.ds, p);
    }
    p->body();
  } catch (const ProcessKilled &) {
  } catch (const std::exception &e) {
    std::string what = e.what();
    std::unique_lock<DomainLock> lock(k.ds->mutex);
    record_error(k, KERNEL_EUNCAUGHT, 0, p, what.c_str(), 0);
  }
  // Every way out ends here (normal return, kill or logged exception): the process dies, its
  // buffers go and the token passes on.
  std::unique_lock<DomainLock> lock(k.ds->mutex);
  finish_process(k, p);
  give_up_token(*k.ds, p);
  set_current_proc(nullptr);
}

void launch(Kernel::Impl &k, Process *p) {
  // Only a stopped, unkilled, non-phantom process gets a thread; a phantom has no body.
  if (p->state != PState::Stopped || p->killed || p->type == OS_PHANTOM) return;
  p->thread_started = true;
  // Readied before its thread exists, so the thread's wait_for_token finds it in line for the
  // token.
  make_ready(*k.ds, p);
  p->thread = std::thread(thread_main, p);
}

/* Wakes a killed process so it can unwind; one never started just ends. */
void kill_one(Kernel::Impl &k, Process *p) {
  // mark_dead sets killed, so a second kill does nothing.
  if (p->killed) return;
  mark_dead(k, p);
  // An adopted host thread is not ended. It is only woken from a receive or delay and carries on
  // as its host code decides.
  if (p->adopted) {
    if (p->state == PState::Receiving || p->state == PState::Delaying) {
      disarm_timer(*k.ds, p);
      make_ready(*k.ds, p);
    }
    return;
  }
  switch (p->state) {
    case PState::Stopped:
      free_held(p);
      p->state = PState::Dead;
      p->thread_done = true;
      break;
    case PState::Receiving:
    case PState::Delaying:
      disarm_timer(*k.ds, p);
      make_ready(*k.ds, p);
      break;
    default:
      break;
  }
  k.ds->halt_cv.notify_all();
}

void start_locked(Call &c, PROCESS id) {
  // An id that is a live block starts every process of that block; launch skips those already
  // started or killed.
  if (find_block_locked(c.k, id) != nullptr) {
    for (auto &[pid, p] : c.k.processes)
      if (p->bid == id) launch(c.k, p.get());
  } else if (Process *p = find_live(c.k, id)) {
    launch(c.k, p);
  } else {
    // The lock is let go around the error because error2_fl enters the kernel and takes it again.
    // It is retaken so the caller's Call holds it as before.
    c.lock.unlock();
    error2_fl(KERNEL_EBAD_PID, id, __FILE__, __LINE__);
    c.lock.lock();
  }
}

}  // namespace

Process *current_proc() { return tl_current; }

Call enter_call() {
  Process *p = current_proc();
  // Only threads that are processes, launched or adopted, may call the kernel; any other thread
  // aborts.
  if (p == nullptr) {
    fprintf(stderr, "kernel: call from a thread that is no process\n");
    abort();
  }
  Kernel::Impl &k = p->kernel->impl();
  std::unique_lock<DomainLock> lock(k.ds->mutex);
  /* One process of a domain runs at a time: the one holding the token. A
  ** killed process that unwinds may call in without it. */
  assert((k.ds->running == p || p->unwinding || p->killed) && "a kernel call from the process that runs");
  // The first call after a kill throws. Because unwinding is set, calls made during the unwind
  // proceed.
  if (p->killed && !p->unwinding) {
    p->unwinding = true;
    throw ProcessKilled{};
  }
  // The lock moves into the Call and is let go when the caller's Call is destroyed.
  return Call{p, k, *k.ds, std::move(lock)};
}
void set_current_proc(Process *p) { tl_current = p; }

Process *find_live(Kernel::Impl &k, PROCESS pid) {
  auto it = k.processes.find(pid);
  if (it == k.processes.end()) return nullptr;
  Process *p = it->second.get();
  // Dead processes keep their records for names and types but are invisible here.
  return p->killed || p->state == PState::Dead ? nullptr : p;
}

void mark_dead(Kernel::Impl &k, Process *p) {
  if (p->killed) return;
  p->killed = true;
  // The dying process's own pending hunts are dropped with their buffers, so no answer is ever
  // delivered to it.
  for (auto it = k.hunts.begin(); it != k.hunts.end();) {
    if (it->hunter != p->pid) {
      ++it;
      continue;
    }
    k.ds->live.erase(it->sig);
    destroy_buffer(it->sig);
    it = k.hunts.erase(it);
  }
  // Attachments it made are dropped. Attachments to it fire, each signal delivered to its attacher
  // as sent from the dead process.
  for (auto it = k.attachments.begin(); it != k.attachments.end();) {
    Attachment &a = it->second;
    if (a.attacher == p->pid) {
      k.ds->live.erase(a.sig);
      destroy_buffer(a.sig);
    } else if (a.target == p->pid) {
      deliver(k, a.sig, p->pid, a.attacher);
    } else {
      ++it;
      continue;
    }
    it = k.attachments.erase(it);
  }
}

void free_held(Process *p) {
  Domain::State &ds = *p->kernel->impl().ds;
  // Each destroy_buffer must take h out of the held list, or this loop would not end.
  while (p->held.next != &p->held) {
    SigHdr *h = p->held.next;
    ds.live.erase(h);
    destroy_buffer(h);
  }
  // Signals received but not yet taken are freed as well.
  for (SigHdr *h : p->queue) {
    ds.live.erase(h);
    destroy_buffer(h);
  }
  p->queue.clear();
}

// Only the registry mutex is taken, no domain lock, and dead processes are returned too.
Process *find_any(PROCESS pid) {
  std::lock_guard<std::mutex> guard(registry_mutex);
  for (Kernel *k : kernels) {
    auto it = k->impl().processes.find(pid);
    if (it != k->impl().processes.end()) return it->second.get();
  }
  return nullptr;
}

Kernel *current_kernel() { return tl_current ? tl_current->kernel : nullptr; }

/* ---- Kernel: the host's handle on one processor ---- */

Kernel::Kernel(std::string name, std::shared_ptr<Domain> domain)
    : name_(std::move(name)), domain_(std::move(domain)), impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->ds = &domain_->state();
  std::lock_guard<std::mutex> guard(registry_mutex);
  kernels.insert(this);
}

Kernel::~Kernel() {
  // The kernel stays registered while its processes die, so find_any still finds them meanwhile.
  shutdown();
  std::lock_guard<std::mutex> guard(registry_mutex);
  kernels.erase(this);
}

void Kernel::shutdown() {
  // A calling thread that is a process of this kernel is released first, ending it and giving up
  // the token.
  if (tl_current != nullptr && tl_current->kernel == this) release_thread();
  std::unique_lock<DomainLock> lock(impl_->ds->mutex);
  // A second shutdown, such as the destructor's, returns here.
  if (impl_->shut_down) return;
  impl_->shut_down = true;
  for (auto &[pid, p] : impl_->processes) kill_one(*impl_, p.get());
  /* A tester of another processor may hold the token; lend it out while
  ** the dying processes unwind. */
  Process *lender = tl_current;
  // The caller can then only be a process of another kernel in this domain. While its token is
  // lent it is Stopped, so the scheduler does not hand the token back to it.
  bool lent = lender != nullptr && impl_->ds->running == lender;
  if (lent) {
    lender->state = PState::Stopped;
    give_up_token(*impl_->ds, lender);
  }
  // Hands the free token to a dying process, which unwinds, finishes and passes it on in turn.
  dispatch(*impl_->ds);
  // Adopted processes have no thread to wait for. Every other one counts once thread_done is set,
  // by finish_process or by kill_one for one never started.
  impl_->ds->halt_cv.wait(lock, [&] {
    for (auto &[pid, p] : impl_->processes)
      if (!p->thread_done && !p->adopted) return false;
    return true;
  });
  if (lent) {
    // The lender goes back at the front of its level, so it gets the token before other ready
    // processes of its priority; its variables are then switched in as after any wait.
    make_ready(*impl_->ds, lender, true);
    dispatch(*impl_->ds);
    await_token(lock, *impl_->ds, lender);
    switch_in_variables(lender);
  }
  // Attachments and hunts left after every process has died are freed here.
  for (auto &[ref, a] : impl_->attachments) {
    impl_->ds->live.erase(a.sig);
    destroy_buffer(a.sig);
  }
  impl_->attachments.clear();
  for (auto &h : impl_->hunts) {
    impl_->ds->live.erase(h.sig);
    destroy_buffer(h.sig);
  }
  impl_->hunts.clear();
  // Threads are joined only after the lock is let go, because each still holds it while finishing
  // and releases it on its way out.
  lock.unlock();
  for (auto &[pid, p] : impl_->processes)
    if (p->thread.joinable()) p->thread.join();
}

// Creates a block from host code without a validity check; env is copied in.
PROCESS Kernel::new_block(const std::string &name, const std::map<std::string, std::string> &env) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  Block b;
  b.bid = next_id++;
  b.name = name;
  b.env = env;
  impl_->blocks[b.bid] = b;
  return b.bid;
}

PROCESS Kernel::new_process(PROCESS bid, const std::string &name, std::function<void()> body, OSPRIORITY priority,
                            PROCESS_TYPE type) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // A dead or unknown block is refused and the error is logged for no process; no handler is
  // asked.
  if (find_block_locked(*impl_, bid) == nullptr) {
    record_error(*impl_, KERNEL_EBAD_PID, bid, nullptr, __FILE__, __LINE__);
    return 0;
  }
  return add_process(*impl_, bid, name, std::move(body), priority, type)->pid;
}

void Kernel::start_process(PROCESS pid) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  if (Process *p = find_live(*impl_, pid)) launch(*impl_, p);
  // Lets the started process take the token if it is free.
  dispatch(*impl_->ds);
}

PROCESS Kernel::adopt_thread(PROCESS bid, const std::string &name, OSPRIORITY priority) {
  // CPUs are settled before the lock is taken; what the thread had before is restored by
  // release_thread.
  SavedCpus own_cpus = settle_on_home_cpu();
  std::unique_lock<DomainLock> lock(impl_->ds->mutex);
  Process *p = add_process(*impl_, bid, name, nullptr, priority, OS_PRI_PROC);
  p->adopted = true;
  p->thread_started = true;
  // The thread's previous identity, perhaps a process of another kernel, is restored on release,
  // so adoptions nest.
  p->outer = tl_current;
  p->outer_cpus = own_cpus;
  tl_current = p;
  make_ready(*impl_->ds, p);
  dispatch(*impl_->ds);
  // Returns only once the adopted thread holds the token.
  wait_for_token(lock, *impl_->ds, p);
  return p->pid;
}

void Kernel::release_thread() {
  Process *p = tl_current;
  // Does nothing unless the calling thread is a process of this kernel.
  if (p == nullptr || p->kernel != this) return;
  {
    std::lock_guard<DomainLock> lock(impl_->ds->mutex);
    finish_process(*impl_, p);
    give_up_token(*impl_->ds, p);
    tl_current = p->outer;
  }
  // The CPUs are given back only after the lock is let go.
  restore_cpus(p->outer_cpus);
}

void Kernel::inject(SIGNAL *sig, PROCESS from, PROCESS to) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // The buffer is delivered with the given sender; a dead or unknown addressee frees it.
  deliver(*impl_, header_of(sig), from, to);
  dispatch(*impl_->ds);
}

SIGNAL *Kernel::alloc_unowned(OSBUFSIZE size, SIGSELECT signo) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // Owner 0 means the kernel holds the buffer, not any process. It is entered in the live set so
  // later checks accept it.
  SigHdr *h = new_buffer(size, signo, 0, nullptr, 0);
  impl_->ds->live.insert(h);
  return user_of(h);
}

void Kernel::free_unowned(SIGNAL *sig) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  SigHdr *h = header_of(sig);
  impl_->ds->live.erase(h);
  destroy_buffer(h);
}

bool Kernel::process_alive(PROCESS pid) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  return find_live(*impl_, pid) != nullptr;
}

std::string Kernel::process_name(PROCESS pid) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  auto it = impl_->processes.find(pid);
  // A dead process's name is still returned, since its record stays; an unknown pid gives "".
  return it == impl_->processes.end() ? std::string() : it->second->name;
}

std::string Kernel::block_name(PROCESS bid) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  auto it = impl_->blocks.find(bid);
  return it == impl_->blocks.end() ? std::string() : it->second.name;
}

std::vector<PROCESS> Kernel::processes_of(PROCESS bid) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  std::vector<PROCESS> pids;
  for (auto &[pid, p] : impl_->processes)
    if (p->bid == bid && !p->killed && p->state != PState::Dead) pids.push_back(pid);
  return pids;
}

PROCESS Kernel::find_process(const std::string &name) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // Block 0 is never issued, so no block is preferred and the oldest live process of that name is
  // found.
  Process *p = lookup_name(*impl_, name, 0);
  return p ? p->pid : 0;
}

PROCESS Kernel::find_block(const std::string &name) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  for (auto &[bid, b] : impl_->blocks)
    if (!b.dead && b.name == name) return bid;
  return 0;
}

PROCESS Kernel::new_phantom(PROCESS bid, const std::string &name, PhantomForward forward) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // A phantom has priority 0 and no body, and launch never gives it a thread.
  Process *p = add_process(*impl_, bid, name, nullptr, 0, OS_PHANTOM);
  Domain *domain = domain_.get();
  Impl *k = impl_.get();
  // Runs inside the sender's kernel call with the domain lock held.
  p->forward = [domain, k, forward = std::move(forward)](SigHdr *h) {
    // Only this kernel's processes are searched, so a sender from elsewhere gives an empty name.
    auto sender = k->processes.find(h->sender);
    PhantomSignal signal(h, sender != k->processes.end() ? sender->second->name : std::string());
    // The clock is held before forward runs, so virtual time cannot jump while the signal is in
    // transit; the link ends the hold with end_external.
    domain->hold_clock();
    forward(signal);
    // A buffer handed on now belongs to the other kernel; only one kept here is freed.
    if (signal.delivered()) return;
    k->ds->live.erase(h);
    destroy_buffer(h);
  };
  return p->pid;
}

PROCESS Kernel::PhantomSignal::from() const { return static_cast<SigHdr *>(header_)->sender; }
PROCESS Kernel::PhantomSignal::to() const { return static_cast<SigHdr *>(header_)->addressee; }
const uint8_t *Kernel::PhantomSignal::bytes() const {
  return reinterpret_cast<const uint8_t *>(user_of(static_cast<SigHdr *>(header_)));
}
size_t Kernel::PhantomSignal::size() const { return static_cast<SigHdr *>(header_)->size; }

/* Inside the kernel call of the sender; both kernels share the domain, so
** the buffer is already among its live ones. */
bool Kernel::PhantomSignal::deliver_to(Kernel &kernel, PROCESS from, PROCESS to) {
  auto *h = static_cast<SigHdr *>(header_);
  // A signal already handed on, or an addressee not live there, is refused; the buffer then stays
  // here and is freed after forward.
  if (h == nullptr || find_live(*kernel.impl_, to) == nullptr) return false;
  // Clearing header_ before delivery is what marks the signal delivered.
  header_ = nullptr;
  deliver(*kernel.impl_, h, from, to);
  return true;
}

void Kernel::end_process(PROCESS pid) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  if (Process *p = find_live(*impl_, pid)) kill_one(*impl_, p);
  // Lets a process readied by the kill take a free token.
  dispatch(*impl_->ds);
}

bool Kernel::inject_bytes(const uint8_t *bytes, size_t size, PROCESS from, PROCESS to) {
  Process *next;
  {
    std::lock_guard<DomainLock> lock(impl_->ds->mutex);
    // Injection and the choice of the process to wake both happen under the lock.
    if (!inject_bytes_in_call(bytes, size, from, to)) return false;
    next = hand_on(*impl_->ds);
  }
  if (next != nullptr) wake(next); /* after the lock: it must not wake into it */
  return true;
}

bool Kernel::inject_bytes_in_call(const uint8_t *bytes, size_t size, PROCESS from, PROCESS to) {
  // At least one SIGSELECT is needed because the first word is the signal number. A dead or
  // unknown addressee gets nothing, and false is returned.
  if (size < sizeof(SIGSELECT) || find_live(*impl_, to) == nullptr) return false;
  // The buffer is not zeroed since every byte is copied over, and the first word copied in becomes
  // its number. Owner 0 keeps it with the kernel until delivery.
  SigHdr *h = new_buffer(static_cast<OSBUFSIZE>(size), 0, 0, nullptr, 0, false);
  memcpy(user_of(h), bytes, size);
  impl_->ds->live.insert(h);
  deliver(*impl_, h, from, to);
  return true;
}

void Kernel::set_remote_hunt(RemoteHunt resolver) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  impl_->remote_hunt = std::move(resolver);
}

void Kernel::retry_pending_hunts() {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  answer_pending_hunts(*impl_);
  // Answered hunts may ready their hunters; dispatch lets one take a free token.
  dispatch(*impl_->ds);
}

}  // namespace host

using namespace host;

// Goes through enter_call, so a killed process unwinds even here.
PROCESS current_process() { return enter_call().self->pid; }

// Only the name is used, a null one giving an empty name. The block can take processes at once.
PROCESS create_block(const char *name, OSUSER, OSBOOLEAN, PROCESS, OSBOOLEAN) {
  Call c = enter_call();
  Block b;
  b.bid = next_id++;
  b.name = name ? name : "";
  c.k.blocks[b.bid] = b;
  return b.bid;
}

void create_pool(PROCESS bid, OSADDRESS, OSADDRESS, uint32_t, const uint32_t *, uint32_t, const uint32_t *) {
  Call c = enter_call();
  // Pools are not kept. This only checks that the block is live; otherwise it reports through the
  // handlers with the lock let go.
  if (find_block_locked(c.k, bid) != nullptr) return;
  c.lock.unlock();
  error2_fl(KERNEL_EBAD_PID, bid, __FILE__, __LINE__);
}

PROCESS create_process(PROCESS_TYPE type, const char *name, OSENTRYPOINT entry, OSADDRESS, OSPRIORITY priority,
                       OSTIME, PROCESS block, const uint32_t *, OSVECTOR, OSUSER) {
  Call c = enter_call();
  // Block 0 means the caller's own block.
  PROCESS bid = block != 0 ? block : c.self->bid;
  if (find_block_locked(c.k, bid) == nullptr) {
    /* A process in a block that is gone would outlive every kill of it. */
    c.lock.unlock();
    error2_fl(KERNEL_EBAD_PID, bid, __FILE__, __LINE__);
    return 0;
  }
  // The entry is wrapped as the body; the process stays stopped until start.
  return add_process(c.k, bid, name ? name : "", [entry] { entry(); }, priority, type)->pid;
}

void start(PROCESS pid) {
  Call c = enter_call();
  start_locked(c, pid);
  // The started processes may outrank the caller, so it may lose the token here.
  preempt_if_needed(c.lock, c.ds, c.self);
}

void kill_proc(PROCESS pid) { kill_proc_fl(pid, nullptr, 0); }

void kill_proc_fl(PROCESS pid, const char *, unsigned) {
  Call c = enter_call();
  bool self_killed = false;
  // The block is marked dead first, so create_process refuses it; then each of its processes
  // except the caller is killed.
  if (Block *b = find_block_locked(c.k, pid)) {
    b->dead = true;
    for (auto &[id, p] : c.k.processes) {
      if (p->bid != pid) continue;
      if (p.get() == c.self)
        self_killed = true;
      else
        kill_one(c.k, p.get());
    }
  } else if (Process *p = find_live(c.k, pid)) {
    if (p == c.self)
      self_killed = true;
    else
      kill_one(c.k, p);
  }
  // A caller that killed itself, alone or with its block, dies after every other kill and unwinds
  // at once instead of returning.
  if (self_killed) {
    mark_dead(c.k, c.self);
    c.self->unwinding = true;
    throw ProcessKilled{};
  }
  // Fired attachments and woken waiters may outrank the caller.
  preempt_if_needed(c.lock, c.ds, c.self);
}

PROCESS get_bid(PROCESS pid) {
  Call c = enter_call();
  if (Process *p = find_live(c.k, pid)) return p->bid;
  // A live block id maps to itself; a dead or unknown id maps to 0.
  return find_block_locked(c.k, pid) ? pid : 0;
}

PROCESS_TYPE get_ptype(PROCESS pid) {
  Call c = enter_call();
  if (Process *p = find_live(c.k, pid)) return p->type;
  if (find_block_locked(c.k, pid)) return OS_BLOCK;
  // A dead process reports OS_ZOOMBIE; a dead block or unknown id reports OS_ILLEGAL.
  return c.k.processes.count(pid) ? OS_ZOOMBIE : OS_ILLEGAL;
}

OS_PCB *get_pcb(PROCESS pid) {
  Call c = enter_call();
  Process *p = find_live(c.k, pid);
  if (p == nullptr) return nullptr;
  // The record is a buffer owned and held by the caller, freed with its buffers at death unless
  // freed before.
  SigHdr *h = new_buffer(sizeof(OS_PCB), 0, c.self->pid, nullptr, 0);
  c.ds.live.insert(h);
  hold(c.self, h);
  auto *pcb = reinterpret_cast<OS_PCB *>(user_of(h));
  pcb->pid = p->pid;
  pcb->bid = p->bid;
  pcb->type = p->type;
  pcb->priority = p->priority;
  // A longer name is cut to fit the field and always ends with a zero.
  snprintf(pcb->name, sizeof pcb->name, "%s", p->name.c_str());
  return pcb;
}

OSBOOLEAN hunt(const char *name, OSUSER user, PROCESS *pid, SIGNAL **hunt_sig) {
  return hunt_fl(name, user, pid, hunt_sig, nullptr, 0);
}

OSBOOLEAN hunt_fl(const char *name, OSUSER, PROCESS *pid, SIGNAL **hunt_sig, const char *file, unsigned line) {
  Call c = enter_call();
  std::string wanted = name ? name : "";
  PROCESS found = resolve_name(c.k, wanted, c.self->bid);
  if (pid != nullptr) *pid = found;
  // Without a hunt signal this is only a lookup.
  if (hunt_sig == nullptr || *hunt_sig == nullptr) return found != 0;
  SigHdr *h = header_of(*hunt_sig);
  // The buffer must be live and owned by the caller. Otherwise misuse is logged with the lock let
  // go, and the lookup result is still returned.
  if (c.ds.live.count(h) == 0 || h->owner != c.self->pid) {
    c.lock.unlock();
    kernel_misuse(c.ds.live.count(h) ? KERNEL_ENOT_OWNER : KERNEL_EBAD_BUFFER, 0, file, line);
    return found != 0;
  }
  // The buffer leaves the caller's hands; *hunt_sig is cleared to match.
  unhold(h);
  *hunt_sig = nullptr;
  if (found != 0) {
    // A found process answers at once: the signal reaches the hunter as if sent by that process.
    deliver(c.k, h, found, c.self->pid);
  } else {
    // Unanswered, the signal is held by the kernel on the pending list until the name appears, the
    // link learns it, or the hunter dies.
    h->owner = 0;
    c.k.hunts.push_back(PendingHunt{wanted, c.self->pid, h});
  }
  return found != 0;
}

PROCESS hunt_w_tmo(const char *name, OSTIME timeout) { return hunt_w_tmo_fl(name, timeout, nullptr, 0); }

PROCESS hunt_w_tmo_fl(const char *name, OSTIME timeout, const char *file, unsigned line) {
  // Allocated through the public alloc so the caller owns it, as hunt_fl requires.
  SIGNAL *sig = alloc_fl(sizeof(SIGSELECT), kHuntWaitSig, file, line);
  PROCESS pid = 0;
  hunt_fl(name, 0, &pid, &sig, file, line);
  static const SIGSELECT wait_sel[] = {1, kHuntWaitSig};
  // Only the private answer is taken, so other signals stay queued; an answer given at once is
  // already queued and returns immediately.
  SIGNAL *found = receive_w_tmo(timeout, wait_sel);
  if (found != nullptr) {
    // The answer's sender is the found process.
    pid = sender(&found);
    free_buf(&found);
    return pid;
  }
  // On timeout the hunt is withdrawn so a late answer never arrives. Only the first pending hunt
  // of this caller with the private number goes; its other hunts stay.
  Call c = enter_call(); /* give up the hunt that nobody answered */
  for (auto it = c.k.hunts.begin(); it != c.k.hunts.end(); ++it) {
    if (it->hunter != c.self->pid || user_of(it->sig)->sig_no != kHuntWaitSig) continue;
    c.ds.live.erase(it->sig);
    destroy_buffer(it->sig);
    c.k.hunts.erase(it);
    break;
  }
  return 0;
}

OSATTREF attach(SIGNAL **sig, PROCESS pid) { return attach_fl(sig, pid, nullptr, 0); }

OSATTREF attach_fl(SIGNAL **sig, PROCESS pid, const char *file, unsigned line) {
  Call c = enter_call();
  SigHdr *h;
  // With no signal given, the kernel makes an OS_ATTACH_SIG buffer held by itself.
  if (sig == nullptr || *sig == nullptr) {
    h = new_buffer(sizeof(SIGSELECT), OS_ATTACH_SIG, 0, file, line);
    c.ds.live.insert(h);
  } else {
    h = header_of(*sig);
    // A given buffer must be live and owned by the caller. Misuse returns 0, a ref never issued
    // since refs start at 1.
    if (c.ds.live.count(h) == 0 || h->owner != c.self->pid) {
      c.lock.unlock();
      kernel_misuse(c.ds.live.count(h) ? KERNEL_ENOT_OWNER : KERNEL_EBAD_BUFFER, 0, file, line);
      return 0;
    }
    unhold(h);
    h->owner = 0;
    *sig = nullptr;
  }
  // A ref is used up even when the attachment fires at once, so refs stay unique.
  OSATTREF ref = c.k.next_ref++;
  // A target that is not live gets no table entry, so a later detach of this ref finds nothing.
  if (find_live(c.k, pid) != nullptr)
    c.k.attachments[ref] = Attachment{c.self->pid, pid, h};
  else
    deliver(c.k, h, pid, c.self->pid); /* already dead: fires at once */
  return ref;
}

void detach(OSATTREF *ref) { detach_fl(ref, nullptr, 0); }

void detach_fl(OSATTREF *ref, const char *, unsigned) {
  Call c = enter_call();
  if (ref == nullptr) return;
  auto it = c.k.attachments.find(*ref);
  // Only the attacher can detach. A fired or foreign ref leaves the table untouched, yet *ref is
  // still zeroed.
  if (it != c.k.attachments.end() && it->second.attacher == c.self->pid) {
    c.ds.live.erase(it->second.sig);
    destroy_buffer(it->second.sig);
    c.k.attachments.erase(it);
  }
  *ref = 0;
}

void delay(OSTIME ms) { delay_fl(ms, nullptr, 0); }

void delay_fl(OSTIME ms, const char *, unsigned) {
  Call c = enter_call();
  // An unwinding process does not wait, so it can finish.
  if (c.self->unwinding) return;
  c.self->state = PState::Delaying;
  // The timer readies the process when ms pass on the domain clock; pass_token blocks the thread
  // until it holds the token again.
  arm_timer(c.self->kernel->domain(), c.self, ms);
  pass_token(c.lock, c.ds, c.self);
}

OSTICK get_ticks() {
  Call c = enter_call();
  // Milliseconds on the domain's clock, virtual or real, cut to OSTICK.
  return static_cast<OSTICK>(now_locked(c.self->kernel->domain()));
}

OSTICK get_systime(OSTICK *microsecs) {
  // The sub-tick part is always 0.
  if (microsecs != nullptr) *microsecs = 0;
  return get_ticks();
}

OSTICK system_tick() { return 1000; }
