/*
** What the driver tests share: image files and master records as the file
** system writes them, the parameter file of a node, a node running the
** redundancy module on an image-file disk, running a node's processes from
** the test thread, and a console that keeps its lines.
*/
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "caller_process.h"
#include "device_driver.h"
#include "file_system_server.h"
#include "image_disk.h"
#include "link.h"
#include "mirrordd.h"
#include "shell.h"
#include "system_manager.h"
#include "testkit.h"
#include "volume.h"

namespace mirror_test {

using namespace testkit;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSector = 512;
constexpr uint32_t kImageSectors = 2000;
constexpr uint32_t kLo = 100;
constexpr uint32_t kHi = 1099;
constexpr char kGlobalOptions[] = "unit=0,lo=100,hi=1099,global";

inline void put_be32(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

/* The CRC bit by bit, independent of the driver's table. */
inline uint32_t reference_crc(const uint8_t *p, size_t n) {
  uint32_t c = 0xFFFFFFFF;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int b = 0; b < 8; b++) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
  }
  return c;
}

/* A master record as the file system writes it. */
inline Bytes master_record(uint32_t sequence, uint32_t count) {
  Bytes r(kSector, 0);
  put_be32(r.data(), 0x8FD526FC);
  put_be32(r.data() + 4, sequence);
  put_be32(r.data() + 12, count);
  for (size_t i = 16; i < 508; i++) r[i] = static_cast<uint8_t>(i * 7 + sequence);
  put_be32(r.data() + 508, reference_crc(r.data(), 508));
  return r;
}

/* Sector contents that differ per sector and per version. */
inline Bytes pattern(uint32_t first, uint32_t count, uint32_t version) {
  Bytes b(size_t{count} * kSector);
  for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<uint8_t>((first * 131 + i * 7 + version * 29) ^ (i >> 9));
  return b;
}

inline void make_image(const std::string &path, uint32_t sectors = kImageSectors) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size_t{sectors} * kSector, '\0');
}

inline void write_image(const std::string &path, uint32_t sector, const Bytes &bytes) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(std::streamoff{sector} * kSector);
  f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes read_image(const std::string &path, uint32_t sector, uint32_t count) {
  Bytes b(size_t{count} * kSector);
  std::ifstream f(path, std::ios::binary);
  f.seekg(std::streamoff{sector} * kSector);
  f.read(reinterpret_cast<char *>(b.data()), static_cast<std::streamsize>(b.size()));
  return b;
}

inline void write_records(const std::string &image, const std::vector<Bytes> &records, uint32_t lo = kLo) {
  for (size_t i = 0; i < records.size(); i++) write_image(image, lo + 2 + static_cast<uint32_t>(i), records[i]);
}

/* The node's parameter file: the mirrored volume on device hd0, unit 0. */
inline std::string volume_parameters(const std::string &extra = "") {
  return "disk/volumes/global device=hd0\ndisk/volumes/global unit=0\ndisk/volumes/global index=0\n" + extra;
}

/* Each node has a root folder of its own below the test's folder. */
inline NodeConfig driver_config(const TempDir &dir, const std::string &name) {
  NodeConfig c;
  c.name = name;
  c.root = dir.file(name);
  std::filesystem::create_directories(c.root);
  c.trace_file = dir.file(name + ".trace");
  c.trace_masks["Vls_mirrordd_proc"] = 0xFFFFFFFF;
  return c;
}

/* A node with an image-file disk "hd0" of its own; start_disk() and load()
** start the disk and the module. */
struct DriverNode {
  DriverNode(const TempDir &dir, const std::string &name = "node", std::shared_ptr<host::Domain> domain = nullptr)
      : image(dir.file(name + ".img")), node(dir, driver_config(dir, name), std::move(domain)) {
    make_image(image);
  }

  std::string image;
  TestNode node;
  host::ImageDisk *disk = nullptr;
  PROCESS block = 0;

