/*
** Trace objects and records of a node (see trace_store.h).
*/
#include "trace_store.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace host {

/* Each run appends to the file after a line of its own, so that a script
** that runs the node several times keeps the trace of every run. */
TraceStore::TraceStore(const std::string &file, std::map<std::string, uint32_t> masks) : masks_(std::move(masks)) {
  // Without a file name nothing is written anywhere, and a file that cannot be opened only costs
  // one line on stderr: records are still kept in memory either way.
  if (file.empty()) return;
  file_ = fopen(file.c_str(), "a");
  if (file_ == nullptr) {
    fprintf(stderr, "trace: cannot open %s: %s\n", file.c_str(), strerror(errno));
    return;
  }
  // Stays empty when the local time cannot be had, so the run line then ends after "started".
  char started[32] = "";
  time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) != nullptr) strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S", &local);
  fprintf(file_, "---- run of process %ld started %s\n", static_cast<long>(getpid()), started);
  fflush(file_);
}

TraceStore::~TraceStore() {
  if (file_ != nullptr) fclose(file_);
}

TeObject *TraceStore::new_object(const std::string &name) {
  std::lock_guard<std::mutex> lock(mutex_);
  TeObject &o = objects_.emplace_back();
  memset(&o, 0, sizeof o);
  o.magic = TE_OBJECT_MAGIC;
  auto mask = masks_.find(name);
  o.enableMask = mask != masks_.end() ? mask->second : kDefaultMask;
  snprintf(o.name, sizeof o.name, "%s", name.c_str());
  return &o;
}

void TraceStore::set_mask(const std::string &object_name, uint32_t mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  masks_[object_name] = mask;
  for (TeObject &o : objects_)
    if (object_name == o.name) o.enableMask = mask;
}

bool TraceStore::has_object(const std::string &name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const TeObject &o : objects_)
    if (name == o.name) return true;
  return false;
}

void TraceStore::add(TraceRecord record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (follower_ && !follower_(record)) return;
  if (file_ != nullptr) {
    // Written and flushed under the lock, one line per record, so lines of different threads never
    // interleave and a crash loses at most the record being written.
    fprintf(file_, "%8llu %2u %s %s %s:%u %s\n", static_cast<unsigned long long>(record.time_ms), record.group,
            record.process.c_str(), record.object.c_str(), record.unit.c_str(), record.line, record.text.c_str());
    fflush(file_);
  }
  // Numbering counts records that passed the follower, so a dropped record takes no number; with
  // 1000 kept and 1500 added, numbers 500 to 1499 are in memory.
  next_number_++;
  records_.push_back(std::move(record));
  // After keep_every_record kept_ is SIZE_MAX, so this never pops.
  if (records_.size() > kept_) records_.pop_front();
}

std::vector<TraceRecord> TraceStore::records() {
  std::lock_guard<std::mutex> lock(mutex_);
  return {records_.begin(), records_.end()};
}

uint64_t TraceStore::next_number() {
  std::lock_guard<std::mutex> lock(mutex_);
  return next_number_;
}

TraceStore::Since TraceStore::records_since(uint64_t from) {
  std::lock_guard<std::mutex> lock(mutex_);
  // clear() empties records_ without touching next_number_, so oldest_kept is then next_number_
  // and every earlier number reads as no longer kept. Example: 1500 added, 1000 kept gives
  // oldest_kept 500; from 200 returns first 500 with all 1000 (300 lost), from 1200 starts at
  // index 700.
  uint64_t oldest_kept = next_number_ - records_.size();
  uint64_t first = std::max(from, oldest_kept);
  // A `from` at or past the next number gives no records and first equal to from.
  if (first >= next_number_) return {first, {}};
  return {first, {records_.begin() + static_cast<std::ptrdiff_t>(first - oldest_kept), records_.end()}};
}

void TraceStore::keep_every_record() {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_ = SIZE_MAX;
}

void TraceStore::set_follower(Follower follower) {
  std::lock_guard<std::mutex> lock(mutex_);
  follower_ = std::move(follower);
}

void TraceStore::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

}  // namespace host
