/*
** The database client library: the per-node state (database_library.h),
** the service's host side (database_client.h), the asynchronous dbi words
** and the 107-word table (database_api.h). The SQL-CLI words are in
** database_sql_cli.cpp, the SQLite work in sqlite_connection.cpp.
**
** Asynchronous operations. dbiConnect, dbiQuery, dbiExecute and
** dbiDisconnect do their database work at call time and keep the outcome
** (a query's rows are materialised) in an Operation. The call then posts
** one DBI_SIGNO signal naming the operation to the client's process and
** returns. dbiDispatch later runs the operation's callbacks in that process
** and forgets it. Signals a process sends itself arrive in the order they
** were sent, so operations complete in the order they were issued.
**
** Group commit. A connection's statements run inside one SQLite transaction
** that stays open while the process issues more of them; each runs
** atomically (sqlite_connection.h), so a failure undoes only that statement.
** The transaction is committed before the first of its operations is
** dispatched, before any other connection uses the same file, and at
** disconnect. If SQLite rolls
** back the whole transaction (or the commit fails), every operation of the
** group reports the failure. Synchronous SQL-CLI statements commit at once.
**
** Cost. A statement costs little more than the same statement in one
** SQLite transaction (see bench/database_bench.cpp): operations live in
** reused slots, query results in reused row sets, the statement log is
** kept only when asked for, callbacks find their running operation
** without the lock, and inserts of literal values run as prepared
** statements kept by their shape (sqlite_connection.h), so a table written
** one insert per row is parsed once.
**
** Locking. All state sits under one mutex per node. The lock is never held
** while callbacks run (they may call the library again) nor across kernel
** calls that may switch processes: the signals an action posts are collected
** under the lock and sent after it.
*/
#include "database_client.h"

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <set>

#include "database_library.h"

namespace host {

using namespace dblib;

namespace {

/* Names equal without regard to the case of ASCII letters, as SQLite
** compares names; inline, since every column read compares one. */
bool same_name(const std::string &a, const char *b) {
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; };
  for (const char *p = a.c_str();; p++, b++) {
    auto x = static_cast<unsigned char>(*p), y = static_cast<unsigned char>(*b);
    if (x != y && lower(x) != lower(y)) return false;
    if (x == '\0') return true;
  }
}

bool contains_ignoring_case(const std::string &text, const std::string &pattern) {
  auto lower = [](std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
  };
  return lower(text).find(lower(pattern)) != std::string::npos;
}

/* A value that fits 32 bits, signed or unsigned: unsigned identifiers
** above 2^31 are stored as such. */
bool fits_32_bits(int64_t n) { return n >= INT32_MIN && n <= static_cast<int64_t>(UINT32_MAX); }

/* The value as a whole number of 32 bits. A real is one only when it has
** no fraction (a column of type real keeps 3 as 3.0); a text only when it
** is a number and nothing else but blanks. Nothing is cut to fit. The
** value is put into words only for a failure's text. */
Outcome integer_of(const db::RowSet &rows, const db::Value &v, int64_t *n) {
  auto real_text = [&] {
    char text[64];
    snprintf(text, sizeof text, "%.17g", v.real);
    return std::string(text);
  };
  if (v.kind == db::Value::Integer) {
    *n = v.integer;
    if (!fits_32_bits(*n)) return fault(DBI_ERR_CONVERSION, "the number " + std::to_string(v.integer) + " does not fit 32 bits");
    return {};
  }
  if (v.kind == db::Value::Real) {
    if (v.real != std::trunc(v.real)) return fault(DBI_ERR_CONVERSION, "the number " + real_text() + " is no integer");
    if (!(v.real >= INT32_MIN && v.real <= UINT32_MAX))
      return fault(DBI_ERR_CONVERSION, "the number " + real_text() + " does not fit 32 bits");
    *n = static_cast<int64_t>(v.real);
    return {};
  }
  std::string shown(rows.text(v)); /* terminated, for strtoll */
  const char *s = shown.c_str();
  char *end = nullptr;
  errno = 0;
  long long parsed = strtoll(s, &end, 10);
  while (end != nullptr && isspace(static_cast<unsigned char>(*end))) end++;
  if (end == s || *end != '\0' || errno == ERANGE)
    return fault(DBI_ERR_CONVERSION, "the text '" + shown + "' is no integer");
  *n = parsed;
  if (!fits_32_bits(*n)) return fault(DBI_ERR_CONVERSION, "the number " + shown + " does not fit 32 bits");
  return {};
}

/* Reads a column value into a module buffer: 4 bytes of integer, or text. */
Outcome read_value(const db::RowSet &rows, const db::Value &v, void *buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return fault(DBI_ERR_BAD_ARGUMENT, "no buffer for the column");
  if (v.kind == db::Value::Null) {
    memset(buffer, 0, static_cast<size_t>(size == 4 ? 4 : 1));
    return fault(DBI_ERR_NULL_VALUE, "the column value is NULL");
  }
  if (size == 4) {
    int64_t n = 0;
    Outcome o = integer_of(rows, v, &n);
    if (!o.ok()) return o;
    /* The low 32 bits: unsigned identifiers above 2^31 read back unchanged. */
    auto word = static_cast<uint32_t>(static_cast<uint64_t>(n));
    memcpy(buffer, &word, 4);
    return {};
  }
  char number[64];
  std::string_view text;
  if (v.kind == db::Value::Text) {
    text = rows.text(v);
  } else {
    if (v.kind == db::Value::Integer) snprintf(number, sizeof number, "%lld", static_cast<long long>(v.integer));
    else snprintf(number, sizeof number, "%.17g", v.real);
    text = number;
  }
  size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  memcpy(buffer, text.data(), n);
  static_cast<char *>(buffer)[n] = '\0';
  return {};
}

}  // namespace

