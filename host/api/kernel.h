/*
** The kernel API as load modules and platform processes see it.
**
** A kernel instance is one processor: processes grouped in blocks, signals
** passed between them, hunt by name, attach on death, time, environment,
** error handling and kernel extensions. Only one process of a time domain
** runs at a time (the CPU token, see scheduler.cpp), so module data needs no
** locks. The calls keep their classic names; they are C++ functions, so they
** never clash with the C library's send() or error().
**
** Every call that can carry a caller's source position also has a "_fl"
** form taking (file, line); the file-and-line form is what the error log and
** the buffer header record.
*/
#pragma once

#include <cstddef>
#include <cstdint>

using PROCESS = uint32_t;     /* process or block id; 0 is never a valid id */
using SIGSELECT = uint32_t;   /* signal number */
using OSBUFSIZE = uint32_t;
using OSTIME = uint32_t;      /* milliseconds */
using OSTICK = uint32_t;
using OSERRCODE = uint32_t;
using OSADDRESS = uintptr_t;  /* a word wide enough for an address */
using OSBOOLEAN = uint8_t;
using OSPRIORITY = uint8_t;   /* 0 is the highest priority */
using OSUSER = uint32_t;
using OSVECTOR = uint16_t;
using OSATTREF = uint32_t;

/* The view every signal buffer shares: its first word is the signal number.
** A unit describes each of its layouts as its own struct whose first member
** is the signal number, and views a buffer through sig_view<>() below. */
struct SIGNAL {
  SIGSELECT sig_no;
};

enum PROCESS_TYPE : uint32_t {
  OS_PRI_PROC = 0,
  OS_BG_PROC = 1,
  OS_INT_PROC = 2,
  OS_TI_PROC = 3,
  OS_PHANTOM = 4,
  OS_BLOCK = 5,
  OS_ZOOMBIE = 6,
  OS_ILLEGAL = 7,
};

constexpr SIGSELECT OS_ATTACH_SIG = 252;

/* Fatal error with node restart: the processor halts. */
constexpr OSERRCODE OSE_FATAL_RESTART = 0xF0F0F0F2;
/* Misuse of a buffer is fatal too: the processor halts rather than run on
** with a corrupted pool. */
constexpr OSERRCODE KERNEL_ENOT_OWNER = 0x80000101;   /* buffer used by a process that does not own it */
constexpr OSERRCODE KERNEL_EBAD_BUFFER = 0x80000102;  /* not a signal buffer, or freed twice */
/* Errors the kernel logs and returns from. */
constexpr OSERRCODE KERNEL_EBAD_PID = 0x80000203;     /* call needs an existing process or block */
constexpr OSERRCODE KERNEL_EBAD_HANDLE = 0x80000204;  /* extension call through a handle never opened */
constexpr OSERRCODE KERNEL_EUNCAUGHT = 0x80000205;    /* a process body ended by an exception */

inline bool is_fatal_error(OSERRCODE code) {
  return code == OSE_FATAL_RESTART || code == KERNEL_ENOT_OWNER || code == KERNEL_EBAD_BUFFER;
}

using OSENTRYPOINT = void (*)();
/* An error handler returns non-zero when it has dealt with the error; the
** caller of error()/error2() then resumes. */
using OSERRH = OSADDRESS (*)(OSBOOLEAN user_called, OSERRCODE ecode, OSADDRESS extra);

/* The process record get_pcb() hands out; the caller frees it with free_buf. */
struct OS_PCB {
  SIGSELECT sig_no; /* 0: the record is a kernel buffer like any other */
  PROCESS pid;
  PROCESS bid;
  PROCESS_TYPE type;
  OSPRIORITY priority;
  char name[128];
};

/* ---- signals ---- */
SIGNAL *alloc(OSBUFSIZE size, SIGSELECT signo);
SIGNAL *alloc_fl(OSBUFSIZE size, SIGSELECT signo, const char *file, unsigned line);
void send(SIGNAL **sig, PROCESS to);
void send_fl(SIGNAL **sig, PROCESS to, const char *file, unsigned line);
void send_w_s(SIGNAL **sig, PROCESS from, PROCESS to);
/* sel: {0} any signal; {n, s1..sn} one of those; {-n, s1..sn} any but those. */
SIGNAL *receive(const SIGSELECT *sel);
SIGNAL *receive_fl(const SIGSELECT *sel, const char *file, unsigned line);
SIGNAL *receive_w_tmo(OSTIME timeout, const SIGSELECT *sel);
SIGNAL *receive_w_tmo_fl(OSTIME timeout, const SIGSELECT *sel, const char *file, unsigned line);
void free_buf(SIGNAL **sig);
void free_buf_fl(SIGNAL **sig, const char *file, unsigned line);
PROCESS sender(SIGNAL **sig);
PROCESS sender_fl(SIGNAL **sig, const char *file, unsigned line);
PROCESS addressee(SIGNAL **sig);
OSBUFSIZE sigsize(SIGNAL **sig);

/* ---- processes and blocks ---- */
PROCESS current_process();
PROCESS create_block(const char *name, OSUSER user, OSBOOLEAN use_remote_calls, PROCESS remote_call_server,
                     OSBOOLEAN supervisor_mode);
/* Pools are the host heap; the call only checks the block. */
void create_pool(PROCESS bid, OSADDRESS base, OSADDRESS size, uint32_t signal_sizes_count,
                 const uint32_t *signal_sizes, uint32_t stack_sizes_count, const uint32_t *stack_sizes);
