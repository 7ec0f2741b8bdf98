/*
** The state of the database client library of one node, shared by the
** units that implement its words: database_client.cpp (the service, the
** asynchronous dbi words and the table) and database_sql_cli.cpp (the
** synchronous SQL-CLI words). Nothing outside the library includes it.
**
** Operations (one per asynchronous call) sit in reused slots; connections,
** clients (one per process), SQL-CLI environments and statements in maps by
** handle. Everything is guarded by Impl::mutex, except an operation whose
** callbacks run: it belongs to the dispatching thread until it ends.
*/
#pragma once

#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "database_client.h"
#include "platform_services.h"
#include "sqlite_connection.h"

namespace host {

using db::Outcome;

namespace dblib {

inline constexpr char kObject[] = "dbi";

/* What the library posts: the completion of an operation, or an event of
** an SQL-CLI environment. */
constexpr uint32_t kOperationDone = 1;
constexpr uint32_t kEnvironmentEvent = 2;

struct DbiSignal {
  SIGSELECT sig_no;
  uint32_t kind;
  uint32_t handle;
};

struct Post {
  PROCESS to;
  uint32_t kind;
  uint32_t handle;
};

/* The signals one action posts: nearly always one, so kept inline. */
class Posts {
 public:
  void push_back(const Post &p) {
    if (count_ < inline_.size()) inline_[count_++] = p;
    else more_.push_back(p);
  }
  template <class F>
  void each(F f) const {
    for (size_t i = 0; i < count_; i++) f(inline_[i]);
    for (const Post &p : more_) f(p);
  }

 private:
  std::array<Post, 2> inline_{};
  size_t count_ = 0;
  std::vector<Post> more_;
};

enum class OpKind { Connect, Query, Execute, Disconnect, Lost };
enum class ConnState { Unconnected, Open, Failed, Lost, Closed };

constexpr size_t kNoRow = SIZE_MAX;

struct Operation {
  DbiHandle handle = 0;
  DbiHandle client = 0;
  DbiHandle connection = 0;
  OpKind kind = OpKind::Execute;
  DbiCallback row = nullptr;
  DbiCallback done = nullptr;
  void *context = nullptr;
  Outcome outcome;
  std::unique_ptr<db::RowSet> rows; /* queries only */
  size_t current_row = kNoRow;
  bool in_group = false; /* its statement is in a group transaction not yet committed */
  Outcome last_call;     /* of the last dbiGetColumn on the handle */
  Operation *outer = nullptr; /* while its callbacks run: the one running around it */
};

struct Connection {
  DbiHandle handle = 0;
  DbiHandle client = 0;       /* dbi connections */
  SQLHANDLE environment = 0;  /* SQL-CLI connections */
  PROCESS owner = 0;
  std::string database;
  std::string file;
  ConnState state = ConnState::Unconnected;
  std::unique_ptr<db::SqliteConnection> sql;
  DbiCallback lost = nullptr;
  void *lost_context = nullptr;
  std::vector<Operation *> group; /* operations in the open group transaction */
  size_t log = 0;               /* index of its statement log */
  unsigned pending = 0;         /* operations posted, not yet dispatched */
  Outcome last;                 /* outcome of the operation dispatched last */
};

struct Client {
  DbiHandle handle = 0;
  PROCESS owner = 0;
};

/* Operations by handle. Slots are reused as operations come and go (no
** allocation per statement); a handle carries its slot and the slot's reuse
** count, so a stale handle finds nothing. Operation handles have the top
** bit set, handles of every other kind never. */
class OperationTable {
 public:
  static constexpr uint32_t kTag = 0x80000000u;
  static constexpr uint32_t kSlotBits = 20;
  static constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;

  /* Null when a million operations are pending. */
  Operation *add() {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() > kSlotMask) return nullptr;
      slot = static_cast<uint32_t>(slots_.size());
      slots_.emplace_back();
      slots_.back().op = std::make_unique<Operation>();
    }
    Slot &s = slots_[slot];
    Operation &op = *s.op;
    op.client = op.connection = 0;
    op.row = op.done = nullptr;
    op.context = nullptr;
    op.outcome.clear();
    op.last_call.clear();
    op.current_row = kNoRow;
    op.in_group = false;
    s.reuse = (s.reuse + 1) & (~kTag >> kSlotBits);
    s.live = true;
    s.op->handle = kTag | (s.reuse << kSlotBits) | slot;
    return s.op.get();
  }

