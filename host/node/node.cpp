/*
** A node: kernel, platform services and loaded modules (see node.h).
*/
#include "node.h"

#include <sys/stat.h>

#include <strings.h>

#include <cstring>
#include <mutex>
#include <sstream>

#include "database_client.h"
#include "module_loader.h"
#include "platform_services.h"
#include "sqlite_connection.h"
#include "trace_store.h"

namespace host {
namespace {

// Guards the kernel-to-node map below, because nodes are added and removed by constructors and
// destructors while Node::of may look them up from other threads.
std::mutex nodes_mutex;
// Maps each live kernel to the node that owns it, so that a process can find its node from its
// kernel alone.
std::map<Kernel *, Node *> nodes;

}  // namespace

// The trace store is made before the kernel. The node is registered under its kernel before the
// platform block and base services start, so Node::of already finds it while they start.
Node::Node(NodeConfig config, std::shared_ptr<Domain> domain) : config_(std::move(config)) {
  // Without a shared domain, the node makes one of its own, with virtual time as the config says.
  if (!domain) domain = std::make_shared<Domain>(config_.virtual_time);
  traces_ = std::make_unique<TraceStore>(config_.trace_file, config_.trace_masks);
  kernel_ = std::make_unique<Kernel>(config_.name, domain);
  {
    std::lock_guard<std::mutex> lock(nodes_mutex);
    nodes[kernel_.get()] = this;
  }
  // The volume folder is made only when a root is given; a failing mkdir, such as for a folder
  // that already exists, is ignored.
  if (!config_.root.empty()) mkdir(host_path("/c").c_str(), 0777); /* the node's volume "/c" */
  platform_block_ = kernel_->new_block("platform");
  start_base_services(*this);
}

Node::~Node() {
  // The kernel pointer is kept only as the map key, because kernel_ is reset before the entry is
  // erased.
  Kernel *k = kernel_.get();
  // LoadedModule may only be destroyed after every process of its module has ended, so the kernel
  // shuts down and goes first. Modules and then services follow.
  kernel_->shutdown(); /* every process ends before modules and services go */
  kernel_.reset();
  modules_.clear();
  services_.clear();
  std::lock_guard<std::mutex> lock(nodes_mutex);
  nodes.erase(k);
}

namespace {

using S = SettingInfo;

/* A family's key: the family and a word after it. */
bool in_family(const SettingInfo &s, const std::string &key) {
  // With key "rsq.result." and word "N", "rsq.result.7" matches, but "rsq.result." alone and
  // "rsq.result.x" do not. With word "DEVICE", any non-empty tail matches, as in "disk.hd0".
  size_t length = strlen(s.key);
  if (key.size() <= length || key.compare(0, length, s.key) != 0) return false;
  return strcmp(s.word, "N") != 0 || whole_number(key.substr(length), 0, UINT32_MAX).has_value();
}

bool is_family(const SettingInfo &s) { return s.key[strlen(s.key) - 1] == '.'; }

std::string quoted(const std::string &text) { return "\"" + text + "\""; }

/* A Flag setting's value: 1 on, 0 off; none for any other text. --set
** checks a value with it and setting_flag reads it with it. */
std::optional<bool> parse_flag(const std::string &value) {
  // Only the exact texts "0" and "1" count; " 1", "true" or "" give none.
  if (value == "0" || value == "1") return value == "1";
  return std::nullopt;
}

/* Why the value is not one the setting takes; "" when it is. */
std::string value_refusal(const SettingInfo &s, const std::string &key, const std::string &value) {
  std::string range = "from " + std::to_string(s.low) + " to " + std::to_string(s.high);
  switch (s.values) {
    case S::Text:
      return "";
    case S::Flag:
      return parse_flag(value) ? "" : key + " takes 0 or 1, not " + quoted(value);
    case S::Number:
      return parse_setting_numbers(s, value) ? "" : key + " takes a whole number " + range + ", not " + quoted(value);
    case S::Numbers:
      return parse_setting_numbers(s, value) ? ""
                                       : key + " takes whole numbers " + range + " separated by commas, not " +
                                             quoted(value);
    case S::Word: {
      std::string listed;
      // Words match in any case. The refusal lists them as "A, B or C": the last word, found by
      // comparing pointers with back(), gets " or ".
      for (const char *word : s.words) {
        if (strcasecmp(word, value.c_str()) == 0) return "";
        listed += (listed.empty() ? "" : word == s.words.back() ? " or " : ", ") + std::string(word);
      }
      return key + " takes " + listed + ", not " + quoted(value);
    }
  }
  // Reached only for a values kind outside the enum; such a value is taken.
  return "";
}

}  // namespace

const std::vector<SettingInfo> &node_settings() {
  // Built once, on the first call. Keys ending in "." ("disk.", "rsq.result.") are families that
  // take a word after them.
  static const std::vector<SettingInfo> settings = {
      {"db.journal_mode", "", S::Word, "", "SQLite's journal mode of every database", "WAL", 0, 0, db::kJournalModes},
      {"db.synchronous", "", S::Word, "", "SQLite's synchronous level", "NORMAL", 0, 0, db::kSynchronousLevels},
      {"db.busy_timeout_ms", "", S::Number, "", "the wait for a lock that another program holds on a database", "5000",
       0, kLongestMs},
      {"db.statement_log", "", S::Flag, "", "1: every statement of every connection is logged", "0"},
      {"db.agent", "", S::Flag, "", "0: no database agent process starts", "1"},
      {"db.publish", "", S::Flag, "", "0: the database publisher does not publish the database", "1"},
      {"db.publisher", "", S::Text, "NAME", "the name the database publisher publishes it under"},
      {"db.fail_statements", "", S::Text, "PATTERN", "test hook: statements that contain PATTERN fail"},
      {"db.hold_statements", "", S::Text, "PATTERN",
       "test hook: the node stops for good at a statement that contains PATTERN"},
      {"uc.versions", "", S::Numbers, "", "the protocol versions the upgrade control speaks", "1,2", 1, UINT32_MAX},
      {"uc.reject", "", S::Flag, "", "1: the upgrade control rejects every initiation", "0"},
      {"uc.subscribe_result", "", S::Number, "", "the result word of every subscription confirmation", "0", 0,
       UINT16_MAX},
      {"uc.publish", "", S::Flag, "", "0: the upgrade control does not publish itself", "1"},
      {"uc.backup", "", S::Flag, "", "0: no copy of the databases before an upgrade, and no record of it", "1"},
      {"uc.hold_copy", "", S::Flag, "", "test hook, 1: the upgrade control stops for good half way through a copy"},
      {"tarnik.peers", "", S::Flag, "",
       "1: stand-ins of the processes Tarnik talks to start, so its start completes", "0"},
      {"ns.refuse", "", S::Text, "SERVICE", "test hook: the name server refuses to publish SERVICE"},
      {"sysparam.file", "", S::Text, "FILE", "the system parameters file (default ROOT/sysparams)"},
      {"disk.", "DEVICE", S::Text, "FILE", "the image file of disk DEVICE (e.g. disk.hd0=/tmp/a.img)"},
      {"rsq.result.", "N", S::Number, "", "the result of function N of the error-reporting extension", "0",
       INT32_MIN, INT32_MAX},
  };
  return settings;
}

std::string setting_meaning(const SettingInfo &s) {
  // Without a default, only the meaning is given; with one it reads like "... (default 5000)".
  return s.default_value == nullptr ? s.meaning : std::string(s.meaning) + " (default " + s.default_value + ")";
}

std::string setting_form(const SettingInfo &s) {
  std::string values;
  switch (s.values) {
    case S::Text:
      values = s.text;
      break;
    case S::Flag:
      values = "0|1";
      break;
    case S::Number:
      values = std::to_string(s.low) + ".." + std::to_string(s.high);
      break;
    case S::Numbers:
      values = "N,N...";
      break;
    case S::Word:
      for (const char *word : s.words) values += (values.empty() ? "" : "|") + std::string(word);
      break;
  }
  // A family adds its word: "disk.DEVICE=FILE". A Number shows its range:
  // "db.busy_timeout_ms=0..2147483647".
  return std::string(s.key) + s.word + "=" + values;
}

const SettingInfo *find_setting(const std::string &key) {
  // A linear scan in table order; the first entry that matches wins.
  for (const SettingInfo &s : node_settings())
    if (is_family(s) ? in_family(s, key) : key == s.key) return &s;
  return nullptr;
}

std::string setting_refusal(const std::string &key, const std::string &value) {
  const SettingInfo *setting = find_setting(key);
  if (setting == nullptr)
    return "--set " + key + ": no service or stand-in reads this setting" +
           (key.rfind("db.", 0) == 0 ? " (a database file is named with --db NAME=FILE)" : "") +
           " (node --help lists the settings)";
  return value_refusal(*setting, key, value);
}

std::optional<std::vector<int64_t>> parse_setting_numbers(const SettingInfo &setting, const std::string &value) {
  std::vector<int64_t> numbers;
  std::stringstream items(value + ","); /* "1,,2" and "1," hold an empty item */
  for (std::string item; std::getline(items, item, ',');) {
    std::optional<int64_t> n = whole_number(item, setting.low, setting.high);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  // A Number setting takes exactly one item, so "5,6" is refused there but taken by a Numbers
  // setting.
  if (numbers.empty() || (setting.values == S::Number && numbers.size() != 1)) return std::nullopt;
  return numbers;
}

std::string setting_value(const std::map<std::string, std::string> &settings, const std::string &key) {
  auto given = settings.find(key);
  // A given value is returned even when the setting would not take it; readers of numbers and
  // flags check it themselves.
  if (given != settings.end()) return given->second;
  const SettingInfo *setting = find_setting(key);
  return setting == nullptr || setting->default_value == nullptr ? "" : setting->default_value;
}

std::vector<int64_t> setting_numbers(const std::map<std::string, std::string> &settings, const std::string &key) {
  const SettingInfo *setting = find_setting(key);
  if (setting == nullptr) return {};
  // A given value the setting does not take falls back to the default; uc.versions "abc" gives {1,
  // 2}.
  if (std::optional<std::vector<int64_t>> given = parse_setting_numbers(*setting, setting_value(settings, key)))
    return *given;
  if (setting->default_value == nullptr) return {};
  // With no default, or one the setting would not take, the result is empty.
  return parse_setting_numbers(*setting, setting->default_value).value_or(std::vector<int64_t>{});
}

int64_t setting_number(const std::map<std::string, std::string> &settings, const std::string &key) {
  std::vector<int64_t> numbers = setting_numbers(settings, key);
  return numbers.empty() ? 0 : numbers.front();
}

bool setting_flag(const std::map<std::string, std::string> &settings, const std::string &key) {
  // A given value other than "0" or "1", such as "yes", falls back to the table's default; a key
  // with no default is off.
  if (std::optional<bool> given = parse_flag(setting_value(settings, key))) return *given;
  const SettingInfo *setting = find_setting(key);
  return setting != nullptr && setting->default_value != nullptr && parse_flag(setting->default_value).value_or(false);
}

std::optional<int64_t> whole_number(const std::string &text, int64_t low, int64_t high, bool hex_allowed) {
  // A leading '-' is taken only when low is negative; otherwise "-1" fails the digit check below.
  bool negative = low < 0 && !text.empty() && text[0] == '-';
  std::string digits = negative ? text.substr(1) : text;
  // "0x" alone is not hex: it stays as decimal text, and its 'x' fails the digit check.
  bool hex = hex_allowed && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  if (hex) digits = digits.substr(2);
  // At most 18 decimal digits (below 10^18) or 15 hex digits (below 2^60) always fit in int64_t.
  // So stoull, the cast and the negation never overflow, though a longer text is refused even when
  // within range.
  if (digits.empty() || digits.size() > (hex ? 15u : 18u) ||
      digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return std::nullopt;
  int64_t n = static_cast<int64_t>(std::stoull(digits, nullptr, hex ? 16 : 10));
  if (negative) n = -n;
  if (n < low || n > high) return std::nullopt;
  return n;
}

// These members read config_.settings, so a value changed with set_setting counts for each read
// that follows.
std::string Node::setting(const std::string &key) const { return setting_value(config_.settings, key); }

int64_t Node::setting_number(const std::string &key) const { return host::setting_number(config_.settings, key); }

bool Node::setting_flag(const std::string &key) const { return host::setting_flag(config_.settings, key); }

std::vector<int64_t> Node::setting_numbers(const std::string &key) const {
  return host::setting_numbers(config_.settings, key);
}

std::string Node::host_path(const std::string &node_path) const {
  // Relative and empty paths are returned as given. With root "/tmp/n", "/c/x" becomes
  // "/tmp/n/c/x"; with an empty root an absolute path stays as it is.
  if (node_path.empty() || node_path[0] != '/') return node_path;
  return config_.root + node_path;
}

PROCESS Node::load_module(const std::string &shared_object) {
  // The module stays in modules_ until the node is destroyed, after its kernel has shut down.
  modules_.push_back(std::make_unique<LoadedModule>(*kernel_, shared_object));
  return modules_.back()->block();
}

PROCESS Node::start_platform_process(const std::string &name, std::function<void()> body, OSPRIORITY priority) {
  // The process is made in the platform block and then started, so it runs without a further call.
  PROCESS pid = kernel_->new_process(platform_block_, name, std::move(body), priority);
  kernel_->start_process(pid);
  return pid;
}

Node *Node::of(Kernel *kernel) {
  std::lock_guard<std::mutex> lock(nodes_mutex);
  auto it = nodes.find(kernel);
  // Null for a kernel that no live node owns.
  return it == nodes.end() ? nullptr : it->second;
}

// Null when the calling process's kernel belongs to no live node.
Node *Node::current() { return of(current_kernel()); }

}  // namespace host
