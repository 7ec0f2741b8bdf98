/*
** The shell daemon "ose_shelld", its command proxy and command registration
** (see shell.h).
**
** The daemon serves one kind of request, a command line to run. It starts
** the command's process, supervises it with an attach and answers the
** invoker when the process has ended, so several commands may run at once
** and a command that blocks holds up nobody but its invoker.
*/
#include "shell.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "caller_process.h"
#include "node_state.h"
#include "process_stdio.h"

namespace host {
namespace {

// Requests and answers are matched by the id field, not by these numbers, because a client can
// still receive answers to earlier calls that timed out.
constexpr SIGSELECT SHELLD_EXECUTE_REQ = 0x7FFE0101;
constexpr SIGSELECT SHELLD_EXECUTE_RSP = 0x7FFE0102;
constexpr SIGSELECT SHELLD_COMMAND_ENDED = 0x7FFE0103; /* attach signal of a command process */

constexpr OSPRIORITY kDaemonPriority = 6;
constexpr OSPRIORITY kCommandPriority = 20;

/* +12 the command line, NUL, then the standard input text, NUL. */
struct ShellExecuteReq {
  SIGSELECT sig_no;
  uint32_t id;
  uint32_t line_length;
  uint32_t input_length;
  // Requests are never allocated below sizeof, so these bytes exist even when both texts are empty
  // and only the two NULs are needed.
  char text[4];
};

/* +16 the output text, NUL-terminated. */
struct ShellExecuteRsp {
  SIGSELECT sig_no;
  uint32_t id;
  int32_t status;
  // 0 when the name had no live command or the request was malformed; 1 otherwise, including help
  // and empty lines.
  uint32_t found;
  char output[4];
};

struct ShellCommand {
  std::string name;
  std::string usage;
  std::string description;
  ShellCommandHandler handler;
  // The block of the registering process: the command counts as live only while that block has
  // processes, and its command processes are created in it.
  PROCESS bid;
};

struct ShellState {
  std::mutex mutex;
  std::condition_variable registered; /* notified at each registration */
  // Lets a waiter tell a new registration from a spurious wakeup of the condition variable.
  uint64_t registrations = 0;
  std::map<std::string, ShellCommand> commands;
  // Every request is sent here; it stays 0 until start_shell has started the daemon.
  PROCESS daemon = 0;
};

// One state per node, made by start_shell; register_shell_command finds it through the calling
// process.
NodeStates<ShellState> &shells() {
  static NodeStates<ShellState> states;
  return states;
}

/* One running command: its streams, and the result its process leaves. */
struct Invocation {
  // Guards status and the streams between the command process, which calls finish, and the daemon,
  // which calls collect.
  std::mutex mutex;
  PROCESS pid = 0;
  PROCESS invoker = 0;
  uint32_t id = 0;
  std::string input;
  FILE *out = nullptr;
  FILE *in = nullptr;
  char *buffer = nullptr;
  // buffer and length are set by the memory stream at each flush and at close; they are read only
  // after the fclose in collect.
  size_t length = 0;
  // Stays -1 when the process ends without returning from its handler, so that end reports -1.
  int status = -1;

  // input is a member so the fmemopen stream reads from memory that lives as long as the
  // invocation.
  Invocation(PROCESS invoker_pid, uint32_t request_id, std::string input_text)
      : invoker(invoker_pid), id(request_id), input(std::move(input_text)) {
    // Empty input gets /dev/null instead of a memory stream, so reads see EOF at once.
    out = open_memstream(&buffer, &length);
    in = input.empty() ? fopen("/dev/null", "r") : fmemopen(input.data(), input.size(), "r");
  }

  // Also releases the streams when collect never ran, and clears the pid's entry so process_stdout
  // cannot return a closed stream.
  ~Invocation() {
    if (pid != 0) clear_process_streams(pid);
    if (out != nullptr) fclose(out);
    if (in != nullptr) fclose(in);
    free(buffer);
  }

  /* Called once the process has ended: its output and result. */
  std::string collect(int *result) {
    std::lock_guard<std::mutex> lock(mutex);
    // The entry is cleared before the stream is closed, so no lookup by this pid can return the
    // closed FILE.
    clear_process_streams(pid);
    if (out != nullptr) fclose(out);
    out = nullptr;
    // Only after fclose does buffer hold the whole output, with length bytes.
    std::string text = buffer != nullptr ? std::string(buffer, length) : std::string();
    free(buffer);
    buffer = nullptr;
    *result = status;
    return text;
  }

