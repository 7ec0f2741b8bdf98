/*
** Error handling, environment variables, kernel extensions and process
** variables of the host kernel.
**
** error()/error2() ask the process's handler, then its block's; a handler
** that returns non-zero resumes the caller. Otherwise the error is recorded
** in the processor's error log and the caller resumes, except for fatal
** codes, which halt the processor: every process of it is killed and the
** node (or the test) sees the halt code.
*/
#include <cstring>

#include "kernel_internal.h"

namespace host {
namespace {


// Looks a block up by id whether it is dead or not. Null is returned only for an id that was never
// a block.
Block *block_of(Kernel::Impl &k, PROCESS bid) {
  auto it = k.blocks.find(bid);
  return it == k.blocks.end() ? nullptr : &it->second;
}

// Throws at most once per process: unwinding is set first, so kernel calls made while the stack
// unwinds return normally. An adopted host thread is never unwound this way.
void unwind_if_killed(Process *p) {
  if (p != nullptr && p->killed && !p->unwinding && !p->adopted) {
    p->unwinding = true;
    throw ProcessKilled{};
  }
}

void report(OSERRCODE code, OSADDRESS extra, const char *file, unsigned line) {
  Process *p = current_proc();
  OSERRH handlers[2] = {nullptr, nullptr};
  {
    // The handlers are read under the lock. They run after it is let go, when the Call ends with
    // this scope, so a handler may call the kernel itself.
    Call c = enter_call();
    handlers[0] = p->error_handler;
    if (Block *b = block_of(c.k, p->bid)) handlers[1] = b->error_handler;
  }
  // The process's own handler goes first. The block's handler is asked only if that one is absent
  // or returns zero, and a non-zero answer from either skips the log entirely.
  for (OSERRH handler : handlers)
    if (handler != nullptr && handler(1, code, extra) != 0) return;
  {
    // The lock is taken directly rather than through enter_call, so a process already killed still
    // gets its error logged before it unwinds.
    std::lock_guard<DomainLock> lock(p->kernel->impl().ds->mutex);
    record_error(p->kernel->impl(), code, extra, p, file, line);
  }
  // A fatal code has halted the processor in record_error and so killed this process; it unwinds
  // here instead of returning to its caller.
  unwind_if_killed(p);
}

}  // namespace

// The caller must hold the domain lock. A null process logs pid 0 and an empty name, and a null
// file logs an empty string. A fatal code is logged first and then halts.
void record_error(Kernel::Impl &k, OSERRCODE code, OSADDRESS extra, Process *p, const char *file, unsigned line) {
  k.errors.push_back(ErrorRecord{code, extra, p ? p->pid : 0, p ? p->name : std::string(), file ? file : "", line});
  if (is_fatal_error(code)) halt_locked(k, code);
}

// Works like the tail of report, but no handler is consulted, so misuse is always logged.
void kernel_misuse(OSERRCODE code, OSADDRESS extra, const char *file, unsigned line) {
  Process *p = current_proc();
  {
    std::lock_guard<DomainLock> lock(p->kernel->impl().ds->mutex);
    record_error(p->kernel->impl(), code, extra, p, file, line);
  }
  unwind_if_killed(p);
}

// Only the first halt counts: a later fatal code is still logged, but halt_code stays as it was.
void halt_locked(Kernel::Impl &k, OSERRCODE code) {
  if (k.halted) return;
  k.halted = true;
  k.halt_code = code;
  for (auto &[pid, p] : k.processes) {
    if (p->adopted) { /* a tester stays, but no longer waits for anything */
      if (p->state == PState::Receiving || p->state == PState::Delaying) {
        disarm_timer(*k.ds, p.get());
        make_ready(*k.ds, p.get());
      }
      continue;
    }
    // Processes already killed or dead are skipped, so none is marked twice.
    if (p->killed || p->state == PState::Dead) continue;
    mark_dead(k, p.get());
    // A stopped process never got a thread, so it ends here and its buffers are freed. One waiting
    // in receive or delay is readied so its thread wakes and unwinds. A ready or running one
    // unwinds at its next kernel call.
    if (p->state == PState::Stopped) {
      free_held(p.get());
      p->state = PState::Dead;
      p->thread_done = true;
    } else if (p->state == PState::Receiving || p->state == PState::Delaying) {
      disarm_timer(*k.ds, p.get());
      make_ready(*k.ds, p.get());
    }
  }
  // Wakes wait_halted and shutdown, whose predicates read halted and thread_done.
  k.ds->halt_cv.notify_all();
}

/* ---- Kernel methods for errors, extensions and variables ---- */

void Kernel::add_extension(const std::string &name, Extension ext) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // A name added before keeps its place, so its handle stays valid and now reaches the new
  // function.
  if (impl_->extensions.count(name) == 0) impl_->extension_names.push_back(name);
  impl_->extensions[name] = std::move(ext);
}

