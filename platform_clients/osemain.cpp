/*
** Load-module start-up (see osemain.h).
**
** startLoadModule runs in the module's main process: early hooks, table
** checks, creation passes over the static table (an entry whose block or
** redirection targets do not exist yet waits for a later pass), late hooks,
** start, and then supervision: the death of any static process ends the
** whole module, anything else sent to the main process is reported.
*/
#include "osemain.h"

#include <cstring>
#include <vector>

namespace {

// Passed as the source-unit name to error_fl and error2_fl.
constexpr char kUnit[] = "osemain";

// osemainProcess always stores 0 in the first word of a process entry, so a nonzero first word
// marks a block entry.
bool isBlock(const void *entry) { return *static_cast<const uint32_t *>(entry) != 0; }

// created counts creations and resolved redirections in one pass, and any such progress means
// another pass runs; waiting records an entry that was skipped because something it needs is not
// there yet.
struct Pass {
  uint32_t created = 0;
  bool waiting = false;
};

// The error is reported first, then the block of the calling process is killed.
void fail(OSERRCODE code, unsigned line) {
  error_fl(code, kUnit, line);
  killOwnBlock();
}

// A bid of 1 set by markBlocksWithoutProcesses also counts as created here, so such blocks are
// never created.
void createBlock(OsemainBlockEntry *b, Pass &pass) {
  if (b->bid != 0) return;
  bool hasServer = b->remoteCallServer != &osemainNoServer;
  // A block with a remote-call server is created only once the server's pid is nonzero.
  if (hasServer && *b->remoteCallServer == 0) return; /* its server comes in a later pass */
  b->bid = create_block(b->name, b->user, hasServer, hasServer ? *b->remoteCallServer : 0, b->supervisorMode);
  pass.created++;
  if (b->poolSize == 0) return;
  // Counts the leading nonzero sizes, up to four: {31, 63, 0, 0} gives 2.
  auto count = [](const uint32_t sizes[4]) {
    uint32_t n = 0;
    while (n < 4 && sizes[n] != 0) n++;
    return n;
  };
  b->signalSizeCount = count(b->signalSizes);
  b->stackSizeCount = count(b->stackSizes);
  create_pool(b->bid, b->poolBase, b->poolSize, b->signalSizeCount, b->signalSizes, b->stackSizeCount,
              b->stackSizes);
}

void createProcess(OsemainProcessEntry *p, Pass &pass) {
  if (*p->pid != 0) return;
  // A process in the own block is created with block id 0; any other waits until its block has a
  // bid.
  bool ownBlock = p->block == &osemainOwnBlock;
  if (!ownBlock && p->block->bid == 0) {
    pass.waiting = true;
    return;
  }
  if (p->redirection != nullptr && !p->redirection->resolved) {
    pass.waiting = true;
    return;
  }
  const uint32_t *redirection =
      p->redirection ? reinterpret_cast<const uint32_t *>(p->redirection->items) : nullptr;
  *p->pid = create_process(static_cast<PROCESS_TYPE>(p->type), p->name, p->entry, p->stackSize, p->priority,
                           p->timeSlice, ownBlock ? 0 : p->block->bid, redirection, p->vector, 0);
  // Attaching means the main process receives OS_ATTACH_SIG when this process dies, and supervise
  // turns that signal into killOwnBlock.
  attach(nullptr, *p->pid);
  pass.created++;
}

/* Rewrites a redirection record into the kernel's form once every target
** (and the default target, unless there is none) has been created. */
bool resolveRedirection(OsemainRedirection *r) {
  // Copies items up to and including the one marked last; the record must contain such an item.
  std::vector<OsemainRedirectionItem> items;
  for (size_t i = 0;; i++) {
    items.push_back(r->items[i]);
    if (r->items[i].last) break;
  }
  for (const auto &item : items) {
    // Only the last item may point at osemainNoDefault, and that item is the only one that needs
    // no pid.
    bool noDefault = item.last && item.target == &osemainNoDefault;
    if (!noDefault && *item.target->pid == 0) return false;
  }
  const OsemainRedirectionItem &last = items.back();
  // The kernel form is the item count, then the default pid, then signal/pid pairs: with A on
  // signal 5, B on signal 7 and default C, it gives {3, pidC, 5, pidA, 7, pidB}.
  std::vector<uint32_t> form{static_cast<uint32_t>(items.size()),
                             last.target == &osemainNoDefault ? 0u : *last.target->pid};
  for (size_t i = 0; i + 1 < items.size(); i++) {
    form.push_back(items[i].signalNumber);
    form.push_back(*items[i].target->pid);
  }
  memcpy(r->items, form.data(), form.size() * sizeof(uint32_t));
  // Once resolved is set, createProcess passes items to the kernel as the rewritten form, and
  // resolveSweep skips this record.
  r->resolved = 1;
  return true;
}

// A newly resolved redirection counts as progress, so creationPasses runs one more pass, and that
// pass creates the process that was waiting.
void resolveSweep(OsemainConfig *config, Pass &pass) {
  for (uint32_t i = 0; i < config->blockCount + config->processCount; i++) {
    if (isBlock(config->entries[i])) continue;
    auto *p = static_cast<OsemainProcessEntry *>(config->entries[i]);
    if (*p->pid != 0 || p->redirection == nullptr || p->redirection->resolved) continue;
    if (resolveRedirection(p->redirection)) pass.created++;
  }
}

// A block that no process entry names gets bid 1, so createBlock and startAll both skip it.
void markBlocksWithoutProcesses(OsemainConfig *config) {
  uint32_t total = config->blockCount + config->processCount;
  for (uint32_t i = 0; i < total; i++) {
    if (!isBlock(config->entries[i])) continue;
    auto *b = static_cast<OsemainBlockEntry *>(config->entries[i]);
    bool named = false;
    for (uint32_t j = 0; j < total && !named; j++)
      named = !isBlock(config->entries[j]) && static_cast<OsemainProcessEntry *>(config->entries[j])->block == b;
    if (!named) b->bid = 1;
  }
}

/* Passes until one creates nothing; true when something is still waiting. */
bool creationPasses(OsemainConfig *config) {
  // A process listed before its block is skipped in pass 1 while the block is created; pass 2
  // creates the process, and pass 3 creates nothing, so the loop ends with waiting false.
  Pass pass;
  do {
    pass = Pass{};
    for (uint32_t i = 0; i < config->blockCount + config->processCount; i++) {
      if (isBlock(config->entries[i]))
        createBlock(static_cast<OsemainBlockEntry *>(config->entries[i]), pass);
      else
        createProcess(static_cast<OsemainProcessEntry *>(config->entries[i]), pass);
    }
    resolveSweep(config, pass);
  } while (pass.created != 0);
  return pass.waiting;
}

// Processes in other blocks start through start(bid) on their block, so only own-block processes
// are started one by one.
void startAll(OsemainConfig *config) {
  for (uint32_t i = 0; i < config->blockCount + config->processCount; i++) {
    if (isBlock(config->entries[i])) {
      auto *b = static_cast<OsemainBlockEntry *>(config->entries[i]);
      if (b->bid != 1) start(b->bid);
    } else {
      auto *p = static_cast<OsemainProcessEntry *>(config->entries[i]);
      if (p->block == &osemainOwnBlock) start(*p->pid);
    }
  }
}

// The counts are rebuilt from the table each time, and every process pid is zeroed so creation
// starts from nothing.
void buildEntryList(const OsemainModule &module) {
  OsemainConfig *config = module.config;
  config->blockCount = 0;
  config->processCount = 0;
  for (size_t i = 0; i < module.tableLength; i++) (isBlock(module.table[i]) ? config->blockCount : config->processCount)++;
  // Space for at least one pointer is allocated, so an empty table still gets a buffer;
  // startLoadModule frees it after startAll.
  SIGNAL *list = alloc(static_cast<OSBUFSIZE>(sizeof(void *) * (module.tableLength ? module.tableLength : 1)), 0);
  config->entries = reinterpret_cast<void **>(list);
  for (size_t i = 0; i < module.tableLength; i++) {
    config->entries[i] = module.table[i];
    if (!isBlock(module.table[i])) *static_cast<OsemainProcessEntry *>(module.table[i])->pid = 0;
  }
}

// Any signal is accepted: OS_ATTACH_SIG, which the attach in createProcess causes, kills the whole
// block, and every other signal is reported with its buffer address, then freed.
[[noreturn]] void supervise() {
  static const SIGSELECT anySignal[] = {0};
  for (;;) {
    SIGNAL *sig = receive(anySignal);
    if (sig->sig_no == OS_ATTACH_SIG) killOwnBlock();
    error2_fl(OSEMAIN_EUNEXPECTED, reinterpret_cast<OSADDRESS>(sig), kUnit, __LINE__);
    free_buf(&sig);
  }
}

}  // namespace

