/*
** A fuzz target without libFuzzer: runs the target's seeds and then every
** file of the folders or files named, once each, in name order. A kept
** input that once crashed the receiving code runs here as a plain test.
**
**   fuzz_replay_<target> [--write-seeds DIR] [--write-dict FILE] [PATH...]
*/
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"

namespace {

namespace fs = std::filesystem;

fuzz::Bytes read_file(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return fuzz::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_seeds(const fuzz::Target &target, const fs::path &folder) {
  fs::create_directories(folder);
  auto seeds = target.seeds();
  for (size_t i = 0; i < seeds.size(); i++) {
    char name[32];
    snprintf(name, sizeof name, "seed-%03zu", i);
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char *>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
  }
}

/* libFuzzer's dictionary: each number as its four bytes in host order. */
void write_dictionary(const fuzz::Target &target, const fs::path &file) {
  std::ofstream out(file);
  for (SIGSELECT number : target.numbers) {
    char line[64];
    snprintf(line, sizeof line, "signal_%x=\"", number);
    out << line;
    for (int i = 0; i < 4; i++) {
      snprintf(line, sizeof line, "\\x%02X", (number >> (8 * i)) & 0xFF);
      out << line;
    }
    out << "\"\n";
  }
}

std::vector<fs::path> files_of(const fs::path &path) {
  std::vector<fs::path> files;
  if (fs::is_directory(path)) {
    for (const auto &entry : fs::recursive_directory_iterator(path))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  } else if (fs::exists(path)) {
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char **argv) {
  const fuzz::Target &target = fuzz::target();
  std::vector<fs::path> paths;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--write-seeds" && i + 1 < argc) {
      write_seeds(target, argv[++i]);
      return 0;
    }
    if (arg == "--write-dict" && i + 1 < argc) {
      write_dictionary(target, argv[++i]);
      return 0;
    }
    paths.emplace_back(arg);
  }
  size_t runs = 0;
  for (const fuzz::Bytes &seed : target.seeds()) {
    target.run(seed.data(), seed.size());
    runs++;
  }
  for (const fs::path &path : paths)
    for (const fs::path &file : files_of(path)) {
      printf("%s: %s\n", target.name.c_str(), file.c_str());
      fflush(stdout);
      fuzz::Bytes input = read_file(file);
      target.run(input.data(), input.size());
      runs++;
    }
  printf("%s: %zu inputs ran without a fault\n", target.name.c_str(), runs);
  fflush(stdout);
  /* The node's processes still run; leave without tearing them down. */
  _exit(0);
}