  void parameters(const std::string &text) { std::ofstream(node.config().root + "/sysparams") << text; }
  std::string parameter_file() {
    std::ifstream in(node.config().root + "/sysparams");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void start_disk() { disk = &host::start_image_disk(node, {"hd0", image}); }
  void load() { block = node.load("redundancy"); }
  PROCESS driver() { return node.kernel().find_process("Vls_mirrordd_proc"); }
  host::Volume volume(uint32_t unit = 0) { return host::Volume(node, "mirrordd", unit); }
  /* The driver serves the file-system server (registered, its device found). */
  bool serving() {
    PROCESS d = driver();
    return d != 0 && host::fss_driver(node, "mirrordd") == d &&
           host::Volume(node, "mirrordd", 0, 100).interface().status == 0;
  }
  /* The module ends as in a crash (its block with every process in it) and
  ** is loaded again: a driver that knows nothing of the one before. What
  ** happens meanwhile (a disk replaced, say) no driver sees. */
  void restart_module(const std::function<void()> &meanwhile = nullptr) {
    {
      host::CallerProcess caller(node, "crash");
      kill_proc(block);
    }
    if (meanwhile) meanwhile();
    load();
  }
};

/* Sends a text request (mount layout) of the given number to a process. */
inline void send_text(PROCESS to, SIGSELECT number, uint32_t word2, const std::string &text) {
  SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(text.size() + 16), number);
  auto *req = reinterpret_cast<DdbText *>(sig);
  req->unit = word2;
  memcpy(req->text, text.c_str(), text.size() + 1);
  send(&sig, to);
}

inline void send_empty(PROCESS to, SIGSELECT number, OSBUFSIZE size = 4) {
  SIGNAL *sig = alloc(size, number);
  send(&sig, to);
}

inline uint32_t word_at(SIGNAL *sig, size_t offset) {
  uint32_t w;
  memcpy(&w, reinterpret_cast<char *>(sig) + offset, 4);
  return w;
}

inline uint32_t word_at_bytes(const Bytes &bytes, size_t offset) {
  uint32_t w = 0;
  if (bytes.size() >= offset + 4) memcpy(&w, bytes.data() + offset, 4);
  return w;
}

/* The lines of a status output without the CR LF ends. */
inline std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace mirror_test

namespace mirror_test {

/* Lets the node's processes run for a while, from a thread that is no process. */
inline void run_for(host::Node &node, OSTIME ms) {
  host::CallerProcess caller(node, "test_clock");
  delay(ms);
}

/* Runs until the condition holds; false when it never did within the limit. */
template <class Condition>
bool wait_until(host::Node &node, Condition condition, OSTIME limit_ms = 120000, OSTIME step_ms = 20) {
  for (OSTIME waited = 0; waited < limit_ms; waited += step_ms) {
    if (condition()) return true;
    run_for(node, step_ms);
  }
  return condition();
}

/* Waits in real time, for at most a minute, until the condition holds: the
** node's clock stands still while a paused link end holds a signal, so
** wait_until would wait for good. False when it never held. */
template <class Condition>
bool wait_in_real_time(Condition condition) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/* A print process in place of the platform's that keeps the console lines.
** Made before the module prints, which keeps the print process it found. */
class ConsoleLog {
 public:
  explicit ConsoleLog(host::Node &node) : lines_(std::make_shared<Lines>()) {
    PROCESS platform = node.kernel().find_process("Vs_printf_proc");
    if (platform != 0) node.kernel().end_process(platform);
    auto lines = lines_;
    node.start_platform_process("Vs_printf_proc", [lines] {
      static const SIGSELECT sel[] = {1, 0x10040};
      for (;;) {
        SIGNAL *sig = receive(sel);
        size_t size = sigsize(&sig);
        const char *text = reinterpret_cast<const char *>(sig) + 4;
        std::string line(text, strnlen(text, size > 4 ? size - 4 : 0));
        std::function<void(const std::string &)> hook;
        {
          std::lock_guard<std::mutex> lock(lines->mutex);
          lines->text.push_back(line);
          hook = lines->hook;
        }
        if (hook) hook(line);
        send(&sig, sender(&sig));
      }
    });
  }

  std::vector<std::string> lines() {
    std::lock_guard<std::mutex> lock(lines_->mutex);
    return lines_->text;
  }
  size_t count(const std::string &line) {
    size_t n = 0;
    for (const auto &l : lines()) n += l == line;
    return n;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(lines_->mutex);
    lines_->text.clear();
  }
  /* Runs in the print process for every line, before the buffer goes back. */
  void on_line(std::function<void(const std::string &)> hook) {
    std::lock_guard<std::mutex> lock(lines_->mutex);
    lines_->hook = std::move(hook);
  }

 private:
  struct Lines {
    std::mutex mutex;
    std::vector<std::string> text;
    std::function<void(const std::string &)> hook;
  };
  std::shared_ptr<Lines> lines_;
};

}  // namespace mirror_test
