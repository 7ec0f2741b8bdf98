/*
** The node program: one processor with its platform services and the load
** modules named on the command line.
**
** Its options, what each does and its default are the table of options
** (node_options.cpp), which the parser looks every option up in and which
** "node --help" prints with the words of every request and the settings
** (node.cpp) --set takes; its exit statuses are exit_status.h's. What
** neither says:
**
** A run goes in this order: the links and the System Manager stand-in; the
** modules (once every process of the node waits for something,
** idle_probe.h, each module's block and processes are printed); the
** triggers (upgrade_driver.h); the requests, only when every trigger
** succeeded (traffic_requests.h); the --shell lines, each once the command
** it names is registered; then the control socket (node_control.h). A run
** without --trigger or --request lasts --run-ms.
**
** Every database file is checked before anything runs (database_checks.h),
** as are a database name given two files and a --trace file in a folder
** that does not exist. Every file the run writes is first asked what it is
** (host::what_is_at), and each option takes only its own kinds (the trace
** file, the disk images, the control socket: node.md lists them); two
** options that would write one file, and one module given twice, end the
** program too. A relative FILE is taken from the working directory.
**
** Every number of an option is a whole number in decimal digits within its
** range (a trace mask may be 0x hexadecimal); any other value is a usage
** error. What the run does goes to stdout, what went wrong (a trigger not
** sent or failed, with what to do next; a time-out; a request without an
** answer) to stderr; while it waits, a terminal shows which step of how
** many the run is at and how long it has taken (run_progress.h). A
** --trace-mask for an object that no module has made once they have
** started is named on stderr.
**
** --link NAME=listen takes the other's connection on 127.0.0.1 and, where
** the machine has it, on ::1; NAME=connect resolves HOST (a name, an IPv4
** address or an IPv6 address, bare or in brackets) at the start. A HOST
** that does not resolve, and a link without a NAME, with a NAME that holds
** "/" (the other processor's processes are hunted as "NAME/process") or
** with another link's NAME, end the program at once.
**
** The private copies of the modules in the temporary folder go on every way
** out: the end of the run, a halt, an error, and SIGINT, SIGTERM or SIGHUP
** (which end a run that has no end of its own, and end any other run at
** once, as they would by default; one ignored when the program started,
** as nohup ignores SIGHUP, stays ignored). A run of triggers that such a
** signal ends says on stderr, in one line, what to do next
** (interruption_advice.h).
**
** A --shell line waits for its command until --shell-wait-ms pass without
** a new command registered: a misspelled one ends soon after the modules'
** commands have come, with the list of those there are. Tarnik's come only
** after its start handshake, which is said when nothing answers it.
*/
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database_checks.h"
#include "database_files.h"
#include "exit_status.h"
#include "idle_probe.h"
#include "interruption_advice.h"
#include "link.h"
#include "module_loader.h"
#include "node.h"
#include "node_control.h"
#include "node_options.h"
#include "node_tables.h"
#include "run_progress.h"
#include "shell.h"
#include "system_manager.h"
#include "tarnik_peers.h"
#include "tarnik_protocol.h"
#include "traffic_requests.h"
#include "upgrade_driver.h"
#include "upgrade_record.h"

namespace {

std::atomic<bool> stop_on_signal{false}; /* a run until SIGINT, SIGTERM or SIGHUP is on */
std::atomic<bool> stop_requested{false};

/* Whether the program was started with the signal ignored (nohup ignores
** SIGHUP, a shell ignores SIGINT in a job it starts in the background
** without job control): it stays ignored, as whoever started the program
** asked. sigwait would take even an ignored signal. */
bool ignored_at_start(int sig) {
  struct sigaction now {};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

/* SIGINT, SIGTERM and SIGHUP go to one thread of their own (they are
** blocked before any other thread starts, and threads inherit that). A run
** until stopped ends at the first of them; otherwise, or at a second one,
** the program ends by the signal after removing the modules' copies. */
void watch_termination_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    if (!ignored_at_start(sig)) sigaddset(&set, sig);
  if (sigisemptyset(&set)) return;
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (stop_on_signal && !stop_requested) {
        stop_requested = true;
        continue;
      }
      if (std::string line = host::interrupted_line(sig); !line.empty()) fprintf(stderr, "%s\n", line.c_str());
      host::remove_private_copies();
      signal(sig, SIG_DFL);
      sigset_t just;
      sigemptyset(&just);
      sigaddset(&just, sig);
      pthread_sigmask(SIG_UNBLOCK, &just, nullptr);
      raise(sig);
    }
  }).detach();
}

