/*
** The trace store behind the trace-and-error extension: the trace objects
** of a node with their enable masks, and every trace record written.
**
** Records go to memory (for tests) and, when the node has a trace file, to
** that file as one readable line each:
**   <ms> <group> <process> <object> <unit>:<line> <text>
** A node appends to its trace file, after a line that marks its run:
**   ---- run of process <pid> started <YYYY-MM-DD hh:mm:ss>
*/
#pragma once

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

  void add(TraceRecord record);
  std::vector<TraceRecord> records();

  /* A follower sees every record as it is added, before it is kept or
  ** written; when it returns false the record is dropped. One at a time;
  ** an empty function removes it. */
  using Follower = std::function<bool(const TraceRecord &)>;
  void set_follower(Follower follower);
  void clear();

 private:
  std::mutex mutex_;
  FILE *file_ = nullptr;
  std::map<std::string, uint32_t> masks_;
  std::deque<TeObject> objects_; /* stable addresses: modules keep pointers */
  std::vector<TraceRecord> records_;
  Follower follower_;
};

}  // namespace host
