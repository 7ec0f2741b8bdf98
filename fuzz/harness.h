/*
** What the fuzz targets share: the shape of an input, a node of the testkit
** that lives as long as the program (so one input costs a few signals, not a
** node start), and the checks after each input.
**
** An input is a series of records, each a 2-byte little-endian length and
** that many bytes; a last record shorter than its length takes the rest.
** For a signal target a record is one signal as it lies in memory: its
** number (host order) and then its body, so the dictionary of signal numbers
** lets the fuzzer write a valid number at the front of a record.
**
** Each target file defines fuzz::target(); fuzz_main.cpp hands it to
** libFuzzer, replay_main.cpp runs its seeds and kept inputs as a plain test.
*/
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit.h"

namespace fuzz {

using Bytes = std::vector<uint8_t>;

struct Target {
  std::string name;
  std::vector<SIGSELECT> numbers;            /* the signal numbers the receivers read: the dictionary */
  std::function<std::vector<Bytes>()> seeds; /* valid inputs, as the tests build them */
  std::function<void(const uint8_t *, size_t)> run;
};
const Target &target();

std::vector<Bytes> split_records(const uint8_t *data, size_t size);
Bytes join_records(const std::vector<Bytes> &records);

/* A signal's bytes: the number, then 32-bit words, then bytes. */
Bytes signal_bytes(SIGSELECT number, const std::vector<uint32_t> &words = {}, const std::string &tail = "");

/* Stops the program as a crash does, so the fuzzer keeps the input. */
[[noreturn]] void fault(const std::string &what);

/* A node in a temporary folder, the calling thread its tester. */
class World {
 public:
  explicit World(host::NodeConfig config = {});
  testkit::TestNode &node() { return *node_; }
  testkit::Tester &tester() { return *tester_; }
  const testkit::TempDir &dir() const { return dir_; }
  PROCESS find(const std::string &name) { return node_->kernel().find_process(name); }
  /* Sends the record as a signal (at least the 4 bytes of its number); from
  ** 0: from the tester, else as if sent by that process. */
  void deliver(const Bytes &record, PROCESS to, PROCESS from = 0);
  /* Lets the node run (virtual time), drops what reached the tester and
  ** stops with a fault when the processor halted. */
  void settle(OSTIME ms = 50);
  /* A fault unless a process of that name lives. */
  void expect_alive(const std::string &name);

 private:
  testkit::TempDir dir_;
  std::unique_ptr<testkit::TestNode> node_;
  std::unique_ptr<testkit::Tester> tester_;
};

/* The record's number word (0 for a record shorter than 4 bytes). */
SIGSELECT number_of(const Bytes &record);

}  // namespace fuzz