/* What is wrong first, when known, then how the program is called. */
[[noreturn]] void usage(const std::string &why = "") {
  if (!why.empty()) fprintf(stderr, "node: %s\n", why.c_str());
  fprintf(stderr, "%s(node --help explains every option)\n", host::node_synopsis().c_str());
  exit(host::kExitUnusable);
}

/* "--root takes DIR" */
[[noreturn]] void value_missing(const host::NodeOptionInfo &option) {
  usage(std::string(option.name) + " takes " + option.words);
}

/* "--request NAME WORD...": the words run up to the next option. */
host::TrafficRequest request_option(int argc, char **argv, int &i) {
  if (i + 1 >= argc) value_missing(*host::find_node_option("--request"));
  std::string name = argv[++i];
  std::vector<std::string> words;
  while (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) words.push_back(argv[++i]);
  std::string error;
  std::optional<host::TrafficRequest> request = host::parse_traffic_request(name, words, error);
  if (!request) {
    fprintf(stderr, "node: %s\n", error.c_str());
    exit(host::kExitUnusable);
  }
  return *request;
}

/* A whole number from low to high in decimal digits (hexadecimal with 0x
** where hex_allowed: trace masks); anything else ends the program with
** status 2. */
uint64_t number(const std::string &option, const std::string &text, uint64_t low, uint64_t high,
                bool hex_allowed = false) {
  std::optional<int64_t> n =
      host::whole_number(text, static_cast<int64_t>(low), static_cast<int64_t>(high), hex_allowed);
  if (!n) {
    fprintf(stderr, "node: %s takes a whole number from %llu to %llu, not \"%s\"\n", option.c_str(),
            static_cast<unsigned long long>(low), static_cast<unsigned long long>(high), text.c_str());
    exit(host::kExitUnusable);
  }
  return static_cast<uint64_t>(*n);
}

uint32_t milliseconds(const std::string &option, const std::string &text, uint64_t low = 0) {
  return static_cast<uint32_t>(number(option, text, low, host::kLongestMs));
}

/* "--link takes NAME=listen:PORT|..., not "cpuB"" */
[[noreturn]] void not_taken(const char *option, const std::string &text) {
  usage(std::string(option) + " takes " + host::find_node_option(option)->words + ", not \"" + text + "\"");
}

/* "NAME=VALUE" as NAME and VALUE; text without "=" is not what the option takes. */
std::pair<std::string, std::string> split(const std::string &kv, const char *option = "--db") {
  size_t eq = kv.find('=');
  if (eq == std::string::npos) not_taken(option, kv);
  return {kv.substr(0, eq), kv.substr(eq + 1)};
}

/* The module is named by its block, which the loader names after the
** module's main process: that name stays when no process of it is left
** (after a halt, say). */
void print_module(host::Node &node, PROCESS bid) {
  host::Kernel &k = node.kernel();
  auto pids = k.processes_of(bid);
  printf("module %s started: block 0x%x\n", k.block_name(bid).c_str(), bid);
  for (PROCESS pid : pids) printf("  process 0x%x %s\n", pid, k.process_name(pid).c_str());
}

/* Each module with the processes its start-up made, once every process of
** the node waits for something (or the processor halted, or wait_ms
** passed); returns the milliseconds that took, and whether the modules
** started (started). */
uint32_t print_modules_once_started(host::Node &node, const std::vector<PROCESS> &blocks, uint32_t wait_ms,
                                    bool &started) {
  auto begun = std::chrono::steady_clock::now();
  started = host::wait_until_idle(node, wait_ms);
  for (PROCESS bid : blocks) print_module(node, bid);
  fflush(stdout);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
  return static_cast<uint32_t>(std::min<int64_t>(took.count(), UINT32_MAX));
}