/* ---- the library's state ---- */

DatabaseService::Impl::Impl(Node &n)
    : node(n),
      fail_pattern(n.setting("db.fail_statements")),
      hold_pattern(n.setting("db.hold_statements")),
      keep_statements(n.setting_flag("db.statement_log")) {}

DatabaseService::Impl::~Impl() {
  for (auto &[handle, c] : connections) commit_group(*c);
}

uint32_t DatabaseService::Impl::new_handle() {
  uint32_t h = next_handle++;
  if (next_handle == OperationTable::kTag) next_handle = 1;
  return h;
}

void DatabaseService::Impl::trace_error(const std::string &text) { platform_trace(node, 1, kObject, text); }

Connection *DatabaseService::Impl::connection(DbiHandle h) {
  auto it = connections.find(h);
  return it == connections.end() ? nullptr : it->second.get();
}

Client *DatabaseService::Impl::client(DbiHandle h) {
  auto it = clients.find(h);
  return it == clients.end() ? nullptr : &it->second;
}

Client *DatabaseService::Impl::client_of_process(PROCESS pid, bool create) {
  auto it = client_of.find(pid);
  if (it != client_of.end()) return client(it->second);
  if (!create) return nullptr;
  DbiHandle h = new_handle();
  client_of[pid] = h;
  Client &c = clients[h];
  c.handle = h;
  c.owner = pid;
  return &c;
}

std::string DatabaseService::Impl::file_of(const std::string &database) const {
  /* a setting of the stand-in is no database's file, whatever a module names */
  std::string file = is_database_stand_in_setting("db." + database) ? "" : node.setting("db." + database);
  if (file.empty()) file = node.setting("db.default");
  /* one spelling per file: connections to one file must know each other */
  std::error_code failed;
  std::string canonical = file.empty() ? file : std::filesystem::weakly_canonical(file, failed).string();
  return failed || canonical.empty() ? file : canonical;
}

/* Every connect that fails is kept with its cause, whatever failed (the
** name maps to no file, the file does not open, connects are refused): the
** service that meets it never confirms its trigger, and the node program
** ends its wait on it (connection_failures). */
Outcome DatabaseService::Impl::open(Connection &c) {
  Outcome o = open_file(c);
  if (o.ok()) return o;
  c.state = ConnState::Failed;
  std::string hint = o.code == DBI_ERR_UNKNOWN_DATABASE
                         ? " (the node program names it with --db FILE, the file of every database, or --db " +
                               c.database + "=FILE)"
                         : "";
  failures.push_back("connect to " + c.database + " failed: " + o.text + hint);
  trace_error(failures.back());
  return o;
}