/* redirection: the kernel form {count incl. this pair, default pid} {signo, pid}...; may be null.
** block 0 is the caller's block; a block that is dead or unknown is the
** error KERNEL_EBAD_PID (extra: the block), and no process (0). */
PROCESS create_process(PROCESS_TYPE type, const char *name, OSENTRYPOINT entry, OSADDRESS stack_size,
                       OSPRIORITY priority, OSTIME timeslice, PROCESS block, const uint32_t *redirection,
                       OSVECTOR vector, OSUSER user);
void start(PROCESS pid);
void kill_proc(PROCESS pid);
void kill_proc_fl(PROCESS pid, const char *file, unsigned line);
PROCESS get_bid(PROCESS pid);
PROCESS_TYPE get_ptype(PROCESS pid);
OS_PCB *get_pcb(PROCESS pid); /* null when the process does not exist */

/* ---- hunt and attach ---- */
OSBOOLEAN hunt(const char *name, OSUSER user, PROCESS *pid, SIGNAL **hunt_sig);
OSBOOLEAN hunt_fl(const char *name, OSUSER user, PROCESS *pid, SIGNAL **hunt_sig, const char *file, unsigned line);
/* Waits up to timeout ms for the name to appear; 0 when it did not. */
PROCESS hunt_w_tmo(const char *name, OSTIME timeout);
PROCESS hunt_w_tmo_fl(const char *name, OSTIME timeout, const char *file, unsigned line);
OSATTREF attach(SIGNAL **sig, PROCESS pid); /* sig null: a 4-byte OS_ATTACH_SIG */
OSATTREF attach_fl(SIGNAL **sig, PROCESS pid, const char *file, unsigned line);
void detach(OSATTREF *ref);
void detach_fl(OSATTREF *ref, const char *file, unsigned line);

/* ---- time ---- */
void delay(OSTIME ms);
void delay_fl(OSTIME ms, const char *file, unsigned line);
OSTICK get_ticks();
OSTICK get_systime(OSTICK *microsecs);
OSTICK system_tick(); /* microseconds per tick */

/* ---- environment: get_env returns a buffer the caller frees with free_buf ---- */
char *get_env(PROCESS pid, const char *name);
OSBOOLEAN set_env(PROCESS pid, const char *name, const char *value);

/* ---- errors ---- */
void error(OSERRCODE code);
void error_fl(OSERRCODE code, const char *file, unsigned line);
void error2(OSERRCODE code, OSADDRESS extra);
void error2_fl(OSERRCODE code, OSADDRESS extra, const char *file, unsigned line);
OSERRH create_error_handler(PROCESS pid_or_bid, OSERRH handler, OSADDRESS stack_size);

/* ---- kernel extensions: opened by name, called by function number ---- */
OSADDRESS extension_open(const char *name); /* 0 when no such extension */
/* A handle that was never opened gives -1 and an error-log record. */
intptr_t extension_call(OSADDRESS handle, uint32_t function, intptr_t a1 = 0, intptr_t a2 = 0, intptr_t a3 = 0,
                        intptr_t a4 = 0, intptr_t a5 = 0, intptr_t a6 = 0);

/* ---- typed access to buffers ---- */
template <class Layout>
inline Layout *sig_view(SIGNAL *sig) {
  /* Only when the buffer is long enough for the whole layout. */
  if (sig == nullptr || sigsize(&sig) < sizeof(Layout)) return nullptr;
  return reinterpret_cast<Layout *>(sig);
}

template <class Layout>
inline Layout *alloc_as(SIGSELECT signo, OSBUFSIZE size = sizeof(Layout)) {
  return reinterpret_cast<Layout *>(alloc(size, signo));
}

template <class Layout>
inline SIGNAL **as_sig(Layout **p) {
  return reinterpret_cast<SIGNAL **>(p);
}

/* File-and-line forms for units that record their call sites. */
#define ALLOC_FL(size, no) alloc_fl((size), (no), __FILE__, __LINE__)
#define SEND_FL(sig, to) send_fl((sig), (to), __FILE__, __LINE__)
#define RECEIVE_FL(sel) receive_fl((sel), __FILE__, __LINE__)
#define RECEIVE_W_TMO_FL(tmo, sel) receive_w_tmo_fl((tmo), (sel), __FILE__, __LINE__)
#define FREE_BUF_FL(sig) free_buf_fl((sig), __FILE__, __LINE__)
#define SENDER_FL(sig) sender_fl((sig), __FILE__, __LINE__)
#define ERROR_FL(code) error_fl((code), __FILE__, __LINE__)
#define ERROR2_FL(code, extra) error2_fl((code), (extra), __FILE__, __LINE__)
#define KILL_PROC_FL(pid) kill_proc_fl((pid), __FILE__, __LINE__)
#define HUNT_FL(name, user, pid, sig) hunt_fl((name), (user), (pid), (sig), __FILE__, __LINE__)
#define HUNT_W_TMO_FL(name, tmo) hunt_w_tmo_fl((name), (tmo), __FILE__, __LINE__)
#define ATTACH_FL(sig, pid) attach_fl((sig), (pid), __FILE__, __LINE__)
#define DETACH_FL(ref) detach_fl((ref), __FILE__, __LINE__)
#define DELAY_FL(ms) delay_fl((ms), __FILE__, __LINE__)