/* "NAME=listen:PORT" or "NAME=connect:HOST:PORT", read when the command
** line is, so that a wrong one ends the program before anything starts:
** HOST is resolved then, and one that does not resolve ends it too. HOST
** is what comes before the last colon; an IPv6 address may stand in
** brackets. */
struct LinkAddress {
  std::string name;
  bool listen = false;
  std::vector<host::LinkPeerAddress> peer;
  uint16_t port = 0;
};

/* A link's name is how the other processor's processes are hunted
** ("NAME/process"): it must be there, hold no "/" (a hunt goes to the link
** named before its first "/", so links "cpu" and "cpu/B" would both take
** the hunts of "cpu/B/process"), and no other link may have it, or the
** hunts would reach only one of the two processors. Checked before the
** host is resolved. */
void check_link_name(const std::string &spec, const std::string &name, const std::vector<LinkAddress> &known) {
  if (name.empty()) {
    fprintf(stderr, "node: --link \"%s\" has no name before \"=\"\n", spec.c_str());
    exit(host::kExitUnusable);
  }
  if (name.find('/') != std::string::npos) {
    fprintf(stderr, "node: --link %s: a link name cannot hold \"/\" (processes are hunted as NAME/process)\n",
            name.c_str());
    exit(host::kExitUnusable);
  }
  for (const LinkAddress &other : known) {
    if (other.name != name) continue;
    fprintf(stderr, "node: --link %s is given twice: each link needs a name of its own\n", name.c_str());
    exit(host::kExitUnusable);
  }
}

LinkAddress link_address(const std::string &spec, const std::vector<LinkAddress> &known) {
  auto [name, how] = split(spec, "--link");
  check_link_name(spec, name, known);
  LinkAddress a{name, false, {}, 0};
  if (how.rfind("listen:", 0) == 0) {
    a.listen = true;
    a.port = static_cast<uint16_t>(number("--link", how.substr(7), 0, 65535));
  } else if (how.rfind("connect:", 0) == 0) {
    std::string rest = how.substr(8);
    size_t colon = rest.rfind(':');
    if (colon == std::string::npos) not_taken("--link", spec);
    std::string host = rest.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (host.empty()) not_taken("--link", spec);
    a.port = static_cast<uint16_t>(number("--link", rest.substr(colon + 1), 1, 65535));
    std::string why;
    a.peer = host::resolve_link_host(host, a.port, why);
    if (a.peer.empty()) {
      fprintf(stderr, "node: %s\n", why.c_str());
      exit(host::kExitUnusable);
    }
  } else {
    not_taken("--link", spec);
  }
  return a;
}

std::unique_ptr<host::SocketLinkEnd> open_link(host::Node &node, const LinkAddress &a) {
  if (a.listen) return host::SocketLinkEnd::listen(node, a.name, a.port);
  return host::SocketLinkEnd::connect(node, a.name, a.peer);
}

/* Each database name has one file: a second --db for a name (two without a
** name among them) would silently replace the first. */
void check_db_name(const std::string &name, const std::string &file, const host::NodeConfig &config) {
  auto given = config.settings.find("db." + name);
  if (given == config.settings.end()) return;
  if (name == "default")
    fprintf(stderr, "node: --db FILE is given twice (%s and %s): one file stands for every database not named; "
                    "name the others with --db NAME=FILE\n", given->second.c_str(), file.c_str());
  else
    fprintf(stderr, "node: --db gives database %s two files (%s and %s): each database has one\n", name.c_str(),
            given->second.c_str(), file.c_str());
  exit(host::kExitUnusable);
}

struct Options {
  host::NodeConfig config;
  std::vector<std::string> db_files;
  bool create_db = false;
  std::vector<std::string> modules, shell_lines;
  std::vector<LinkAddress> links;
  std::string system_manager_link, control_path;
  bool ok_mount = false, ok_sync = false;
  unsigned run_ms = 1000;
  unsigned shell_wait_ms = 1000;
  host::UpgradeDrive drive;
  std::vector<host::TrafficRequest> requests;
};

/* The help, with the defaults a run starts from, on stdout. */
[[noreturn]] void help(const Options &defaults) {
  host::print_node_help(stdout, {defaults.drive.settle_ms, defaults.drive.timeout_ms, defaults.run_ms,
                                 defaults.shell_wait_ms});
  exit(host::kExitDone);
}