void Kernel::register_process_variable(PROCESS pid, OSADDRESS *variable, OSADDRESS value) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // The global's current value becomes its default only the first time the variable is registered,
  // even when pid is not live.
  if (impl_->variable_defaults.count(variable) == 0) impl_->variable_defaults[variable] = *variable;
  Process *p = find_live(*impl_, pid);
  if (p == nullptr) return;
  p->variables[variable] = value;
  // Other processes get the new value at their next switch-in.
  if (impl_->ds->running == p) *variable = value; /* switched in already */
}

std::vector<ErrorRecord> Kernel::error_log() {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  // Returns a copy taken under the lock, so the caller can read it while processes keep logging.
  return impl_->errors;
}

bool Kernel::halted() {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  return impl_->halted;
}

OSERRCODE Kernel::halt_code() {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  return impl_->halt_code;
}

bool Kernel::wait_halted(uint64_t real_ms) {
  std::unique_lock<DomainLock> lock(impl_->ds->mutex);
  // Returns true once halted and false when real_ms pass first. An already halted processor
  // returns at once, since the predicate is checked before waiting.
  return impl_->ds->halt_cv.wait_for(lock, std::chrono::milliseconds(real_ms), [&] { return impl_->halted; });
}

}  // namespace host

using namespace host;

void error_fl(OSERRCODE code, const char *file, unsigned line) { report(code, 0, file, line); }
void error(OSERRCODE code) { report(code, 0, nullptr, 0); }
void error2_fl(OSERRCODE code, OSADDRESS extra, const char *file, unsigned line) { report(code, extra, file, line); }
void error2(OSERRCODE code, OSADDRESS extra) { report(code, extra, nullptr, 0); }

// A live pid is tried before a block id, dead or not. Both come from one counter, so they never
// clash. An id that is neither changes nothing and returns null.
OSERRH create_error_handler(PROCESS pid_or_bid, OSERRH handler, OSADDRESS) {
  Call c = enter_call();
  OSERRH previous = nullptr;
  if (Process *p = find_live(c.k, pid_or_bid)) {
    previous = p->error_handler;
    p->error_handler = handler;
  } else if (Block *b = block_of(c.k, pid_or_bid)) {
    previous = b->error_handler;
    b->error_handler = handler;
  }
  return previous;
}

// A process's own variable hides its block's. For a block id only the block is searched.
char *get_env(PROCESS pid, const char *name) {
  Call c = enter_call();
  if (name == nullptr) return nullptr;
  const std::map<std::string, std::string> *scopes[2] = {nullptr, nullptr};
  if (Process *p = find_live(c.k, pid)) {
    scopes[0] = &p->env;
    if (Block *b = block_of(c.k, p->bid)) scopes[1] = &b->env;
  } else if (Block *b = block_of(c.k, pid)) {
    scopes[0] = &b->env;
  }
  for (auto *scope : scopes) {
    if (scope == nullptr) continue;
    auto it = scope->find(name);
    if (it == scope->end()) continue;
    // The copy, zero terminator included, is a buffer owned and held by the caller, so it goes
    // with the caller's buffers when it dies unless freed before.
    SigHdr *h = new_buffer(static_cast<OSBUFSIZE>(it->second.size() + 1), 0, c.self->pid, nullptr, 0);
    c.ds.live.insert(h);
    hold(c.self, h);
    char *copy = reinterpret_cast<char *>(user_of(h));
    memcpy(copy, it->second.c_str(), it->second.size() + 1);
    return copy;
  }
  return nullptr;
}

// A null value removes the name. Returns 0 for a null name or an id that is neither a live process
// nor a known block.
OSBOOLEAN set_env(PROCESS pid, const char *name, const char *value) {
  Call c = enter_call();
  if (name == nullptr) return 0;
  std::map<std::string, std::string> *scope = nullptr;
  if (Process *p = find_live(c.k, pid))
    scope = &p->env;
  else if (Block *b = block_of(c.k, pid))
    scope = &b->env;
  if (scope == nullptr) return 0;
  if (value == nullptr)
    scope->erase(name);
  else
    (*scope)[name] = value;
  return 1;
}

// A handle is the position in extension_names plus one, so 0 means no such name or a null name.
// Names are never removed, so handles stay valid.
OSADDRESS extension_open(const char *name) {
  Call c = enter_call();
  for (size_t i = 0; name != nullptr && i < c.k.extension_names.size(); i++)
    if (c.k.extension_names[i] == name) return i + 1;
  return 0;
}

intptr_t extension_call(OSADDRESS handle, uint32_t function, intptr_t a1, intptr_t a2, intptr_t a3, intptr_t a4,
                        intptr_t a5, intptr_t a6) {
  Extension ext;
  {
    Call c = enter_call();
    // The bad handle is recorded under the lock without asking any handler; a fatal code would
    // halt here too.
    if (handle == 0 || handle > c.k.extension_names.size()) {
      record_error(c.k, KERNEL_EBAD_HANDLE, handle, c.self, __FILE__, __LINE__);
      return -1;
    }
    // The function is copied out so it runs after the lock is let go.
    ext = c.k.extensions[c.k.extension_names[handle - 1]];
  }
  const intptr_t args[6] = {a1, a2, a3, a4, a5, a6};
  return ext(function, args);
}
