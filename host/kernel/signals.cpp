/*
** Signal buffers: allocation, ownership, sending and selective receive.
**
** Each buffer carries a hidden header (owner, sender, addressee, size,
** allocating file and line). A buffer belongs to exactly one process (or to
** the kernel while it waits as an attach or hunt signal); only its owner may
** send or free it. The domain keeps the set of live buffers, so a stray or
** twice-freed pointer is recognised before its header is trusted.
*/
#include <cstdlib>
#include <cstring>

#include "kernel_internal.h"

namespace host {
namespace {


/* The header of a buffer the caller owns, or null after reporting misuse. */
SigHdr *owned_header(Call &c, SIGNAL **sig, const char *file, unsigned line) {
  if (sig == nullptr || *sig == nullptr) {
    c.lock.unlock();
    kernel_misuse(KERNEL_EBAD_BUFFER, 0, file, line);
    return nullptr;
  }
  SigHdr *h = header_of(*sig);
  OSERRCODE fault = 0;
  if (c.ds.live.count(h) == 0)
    fault = KERNEL_EBAD_BUFFER;
  else if (h->owner != c.self->pid)
    fault = KERNEL_ENOT_OWNER;
  if (fault == 0) return h;
  c.lock.unlock();
  kernel_misuse(fault, reinterpret_cast<OSADDRESS>(*sig), file, line);
  return nullptr;
}

/* from null: the calling process, found in the same call (one lock, not two). */
void send_as(SIGNAL **sig, const PROCESS *from, PROCESS to, const char *file, unsigned line) {
  Call c = enter_call();
  SigHdr *h = owned_header(c, sig, file, line);
  if (h == nullptr) return;
  unhold(h);
  *sig = nullptr;
  deliver(c.k, h, from != nullptr ? *from : c.self->pid, to);
  preempt_if_needed(c.lock, c.ds, c.self);
}

SigHdr *take_first_selected(Process *p) {
  if (p->queue.empty()) return nullptr;
  if (selected(p->select, user_of(p->queue.front())->sig_no)) { /* the common case, cheap on a deque */
    SigHdr *h = p->queue.front();
    p->queue.pop_front();
    hold(p, h);
    return h;
  }
  for (auto it = p->queue.begin(); it != p->queue.end(); ++it) {
    if (!selected(p->select, user_of(*it)->sig_no)) continue;
    SigHdr *h = *it;
    p->queue.erase(it);
    hold(p, h);
    return h;
  }
  return nullptr;
}

SIGNAL *receive_impl(const SIGSELECT *sel, bool timed, OSTIME timeout) {
  Call c = enter_call();
  Process *p = c.self;
  static const SIGSELECT any[] = {0};
  p->select = sel != nullptr ? sel : any;
  p->timed_out = false;
  for (;;) {
    if (SigHdr *h = take_first_selected(p)) return user_of(h);
    if ((timed && timeout == 0) || p->unwinding || (c.k.halted && p->adopted)) return nullptr;
    if (timed && p->timed_out) return nullptr;
    p->state = PState::Receiving;
    if (timed && !p->timer_armed) arm_timer(p->kernel->domain(), p, timeout);
    try {
      pass_token(c.lock, c.ds, p);
    } catch (...) {
      disarm_timer(c.ds, p);
      throw;
    }
    if (timed && p->timed_out) {
      if (SigHdr *h = take_first_selected(p)) return user_of(h);
      return nullptr;
    }
  }
}

}  // namespace

bool selected(const SIGSELECT *sel, SIGSELECT no) {
  int32_t count = static_cast<int32_t>(sel[0]);
  if (count == 0) return true;
  bool listed = false;
  size_t n = static_cast<size_t>(count < 0 ? -static_cast<int64_t>(count) : count);
  for (size_t i = 1; i <= n && !listed; i++) listed = sel[i] == no;
  return count > 0 ? listed : !listed;
}

SigHdr *new_buffer(OSBUFSIZE size, SIGSELECT signo, PROCESS owner, const char *file, unsigned line,
                   bool zeroed) {
  if (size < sizeof(SIGSELECT)) size = sizeof(SIGSELECT);
  /* malloc and a clear rather than calloc, which never takes a block from
  ** malloc's per-thread cache: most signals are small and short-lived. */
  auto *h = static_cast<SigHdr *>(std::malloc(sizeof(SigHdr) + size));
  if (h == nullptr) {
    fprintf(stderr, "kernel: out of memory for a %u-byte signal\n", size);
    abort();
  }
  *h = SigHdr{};
  if (zeroed) std::memset(user_of(h), 0, size);
  h->magic = kBufferMagic;
  h->owner = owner;
  h->size = size;
  h->file = file;
  h->line = line;
  h->prev = h->next = h;
  user_of(h)->sig_no = signo;
  return h;
}

void destroy_buffer(SigHdr *h) {
  unhold(h);
  h->magic = kFreedMagic;
  std::free(h);
}

void hold(Process *p, SigHdr *h) {
  h->owner = p->pid;
  h->next = p->held.next;
  h->prev = &p->held;
  p->held.next->prev = h;
  p->held.next = h;
}

void unhold(SigHdr *h) {
  h->prev->next = h->next;
  h->next->prev = h->prev;
  h->prev = h->next = h;
}

Process *deliver(Kernel::Impl &k, SigHdr *h, PROCESS from, PROCESS to) {
  h->sender = from;
  h->addressee = to;
  Process *p = find_live(k, to);
  if (p == nullptr) { /* a send to a dead process frees the buffer silently */
    k.ds->live.erase(h);
    destroy_buffer(h);
    return nullptr;
  }
  if (p->forward) {
    h->owner = 0;
    p->forward(h);
    return nullptr;
  }
  h->owner = p->pid;
  p->queue.push_back(h);
  if (p->state == PState::Receiving && selected(p->select, user_of(h)->sig_no)) {
    disarm_timer(*k.ds, p);
    make_ready(*k.ds, p);
    return p;
  }
  return nullptr;
}

void Kernel::fill_new_signals(uint8_t pattern) {
  std::lock_guard<DomainLock> lock(impl_->ds->mutex);
  impl_->alloc_fill = pattern;
}

}  // namespace host

