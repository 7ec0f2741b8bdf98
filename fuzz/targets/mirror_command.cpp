/*
** Fuzz target: the shell command "mirror" of the redundancy module. Each
** record is the text after "mirror " on one shell line (up to a NUL or a
** line end), run on the driver's node.
*/
#include "mirror_world.h"
#include "shell.h"

namespace {

using fuzz::Bytes;

std::string line_of(const Bytes &record) {
  std::string text;
  for (uint8_t c : record) {
    if (c == 0 || c == '\n' || c == '\r') break;
    text += static_cast<char>(c);
  }
  return "mirror " + text;
}

Bytes text(const std::string &s) { return Bytes(s.begin(), s.end()); }

std::vector<Bytes> seeds() {
  std::vector<Bytes> seeds;
  for (const char *args : {"", "?", "status", "stat", "help", "s", "sync", "debug on", "debug off", "x y z",
                           "status ?", "statistics", "reset", "format", "\"quoted arg\" 'and' more"})
    seeds.push_back(fuzz::join_records({text(args)}));
  return seeds;
}

void run(const uint8_t *data, size_t size) {
  fuzz::World &w = fuzz_mirror::world();
  for (const Bytes &record : fuzz::split_records(data, size)) {
    host::shell_execute(w.node(), line_of(record), "", 10000);
    w.settle(10);
  }
  w.expect_alive(fuzz_mirror::kDriver);
}

}  // namespace

const fuzz::Target &fuzz::target() {
  static const Target t{"mirror_command", {}, seeds, run};
  return t;
}