/* What each option that writes a file other than a database takes (what
** is there, host::what_is_at): a user who mistypes one path loses nothing. */
const char kTraceTakes[] =
    "nothing there, or a file that is none of the run's databases or disk images and no database, upgrade record "
    "or kept copy at all";
const char kImageTakes[] = "nothing there, or a file that is no database, upgrade record or kept copy";

bool takes_plain_file(const host::PathKind &kind) {
  return kind.kind == host::PathKind::Nothing || kind.kind == host::PathKind::EmptyFile ||
         kind.kind == host::PathKind::OtherFile;
}

/* "--trace P is the upgrade record of database D: --trace takes ...; name
** another file"; given is how the option names the path ("--trace " or
** "--set disk.hd0="), option what it takes ("--trace", "disk.hd0=FILE"). */
[[noreturn]] void wrong_kind(const std::string &given, const std::string &option, const std::string &path,
                             const host::PathKind &kind, const std::string &takes) {
  usage(given + host::what_is_at_text(path, kind) + ": " + option + " takes " + takes + "; name another file");
}

/* A file the run writes (the trace file) is of a kind it may write, and goes
** into a folder that exists: otherwise the whole run would go by without it. */
void check_written_file(const char *option, const std::string &file) {
  host::PathKind kind = host::what_is_at(file);
  if (kind.kind == host::PathKind::Folder) usage(std::string(option) + " " + file + " is a folder: it takes a file");
  if (!takes_plain_file(kind)) wrong_kind(std::string(option) + " ", option, file, kind, kTraceTakes);
  if (std::string refusal = host::folder_refusal(file, host::FolderUse::Write, "mkdir -p makes it"); !refusal.empty())
    usage(std::string(option) + " " + file + ": " + refusal);
}

/* The image file of each --set disk.DEVICE=FILE (relative to --root, as the
** disk takes it): the disk writes its blocks into whatever file it opens. */
std::vector<std::pair<std::string, std::string>> disk_images(const host::NodeConfig &config) {
  std::vector<std::pair<std::string, std::string>> images;
  for (const auto &[key, value] : config.settings)
    if (key.rfind("disk.", 0) == 0 && key.size() > 5 && !value.empty())
      images.emplace_back("--set " + key + "=", value[0] == '/' ? value : config.root + "/" + value);
  return images;
}

void check_disk_images(const host::NodeConfig &config) {
  for (const auto &[option, image] : disk_images(config))
    if (host::PathKind kind = host::what_is_at(image); !takes_plain_file(kind))
      wrong_kind(option, option.substr(6) + "FILE", image, kind, kImageTakes);
}

/* Each file the run writes has one use: the trace file is no database or
** disk image of the run (one made by --create-db is not there yet), and no
** disk image is a database of the run or the control socket. Files of one
** use (two databases, two disks) are that use's to judge. */
void check_files_apart(const Options &o) {
  struct Use {
    std::string role, option, path;
  };
  auto absolute = [](const std::string &path) { return std::filesystem::absolute(path).lexically_normal().string(); };
  std::vector<Use> uses;
  for (const std::string &db : o.db_files) uses.push_back({"--db", "--db", db});
  if (!o.config.trace_file.empty()) uses.push_back({"--trace", "--trace", absolute(o.config.trace_file)});
  for (const auto &[option, image] : disk_images(o.config)) uses.push_back({"--set disk", option, absolute(image)});
  if (!o.control_path.empty()) uses.push_back({"--control", "--control", absolute(o.control_path)});
  for (size_t i = 0; i < uses.size(); i++)
    for (size_t j = i + 1; j < uses.size(); j++)
      if (uses[i].role != uses[j].role && host::same_file(uses[i].path, uses[j].path))
        usage(uses[i].option + (uses[i].option.ends_with("=") ? "" : " ") + uses[i].path + " and " + uses[j].option +
              (uses[j].option.ends_with("=") ? "" : " ") + uses[j].path +
              " name one file: each file of the run has one use; name another file");
}