Outcome DatabaseService::Impl::open_file(Connection &c) {
  if (refuse) return fault(DBI_ERR_CONNECT_REFUSED, "connect to " + c.database + " refused");
  c.file = file_of(c.database);
  logs[c.log].file = c.file;
  if (c.file.empty()) return fault(DBI_ERR_UNKNOWN_DATABASE, "no database file for '" + c.database + "'");
  db::OpenOptions options;
  options.journal_mode = node.setting("db.journal_mode");
  options.synchronous = node.setting("db.synchronous");
  options.lock = lock_wait(c.file);
  auto sql = std::make_unique<db::SqliteConnection>();
  Outcome o = sql->open(c.file, options);
  if (o.ok()) {
    c.sql = std::move(sql);
    c.state = ConnState::Open;
    logs[c.log].open = true;
  }
  return o;
}

db::LockWait DatabaseService::Impl::lock_wait(const std::string &file) {
  db::LockWait wait;
  wait.timeout_ms = static_cast<int>(node.setting_number("db.busy_timeout_ms"));
  wait.waiting = [this, file, ms = wait.timeout_ms] {
    std::string text = file + " is locked by another connection: waiting up to " + std::to_string(ms) + " ms";
    trace_error(text);
    fprintf(stderr, "database: %s\n", text.c_str());
    fflush(stderr);
  };
  return wait;
}

Connection &DatabaseService::Impl::new_connection(const std::string &database, PROCESS owner) {
  auto c = std::make_unique<Connection>();
  c->handle = new_handle();
  c->database = database;
  c->owner = owner;
  c->log = logs.size();
  logs.push_back(ConnectionLog{c->handle, owner, database, "", false, {}});
  Connection &ref = *c;
  connections[ref.handle] = std::move(c);
  return ref;
}

void DatabaseService::Impl::close(Connection &c, ConnState state) {
  c.sql.reset();
  c.state = state;
  logs[c.log].open = false;
  operations.release_large_rows();
}

void DatabaseService::Impl::fail_group(Connection &c, const Outcome &why) {
  for (Operation *op : c.group) op->outcome = why;
  end_group(c);
}

void DatabaseService::Impl::end_group(Connection &c) {
  for (Operation *op : c.group) op->in_group = false;
  c.group.clear();
  open_group.erase(c.file);
}

bool DatabaseService::Impl::commit_group(Connection &c) {
  if (!c.sql || !c.sql->in_transaction()) return true;
  Outcome o = c.sql->commit();
  if (!o.ok()) {
    trace_error("commit on " + c.file + " failed: " + o.text);
    fail_group(c, Outcome{DBI_ERR_TRANSACTION_ABANDONED, o.native, "transaction rolled back: " + o.text});
  }
  end_group(c);
  return o.ok();
}

void DatabaseService::Impl::settle_file(const Connection &c) {
  auto it = open_group.find(c.file);
  if (it == open_group.end() || it->second == c.handle) return;
  if (Connection *other = connection(it->second)) commit_group(*other);
  open_group.erase(c.file);
}

bool DatabaseService::Impl::failed_by_hook(const char *sql) {
  /* every text issued counts, as in the statement log, also one that then
  ** fails for another reason */
  uint32_t number = ++issued;
  if (fail_at != 0 && number == fail_at) return true;
  return !fail_pattern.empty() && contains_ignoring_case(sql, fail_pattern);
}

Outcome DatabaseService::Impl::run(Connection &c, Operation *op, const char *sql, db::RowSet *rows, int64_t limit) {
  if (sql == nullptr) return fault(DBI_ERR_BAD_ARGUMENT, "no statement text");
  if (keep_statements) logs[c.log].statements.emplace_back(sql);
  bool hooked = failed_by_hook(sql);
  if (c.state == ConnState::Lost) return fault(DBI_ERR_CONNECTION_LOST, "connection lost");
  if (c.state != ConnState::Open) return fault(DBI_ERR_NOT_CONNECTED, "not connected");
  if (hooked) return Outcome{DBI_ERR_SQL, SQLITE_ERROR, "statement failed by the test hook"};
  if (!hold_pattern.empty() && contains_ignoring_case(sql, hold_pattern)) hold(sql);
  bool joining = c.sql->in_transaction(); /* then this connection already holds the file */
  if (!joining) settle_file(c);
  bool abandoned = false;
  Outcome o = c.sql->run(sql, rows, limit, &abandoned);
  if (abandoned) {
    trace_error("transaction on " + c.file + " abandoned: " + o.text);
    fail_group(c, Outcome{DBI_ERR_TRANSACTION_ABANDONED, o.native, "transaction rolled back: " + o.text});
  }
  if (c.sql->in_transaction()) {
    if (!joining) open_group[c.file] = c.handle;
    if (op != nullptr) {
      op->in_group = true;
      c.group.push_back(op);
    }
  }
  return o;
}

