/*
** The fuzz targets' shared parts (see harness.h).
*/
#include "harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// Each record is a 2-byte little-endian length and then its bytes; a short last record keeps what
// remains. For example, 05 00 41 42 gives one record "AB". A single trailing byte is dropped
// because no length fits.
std::vector<Bytes> split_records(const uint8_t *data, size_t size) {
  std::vector<Bytes> records;
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = data[at] | (size_t{data[at + 1]} << 8);
    at += 2;
    size_t take = std::min(length, size - at);
    records.emplace_back(data + at, data + at + take);
    at += take;
  }
  return records;
}

// Writes each size low byte first, so split_records reads the same records back.
Bytes join_records(const std::vector<Bytes> &records) {
  Bytes joined;
  for (const Bytes &r : records) {
    joined.push_back(static_cast<uint8_t>(r.size()));
    joined.push_back(static_cast<uint8_t>(r.size() >> 8));
    joined.insert(joined.end(), r.begin(), r.end());
  }
  return joined;
}

// The number and each word are copied in host order at 4-byte steps. For example, two words make
// 12 bytes, and the tail follows them.
Bytes signal_bytes(SIGSELECT number, const std::vector<uint32_t> &words, const std::string &tail) {
  Bytes b(4 + 4 * words.size());
  memcpy(b.data(), &number, 4);
  for (size_t i = 0; i < words.size(); i++) memcpy(b.data() + 4 + 4 * i, &words[i], 4);
  b.insert(b.end(), tail.begin(), tail.end());
  return b;
}

SIGSELECT number_of(const Bytes &record) {
  SIGSELECT number = 0;
  // A record of 1 to 3 bytes fills only those bytes of the number. The rest stay zero.
  if (!record.empty()) memcpy(&number, record.data(), std::min<size_t>(4, record.size()));
  return number;
}

void fault(const std::string &what) {
  fprintf(stderr, "fuzz fault: %s\n", what.c_str());
  // Flushing first keeps the message from being lost when abort ends the process.
  fflush(stderr);
  abort();
}

namespace {

/* FUZZ_VERBOSE=1 shows what each input sent and what came back to the tester. */
bool verbose() {
  // The environment is read once, on the first call.
  static const bool on = getenv("FUZZ_VERBOSE") != nullptr;
  return on;
}

host::NodeConfig with_root(host::NodeConfig config, const testkit::TempDir &dir) {
  // An empty root falls back to the temporary folder's path.
  if (config.root.empty()) config.root = dir.path();
  return config;
}

}  // namespace

// dir_ is declared before node_, so the folder exists before the node that uses it is built.
World::World(host::NodeConfig config)
    : node_(std::make_unique<testkit::TestNode>(dir_, with_root(std::move(config), dir_))),
      tester_(std::make_unique<testkit::Tester>(*node_, "fuzz_tester")) {}

void World::deliver(const Bytes &record, PROCESS to, PROCESS from) {
  SIGSELECT number = number_of(record);
  if (verbose()) fprintf(stderr, "sent 0x%x (%zu bytes) to 0x%x\n", number, record.size(), to);
  // The buffer is at least 4 bytes so the number always fits. alloc writes the number, so only the
  // body after byte 4 is copied.
  SIGNAL *sig = alloc(static_cast<OSBUFSIZE>(std::max<size_t>(4, record.size())), number);
  if (record.size() > 4) memcpy(reinterpret_cast<char *>(sig) + 4, record.data() + 4, record.size() - 4);
  if (from == 0)
    send(&sig, to);
  else
    send_w_s(&sig, from, to);
}

void World::settle(OSTIME ms) {
  tester_->run_for(ms);
  // A timeout of 0 drains what is already queued without waiting.
  while (SIGNAL *s = tester_->receive_w_tmo(0)) {
    if (verbose()) fprintf(stderr, "  tester got 0x%x (%u bytes)\n", s->sig_no, static_cast<unsigned>(sigsize(&s)));
    free_buf(&s);
  }
  if (node_->halted()) fault("the processor halted");
}

void World::expect_alive(const std::string &name) {
  if (find(name) == 0) fault("the process " + name + " ended");
}

}  // namespace fuzz