/* Each module is loaded once: two loads of one module (one file given
** twice, or two copies of it) would subscribe two clients of one name, and
** the second would convert what the first converted. Modules are told apart
** by their own name (OSE_LM_MAIN_NAME in their LMCONF), not their file's. */
void check_modules_once(const std::vector<std::string> &modules) {
  std::map<std::string, std::string> loaded; /* module name: the --module that loads it */
  for (const std::string &module : modules) {
    std::string name = host::module_name(module);
    if (name.empty()) continue; /* the loader says what is wrong with the file */
    auto [first, fresh] = loaded.emplace(name, module);
    if (!fresh)
      usage("--module " + module + " is the module " + name + ", which --module " + first->second +
            " loads already: each module is loaded once");
  }
}

/* The node's file system lives below --root: a folder that exists. */
void check_root(const std::string &root) {
  std::error_code ignored;
  if (std::filesystem::is_directory(root, ignored)) return;
  bool there = std::filesystem::exists(root, ignored);
  usage("--root " + root + (there ? " is a file" : " does not exist") +
        ": it takes the folder of the node's file system (mkdir makes one)");
}

Options parse(int argc, char **argv) {
  Options o;
  o.config.virtual_time = false;
  std::set<std::string> given;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i] == std::string("-h") ? "--help" : argv[i];
    const host::NodeOptionInfo *option = host::find_node_option(arg);
    if (option == nullptr) usage("unknown option " + arg);
    given.insert(arg);
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) value_missing(*option);
      return argv[++i];
    };
    if (arg == "--module") o.modules.push_back(value());
    else if (arg == "--root") o.config.root = value();
    else if (arg == "--trace") o.config.trace_file = value();
    else if (arg == "--trace-mask") {
      auto [name, mask] = split(value(), "--trace-mask");
      o.config.trace_masks[name] = static_cast<uint32_t>(number("--trace-mask", mask, 0, UINT32_MAX, true));
    } else if (arg == "--set") {
      auto [key, val] = split(value(), "--set");
      if (std::string refusal = host::setting_refusal(key, val); !refusal.empty()) {
        fprintf(stderr, "node: %s\n", refusal.c_str());
        exit(host::kExitUnusable);
      }
      o.config.settings[key] = val;
    } else if (arg == "--db") {
      std::string db = value();
      auto [name, file] = db.find('=') == std::string::npos ? std::pair{std::string("default"), db} : split(db);
      if (file.empty()) usage();
      /* The file the path names, as the system reads it: links resolved before
      ** "..", so that its record, copies and lock are those of that file. */
      file = host::resolved_database_path(std::filesystem::absolute(file).string());
      check_db_name(name, file, o.config);
      o.config.settings["db." + name] = file;
      o.db_files.push_back(file);
    } else if (arg == "--create-db") o.create_db = true;
    else if (arg == "--trigger") o.drive.triggers.push_back(value());
    else if (arg == "--request") o.requests.push_back(request_option(argc, argv, i));
    else if (arg == "--help") help(Options{});
    else if (arg == "--settle-ms") o.drive.settle_ms = milliseconds(arg, value());
    else if (arg == "--timeout-ms") o.drive.timeout_ms = milliseconds(arg, value(), 1);
    else if (arg == "--virtual-time") o.config.virtual_time = true;
    else if (arg == "--run-ms") o.run_ms = milliseconds(arg, value());
    else if (arg == "--shell") o.shell_lines.push_back(value());
    else if (arg == "--shell-wait-ms") o.shell_wait_ms = milliseconds(arg, value());
    else if (arg == "--link") o.links.push_back(link_address(value(), o.links));
    else if (arg == "--system-manager") o.system_manager_link = value();
    else if (arg == "--ok-mount") o.ok_mount = true;
    else if (arg == "--ok-sync") o.ok_sync = true;
    else if (arg == "--control") o.control_path = value();
    else if (arg == "--send") usage("--send goes alone: node --send SOCKET LINE");
    else usage(arg + " is in the table of options, but the parser does not take it");
  }
  std::string missing;
  for (const host::NodeOptionInfo &required : host::node_options())
    if (required.required() && given.count(required.name) == 0)
      missing += (missing.empty() ? "" : "\nnode: ") + host::node_option_form(required) + " is missing: " +
                 required.does;
  if (!missing.empty()) usage(missing);
  for (const char *permission : {"--ok-mount", "--ok-sync"})
    if (given.count(permission) != 0 && o.system_manager_link.empty())
      usage(std::string(permission) + " is a permission of the System Manager stand-in: it needs --system-manager LINK");
  check_root(o.config.root);
  if (!o.config.trace_file.empty()) check_written_file("--trace", o.config.trace_file);
  check_disk_images(o.config);
  if (!o.control_path.empty())
    if (std::string refusal = host::control_path_refusal(o.control_path); !refusal.empty())
      usage("--control " + refusal);
  check_files_apart(o);
  check_modules_once(o.modules);
  return o;
}

