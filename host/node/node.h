/*
** A node: one processor with its platform processes and its load modules.
**
** The node owns a kernel instance, starts the platform services in a block
** of their own ("platform"), loads module shared objects the way the loader
** of the target does (module_loader.cpp) and keeps the settings the
** services read: file-system root, trace file, trace masks, databases.
** The node program (main.cpp) and the testkit both build on this class.
*/
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host_kernel.h"

namespace host {

class TraceStore;
class LoadedModule;

struct NodeConfig {
  std::string name = "node";
  std::string root;                 /* host folder that holds the node's file system ("/c/..." lives below it) */
  std::string trace_file;           /* readable trace output; empty: none */
  bool virtual_time = true;
  std::map<std::string, uint32_t> trace_masks; /* enable mask per trace object name */
  std::map<std::string, std::string> settings; /* free-form "key=value" settings that services read */
};

/* The settings that a platform stand-in or the node program reads, as
** --set gives them (each service's header tells what its own do), with
** what each takes; one table in node.cpp. The files of databases
** ("db.<name>") are not among them: the node program names them with --db,
** which checks them. */
struct SettingInfo {
  enum Values { Text, Flag, Number, Numbers, Word };
  const char *key;      /* a family ends in "." and takes a word after it: "disk." */
  const char *word;     /* what follows a family's key ("DEVICE"; "N": a whole number) */
  Values values;        /* Text: anything; Flag: 0 or 1; Number: from low to high; Numbers:
                        ** such numbers separated by commas; Word: one of words, in any case */
  const char *text;     /* the value's name for Text ("FILE") */
  const char *meaning;  /* what it does (a default that no value says, such as a path made from another, too) */
  const char *default_value = nullptr; /* the value when --set gives none; every reader takes it from here */
  int64_t low = 0, high = 0;
  std::vector<const char *> words = {};
};
const std::vector<SettingInfo> &node_settings();
/* What a setting does, with its default: "... (default 5000)". */
std::string setting_meaning(const SettingInfo &setting);
/* "db.journal_mode=DELETE|TRUNCATE|...", "disk.DEVICE=FILE", "uc.reject=0|1" */
std::string setting_form(const SettingInfo &setting);
/* The setting of that key, none for a key nobody reads. */
const SettingInfo *find_setting(const std::string &key);
/* Why --set KEY=VALUE cannot be taken (a key nobody reads, a value outside
** what the key takes), "" when it can. */
std::string setting_refusal(const std::string &key, const std::string &value);

/* The numbers of a value of a Number setting (one) or a Numbers setting
** (separated by commas), each in decimal digits within the setting's
** range; none when the value is not one the setting takes. --set checks a
** value with it, and every reader reads it with it, so that a value means
** what the check took it for. */
std::optional<std::vector<int64_t>> parse_setting_numbers(const SettingInfo &setting, const std::string &value);

/* A setting's value: the one given in settings, or the table's default
** ("" when it has none). */
std::string setting_value(const std::map<std::string, std::string> &settings, const std::string &key);
/* The numbers of a setting that takes numbers: the value given, read as
** --set checks it, or the table's default where none is given or the given
** one is none the setting takes (a test may set any text). */
std::vector<int64_t> setting_numbers(const std::map<std::string, std::string> &settings, const std::string &key);
/* The first of them; 0 when there is none. */
int64_t setting_number(const std::map<std::string, std::string> &settings, const std::string &key);
/* A Flag setting: on when its value is 1, off when 0; the table's default
** where none is given or the given one is neither (a test may set any
** text); off where the table gives none. */
bool setting_flag(const std::map<std::string, std::string> &settings, const std::string &key);

/* The longest time an option or setting takes: receive times are 32-bit
** unsigned milliseconds, and this leaves room to add one to another. */
inline constexpr int64_t kLongestMs = 2147483647;

/* A whole number from low to high in decimal digits (a '-' first where low
** is negative; hexadecimal after 0x where hex_allowed); none for any other
** text. */
std::optional<int64_t> whole_number(const std::string &text, int64_t low, int64_t high, bool hex_allowed = false);

/* A platform service: started with the node, stopped before the kernel ends. */
class Service {
 public:
  virtual ~Service() = default;
};

class Node {
 public:
  explicit Node(NodeConfig config, std::shared_ptr<Domain> domain = nullptr);
  ~Node();
  Node(const Node &) = delete;
  Node &operator=(const Node &) = delete;

  Kernel &kernel() { return *kernel_; }
  const NodeConfig &config() const { return config_; }
  /* The setting's value, its default when none is given (setting_value). */
  std::string setting(const std::string &key) const;
  int64_t setting_number(const std::string &key) const;
  bool setting_flag(const std::string &key) const;
  std::vector<int64_t> setting_numbers(const std::string &key) const;
  void set_setting(const std::string &key, const std::string &value) { config_.settings[key] = value; }
  TraceStore &traces() { return *traces_; }
  PROCESS platform_block() const { return platform_block_; }

  /* Host path of a path of the node's file system ("/c/logfiles" -> root + "/c/logfiles"). */
  std::string host_path(const std::string &node_path) const;

  /* Loads a module and starts its main process; returns the module's block. */
  PROCESS load_module(const std::string &shared_object);

  /* A platform process in the platform block, started at once. */
  PROCESS start_platform_process(const std::string &name, std::function<void()> body, OSPRIORITY priority = 5);

  /* Services that later layers add (database agent, upgrade control, ...). */
  void add_service(std::unique_ptr<Service> service) { services_.push_back(std::move(service)); }
  /* The first service of that type, or null. */
  template <class T>
  T *find_service() {
    return find_service<T>([](T &) { return true; });
  }
  /* The first service of that type that accepts(service) says is the one, or null. */
  template <class T, class Accepts>
  T *find_service(Accepts accepts) {
    for (auto &s : services_)
      if (auto *t = dynamic_cast<T *>(s.get()); t != nullptr && accepts(*t)) return t;
    return nullptr;
  }

  /* The node of the calling process. */
  static Node *current();
  static Node *of(Kernel *kernel);

 private:
  NodeConfig config_;
  std::unique_ptr<TraceStore> traces_;
  std::unique_ptr<Kernel> kernel_;
  PROCESS platform_block_ = 0;
  std::vector<std::unique_ptr<Service>> services_;
  std::vector<std::unique_ptr<LoadedModule>> modules_;
};

}  // namespace host