/* A statement that failed is kept with the database's own words, for the
** node program to name beside a reason that does not (a full disk behind
** "Error writing database."). */
Outcome DatabaseService::Impl::run_and_note(Connection &c, Operation *op, const char *sql, db::RowSet *rows,
                                           int64_t limit) {
  Outcome o = run(c, op, sql, rows, limit);
  if (!o.ok() && sql != nullptr) {
    std::string statement(sql);
    if (statement.size() > 60) statement = statement.substr(0, 57) + "...";
    statement_failures.push_back(StatementFailure{o.text, statement});
  }
  return o;
}

/* The node stops here for good, with what it wrote so far, so that a test
** can kill it at a known point of its work. Nothing may run on: the
** library's lock stays taken and the process keeps the processor. */
void DatabaseService::Impl::hold(const char *sql) {
  std::string text = std::string("statement held by the test hook: ") + sql;
  trace_error(text);
  fprintf(stderr, "database: %s\n", text.c_str());
  fflush(stderr);
  for (;;) pause();
}

Operation *DatabaseService::Impl::new_operation(Client &cl, DbiHandle connection, OpKind kind, Posts &posts) {
  Operation *op = operations.add();
  if (op == nullptr) {
    trace_error("too many operations pending");
    return nullptr;
  }
  op->client = cl.handle;
  op->connection = connection;
  op->kind = kind;
  if (Connection *c = this->connection(connection)) c->pending++;
  posts.push_back(Post{cl.owner, kOperationDone, op->handle});
  return op;
}

void DatabaseService::Impl::finish(DbiHandle handle) {
  Operation *op = operation(handle);
  if (op == nullptr) return;
  if (Connection *c = connection(op->connection)) {
    c->last = op->outcome;
    if (c->pending > 0) c->pending--;
    if (c->state != ConnState::Open && c->state != ConnState::Unconnected && c->pending == 0 &&
        c->environment == 0)
      connections.erase(c->handle);
  }
  operations.remove(handle);
}

void DatabaseService::Impl::sweep_dead_processes() {
  Kernel &k = node.kernel();
  for (auto it = client_of.begin(); it != client_of.end();) {
    if (k.process_alive(it->first)) {
      ++it;
      continue;
    }
    DbiHandle gone = it->second;
    for (auto c = connections.begin(); c != connections.end();) {
      if (c->second->client != gone) {
        ++c;
        continue;
      }
      commit_group(*c->second);
      logs[c->second->log].open = false;
      c = connections.erase(c);
    }
    operations.remove_if([&](const Operation &op) { return op.client == gone; });
    clients.erase(gone);
    it = client_of.erase(it);
  }
  for (auto e = environments.begin(); e != environments.end();) {
    if (k.process_alive(e->second.owner)) {
      ++e;
      continue;
    }
    SQLHANDLE env = e->first;
    for (auto c = connections.begin(); c != connections.end();) {
      if (c->second->environment != env) {
        ++c;
        continue;
      }
      for (auto s = statements.begin(); s != statements.end();)
        s = s->second.connection == c->first ? statements.erase(s) : std::next(s);
      logs[c->second->log].open = false;
      diagnostics.erase(c->first);
      c = connections.erase(c);
    }
    diagnostics.erase(env);
    e = environments.erase(e);
  }
}

bool DatabaseService::Impl::drop(Connection &c, Posts &posts) {
  if (c.state != ConnState::Open) return false;
  Outcome lost = fault(DBI_ERR_CONNECTION_LOST, "connection lost");
  if (c.sql->in_transaction()) {
    c.sql->rollback();
    fail_group(c, lost);
  }
  close(c, ConnState::Lost);
  if (c.environment == 0) {
    if (Client *cl = client(c.client))
      if (Operation *op = new_operation(*cl, c.handle, OpKind::Lost, posts)) op->outcome = lost;
  } else if (auto e = environments.find(c.environment); e != environments.end() && e->second.async_events) {
    e->second.events.emplace_back(DBI_EVENT_CONNECTION_LOST, c.handle);
    posts.push_back(Post{e->second.owner, kEnvironmentEvent, e->first});
  }
  return true;
}