using namespace host;

SIGNAL *alloc_fl(OSBUFSIZE size, SIGSELECT signo, const char *file, unsigned line) {
  Call c = enter_call();
  SigHdr *h = new_buffer(size, signo, c.self->pid, file, line, c.k.alloc_fill < 0);
  if (c.k.alloc_fill >= 0)
    std::memset(reinterpret_cast<char *>(user_of(h)) + sizeof(SIGSELECT), c.k.alloc_fill, h->size - sizeof(SIGSELECT));
  c.ds.live.insert(h);
  hold(c.self, h);
  return user_of(h);
}

SIGNAL *alloc(OSBUFSIZE size, SIGSELECT signo) { return alloc_fl(size, signo, nullptr, 0); }

void send_fl(SIGNAL **sig, PROCESS to, const char *file, unsigned line) {
  send_as(sig, nullptr, to, file, line);
}

void send(SIGNAL **sig, PROCESS to) { send_fl(sig, to, nullptr, 0); }

void send_w_s(SIGNAL **sig, PROCESS from, PROCESS to) { send_as(sig, &from, to, nullptr, 0); }

SIGNAL *receive(const SIGSELECT *sel) { return receive_impl(sel, false, 0); }
SIGNAL *receive_fl(const SIGSELECT *sel, const char *, unsigned) { return receive_impl(sel, false, 0); }
SIGNAL *receive_w_tmo(OSTIME timeout, const SIGSELECT *sel) { return receive_impl(sel, true, timeout); }
SIGNAL *receive_w_tmo_fl(OSTIME timeout, const SIGSELECT *sel, const char *, unsigned) {
  return receive_impl(sel, true, timeout);
}

void free_buf_fl(SIGNAL **sig, const char *file, unsigned line) {
  Call c = enter_call();
  SigHdr *h = owned_header(c, sig, file, line);
  if (h == nullptr) return;
  c.ds.live.erase(h);
  destroy_buffer(h);
  *sig = nullptr;
}

void free_buf(SIGNAL **sig) { free_buf_fl(sig, nullptr, 0); }

PROCESS sender_fl(SIGNAL **sig, const char *file, unsigned line) {
  Call c = enter_call();
  SigHdr *h = owned_header(c, sig, file, line);
  return h ? h->sender : 0;
}

PROCESS sender(SIGNAL **sig) { return sender_fl(sig, nullptr, 0); }

PROCESS addressee(SIGNAL **sig) {
  Call c = enter_call();
  SigHdr *h = owned_header(c, sig, nullptr, 0);
  return h ? h->addressee : 0;
}

OSBUFSIZE sigsize(SIGNAL **sig) {
  Call c = enter_call();
  SigHdr *h = owned_header(c, sig, nullptr, 0);
  return h ? h->size : 0;
}
