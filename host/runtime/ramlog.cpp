/*
** The RAM log of each node (see ramlog.h).
*/
#include "ramlog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "node_state.h"

namespace host {
namespace {

struct RamLog {
  std::mutex mutex;
  std::string text;
};

NodeStates<RamLog> &ramlogs() {
  static NodeStates<RamLog> states;
  return states;
}

}  // namespace

void start_ramlog(Node &node) { ramlogs().create(node); }

std::string ramlog_text(Node &node) {
  // of gives nothing for a node whose log was never started, so reading it yields empty text.
  auto log = ramlogs().of(&node);
  if (!log) return {};
  std::lock_guard<std::mutex> lock(log->mutex);
  return log->text;
}

void ramlog_clear(Node &node) {
  auto log = ramlogs().of(&node);
  if (!log) return;
  std::lock_guard<std::mutex> lock(log->mutex);
  log->text.clear();
}

}  // namespace host

int ramlog_printf(const char *format, ...) {
  auto log = host::ramlogs().current();
  if (!log || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // The first pass only measures, with a null buffer. It consumes args, so the copy made above
  // serves the second pass.
  int length = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (length < 0) {
    va_end(again);
    return -1;
  }
  // One byte more for the NUL that vsnprintf always writes; pop_back drops it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  vsnprintf(text.data(), text.size(), format, again);
  va_end(again);
  text.pop_back();
  std::lock_guard<std::mutex> lock(log->mutex);
  log->text += text;
  // Keeps only the newest kRamLogCapacity bytes: with a capacity of 100 and text grown to 130, the
  // first 30 go. The return value still counts every formatted character.
  if (log->text.size() > host::kRamLogCapacity) log->text.erase(0, log->text.size() - host::kRamLogCapacity);
  return length;
}