void DatabaseService::Impl::post(const Posts &posts) {
  Kernel &k = node.kernel();
  posts.each([&](const Post &p) {
    bool in_process = current_kernel() == &k;
    SIGNAL *sig = in_process ? alloc(sizeof(DbiSignal), DBI_SIGNO) : k.alloc_unowned(sizeof(DbiSignal), DBI_SIGNO);
    auto *s = reinterpret_cast<DbiSignal *>(sig);
    s->kind = p.kind;
    s->handle = p.handle;
    if (in_process) send(&sig, p.to);
    else k.inject(sig, p.to, p.to);
  });
}

/* ---- the service ---- */

namespace {
/* Counts services made and gone. 32 bits are plenty (a kept answer would
** have to outlive 2^32 changes to be taken for current), and unlike a
** 64-bit counter it needs no libatomic on 32-bit targets such as PowerPC. */
std::atomic<uint32_t> service_generation{0};
}  // namespace

DatabaseService::DatabaseService(Node &node) : impl_(std::make_unique<Impl>(node)) { service_generation++; }
DatabaseService::~DatabaseService() { service_generation++; }

DatabaseService *DatabaseService::of(Node &node) { return node.find_service<DatabaseService>(); }

std::string DatabaseService::file_of(const std::string &database) const { return impl_->file_of(database); }

bool is_database_stand_in_setting(const std::string &key) {
  return key.rfind("db.", 0) == 0 && find_setting(key) != nullptr;
}

std::vector<std::string> DatabaseService::database_files() const {
  std::set<std::string> files;
  for (const auto &[key, value] : impl_->node.config().settings) {
    if (key.rfind("db.", 0) != 0 || is_database_stand_in_setting(key) || value.empty()) continue;
    std::string file = impl_->file_of(key.substr(3));
    if (!file.empty()) files.insert(file);
  }
  return {files.begin(), files.end()};
}

std::vector<DatabaseService::ConnectionLog> DatabaseService::connection_logs() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->logs;
}

void DatabaseService::keep_statement_log(bool keep) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->keep_statements = keep;
}

void DatabaseService::fail_statements(const std::string &pattern) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->fail_pattern = pattern;
}

void DatabaseService::fail_nth_statement(uint32_t n) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->fail_at = n == 0 ? 0 : impl_->issued + n;
}

uint32_t DatabaseService::statements_issued() const { return impl_->issued.load(); }

void DatabaseService::refuse_connects(bool refuse) {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  impl_->refuse = refuse;
}

int DatabaseService::drop_connections(const std::string &database) {
  Posts posts;
  int dropped = 0;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::vector<Connection *> targets;
    for (auto &[h, c] : impl_->connections)
      if (database.empty() || c->database == database) targets.push_back(c.get());
    for (Connection *c : targets) dropped += impl_->drop(*c, posts) ? 1 : 0;
  }
  impl_->post(posts);
  return dropped;
}

std::vector<DatabaseService::StatementFailure> DatabaseService::statement_failures() {
  Lock lock(impl_->mutex);
  return impl_->statement_failures;
}

std::vector<std::string> DatabaseService::connection_failures() {
  Lock lock(impl_->mutex);
  return impl_->failures;
}

db::LockWait DatabaseService::lock_wait(const std::string &file) { return impl_->lock_wait(file); }

void DatabaseService::commit_open_transactions() {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  for (auto &[h, c] : impl_->connections) impl_->commit_group(*c);
}

namespace dblib {

/* The library of the calling process's node. A thread is one process of
** one kernel for its whole life, so the answer is kept per thread; any
** service coming or going makes every kept answer stale. */
struct KeptLibrary {
  Kernel *kernel = nullptr;
  uint32_t generation = 0;
  DatabaseService::Impl *library = nullptr;
};
thread_local KeptLibrary kept __attribute__((tls_model("initial-exec")));

DatabaseService::Impl *library() {
  Kernel *kernel = current_kernel();
  uint32_t generation = service_generation.load(std::memory_order_acquire);
  if (kernel != nullptr && kept.kernel == kernel && kept.generation == generation) return kept.library;
  Node *node = Node::current();
  DatabaseService *service = node ? DatabaseService::of(*node) : nullptr;
  if (service == nullptr) {
    fprintf(stderr, "database client called outside a node that runs the database service\n");
    return nullptr;
  }
  kept = KeptLibrary{kernel, generation, &service->impl()};
  return kept.library;
}

}  // namespace dblib

/* ---- the asynchronous words ---- */

