/*
** The trace store behind the trace-and-error extension: the trace objects
** of a node with their enable masks, and the trace records written.
**
** When the node has a trace file, every record goes to it as one readable
** line:
**   <ms> <group> <process> <object> <unit>:<line> <text>
** A node appends to its trace file, after a line that marks its run:
**   ---- run of process <pid> started <YYYY-MM-DD hh:mm:ss>
**
** In memory a store keeps only the newest kKeptRecords records, for what
** reads them back while the node runs (the error texts of a request that
** got no answer); a node that serves for long would otherwise grow with
** every record. Test nodes keep every record (keep_every_record), since
** tests read whole runs back. Records are numbered in the order they are
** added, so that a reader of the records since a number learns how many of
** them are no longer kept.
*/
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kernel.h"
#include "trace_types.h"

namespace host {

struct TraceRecord {
  uint64_t time_ms;
  uint32_t group;
  PROCESS pid;
  std::string process;
  std::string object;
  std::string object2;
  std::string unit;
  unsigned line;
  std::string text;
};

class TraceStore {
 public:
  static constexpr uint32_t kDefaultMask = 0x00300013;

  explicit TraceStore(const std::string &file, std::map<std::string, uint32_t> masks);
  ~TraceStore();

  /* A new object named so, with the mask configured for that name. */
  TeObject *new_object(const std::string &name);
  /* Sets the mask of every object of that name, now and later. */
  void set_mask(const std::string &object_name, uint32_t mask);
  bool has_object(const std::string &name);

  /* The newest records kept in memory, unless every one is. */
  static constexpr size_t kKeptRecords = 1000;

  void add(TraceRecord record);
  /* Every record kept, oldest first: on a store that keeps the newest
  ** only, those (records_since tells what is no longer kept). */
  std::vector<TraceRecord> records();
  /* The number the next record added gets; the first gets 0. */
  uint64_t next_number();
  /* The kept records numbered `from` and later, oldest first. `first` is
  ** the number of the first of them; first - from records since `from`
  ** are no longer kept. */
  struct Since {
    uint64_t first;
    std::vector<TraceRecord> records;
  };
  Since records_since(uint64_t from);
  /* From now on every record is kept, not the newest kKeptRecords only. */
  void keep_every_record();

  /* A follower sees every record as it is added, before it is kept or
  ** written; when it returns false the record is dropped. One at a time;
  ** an empty function removes it. */
  using Follower = std::function<bool(const TraceRecord &)>;
  void set_follower(Follower follower);
  /* Forgets the records kept; numbering goes on. */
  void clear();

 private:
  std::mutex mutex_;
  FILE *file_ = nullptr;
  std::map<std::string, uint32_t> masks_;
  std::deque<TeObject> objects_; /* stable addresses: modules keep pointers */
  std::deque<TraceRecord> records_; /* the newest kept_ records */
  size_t kept_ = kKeptRecords;
  uint64_t next_number_ = 0;        /* of the next record added */
  Follower follower_;
};

}  // namespace host