  void finish(int result) {
    std::lock_guard<std::mutex> lock(mutex);
    status = result;
    // The flush brings buffer and length up to date with what the handler wrote.
    if (out != nullptr) fflush(out);
  }
};

void answer(PROCESS to, uint32_t id, bool found, int status, const std::string &output) {
  // At least the struct's size; an output of 3 bytes needs offset(output) + 4, the 1 being the NUL
  // that memcpy copies along.
  size_t size = std::max(sizeof(ShellExecuteRsp), offsetof(ShellExecuteRsp, output) + output.size() + 1);
  SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(size), SHELLD_EXECUTE_RSP);
  auto *rsp = reinterpret_cast<ShellExecuteRsp *>(sig);
  rsp->id = id;
  rsp->status = status;
  rsp->found = found ? 1 : 0;
  memcpy(rsp->output, output.c_str(), output.size() + 1);
  send(&sig, to);
}

// False outside a kernel; otherwise true while the kernel lists any process of the block.
bool block_alive(PROCESS bid) {
  Kernel *kernel = current_kernel();
  return kernel != nullptr && !kernel->processes_of(bid).empty();
}

/* A command goes with its block: one whose block has ended is neither
** listed nor run, and leaves the registry where it is next looked at (unless
** a live block registered the name anew meanwhile). The blocks are looked
** at outside the registry's lock. */
std::vector<ShellCommand> live_commands(ShellState &state, const std::string &only = "") {
  std::vector<ShellCommand> commands;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    for (const auto &[name, command] : state.commands)
      if (only.empty() || name == only) commands.push_back(command);
  }
  std::vector<ShellCommand> live;
  for (ShellCommand &command : commands) {
    if (block_alive(command.bid)) {
      live.push_back(std::move(command));
      continue;
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    auto it = state.commands.find(command.name);
    // Erases only when the entry still has the same block, so a registration made between the two
    // lock periods survives.
    if (it != state.commands.end() && it->second.bid == command.bid) state.commands.erase(it);
  }
  return live;
}

class ShellDaemon {
 public:
  explicit ShellDaemon(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  void run() {
    // A count of 0 selects every signal; numbers other than the two below are only freed.
    static const SIGSELECT any[] = {0};
    for (;;) {
      SIGNAL *sig = receive(any);
      if (sig->sig_no == SHELLD_EXECUTE_REQ)
        execute(sig);
      else if (sig->sig_no == SHELLD_COMMAND_ENDED)
        ended(sender(&sig));
      free_buf(&sig);
    }
  }

 private:
  std::shared_ptr<ShellState> state_;
  // Command processes by pid, kept until their end signal arrives; only the daemon's thread
  // touches it, so it takes no lock.
  std::map<PROCESS, std::shared_ptr<Invocation>> running_;

  void execute(SIGNAL *sig) {
    PROCESS invoker = sender(&sig);
    auto *req = sig_view<ShellExecuteReq>(sig);
    OSBUFSIZE size = sigsize(&sig);
    // A request that sig_view refuses is dropped without an answer.
    if (req == nullptr) return;
    // Summed in 64 bits so lengths near UINT32_MAX cannot wrap; a line of 3 bytes and no input
    // need offset(text) + 5.
    uint64_t needed = offsetof(ShellExecuteReq, text) + uint64_t{req->line_length} + 1 + req->input_length + 1;
    /* The text runs past the declared array to the buffer's end (the size
    ** is checked first): index it through a plain pointer, not the array. */
    const char *text = req->text;
    // Only the line's NUL is checked; the input is taken by its length at the next step.
    if (needed > size || text[req->line_length] != '\0') {
      answer(invoker, req->id, false, -1, "shell: malformed request\n");
      return;
    }
    std::string line(text, req->line_length);
    std::string input(text + req->line_length + 1, req->input_length);
    std::vector<std::string> words = split_command_line(line);
    if (words.empty()) {
      // A blank line counts as found and succeeds with no output.
      answer(invoker, req->id, true, 0, "");
      return;
    }
    ShellCommand command;
    // The built-in help answers only when no live command is named help, so a registered help
    // takes its place.
    if (!find_command(words[0], &command)) {
      if (words[0] == "help")
        answer(invoker, req->id, true, 0, help_text());
      else
        answer(invoker, req->id, false, -1, words[0] + ": command not found\n");
      return;
    }
    start_command(command, line, std::move(words), std::make_shared<Invocation>(invoker, req->id, input));
  }

  /* The command, when its block still lives. */
  bool find_command(const std::string &name, ShellCommand *command) {
    if (name.empty()) return false;
    std::vector<ShellCommand> found = live_commands(*state_, name);
    if (found.empty()) return false;
    *command = found.front();
    // The registry is a map, so at most one command has the name.
    return true;
  }

  void start_command(const ShellCommand &command, const std::string &line, std::vector<std::string> words,
                     std::shared_ptr<Invocation> invocation) {
    ShellCommandHandler handler = command.handler;
    // The lambda owns its copy of words and argv points into it, so the pointers stay valid while
    // the handler runs; mutable is needed for the non-const data().
    auto body = [invocation, handler, words = std::move(words)]() mutable {
      std::vector<char *> argv;
      for (std::string &w : words) argv.push_back(w.data());
      // argv ends with a null pointer that argc does not count, as for main.
      argv.push_back(nullptr);
      int result = handler(static_cast<int>(words.size()), argv.data());
      invocation->finish(result);
    };
    // The process is created in the command's block but started only at the end, so ARGV, its
    // streams and the attach are in place before it can run or end.
    PROCESS pid = current_kernel()->new_process(command.bid, command.name + "_cmd", std::move(body), kCommandPriority);
    invocation->pid = pid;
    set_env(pid, "ARGV", line.c_str());
    set_process_streams(pid, invocation->out, invocation->in);
    SIGNAL *ended = alloc(sizeof(SIGSELECT), SHELLD_COMMAND_ENDED);
    attach(&ended, pid);
    // Entered before start, so the end signal always finds its invocation.
    running_[pid] = std::move(invocation);
    start(pid);
  }

  void ended(PROCESS pid) {
    auto it = running_.find(pid);
    if (it == running_.end()) return;
    // The local shared_ptr keeps the invocation alive after the entry is erased; the process body
    // holds another.
    std::shared_ptr<Invocation> invocation = std::move(it->second);
    running_.erase(it);
    int status;
    std::string output = invocation->collect(&status);
    // found is true here: the command ran, even when its status is -1.
    answer(invocation->invoker, invocation->id, true, status, output);
  }

  std::string help_text() {
    std::string text;
    for (const ShellCommand &command : live_commands(*state_))
      text += command.name + ": " + command.usage + "\n    " + command.description + "\n";
    return text;
  }
};

// Blanks and quotes are refused because split_command_line splits at blanks and drops quotes, so
// such a name could never equal a first word.
bool valid_command_name(const char *name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char *p = name; *p != '\0'; p++)
    if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '"') return false;
  return true;
}