// These three objects are sentinels compared only by address: the module's own block, no
// remote-call server, and no default redirection target.
OsemainBlockEntry osemainOwnBlock = {};
PROCESS osemainNoServer = 0;
const OsemainProcessEntry osemainNoDefault = {};

// Kills the block of the calling process, which ends every process in that block.
void killOwnBlock() { kill_proc(get_bid(current_process())); }
void osemainUserHook() {}
void osemainCrtHook() {}

void osemainMallocEnvHook() { set_env(get_bid(current_process()), "MALLOC_RETURN_ONLY_ON_SUCCESS", "TRUE"); }

// Early hooks run even before the format check; zeroing format and setting runOnce makes a second
// call fail with OSEMAIN_EBAD_CONFIG.
void startLoadModule() {
  const OsemainModule &module = osemainModule;
  OsemainConfig *config = module.config;
  osemainCrtHook();
  for (size_t i = 0; i < module.earlyHookCount; i++) module.earlyHooks[i]();
  if (config->format != OSEMAIN_FORMAT) fail(OSEMAIN_EBAD_CONFIG, __LINE__);
  config->format = 0;
  if (config->runOnce) fail(OSEMAIN_EBAD_CONFIG, __LINE__);
  config->runOnce = 1;
  buildEntryList(module);
  markBlocksWithoutProcesses(config);
  // Anything still waiting after the last pass is a dependency that can never be met, and the
  // module is ended.
  if (creationPasses(config)) fail(OSEMAIN_ENOT_CREATED, __LINE__);
  // Late hooks see every created pid while no created process has yet been started.
  for (size_t i = 0; i < module.lateHookCount; i++) module.lateHooks[i]();
  startAll(config);
  // The entry list is needed only during creation and start, so its buffer is freed here and
  // entries is cleared.
  SIGNAL *list = reinterpret_cast<SIGNAL *>(config->entries);
  free_buf(&list);
  config->entries = nullptr;
  supervise();
}
