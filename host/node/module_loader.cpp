/*
** Loads a load module the way the target's loader does: a private copy of
** the shared object (so two loads never share module data), its LMCONF
** section read into the block environment, a block and a main process
** named after OSE_LM_MAIN_NAME with priority OSE_LM_MAIN_PRIORITY, and the
** module's entry run in that main process.
**
** The copy is a file "lmXXXXXX" in the temporary folder ($TMPDIR, else
** /tmp). It stays while the module is loaded, so that debuggers and the
** sanitizers can read the module's symbols, and goes when the module is
** unloaded, or through remove_private_copies when a program ends without
** unloading.
*/
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

namespace host {

namespace {

constexpr size_t kLmconfSize = 2048;
constexpr char kLmconfHead[] = "OSE Configuration";
/* Where a file that is no load module is told to look. */
constexpr char kWhereModulesAre[] = " (the load modules are the shared objects in build/modules/)";

/* Every private copy that exists, for remove_private_copies. */
std::mutex copies_mutex;
std::set<std::string> copies;

std::string temporary_folder() {
  const char *tmpdir = getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

void remove_copy(const std::string &name) {
  std::lock_guard<std::mutex> lock(copies_mutex);
  unlink(name.c_str());
  copies.erase(name);
}

std::string private_copy(const std::string &path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    throw std::runtime_error("cannot load " + path + ": it is a folder, not a load module" + kWhereModulesAre);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no load module at " + path);
  std::string name = temporary_folder() + "/lmXXXXXX";
  {
    std::lock_guard<std::mutex> lock(copies_mutex);
    int fd = mkstemp(name.data());
    if (fd < 0) throw std::runtime_error("cannot make a copy of " + path + " in " + temporary_folder());
    close(fd);
    copies.insert(name);
  }
  std::ofstream out(name, std::ios::binary);
  out << in.rdbuf();
  if (!out.flush()) {
    remove_copy(name);
    throw std::runtime_error("cannot make a copy of " + path + " in " + temporary_folder());
  }
  return name;
}

/* The loader's words name the private copy, which the user never saw: they
** are said of the file given, which the message names already. */
std::string in_terms_of(std::string text, const std::string &copy, const std::string &path) {
  if (text.rfind(copy + ": ", 0) == 0) text.erase(0, copy.size() + 2);
  for (size_t at = text.find(copy); at != std::string::npos; at = text.find(copy, at + path.size()))
    text.replace(at, copy.size(), path);
  return text;
}

}  // namespace

std::map<std::string, std::string> parse_lmconf(const char *section) {
  std::map<std::string, std::string> env;
  size_t head = strlen(kLmconfHead);
  if (strncmp(section, kLmconfHead, head) != 0) return env;
  std::string text(section + head, strnlen(section + head, kLmconfSize - head));
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    size_t eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    at = end + 1;
  }
  return env;
}

std::string module_name(const std::string &path) {
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return "";
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t at = bytes.find(kLmconfHead); at != std::string::npos; at = bytes.find(kLmconfHead, at + 1)) {
    std::string section = bytes.substr(at, kLmconfSize);
    section.resize(kLmconfSize, '\0');
    std::map<std::string, std::string> env = parse_lmconf(section.c_str());
    if (auto name = env.find("OSE_LM_MAIN_NAME"); name != env.end() && !name->second.empty()) return name->second;
  }
  return "";
}

LoadedModule::LoadedModule(Kernel &kernel, const std::string &path) : path_(path) {
  copy_ = private_copy(path);
  handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    std::string why = in_terms_of(dlerror(), copy_, path);
    remove_copy(copy_);
    throw std::runtime_error("cannot load " + path + ": " + why + kWhereModulesAre);
  }
  auto *lmconf = static_cast<const char *>(dlsym(handle_, "LMCONF"));
  auto entry = reinterpret_cast<void (*)()>(dlsym(handle_, "lmEntry"));
  if (lmconf == nullptr || entry == nullptr) {
    dlclose(handle_);
    remove_copy(copy_);
    const std::string lacks = lmconf == nullptr && entry == nullptr ? "no LMCONF section and no lmEntry"
                              : lmconf == nullptr                    ? "no LMCONF section"
                                                                     : "no lmEntry";
    throw std::runtime_error("cannot load " + path + ": it is a shared object with " + lacks +
                             ", not a load module" + kWhereModulesAre);
  }
  env_ = parse_lmconf(lmconf);
  std::string main_name = env_.count("OSE_LM_MAIN_NAME") ? env_["OSE_LM_MAIN_NAME"] : path;
  int priority = env_.count("OSE_LM_MAIN_PRIORITY") ? atoi(env_["OSE_LM_MAIN_PRIORITY"].c_str()) : 16;
  bid_ = kernel.new_block(main_name, env_);
  main_ = kernel.new_process(bid_, main_name, entry, static_cast<OSPRIORITY>(priority));
  kernel.start_process(main_);
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
  remove_copy(copy_);
}

void remove_private_copies() {
  std::lock_guard<std::mutex> lock(copies_mutex);
  for (const std::string &name : copies) unlink(name.c_str());
  copies.clear();
}

}  // namespace host
