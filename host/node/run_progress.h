/*
** The progress of a long trigger run, shown on a terminal while the node
** program waits for its confirmation:
**   CONVERT step 57 of 162, 1:12 elapsed: Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1
** rewritten in place on one line, and cleared before any other line is
** printed. It is read from the conversion service's own trace records: a
** run is the service's entry record of a trigger run ("MPSWAUE_sueConvert",
** "MPSWAUE_sueFinish", "MPSWAUE_sueZbtInitiateConvert") up to its return;
** each entry under a step's name ("..._to_...", "Finish_...", "Create_...",
** "Update_...": steps trace their entry under their own name) that no other
** step's entry encloses is the next step. Routines and the library trace
** under the names of their units and are left aside: not all of them trace
** a return for each entry. For
** these records to exist the display enables the entry and return groups
** of the services' trace objects while it runs, and follows the records as
** they are added (TraceStore::set_follower): those it asked for and nobody
** else did are dropped there, so the trace file and the records in memory
** are those of a run without the display (the library traces the entry of
** every row and cell: kept, they would be millions). When the output is not
** a terminal none of this happens: no line, no thread, no change to the
** trace masks.
*/
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "node.h"
#include "trace_store.h"

namespace host {

/* What the records say of the run in progress. */
struct RunView {
  std::string trigger;    /* CONVERT, FINISH, ZBTINITIATE */
  uint32_t step = 0;      /* steps entered so far; 0 before the first */
  uint32_t total = 0;     /* the steps of the run's list; 0 when not known */
  std::string step_name;  /* the step entered last */
  uint64_t started_ms = 0;
};

/* Follows the trace records of every process, fed in order. */
class RunTracker {
 public:
  void feed(const TraceRecord &record);
  /* The run started last that has not returned. */
  std::optional<RunView> running() const;

 private:
  struct ProcessRun {
    bool active = false;
    int depth = 0;     /* entries of the run's unit not yet returned */
    int stepDepth = 0; /* entries of steps not yet returned */
    std::string unit;
    RunView view;
  };
  std::map<PROCESS, ProcessRun> runs_;
  PROCESS latest_ = 0;
};

/* The steps of a service's list for the trigger (0 when not known). */
uint32_t run_steps(const std::string &process, const std::string &trigger);

/* The line for a run at now_ms, cut to width characters (0: no limit). */
std::string progress_line(const RunView &run, uint64_t now_ms, size_t width);
/* Elapsed time as m:ss, or h:mm:ss from an hour on. */
std::string elapsed_text(uint64_t ms);

/* The services whose trigger runs the display follows. */
constexpr const char *kServiceProcesses[] = {"MPSWAUE_main", "MPSWSYSCONSTAUE_main"};

class ProgressDisplay {
 public:
  /* A display on the terminal behind out, or null when out is no
  ** terminal; errors is where what went wrong is written (error_lines).
  ** The services' trace masks are as configured again when it ends. */
  static std::unique_ptr<ProgressDisplay> on_terminal(Node &node, FILE *out, FILE *errors = stderr);
  ~ProgressDisplay();

  /* A stream that writes to out after clearing the progress line: every
  ** other line of the run goes through it. */
  FILE *lines() { return lines_; }
  /* The same for errors: what went wrong, most often on the terminal the
  ** line is on. */
  FILE *error_lines() { return error_lines_; }

 private:
  ProgressDisplay(Node &node, FILE *out, FILE *errors);
  bool follow(const TraceRecord &record);
  void watch();
  void show(const std::string &line);
  static ssize_t write_line(void *cookie, const char *data, size_t size);

  /* Where a stream of lines writes, after the progress line is cleared. */
  struct Sink {
    ProgressDisplay *display;
    FILE *to;
  };
  FILE *open_lines(Sink &sink);

  Node &node_;
  FILE *out_;
  Sink out_sink_, error_sink_;
  FILE *lines_ = nullptr;
  FILE *error_lines_ = nullptr;
  std::map<std::string, uint32_t> configured_; /* each service object's own mask */
  std::mutex tracker_mutex_;
  RunTracker tracker_;
  std::mutex mutex_;   /* one writer of the terminal at a time */
  bool shown_ = false; /* a progress line stands on the terminal */
  std::mutex stop_mutex_;
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace host
