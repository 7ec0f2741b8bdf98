/*
** Loads a load module the way the target's loader does: a private copy of
** the shared object (so two loads never share module data), its LMCONF
** section read into the block environment, a block and a main process
** named after OSE_LM_MAIN_NAME with priority OSE_LM_MAIN_PRIORITY, and the
** module's entry run in that main process.
*/
#include "module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace host {

namespace {

constexpr size_t kLmconfSize = 2048;
constexpr char kLmconfHead[] = "OSE Configuration";

std::string private_copy(const std::string &path) {
  char name[] = "/tmp/lmXXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) throw std::runtime_error("cannot make a copy of " + path);
  close(fd);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    unlink(name);
    throw std::runtime_error("no load module at " + path);
  }
  std::ofstream out(name, std::ios::binary);
  out << in.rdbuf();
  return name;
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

LoadedModule::LoadedModule(Kernel &kernel, const std::string &path) : path_(path) {
  copy_ = private_copy(path);
  handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    std::string why = dlerror();
    unlink(copy_.c_str());
    throw std::runtime_error("cannot load " + path + ": " + why);
  }
  auto *lmconf = static_cast<const char *>(dlsym(handle_, "LMCONF"));
  auto entry = reinterpret_cast<void (*)()>(dlsym(handle_, "lmEntry"));
  if (lmconf == nullptr || entry == nullptr) {
    dlclose(handle_);
    unlink(copy_.c_str());
    throw std::runtime_error(path + " has no LMCONF or no lmEntry");
  }
  env_ = parse_lmconf(lmconf);
  std::string main_name = env_.count("OSE_LM_MAIN_NAME") ? env_["OSE_LM_MAIN_NAME"] : path;
  int priority = env_.count("OSE_LM_MAIN_PRIORITY") ? std::stoi(env_["OSE_LM_MAIN_PRIORITY"]) : 16;
  bid_ = kernel.new_block(main_name, env_);
  main_ = kernel.new_process(bid_, main_name, entry, static_cast<OSPRIORITY>(priority));
  kernel.start_process(main_);
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
  unlink(copy_.c_str());
}

}  // namespace host