namespace {


/* ---- asynchronous interface ---- */

int32_t dbi_init() {
  auto *lib = library();
  if (lib == nullptr) return -1;
  Lock lock(lib->mutex);
  lib->sweep_dead_processes();
  lib->client_of_process(current_process(), true);
  return 0;
}

DbiHandle dbi_get_client() {
  auto *lib = library();
  if (lib == nullptr) return 0;
  Lock lock(lib->mutex);
  return lib->client_of_process(current_process(), true)->handle;
}

DbiHandle dbi_connect(DbiHandle client, const char *database, DbiCallback confirm, void *confirm_context,
                      DbiCallback lost, void *lost_context, int32_t, int32_t) {
  auto *lib = library();
  if (lib == nullptr) return 0;
  Posts posts;
  DbiHandle handle = 0;
  {
    Lock lock(lib->mutex);
    lib->sweep_dead_processes();
    Client *cl = lib->client(client);
    if (cl == nullptr) {
      lib->trace_error("dbiConnect with unknown client handle " + std::to_string(client));
      return 0;
    }
    Connection &c = lib->new_connection(database ? database : "", cl->owner);
    c.client = cl->handle;
    c.lost = lost;
    c.lost_context = lost_context;
    handle = c.handle;
    Operation *op = lib->new_operation(*cl, c.handle, OpKind::Connect, posts);
    if (op == nullptr) {
      lib->connections.erase(handle);
      return 0;
    }
    op->done = confirm;
    op->context = confirm_context;
    op->outcome = database ? lib->open(c) : fault(DBI_ERR_BAD_ARGUMENT, "no database name");
    if (!op->outcome.ok()) c.state = ConnState::Failed;
  }
  lib->post(posts);
  return handle;
}

/* The client that gets the completion of a call on a connection: the
** connection's own, or the caller's when the handle is unknown. */
Client *completion_client(DatabaseService::Impl &lib, Connection *c) {
  if (c != nullptr) return lib.client(c->client);
  return lib.client_of_process(current_process(), false);
}

DbiHandle start_statement(DbiHandle connection, const char *sql, DbiCallback row, DbiCallback done, void *context,
                          int32_t limit, OpKind kind) {
  auto *lib = library();
  if (lib == nullptr) return 0;
  Posts posts;
  DbiHandle handle = 0;
  {
    Lock lock(lib->mutex);
    Connection *c = lib->connection(connection);
    if (c != nullptr && c->environment != 0) c = nullptr; /* an SQL-CLI handle is no dbi connection */
    Client *cl = completion_client(*lib, c);
    if (cl == nullptr) {
      lib->trace_error("statement on unknown connection " + std::to_string(connection) + " by a process without client");
      return 0;
    }
    Operation *op = lib->new_operation(*cl, connection, kind, posts);
    if (op == nullptr) return 0;
    op->row = row;
    op->done = done;
    op->context = context;
    handle = op->handle;
    if (c == nullptr) op->outcome = fault(DBI_ERR_BAD_HANDLE, "unknown connection handle");
    else {
      if (kind == OpKind::Query) op->rows = lib->operations.row_set();
      op->outcome = lib->run_and_note(*c, op, sql, op->rows.get(), limit);
    }
  }
  lib->post(posts);
  return handle;
}

DbiHandle dbi_query(DbiHandle connection, const char *sql, DbiCallback row, DbiCallback done, void *context,
                    int32_t limit) {
  return start_statement(connection, sql, row, done, context, limit, OpKind::Query);
}

DbiHandle dbi_execute(DbiHandle connection, const char *sql, DbiCallback done, void *context, int32_t) {
  return start_statement(connection, sql, nullptr, done, context, -1, OpKind::Execute);
}

int32_t dbi_disconnect(DbiHandle connection, DbiCallback done, void *context) {
  auto *lib = library();
  if (lib == nullptr) return -1;
  Posts posts;
  {
    Lock lock(lib->mutex);
    Connection *c = lib->connection(connection);
    if (c != nullptr && c->environment != 0) c = nullptr;
    Client *cl = completion_client(*lib, c);
    if (cl == nullptr) {
      lib->trace_error("dbiDisconnect of unknown connection " + std::to_string(connection));
      return -1;
    }
    Operation *op = lib->new_operation(*cl, connection, OpKind::Disconnect, posts);
    if (op == nullptr) return -1;
    op->done = done;
    op->context = context;
    if (c == nullptr) {
      op->outcome = fault(DBI_ERR_BAD_HANDLE, "unknown connection handle");
    } else if (c->state == ConnState::Open) {
      if (!lib->commit_group(*c))
        lib->failures.push_back("disconnect from " + c->database + " failed: its last statements were not committed");
      lib->close(*c, ConnState::Closed);
    } else {
      op->outcome = fault(c->state == ConnState::Lost ? DBI_ERR_CONNECTION_LOST : DBI_ERR_NOT_CONNECTED,
                         "connection is not open");
      if (c->state != ConnState::Lost) c->state = ConnState::Closed;
      lib->failures.push_back("disconnect from " + c->database + " failed: " + op->outcome.text);
    }
  }
  lib->post(posts);
  return 0;
}

/* Runs the callbacks of one operation; the lock is taken only between them. */
int32_t run_callbacks(DatabaseService::Impl &lib, DbiHandle client, DbiHandle handle) {
  Operation *op;
  DbiCallback done;
  void *context;
  size_t rows = 0;
  {
    Lock lock(lib.mutex);
    op = lib.operation(handle);
    if (op == nullptr) {
      lib.trace_error("dbiDispatch: operation " + std::to_string(handle) + " is unknown");
      return -1;
    }
    if (op->client != client)
      lib.trace_error("dbiDispatch: operation " + std::to_string(handle) + " belongs to client " +
                      std::to_string(op->client) + ", not " + std::to_string(client));
    Connection *c = lib.connection(op->connection);
    if (c != nullptr && op->in_group) lib.commit_group(*c);
    done = op->done;
    context = op->context;
    if (op->kind == OpKind::Lost && c != nullptr) {
      done = c->lost;
      context = c->lost_context;
    }
    if (op->rows && op->outcome.ok() && op->row != nullptr) rows = op->rows->rows();
  }
  /* Only this dispatch ends the operation, so it stays where it is while
  ** its callbacks run, and its current row is this process's own business.
  ** Finish ends it however the callbacks leave (a killed process unwinds
  ** through here). */
  op->outer = innermost_running;
  innermost_running = op;
  struct Finish {
    DatabaseService::Impl &lib;
    Operation *op;
    DbiHandle handle;
    ~Finish() {
      innermost_running = op->outer;
      Lock lock(lib.mutex);
      lib.finish(handle);
    }
  } finish{lib, op, handle};
  for (size_t i = 0; i < rows; i++) {
    op->current_row = i;
    op->row(context);
  }
  op->current_row = kNoRow;
  if (done != nullptr) done(context);
  return 0;
}

int32_t dbi_dispatch(DbiHandle client, SIGNAL **signal) {
  auto *lib = library();
  if (lib == nullptr || signal == nullptr || *signal == nullptr) return -1;
  DbiSignal copy{};
  bool ours = (*signal)->sig_no == DBI_SIGNO && sigsize(signal) >= sizeof(DbiSignal);
  if (ours) copy = *reinterpret_cast<DbiSignal *>(*signal);
  free_buf(signal);
  if (!ours) {
    lib->trace_error("dbiDispatch: not a signal of the database client");
    return -1;
  }
  if (copy.kind != kOperationDone) return 0; /* an environment event stays queued in its environment */
  return run_callbacks(*lib, client, copy.handle);
}

int32_t dbi_get_error(DbiHandle connection, char *text, int32_t size, int32_t *native) {
  for (Operation *op = innermost_running; op != nullptr; op = op->outer)
    if (op->connection == connection) return report(op->outcome, text, size, native);
  auto *lib = library();
  if (lib == nullptr) return DBI_ERR_BAD_HANDLE;
  Lock lock(lib->mutex);
  if (Connection *c = lib->connection(connection)) return report(c->last, text, size, native);
  return report(fault(DBI_ERR_BAD_HANDLE, "unknown connection handle"), text, size, native);
}

int32_t dbi_get_transaction_error(DbiHandle transaction, char *text, int32_t size, int32_t *native) {
  if (Operation *op = running_operation(transaction)) return report(op->outcome, text, size, native);
  auto *lib = library();
  if (lib == nullptr) return DBI_ERR_BAD_HANDLE;
  Lock lock(lib->mutex);
  if (Operation *op = lib->operation(transaction)) return report(op->outcome, text, size, native);
  return report(fault(DBI_ERR_BAD_HANDLE, "unknown transaction handle"), text, size, native);
}

int32_t get_column(Operation &op, const char *column, void *buffer, int32_t size) {
  auto answer = [&](Outcome o) {
    if (o.ok()) op.last_call.clear(); /* keeps the text's room, unlike an assignment */
    else op.last_call = std::move(o);
    return op.last_call.ok() ? 1 : 0;
  };
  if (!op.rows || op.current_row == kNoRow) return answer(fault(DBI_ERR_NO_CURRENT_ROW, "no current row"));
  if (column == nullptr) return answer(fault(DBI_ERR_BAD_ARGUMENT, "no column name"));
  const auto &names = op.rows->columns;
  /* Row callbacks read the columns in one order row after row, so the
  ** column after the one found last (the first after the last) is looked
  ** at first, when no other column has its name. */
  thread_local size_t next_column __attribute__((tls_model("initial-exec"))) = 0;
  size_t found = names.size();
  if (next_column >= names.size()) next_column = 0;
  if (op.rows->distinct_columns && next_column < names.size() && same_name(names[next_column], column))
    found = next_column;
  for (size_t i = 0; i < names.size() && found == names.size(); i++)
    if (same_name(names[i], column)) found = i;
  if (found == names.size()) return answer(fault(DBI_ERR_NO_COLUMN, std::string("no column ") + column));
  next_column = found + 1;
  return answer(read_value(*op.rows, op.rows->cell(op.current_row, found), buffer, size));
}

int32_t dbi_get_column(DbiHandle query, const char *column, void *buffer, int32_t size) {
  if (Operation *op = running_operation(query)) return get_column(*op, column, buffer, size);
  auto *lib = library();
  if (lib == nullptr) return 0;
  Lock lock(lib->mutex);
  Operation *op = lib->operation(query);
  return op != nullptr ? get_column(*op, column, buffer, size) : 0;
}

int32_t dbi_get_last_error(DbiHandle query, char *text, int32_t size, int32_t *native) {
  if (Operation *op = running_operation(query)) return report(op->last_call, text, size, native);
  auto *lib = library();
  if (lib == nullptr) return DBI_ERR_BAD_HANDLE;
  Lock lock(lib->mutex);
  if (Operation *op = lib->operation(query)) return report(op->last_call, text, size, native);
  return report(fault(DBI_ERR_BAD_HANDLE, "unknown query handle"), text, size, native);
}

/* Data-change subscriptions are not offered, so no row has an identifier. */
int32_t dbi_get_row_id(DbiHandle query) {
  auto *lib = library();
  if (lib == nullptr) return -1;
  Lock lock(lib->mutex);
  if (Operation *op = lib->operation(query))
    op->last_call = fault(DBI_ERR_NOT_SUPPORTED, "no data-change callback is running");
  return -1;
}

/* ---- the words nobody calls ---- */

template <int Word>
intptr_t unsupported_word() {
  Node *node = Node::current();
  std::string text = "database client word " + std::to_string(Word) + " is not supported";
  if (node != nullptr) platform_trace(*node, 1, kObject, text);
  else fprintf(stderr, "%s\n", text.c_str());
  return -1;
}

template <size_t... I>
void fill_unsupported(VirtaDbWord *words, std::index_sequence<I...>) {
  ((words[I] = reinterpret_cast<VirtaDbWord>(&unsupported_word<static_cast<int>(I) + 1>)), ...);
}

VirtaDbApi build_table() {
  VirtaDbWord words[VIRTA_DB_API_WORDS];
  fill_unsupported(words, std::make_index_sequence<VIRTA_DB_API_WORDS>());
  VirtaDbApi api;
  static_assert(sizeof words == sizeof api);
  memcpy(&api, words, sizeof api);
  add_sql_cli_words(api);
  api.dbiConnect = dbi_connect;
  api.dbiGetError = dbi_get_error;
  api.dbiDisconnect = dbi_disconnect;
  api.dbiInit = dbi_init;
  api.dbiGetClient = dbi_get_client;
  api.dbiDispatch = dbi_dispatch;
  api.dbiExecute = dbi_execute;
  api.dbiGetTransactionError = dbi_get_transaction_error;
  api.dbiQuery = dbi_query;
  api.dbiGetRowId = dbi_get_row_id;
  api.dbiGetColumn = dbi_get_column;
  api.dbiGetLastError = dbi_get_last_error;
  return api;
}

}  // namespace

const VirtaDbApi &DatabaseService::api() {
  static const VirtaDbApi table = build_table();
  return table;
}

}  // namespace host