/* A --trace-mask for an object that no module has made once they have
** started is likely a misspelled name: said on stderr (the mask stays, for
** an object made later). */
void name_unknown_trace_objects(host::Node &node, const host::NodeConfig &config) {
  for (const auto &[object, mask] : config.trace_masks)
    if (!node.traces().has_object(object))
      fprintf(stderr, "node: --trace-mask %s=0x%x: no trace object %s exists once the modules have started\n",
              object.c_str(), mask, object.c_str());
}

/* Tarnik registers its commands only after its start handshake: on a node
** where no process answers it (no --set tarnik.peers=1), they never come,
** however long the wait. */
bool tarnik_start_unanswered(host::Node &node) {
  return node.kernel().find_block(TARNIK_LM_MAIN_NAME) != 0 && node.kernel().find_process(TARNIK_START_PEER) == 0;
}

/* Why the command of a --shell line was not registered, for stderr. */
std::string unregistered_command(host::Node &node, const Options &o, const std::string &line) {
  std::string registered;
  for (const std::string &name : host::shell_command_names(node)) registered += " " + name;
  if (tarnik_start_unanswered(node))
    return "the command of \"" + line + "\" was not registered: Tarnik (" TARNIK_LM_MAIN_NAME ") registers its "
           "commands only after its start handshake, and no process " + TARNIK_START_PEER + " on this node answers "
           "it (--set tarnik.peers=1 starts stand-ins of the processes Tarnik talks to); the commands registered: "
           "help" + registered;
  return "the command of \"" + line + "\" was not registered within " + std::to_string(o.shell_wait_ms) +
         " ms of the last command registered (--shell-wait-ms); the commands registered: help" + registered +
         " (--shell help says what each does)";
}

/* Runs each --shell line once the command it names is registered; false
** when a command was not registered in time or failed. */
bool run_shell_lines(host::Node &node, const Options &o) {
  bool all_good = true;
  for (const auto &line : o.shell_lines) {
    if (node.kernel().halted()) break;
    printf("> %s\n", line.c_str());
    if (!host::shell_wait_for_command(node, line, o.shell_wait_ms)) {
      if (node.kernel().halted()) break;
      fprintf(stderr, "node: %s\n", unregistered_command(node, o, line).c_str());
      all_good = false;
      continue;
    }
    if (host::shell_run_and_print(node, line, stdout) != 0) all_good = false;
  }
  return all_good;
}

