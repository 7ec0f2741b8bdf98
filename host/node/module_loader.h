/*
** One loaded load module: its private copy, its LMCONF environment, its
** block and main process (module_loader.cpp).
*/
#pragma once

#include <map>
#include <string>

#include "host_kernel.h"

namespace host {

/* key=value lines of an LMCONF section ("OSE Configuration" first). */
std::map<std::string, std::string> parse_lmconf(const char *section);

/* The module's own name (OSE_LM_MAIN_NAME of its LMCONF section), read
** from the file without loading it; "" when the file holds no LMCONF that
** names one (loading it says what is wrong). */
std::string module_name(const std::string &path);

/* Removes the private copy of every module still loaded, for a program
** that ends without unloading them (an exit after a halt or a signal). */
void remove_private_copies();

class LoadedModule {
 public:
  LoadedModule(Kernel &kernel, const std::string &path);
  ~LoadedModule(); /* only after every process of the module has ended */
  LoadedModule(const LoadedModule &) = delete;
  LoadedModule &operator=(const LoadedModule &) = delete;

  PROCESS block() const { return bid_; }
  PROCESS main_process() const { return main_; }
  const std::map<std::string, std::string> &environment() const { return env_; }

 private:
  std::string path_;
  std::string copy_;
  void *handle_ = nullptr;
  std::map<std::string, std::string> env_;
  PROCESS bid_ = 0;
  PROCESS main_ = 0;
};

}  // namespace host