  Operation *find(DbiHandle handle) {
    if ((handle & kTag) == 0 || (handle & kSlotMask) >= slots_.size()) return nullptr;
    Slot &s = slots_[handle & kSlotMask];
    return s.live && s.op->handle == handle ? s.op.get() : nullptr;
  }

  void remove(DbiHandle handle) {
    if (find(handle) == nullptr) return;
    Slot &s = slots_[handle & kSlotMask];
    s.live = false;
    recycle(std::move(s.op->rows));
    free_.push_back(handle & kSlotMask);
  }

  /* Row sets are reused: a query then fills memory already in hand. The
  ** largest kept one goes first, so that a large result does not grow a
  ** small set again. */
  std::unique_ptr<db::RowSet> row_set() {
    if (spare_rows_.empty()) return std::make_unique<db::RowSet>();
    auto largest = std::max_element(spare_rows_.begin(), spare_rows_.end(), [](const auto &a, const auto &b) {
      return a->cells.capacity() < b->cells.capacity();
    });
    auto rows = std::move(*largest);
    spare_rows_.erase(largest);
    return rows;
  }

  /* Frees the kept large row set (see recycle). */
  void release_large_rows() {
    spare_rows_.erase(std::remove_if(spare_rows_.begin(), spare_rows_.end(), large), spare_rows_.end());
  }

  template <class Predicate>
  void remove_if(Predicate gone) {
    for (Slot &s : slots_)
      if (s.live && gone(*s.op)) remove(s.op->handle);
  }

 private:
  struct Slot {
    std::unique_ptr<Operation> op; /* stays where it is while its callbacks run */
    uint32_t reuse = 0;
    bool live = false;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  std::vector<std::unique_ptr<db::RowSet>> spare_rows_;

  /* A few row sets of moderate size are kept (up to a million cells, 16
  ** MiB), and one larger set, the largest given back. The steps of a
  ** conversion read tables of like sizes one after the other: a large
  ** result grown afresh by doubling for every one of them costs the
  ** kernel's clearing of every fresh page and a copy at each doubling,
  ** every time. One large set is held beside the
  ** conversion's tables, a few per cent of them; release_large_rows gives
  ** it back when its connection closes. */
  static constexpr size_t kModerateCells = size_t{1} << 20;
  static constexpr size_t kSpareRows = 4;
  static bool large(const std::unique_ptr<db::RowSet> &rows) { return rows->cells.capacity() > kModerateCells; }
  void recycle(std::unique_ptr<db::RowSet> rows) {
    if (!rows) return;
    rows->clear();
    if (large(rows)) {
      auto kept = std::find_if(spare_rows_.begin(), spare_rows_.end(), large);
      if (kept != spare_rows_.end()) {
        if ((*kept)->cells.capacity() < rows->cells.capacity()) *kept = std::move(rows);
        return;
      }
    }
    if (spare_rows_.size() < kSpareRows) spare_rows_.push_back(std::move(rows));
  }
};

/* The innermost operation whose callbacks run in this thread (one
** process), the others through Operation::outer: dbiGetError answers from
** them. Every column read asks for it, so it is a plain pointer in the
** thread's static block (the library is loaded with the program), reached
** without a call. */
inline thread_local Operation *innermost_running __attribute__((tls_model("initial-exec"))) = nullptr;

/* The operation whose callback runs in this thread, found without the
** lock: nothing else touches it meanwhile. */
inline Operation *running_operation(DbiHandle handle) {
  for (Operation *op = innermost_running; op != nullptr; op = op->outer)
    if (op->handle == handle) return op;
  return nullptr;
}

struct Environment {
  SQLHANDLE handle = 0;
  PROCESS owner = 0;
  bool async_events = false;
  std::deque<std::pair<uint16_t, SQLHANDLE>> events;
};

struct Statement {
  SQLHANDLE handle = 0;
  SQLHANDLE connection = 0;
  db::RowSet result;
  bool open_cursor = false;
  size_t next = 0;
};

struct Diagnostic {
  std::string state;
  int32_t native;
  std::string message;
};

inline Outcome fault(int32_t code, std::string text) { return Outcome{code, 0, std::move(text)}; }

inline void copy_text(char *buffer, int32_t size, const std::string &text) {
  if (buffer == nullptr || size <= 0) return;
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

inline int32_t report(const Outcome &o, char *text, int32_t size, int32_t *native) {
  copy_text(text, size, o.text);
  if (native != nullptr) *native = o.native;
  return o.code;
}

}  // namespace dblib

using namespace dblib;

struct DatabaseService::Impl {
  Node &node;
  std::mutex mutex;
  uint32_t next_handle = 1;
  std::map<PROCESS, DbiHandle> client_of;
  std::unordered_map<DbiHandle, Client> clients;
  std::unordered_map<DbiHandle, std::unique_ptr<Connection>> connections;
  OperationTable operations;
  std::unordered_map<SQLHANDLE, Environment> environments;
  std::unordered_map<SQLHANDLE, Statement> statements;
  std::unordered_map<uint32_t, std::vector<Diagnostic>> diagnostics;
  std::map<std::string, DbiHandle> open_group; /* file -> connection holding a group transaction */
  std::vector<ConnectionLog> logs;
  std::string fail_pattern;
  std::atomic<uint32_t> issued{0}; /* statement texts issued on every connection */
  uint32_t fail_at = 0;            /* the number of the statement that fails; 0: none */
  std::string hold_pattern;
  bool refuse = false;
  bool keep_statements = false;
  std::vector<std::string> failures; /* connects and disconnects that failed */
  std::vector<DatabaseService::StatementFailure> statement_failures; /* the statements that failed */