// A null usage or description is stored as empty text.
std::string text_or_empty(const char *text) { return text != nullptr ? text : ""; }

}  // namespace

// Quotes toggle quoting and are dropped, and a quote starts a word: say "a b" c gives say, a b and
// c, and a pair of quotes alone gives one empty word. An unclosed quote runs to the end of the
// line.
std::vector<std::string> split_command_line(const std::string &line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

void start_shell(Node &node) {
  std::shared_ptr<ShellState> state = shells().create(node);
  // The lambda holds the state, so the daemon keeps it alive as long as it runs.
  state->daemon = node.start_platform_process("ose_shelld", [state] { ShellDaemon(state).run(); }, kDaemonPriority);
}

ShellResult shell_execute(Node &node, const std::string &line, const std::string &input, OSTIME timeout_ms) {
  // Shared by every node in the program, so ids are unique process-wide.
  static std::atomic<uint32_t> next_id{1};
  ShellResult result;
  std::shared_ptr<ShellState> state = shells().of(&node);
  if (!state) return result;
  CallerProcess caller(node, "shell_client");
  uint32_t id = next_id++;
  // The line's NUL is followed by the input and its NUL; an empty line and empty input still get
  // the struct's full size.
  size_t size = std::max(sizeof(ShellExecuteReq), offsetof(ShellExecuteReq, text) + line.size() + 1 + input.size() + 1);
  SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(size), SHELLD_EXECUTE_REQ);
  auto *req = reinterpret_cast<ShellExecuteReq *>(sig);
  req->id = id;
  req->line_length = static_cast<uint32_t>(line.size());
  req->input_length = static_cast<uint32_t>(input.size());
  char *text = req->text; /* the buffer holds both texts past the declared array */
  memcpy(text, line.c_str(), line.size() + 1);
  memcpy(text + line.size() + 1, input.c_str(), input.size() + 1);
  send(&sig, state->daemon);
  static const SIGSELECT answer_sel[] = {1, SHELLD_EXECUTE_RSP};
  for (;;) {
    SIGNAL *got = receive_w_tmo(timeout_ms, answer_sel);
    // On timeout the result goes back with answered false.
    if (got == nullptr) return result;
    auto *rsp = sig_view<ShellExecuteRsp>(got);
    // Answers with another id belong to earlier calls that timed out.
    bool mine = rsp != nullptr && rsp->id == id;
    if (mine) {
      OSBUFSIZE got_size = sigsize(&got);
      result.answered = true;
      result.found = rsp->found != 0;
      result.status = rsp->status;
      // strnlen is bounded by the bytes left in the buffer, so an answer without a NUL is not read
      // past its end.
      result.output.assign(rsp->output, strnlen(rsp->output, got_size - offsetof(ShellExecuteRsp, output)));
    }
    free_buf(&got); /* an answer to an earlier call that timed out is dropped */
    if (mine) return result;
  }
}

