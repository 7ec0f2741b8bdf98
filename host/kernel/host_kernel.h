/*
** The host side of the kernel: what the node program, the platform services,
** the link and the testkit use to build and drive processors. Load modules
** never include this file; they see only kernel.h.
**
** A Domain is one CPU token and one clock. Every kernel instance (processor)
** runs in a domain; two processors in one test share a domain, so only one
** process of the whole test runs at a time and virtual time advances only
** when every processor is idle.
*/
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <map>
#include <cstdint>

#include "kernel.h"

namespace host {

class Domain;
class Kernel;
struct Process;

struct ErrorRecord {
  OSERRCODE code;
  OSADDRESS extra;
  PROCESS pid;
  std::string process;
  std::string file;
  unsigned line;
};

/* A kernel extension answers function calls with up to six arguments. */
using Extension = std::function<intptr_t(uint32_t function, const intptr_t args[6])>;

/* Whoever blocks outside the kernel (a socket read, waiting on a host
** thread) tells the domain, so virtual time does not jump meanwhile. */
class Domain {
 public:
  explicit Domain(bool virtual_time);
  ~Domain();
  Domain(const Domain &) = delete;
  Domain &operator=(const Domain &) = delete;

  bool virtual_time() const { return virtual_time_; }
  uint64_t now_ms();
  /* How often the CPU token has passed to a process; each pass wakes a
  ** thread, the cost that bounds a round trip between processes. */
  uint64_t token_handoffs();
  void begin_external();
  void end_external();
  /* begin_external without taking the domain's lock, for code that runs
  ** inside a kernel call (a phantom's forward, a remote-hunt resolver) or
  ** while the clock is held already; end_external releases it. */
  void hold_clock();
  /* Gives such a hold back from inside a kernel call; the clock looks again
  ** when the domain next goes idle. */
  void unhold_clock();

  struct State;
  State &state() { return *state_; }

 private:
  bool virtual_time_;
  std::unique_ptr<State> state_;
};

/* The calling thread runs from now on on the one CPU of this program's
** processes: for a host thread that hands them signals (a link's). */
void run_on_home_cpu();

/* Thrown into a killed process at its next kernel call; caught where its
** thread starts. Never catch it in module code. */
struct ProcessKilled {};

class Kernel {
 public:
  Kernel(std::string name, std::shared_ptr<Domain> domain);
  ~Kernel(); /* shutdown() */
  /* Kills every process and waits for their threads. The kernel stays for
  ** host calls meanwhile, so code a dying process is still running finds it. */
  void shutdown();
  Kernel(const Kernel &) = delete;
  Kernel &operator=(const Kernel &) = delete;

  const std::string &name() const { return name_; }
  Domain &domain() { return *domain_; }
  std::shared_ptr<Domain> domain_ptr() { return domain_; }

  /* Creation from host code, with no current process needed. A process in
  ** a block that is dead or unknown is refused: 0, and KERNEL_EBAD_PID in
  ** the error log. */
  PROCESS new_block(const std::string &name, const std::map<std::string, std::string> &env = {});
  PROCESS new_process(PROCESS bid, const std::string &name, std::function<void()> body, OSPRIORITY priority,
                      PROCESS_TYPE type = OS_PRI_PROC);
  void start_process(PROCESS pid);

  /* Makes the calling host thread a process of this kernel (a tester).
  ** It holds the CPU token whenever it is outside a blocking kernel call. */
  PROCESS adopt_thread(PROCESS bid, const std::string &name, OSPRIORITY priority);
  void release_thread(); /* the adopted process dies; the thread gives up the token */

  /* A signal from outside any process (link, console), with a given sender. */
  void inject(SIGNAL *sig, PROCESS from, PROCESS to);
  SIGNAL *alloc_unowned(OSBUFSIZE size, SIGSELECT signo);
  void free_unowned(SIGNAL *sig);

  void add_extension(const std::string &name, Extension ext);
  /* Host side of the process-variable service. */
  void register_process_variable(PROCESS pid, OSADDRESS *variable, OSADDRESS value);

  std::vector<ErrorRecord> error_log();
  /* Test hook: from now on alloc fills each new buffer after its number
  ** with this byte instead of clearing it, so that a test shows which words
  ** a sender leaves unset. */
  void fill_new_signals(uint8_t pattern);
  bool halted();
  OSERRCODE halt_code();
  /* Blocks the host thread until the processor halts or the time passes. */
  bool wait_halted(uint64_t real_ms);

  bool process_alive(PROCESS pid);
  std::string process_name(PROCESS pid);
  std::string block_name(PROCESS bid); /* kept after the block has ended; "" for no block */
  std::vector<PROCESS> processes_of(PROCESS bid);
  PROCESS find_process(const std::string &name); /* 0 when none */
  PROCESS find_block(const std::string &name);

  /* A phantom: a local stand-in for a process of another processor. What
  ** is sent to it is handed to forward, which takes its bytes or hands the
  ** buffer itself on (PhantomSignal); the buffer is freed afterwards unless
  ** it was handed on. The domain's clock is held (hold_clock) for each such
  ** signal until the link calls end_external. forward runs inside the
  ** kernel call of the sender: it must not call the kernel. The phantom
  ** lives until end_process; hunts find it by its name, attaches fire at
  ** its end. */
  class PhantomSignal;
  using PhantomForward = std::function<void(PhantomSignal &signal)>;
  PROCESS new_phantom(PROCESS bid, const std::string &name, PhantomForward forward);
  /* Ends a process from host code, as kill_proc does. */
  void end_process(PROCESS pid);
  /* A signal from outside any process with these bytes (its first word the
  ** signal number), sent as from; false when nobody is there to take it. */
  bool inject_bytes(const uint8_t *bytes, size_t size, PROCESS from, PROCESS to);
  /* The same from inside a kernel call of this kernel's domain, whose lock
  ** the caller holds already (a phantom's forward handing a signal to a
  ** kernel that shares its domain). The addressee is readied; the caller's
  ** process keeps the token until it blocks. */
  bool inject_bytes_in_call(const uint8_t *bytes, size_t size, PROCESS from, PROCESS to);

  /* Names not found locally are offered to the link ("LINK/rest"). */
  using RemoteHunt = std::function<PROCESS(const std::string &name)>;
  void set_remote_hunt(RemoteHunt resolver);
  /* The link calls this when it learns of new remote names, so pending
  ** hunts for them can be answered. */
  void retry_pending_hunts();

  struct Impl;
  Impl &impl() { return *impl_; }

 private:
  std::string name_;
  std::shared_ptr<Domain> domain_;
  std::unique_ptr<Impl> impl_;
};

/* A signal sent to a phantom, as the phantom's forward sees it. */
class Kernel::PhantomSignal {
 public:
  PROCESS from() const;
  PROCESS to() const; /* the phantom */
  const std::string &from_name() const { return from_name_; }
  const uint8_t *bytes() const;
  size_t size() const;
  /* Hands the buffer itself, with no copy, to the process to of a kernel
  ** that shares this domain, as sent by from (its phantom there). False,
  ** and the signal stays here, when that process is not alive. */
  bool deliver_to(Kernel &kernel, PROCESS from, PROCESS to);
  bool delivered() const { return header_ == nullptr; }

 private:
  friend class Kernel;
  PhantomSignal(void *header, std::string from_name) : header_(header), from_name_(std::move(from_name)) {}
  void *header_; /* the kernel's header of the buffer; null once handed on */
  std::string from_name_;
};

/* The kernel of the calling process, or null on a host thread. */
Kernel *current_kernel();

}  // namespace host