  explicit Impl(Node &n);
  ~Impl(); /* commits what is still open */

  uint32_t new_handle();
  void trace_error(const std::string &text);

  /* lookups: null when there is no such handle */
  Connection *connection(DbiHandle h);
  Operation *operation(DbiHandle h) { return operations.find(h); }
  Client *client(DbiHandle h);
  Client *client_of_process(PROCESS pid, bool create);

  /* database files and connections */
  std::string file_of(const std::string &database) const;
  Outcome open(Connection &c);
  Outcome open_file(Connection &c);
  Connection &new_connection(const std::string &database, PROCESS owner);
  void close(Connection &c, ConnState state);

  db::LockWait lock_wait(const std::string &file);

  /* group transactions */
  /* false when the commit failed (the group's operations then report it) */
  bool commit_group(Connection &c);
  void fail_group(Connection &c, const Outcome &why);
  void end_group(Connection &c);
  /* Only one connection of the node keeps a transaction open on a file. */
  void settle_file(const Connection &c);
  /* Runs a client text on an open connection; op is null for SQL-CLI. */
  Outcome run(Connection &c, Operation *op, const char *sql, db::RowSet *rows, int64_t limit);
  Outcome run_and_note(Connection &c, Operation *op, const char *sql, db::RowSet *rows, int64_t limit);

  /* operations */
  /* Null (after a trace) when no operation can be added. */
  Operation *new_operation(Client &cl, DbiHandle connection, OpKind kind, Posts &posts);
  /* The operation leaves: its connection remembers the outcome and goes
  ** too once it is closed and nothing of it is pending. */
  void finish(DbiHandle handle);
  /* A process that died leaves its clients, connections and handles
  ** behind; they go when the library next looks. */
  void sweep_dead_processes();

  /* test hook: whether the statement just issued is one to fail */
  bool failed_by_hook(const char *sql);
  /* test hook: the node stops for good at a statement */
  [[noreturn]] void hold(const char *sql);
  /* test hook: a lost connection */
  bool drop(Connection &c, Posts &posts);

  /* Sends what an action posted; called without the lock. */
  void post(const Posts &posts);
};

namespace dblib {

using Lock = std::lock_guard<std::mutex>;

/* The library of the calling process's node; null (after a message) when
** the caller is no process of a node that runs the service. */
DatabaseService::Impl *library();

/* The SQL-CLI words, put into the table by database_client.cpp. */
void add_sql_cli_words(VirtaDbApi &api);

}  // namespace dblib
}  // namespace host
