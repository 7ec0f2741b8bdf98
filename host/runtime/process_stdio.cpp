/*
** Per-process standard streams (see process_stdio.h).
*/
#include "process_stdio.h"

#include <map>
#include <mutex>

#include "host_kernel.h"

namespace host {
namespace {

struct Streams {
  FILE *out;
  FILE *in;
};

// Guards the stream table; every lookup, insert and erase takes it.
std::mutex streams_mutex;
std::map<PROCESS, Streams> &stream_table() {
  static std::map<PROCESS, Streams> table;
  return table;
}

/* Input of processes without streams of their own: always at its end. */
FILE *empty_input() {
  // A function-local static, so it is opened on the first call only and then shared by every
  // process that has no input of its own.
  static FILE *empty = fopen("/dev/null", "r");
  return empty;
}

// Copies the caller's entry into copy under the lock and returns its address, so the caller never
// holds a pointer into the map that another thread may erase; null outside a kernel or when the
// process has no entry.
const Streams *streams_of_caller(Streams &copy) {
  if (current_kernel() == nullptr) return nullptr;
  PROCESS me = current_process();
  std::lock_guard<std::mutex> lock(streams_mutex);
  auto it = stream_table().find(me);
  if (it == stream_table().end()) return nullptr;
  copy = it->second;
  return &copy;
}

}  // namespace

void set_process_streams(PROCESS pid, FILE *out, FILE *in) {
  std::lock_guard<std::mutex> lock(streams_mutex);
  stream_table()[pid] = Streams{out, in};
}

void clear_process_streams(PROCESS pid) {
  std::lock_guard<std::mutex> lock(streams_mutex);
  stream_table().erase(pid);
}

}  // namespace host

FILE *process_stdout() {
  host::Streams copy;
  const host::Streams *s = host::streams_of_caller(copy);
  // An entry whose out is null still falls back to the host's stdout.
  return s != nullptr && s->out != nullptr ? s->out : stdout;
}

FILE *process_stdin() {
  host::Streams copy;
  const host::Streams *s = host::streams_of_caller(copy);
  return s != nullptr && s->in != nullptr ? s->in : host::empty_input();
}

int process_vprintf(const char *format, va_list args) { return vfprintf(process_stdout(), format, args); }

int process_printf(const char *format, ...) {
  va_list args;
  va_start(args, format);
  int n = process_vprintf(format, args);
  va_end(args);
  return n;
}

int process_fflush() { return fflush(process_stdout()); }

int process_getchar() {
  FILE *in = process_stdin();
  // fopen can fail and leave empty_input null; reads then give EOF.
  return in != nullptr ? fgetc(in) : EOF;
}