host::ExitStatus run(const Options &o) {
  host::ExitStatus status = host::kExitDone;
  host::Node node(o.config);
  std::optional<host::InterruptionAdvice> advice;
  if (!o.drive.triggers.empty()) advice.emplace(node);
  /* Links and the System Manager go before the node does. */
  std::vector<std::unique_ptr<host::SocketLinkEnd>> links;
  std::map<std::string, host::SocketLinkEnd *> by_name;
  for (const LinkAddress &address : o.links) {
    links.push_back(open_link(node, address));
    by_name[links.back()->name()] = links.back().get();
  }
  std::unique_ptr<host::SystemManager> manager;
  if (!o.system_manager_link.empty()) {
    if (by_name.count(o.system_manager_link) == 0)
      usage("--system-manager " + o.system_manager_link + " names no link (--link " + o.system_manager_link + "=...)");
    manager = std::make_unique<host::SystemManager>(node, o.system_manager_link);
    if (o.ok_mount) manager->ok_mount();
    if (o.ok_sync) manager->ok_start_sync();
  }
  host::register_node_commands(node, by_name, manager.get());
  std::vector<std::unique_ptr<host::ScriptedPeer>> tarnik_peers;
  if (node.setting_flag("tarnik.peers")) tarnik_peers = host::start_tarnik_peers(node);

  std::vector<PROCESS> blocks;
  for (const auto &m : o.modules) blocks.push_back(node.load_module(m));
  if (manager) manager->follow(*by_name[o.system_manager_link]);
  bool timed = o.drive.triggers.empty() && o.requests.empty();
  uint32_t run_ms = timed && o.run_ms == 0 ? 100 : o.run_ms;
  bool started = false;
  uint32_t started_ms =
      print_modules_once_started(node, blocks, timed && o.run_ms != 0 ? o.run_ms : o.drive.timeout_ms, started);
  if (started) name_unknown_trace_objects(node, o.config);

  bool halted;
  if (timed) {
    halted = node.kernel().wait_halted(run_ms - std::min(run_ms, started_ms));
  } else {
    if (!o.drive.triggers.empty()) {
      std::unique_ptr<host::ProgressDisplay> progress = host::ProgressDisplay::on_terminal(node, stdout);
      host::UpgradeDrive drive = o.drive;
      drive.modules_started = started;
      status = host::drive_upgrade(node, drive, progress ? progress->lines() : stdout,
                                   progress ? progress->error_lines() : stderr);
    }
    if (status == host::kExitDone && !o.requests.empty() && !node.kernel().halted())
      status = host::send_traffic_requests(node, o.requests, o.drive.timeout_ms, stdout, stderr);
    else if (!o.requests.empty())
      fprintf(stderr, "node: requests not sent: the triggers did not all succeed\n");
    halted = node.kernel().halted();
  }
  /* A status above kExitFailed ends the run at once: no shell line runs after it, and none lowers it. */
  if (!halted && status > host::kExitFailed && !o.shell_lines.empty())
    fprintf(stderr, "node: --shell lines not run: the run ended with status %d\n", status);
  else if (!halted && !run_shell_lines(node, o))
    status = std::max(status, host::kExitFailed);
  halted = node.kernel().halted();

  std::unique_ptr<host::ControlSocket> control;
  if (!o.control_path.empty()) control = std::make_unique<host::ControlSocket>(node, o.control_path);
  if (o.run_ms == 0 && o.drive.triggers.empty() && o.requests.empty()) {
    stop_on_signal = true;
    while (!stop_requested && !halted) halted = node.kernel().wait_halted(100);
  }
  for (const auto &e : node.kernel().error_log())
    printf("error 0x%08x extra 0x%lx in %s at %s:%u\n", e.code, static_cast<unsigned long>(e.extra),
           e.process.c_str(), e.file.c_str(), e.line);
  if (halted) {
    /* A halted processor is left as it stands: no teardown of its processes. */
    printf("processor halted: 0x%08x\n", node.kernel().halt_code());
    fflush(stdout);
    host::remove_private_copies();
    _exit(host::kExitHalted);
  }
  control.reset();
  links.clear();
  manager.reset();
  fflush(stdout);
  return status;
}

}  // namespace

#if defined(__SANITIZE_THREAD__)
/* A halted processor ends the program with its process threads standing, by
** design (see the halt above); the thread sanitizer would otherwise report
** them as leaked and change the exit status a halt must give. */
extern "C" const char *__tsan_default_options() { return "report_thread_leaks=0"; }
#endif

int main(int argc, char **argv) {
  if (argc >= 2 && std::string(argv[1]) == "--send") {
    if (argc == 4) return host::control_send(argv[2], argv[3]);
    usage(argc == 2 ? "--send takes SOCKET LINE: both are missing"
          : argc == 3 ? "--send takes SOCKET LINE: LINE is missing, the command line to run on the node"
                      : "--send takes SOCKET LINE: one LINE, in quotes where it has blanks");
  }
  Options o;
  try {
    o = parse(argc, argv);
  } catch (const std::logic_error &) { /* a number that is none */
    usage();
  }
  /* from here on a signal that ends a run of triggers says what is next, the checks of the databases included */
  o.drive.convert_done = host::convert_done_in;
  host::expect_triggers(o.drive.triggers);
  watch_termination_signals();
  if (host::ExitStatus refused = host::check_databases(o.db_files, o.create_db, o.config.settings);
      refused != host::kExitDone)
    return refused;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  signal(SIGPIPE, SIG_IGN); /* a peer that went away is seen where it is written to */
  try {
    return run(o);
  } catch (const std::exception &e) {
    fflush(stdout);
    fprintf(stderr, "node: %s\n", e.what());
    return host::kExitUnusable;
  }
}