// True once the first word is held by a live block; false when the node halts or no registration
// has happened for quiet_ms. Empty lines and help are handled by the daemon itself, so they need
// no wait.
bool shell_wait_for_command(Node &node, const std::string &line, uint64_t quiet_ms) {
  std::vector<std::string> words = split_command_line(line);
  if (words.empty() || words[0] == "help") return true;
  std::shared_ptr<ShellState> state = shells().of(&node);
  if (!state) return false;
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline;
  /* Each registration wakes the wait; a halt is seen within one slice. The
  ** holder's block is looked at outside the state's lock, as the daemon does. */
  constexpr auto kSlice = std::chrono::milliseconds(50);
  // All ones marks the first pass: it does not wait, and since registrations differs from it, the
  // deadline is set.
  uint64_t seen = ~uint64_t{0};
  for (;;) {
    PROCESS holder = 0;
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      if (seen != ~uint64_t{0})
        state->registered.wait_until(lock, std::min(deadline, Clock::now() + kSlice),
                                     [&] { return state->registrations != seen; });
      // Each registration moves the deadline: with quiet_ms 200, a registration at 150 ms moves it
      // from 200 ms to 350 ms.
      if (state->registrations != seen) deadline = Clock::now() + std::chrono::milliseconds(quiet_ms);
      seen = state->registrations;
      auto it = state->commands.find(words[0]);
      if (it != state->commands.end()) holder = it->second.bid;
    }
    // A holder whose block has died keeps the wait going, since another block may register the
    // name.
    if (holder != 0 && !node.kernel().processes_of(holder).empty()) return true;
    if (node.kernel().halted() || Clock::now() >= deadline) return false;
  }
}

std::vector<std::string> shell_command_names(Node &node) {
  std::shared_ptr<ShellState> state = shells().of(&node);
  if (!state) return {};
  std::vector<std::pair<std::string, PROCESS>> registered;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    // Names and blocks are copied under the lock and checked outside it; unlike live_commands,
    // stale entries are left in place.
    for (const auto &[name, command] : state->commands) registered.emplace_back(name, command.bid);
  }
  std::vector<std::string> names;
  for (const auto &[name, bid] : registered)
    if (!node.kernel().processes_of(bid).empty()) names.push_back(name);
  return names;
}

int shell_run_and_print(Node &node, const std::string &line, FILE *out) {
  ShellResult result = shell_execute(node, line);
  fputs(result.output.c_str(), out);
  // Without an answer the output is empty, so only the notice is printed.
  if (!result.answered) fprintf(out, "shell: no answer to \"%s\"\n", line.c_str());
  fflush(out);
  return result.status;
}

}  // namespace host

int register_shell_command(const char *name, const char *usage, const char *description,
                           ShellCommandHandler handler) {
  // Only a process of a node that started the shell can register.
  std::shared_ptr<host::ShellState> state = host::shells().current();
  if (!state) return SHELL_ENO_DAEMON;
  if (!host::valid_command_name(name) || handler == nullptr) return SHELL_EBAD_ARGUMENT;
  PROCESS bid = get_bid(current_process());
  PROCESS holder = 0;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    auto it = state->commands.find(name);
    if (it != state->commands.end()) holder = it->second.bid;
  }
  // The same block may register the name again and replace it, and the name of a block that has
  // ended can be taken. The holder is looked at and the entry written under separate locks, with
  // block_alive called between them.
  if (holder != 0 && holder != bid && host::block_alive(holder)) return SHELL_ENAME_IN_USE;
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->commands[name] =
        host::ShellCommand{name, host::text_or_empty(usage), host::text_or_empty(description), handler, bid};
    // Counted under the lock so the waiters' predicate sees it; the notify follows after the lock
    // is released.
    state->registrations++;
  }
  state->registered.notify_all();
  return SHELL_OK;
}
