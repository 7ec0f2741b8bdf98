/*
** The progress line of a trigger run on a terminal (see run_progress.h).
*/
#include "run_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "upgrade_triggers.h"

namespace host {

namespace {

// Trace group numbers of entry and return records; the display turns their bits on in each
// service's mask so the tracker sees them.
constexpr uint32_t kEntryGroup = 2;
constexpr uint32_t kReturnGroup = 3;
// The period between redraws of the progress line in watch.
constexpr auto kRefresh = std::chrono::milliseconds(250);

struct RunEntry {
  const char *entry; /* the text of the run's entry record */
  TriggerWord trigger;
};
// Entry texts that begin a run, matched exactly; each gives the trigger the run belongs to.
constexpr RunEntry kRunEntries[] = {
    {"MPSWAUE_sueConvert", TriggerWord::Convert},
    {"MPSWAUE_sueFinish", TriggerWord::Finish},
    {"MPSWAUE_sueZbtInitiateConvert", TriggerWord::ZbtInitiate},
};

/* The length of each service's lists, as the protocol fixes them. */
struct RunLength {
  const char *process;
  TriggerWord trigger;
  uint32_t steps;
};
// Step totals per process and trigger; a pair not listed gives 0, and the line then shows no "of
// N".
constexpr RunLength kRunLengths[] = {
    {"MPSWAUE_main", TriggerWord::Convert, 162},
    {"MPSWAUE_main", TriggerWord::Finish, 177},
    {"MPSWAUE_main", TriggerWord::ZbtInitiate, 3},
    {"MPSWSYSCONSTAUE_main", TriggerWord::Convert, 1},
};

const char *trigger_of_entry(const std::string &text) {
  for (const RunEntry &e : kRunEntries)
    if (text == e.entry) return trigger_name(e.trigger);
  return nullptr;
}

size_t terminal_width(FILE *out) {
  winsize size{};
  // Columns from TIOCGWINSZ; 80 when the call fails or reports zero columns.
  if (ioctl(fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

/* ---- the records ---- */

/* Steps trace under their own names, which say what they do to a table;
** routines and the library trace under the names of their units. */
bool is_step_unit(const std::string &unit) {
  // A unit is a step if "_to_", "Finish_" or "_Create" appears anywhere in it, or it starts with
  // "Create_" or "Update_" (rfind at 0 tests a prefix).
  return unit.find("_to_") != std::string::npos || unit.find("Finish_") != std::string::npos ||
         unit.rfind("Create_", 0) == 0 || unit.find("_Create") != std::string::npos || unit.rfind("Update_", 0) == 0;
}

void RunTracker::feed(const TraceRecord &r) {
  if (r.group != kEntryGroup && r.group != kReturnGroup) return;
  // Indexing inserts a default entry for a pid seen for the first time.
  ProcessRun &run = runs_[r.pid];
  bool entry = r.group == kEntryGroup;
  if (entry) {
    if (const char *trigger = trigger_of_entry(r.text)) {
      // A run's entry record replaces any earlier run of the same pid, starts it active at depth 1
      // with no step counted, and makes it the one shown.
      run = ProcessRun{true, 1, 0, r.unit, RunView{trigger, 0, run_steps(r.process, trigger), "", r.time_ms}};
      latest_ = r.pid;
      return;
    }
  }
  if (!run.active) return;
  // Records of the run's own unit nest: entry 1, an inner routine 2, its return 1, the run's
  // return 0, and at 0 the run ends.
  if (r.unit == run.unit) { /* the frame's own routines, the run's return among them */
    run.depth += entry ? 1 : -1;
    if (run.depth == 0) run.active = false;
  } else if (is_step_unit(r.unit)) { /* a step that another step runs is part of it */
    // Only the outermost step counts: step A enters (step 1), A runs step B (still step 1), both
    // return, step C enters (step 2).
    if (entry && run.stepDepth++ == 0) {
      run.view.step++;
      run.view.step_name = r.unit;
    } else if (!entry && run.stepDepth > 0) {
      run.stepDepth--;
    }
  }
}

// Only the latest started run is shown; once it ends nothing is, even while another pid's run is
// still active.
std::optional<RunView> RunTracker::running() const {
  auto it = runs_.find(latest_);
  if (it == runs_.end() || !it->second.active) return std::nullopt;
  return it->second.view;
}

uint32_t run_steps(const std::string &process, const std::string &trigger) {
  for (const RunLength &l : kRunLengths)
    if (process == l.process && trigger == trigger_name(l.trigger)) return l.steps;
  return 0;
}

/* ---- the line ---- */

std::string elapsed_text(uint64_t ms) {
  // 3725000 ms gives "1:02:05" and 125000 ms "2:05"; under an hour the minutes are not padded.
  uint64_t seconds = ms / 1000;
  char text[32];
  if (seconds >= 3600)
    snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
             static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  else
    snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
             static_cast<unsigned long long>(seconds % 60));
  return text;
}

// E.g. trigger T at step 12 of 162 after 65 s, in step X_to_Y: "T step 12 of 162, 1:05 elapsed:
// X_to_Y"; before the first step: "T starting (162 steps), ...".
std::string progress_line(const RunView &run, uint64_t now_ms, size_t width) {
  std::string line = run.trigger;
  if (run.step != 0)
    line += " step " + std::to_string(run.step) + (run.total != 0 ? " of " + std::to_string(run.total) : "");
  else
    line += " starting" + (run.total != 0 ? " (" + std::to_string(run.total) + " steps)" : "");
  // A clock reading before the start shows 0 instead of wrapping the unsigned difference.
  line += ", " + elapsed_text(now_ms > run.started_ms ? now_ms - run.started_ms : 0) + " elapsed";
  if (!run.step_name.empty()) line += ": " + run.step_name;
  // Cut to width bytes; a width of 0 means no limit.
  if (width != 0 && line.size() > width) line.resize(width);
  return line;
}

/* ---- the terminal ---- */

std::unique_ptr<ProgressDisplay> ProgressDisplay::on_terminal(Node &node, FILE *out, FILE *errors) {
  // Returns null when out is no terminal, and no display is made.
  if (!isatty(fileno(out))) return nullptr;
  return std::unique_ptr<ProgressDisplay>(new ProgressDisplay(node, out, errors));
}

FILE *ProgressDisplay::open_lines(Sink &sink) {
  cookie_io_functions_t io{nullptr, write_line, nullptr, nullptr};
  // Writes to this FILE go to write_line with the sink as cookie; line buffering hands over each
  // full line at once, so the progress line is erased before the text; null on failure, which the
  // destructor allows for.
  FILE *lines = fopencookie(&sink, "w", io);
  if (lines != nullptr) setvbuf(lines, nullptr, _IOLBF, 0);
  return lines;
}

// lines_ takes out_sink_'s address, so both sinks must be built before the two FILEs.
ProgressDisplay::ProgressDisplay(Node &node, FILE *out, FILE *errors)
    : node_(node),
      out_(out),
      out_sink_{this, out},
      error_sink_{this, errors},
      lines_(open_lines(out_sink_)),
      error_lines_(open_lines(error_sink_)) {
  // The mask each service process was configured with, or the default one, is kept to filter
  // records and to restore at the end.
  for (const char *process : kServiceProcesses) {
    auto it = node.config().trace_masks.find(process);
    configured_[process] = it != node.config().trace_masks.end() ? it->second : TraceStore::kDefaultMask;
  }
  node.traces().set_follower([this](const TraceRecord &r) { return follow(r); });
  // Entry and return groups are added to each mask; follow drops those the configured mask did not
  // enable.
  for (const auto &[process, mask] : configured_)
    node.traces().set_mask(process, mask | (1u << kEntryGroup) | (1u << kReturnGroup));
  // The thread starts last, once everything it reads is set.
  thread_ = std::thread([this] { watch(); });
}

ProgressDisplay::~ProgressDisplay() {
  // Masks are restored and the follower removed before the thread stops, so no more records feed
  // the tracker.
  for (const auto &[process, mask] : configured_) node_.traces().set_mask(process, mask);
  node_.traces().set_follower(nullptr);
  {
    std::lock_guard<std::mutex> lock(stop_mutex_);
    // Set under stop_mutex_, so watch cannot miss it between its check and its wait.
    stopping_ = true;
  }
  stop_.notify_all();
  thread_.join();
  if (lines_ != nullptr) fclose(lines_);
  if (error_lines_ != nullptr) fclose(error_lines_);
  // After the join no other thread draws; an empty line erases any progress still shown.
  show("");
}

/* Every record passes here; the entry and return records only the
** display enabled are dropped once followed. */
bool ProgressDisplay::follow(const TraceRecord &record) {
  {
    // watch reads the tracker on its own thread, hence the lock.
    std::lock_guard<std::mutex> lock(tracker_mutex_);
    tracker_.feed(record);
  }
  if (record.group != kEntryGroup && record.group != kReturnGroup) return true;
  auto configured = configured_.find(record.object);
  // True keeps the record: an object without a configured mask keeps all; otherwise only groups
  // whose bit was set, e.g. mask 0x1 drops group 2.
  return configured == configured_.end() || ((configured->second >> record.group) & 1u) != 0;
}

ssize_t ProgressDisplay::write_line(void *cookie, const char *data, size_t size) {
  auto *sink = static_cast<Sink *>(cookie);
  ProgressDisplay *self = sink->display;
  // mutex_ is shared with show, so a text line and a redraw never interleave.
  std::lock_guard<std::mutex> lock(self->mutex_);
  // Carriage return and erase-to-end-of-line clear the progress line on out_ before text goes to
  // the sink's own stream, stdout or the errors stream.
  if (self->shown_) {
    fputs("\r\033[K", self->out_);
    fflush(self->out_);
    self->shown_ = false;
  }
  fwrite(data, 1, size, sink->to);
  fflush(sink->to);
  // Reports every byte as written, whatever fwrite did.
  return static_cast<ssize_t>(size);
}

void ProgressDisplay::show(const std::string &line) {
  std::lock_guard<std::mutex> lock(mutex_);
  // With nothing shown an empty line writes nothing, so an idle loop sends no escapes every 250
  // ms.
  if (line.empty() && !shown_) return;
  fprintf(out_, "\r\033[K%s", line.c_str());
  fflush(out_);
  shown_ = !line.empty();
}

void ProgressDisplay::watch() {
  for (;;) {
    std::optional<RunView> run;
    {
      std::lock_guard<std::mutex> lock(tracker_mutex_);
      // The view is copied under the lock and rendered outside it.
      run = tracker_.running();
    }
    // The line is kept one column shorter than the terminal.
    show(run ? progress_line(*run, node_.kernel().domain().now_ms(), terminal_width(out_) - 1) : "");
    std::unique_lock<std::mutex> lock(stop_mutex_);
    // The predicate ends the thread once stopping_ is set, even if the notify came before the
    // wait; otherwise it wakes after 250 ms and redraws.
    if (stop_.wait_for(lock, kRefresh, [this] { return stopping_; })) return;
  }
}

}  // namespace host
