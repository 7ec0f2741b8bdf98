/*
** The progress line of a trigger run: its text, what the trace records of
** a run make of it (steps one level inside the run, under their own unit),
** that it shows only on a terminal (a pseudo-terminal here), and that the
** records it enables for itself are not kept.
*/
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "run_progress.h"
#include "testkit.h"

using namespace testkit;
using host::RunTracker;
using host::RunView;
using host::TraceRecord;

namespace {

TEST(RunProgress, TheLineSaysWhichStepOfHowManyAndTheTimeTaken) {
  struct Case {
    RunView run;
    uint64_t now;
    size_t width;
    std::string line;
  } cases[] = {
      {{"CONVERT", 0, 162, "", 1000}, 1000, 0, "CONVERT starting (162 steps), 0:00 elapsed"},
      {{"CONVERT", 57, 162, "Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1", 1000}, 73999, 0,
       "CONVERT step 57 of 162, 1:12 elapsed: Convert_LrsRcCellCarrierMgrC_4_to_SccRcCarrier_1"},
      {{"FINISH", 177, 177, "Finish_X", 0}, 3723000, 0, "FINISH step 177 of 177, 1:02:03 elapsed: Finish_X"},
      {{"CONVERT", 3, 0, "Update_BcNmSysConstHandlerC_1", 0}, 59999, 0,
       "CONVERT step 3, 0:59 elapsed: Update_BcNmSysConstHandlerC_1"},
      {{"ZBTINITIATE", 0, 0, "", 0}, 0, 0, "ZBTINITIATE starting, 0:00 elapsed"},
      {{"CONVERT", 2, 162, "Convert_A", 0}, 0, 20, "CONVERT step 2 of 16"},
      {{"CONVERT", 2, 162, "Convert_A", 5000}, 1000, 0, "CONVERT step 2 of 162, 0:00 elapsed: Convert_A"},
  };
  for (const Case &c : cases) EXPECT_EQ(host::progress_line(c.run, c.now, c.width), c.line);
  EXPECT_EQ(host::elapsed_text(3600000), "1:00:00");
  EXPECT_EQ(host::elapsed_text(600000), "10:00");
}

TraceRecord record(PROCESS pid, const std::string &process, uint32_t group, const std::string &unit,
                   const std::string &text, uint64_t ms = 0) {
  return TraceRecord{ms, group, pid, process, process, "", unit, 1, text};
}
TraceRecord entry(PROCESS pid, const std::string &unit, const std::string &text = "", uint64_t ms = 0) {
  return record(pid, "MPSWAUE_main", 2, unit, text.empty() ? unit : text, ms);
}
TraceRecord leave(PROCESS pid, const std::string &unit) { return record(pid, "MPSWAUE_main", 3, unit, ""); }

/* The service's run, its steps (each with calls of its own inside, some
** of which return without an entry, and one step that runs another), the
** frame's own routines after the steps, and another process's records. */
TEST(RunProgress, StepsAreTheEntriesUnderStepNamesThatNoOtherStepEncloses) {
  RunTracker tracker;
  tracker.feed(entry(7, "ZbtTASwAueU", "MPSWAUE_uciInitiate", 10));
  tracker.feed(leave(7, "ZbtTASwAueU"));
  EXPECT_FALSE(tracker.running());

  tracker.feed(entry(7, "ZbtTASwAueU", "MPSWAUE_sueConvert", 500));
  ASSERT_TRUE(tracker.running());
  EXPECT_EQ(tracker.running()->step, 0u);
  EXPECT_EQ(tracker.running()->total, 162u);
  EXPECT_EQ(tracker.running()->started_ms, 500u);

  tracker.feed(entry(7, "Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1"));
  tracker.feed(entry(7, "BlibSueConvert", "BlibSueModifyTable"));
  tracker.feed(entry(7, "BlibSueConvert", "BlibSueReadTable"));
  tracker.feed(leave(7, "BlibSueConvert"));
  tracker.feed(leave(7, "BlibSueConvert"));
  tracker.feed(leave(7, "SueCommon"));
  tracker.feed(leave(7, "SueCommon"));
  tracker.feed(record(9, "upgrade_proxy", 2, "Other", "SomeRoutine"));
  tracker.feed(leave(7, "Convert_LrsRcRfAccessResMgrC_9_to_SccRcResMgrC_1"));
  tracker.feed(entry(7, "EcConvert_EcNprSectorData_1_to_EcNprSectorData_2",
                     "Convert_ecnprsectordata_1_to_ecnprsectordata_2"));
  EXPECT_EQ(tracker.running()->step, 2u);
  EXPECT_EQ(tracker.running()->step_name, "EcConvert_EcNprSectorData_1_to_EcNprSectorData_2");
  tracker.feed(leave(7, "EcConvert_EcNprSectorData_1_to_EcNprSectorData_2"));
  tracker.feed(entry(7, "Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2"));
  tracker.feed(entry(7, "Convert_ChcRrhHsCellParamData_2_tmp_to_ChcRrhHsCellParamData_2"));
  tracker.feed(leave(7, "Convert_ChcRrhHsCellParamData_2_tmp_to_ChcRrhHsCellParamData_2"));
  EXPECT_EQ(tracker.running()->step, 3u);
  EXPECT_EQ(tracker.running()->step_name, "Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2");
  tracker.feed(leave(7, "Convert_ChcRrhHsCellParamData_1_to_ChcRrhHsCellParamData_2"));
  tracker.feed(entry(7, "Finish_Unbalanced", "a step the next one does not count on"));
  tracker.feed(leave(7, "Finish_Unbalanced"));
  tracker.feed(entry(7, "ZbtTASwAueU", "MPSWAUE_createDir")); /* the frame's own work after the steps */
  tracker.feed(leave(7, "ZbtTASwAueU"));
  EXPECT_EQ(tracker.running()->step, 4u);
  tracker.feed(leave(7, "ZbtTASwAueU"));
  EXPECT_FALSE(tracker.running());

  /* The run started last is the one shown; Qolden's list has one step. */
  tracker.feed(record(8, "MPSWSYSCONSTAUE_main", 2, "ZbtTASwSysConstAueU", "MPSWAUE_sueConvert"));
  tracker.feed(record(8, "MPSWSYSCONSTAUE_main", 2, "Update_BcNmSysConstHandlerC_1", "Update_BcNmSysConstHandlerC_1"));
  EXPECT_EQ(tracker.running()->step, 1u);
  EXPECT_EQ(tracker.running()->total, 1u);
  tracker.feed(entry(7, "ZbtTASwAueU", "MPSWAUE_sueFinish", 900));
  EXPECT_EQ(tracker.running()->trigger, "FINISH");
  EXPECT_EQ(tracker.running()->total, 177u);
}

uint32_t configured_mask(TestNode &node, const std::string &object) {
  return node.traces().new_object(object)->enableMask;
}

TEST(RunProgress, OutputThatIsNoTerminalGetsNothingAndTheTraceMasksStay) {
  TempDir dir;
  TestNode node(dir);
  FILE *file = fopen(dir.file("out.txt").c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(host::ProgressDisplay::on_terminal(node, file), nullptr);
  fclose(file);
  EXPECT_EQ(configured_mask(node, "MPSWAUE_main"), host::TraceStore::kDefaultMask);
}

std::string read_available(int fd) {
  std::string text;
  pollfd p{fd, POLLIN, 0};
  char buffer[256];
  while (poll(&p, 1, text.empty() ? 10000 : 0) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

/* Without a run in the records the display shows nothing, so the lines
** written through it reach the terminal as they are. The entry and return
** records it enabled reach it and nothing else; those the configuration
** asked for are kept. */
TEST(RunProgress, OnATerminalTheDisplayFollowsTheStepsWithoutKeepingTheirRecords) {
  TempDir dir;
  NodeConfig config;
  config.trace_masks["MPSWSYSCONSTAUE_main"] = 0x5;
  TestNode node(dir, config);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  FILE *terminal = fdopen(slave, "w");
  ASSERT_NE(terminal, nullptr);
  {
    std::unique_ptr<host::ProgressDisplay> display = host::ProgressDisplay::on_terminal(node, terminal);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(configured_mask(node, "MPSWAUE_main"), host::TraceStore::kDefaultMask | 0xCu);
    EXPECT_EQ(configured_mask(node, "MPSWSYSCONSTAUE_main"), 0xDu);
    fprintf(display->lines(), "confirmation client=MpSwAUE trigger=CONVERT result=0 reason=\"\"\n");
    fflush(display->lines());
    EXPECT_EQ(read_available(master), "confirmation client=MpSwAUE trigger=CONVERT result=0 reason=\"\"\r\n");

    node.traces().clear();
    node.traces().add(entry(7, "ZbtTASwAueU", "MPSWAUE_sueConvert"));
    node.traces().add(record(7, "MPSWAUE_main", 4, "ZbtTASwAueU", "Received trigger CONVERT"));
    node.traces().add(record(8, "MPSWSYSCONSTAUE_main", 2, "ZbtTASwAueU", "MPSWAUE_sueConvert"));
    std::vector<TraceRecord> kept = node.traces().records();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].text, "Received trigger CONVERT");
    EXPECT_EQ(kept[1].process, "MPSWSYSCONSTAUE_main");
  }
  EXPECT_EQ(configured_mask(node, "MPSWAUE_main"), host::TraceStore::kDefaultMask);
  EXPECT_EQ(configured_mask(node, "MPSWSYSCONSTAUE_main"), 0x5u);
  node.traces().add(entry(7, "ZbtTASwAueU", "MPSWAUE_sueFinish"));
  EXPECT_EQ(node.traces().records().size(), 3u); /* no follower any more */
  fclose(terminal);
  close(master);
}

/* What went wrong goes to its own stream, after the progress line on the
** terminal is cleared, so that it never ends up behind the line's text. */
TEST(RunProgress, AnErrorLineClearsTheProgressLineFirst) {
  TempDir dir;
  TestNode node(dir);
  int master = -1, slave = -1, error_master = -1, error_slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(openpty(&error_master, &error_slave, nullptr, nullptr, nullptr), 0);
  FILE *terminal = fdopen(slave, "w"), *errors = fdopen(error_slave, "w");
  ASSERT_TRUE(terminal != nullptr && errors != nullptr);
  {
    std::unique_ptr<host::ProgressDisplay> display = host::ProgressDisplay::on_terminal(node, terminal, errors);
    ASSERT_NE(display, nullptr);
    node.traces().add(entry(7, "ZbtTASwAueU", "MPSWAUE_sueConvert"));
    std::string shown;
    while (shown.find("CONVERT starting") == std::string::npos) {
      std::string more = read_available(master);
      ASSERT_FALSE(more.empty()) << "no progress line came: " << shown;
      shown += more;
    }
    fprintf(display->error_lines(), "trigger CONVERT failed: no further triggers sent\n");
    EXPECT_EQ(read_available(error_master), "trigger CONVERT failed: no further triggers sent\r\n");
    /* cleared before the error was written: a clearing with no line after
    ** it (a line shown again would follow its own clearing) */
    std::string after = read_available(master);
    const std::string clear = "\r\033[K";
    bool cleared = false;
    for (size_t at = after.find(clear); at != std::string::npos && !cleared; at = after.find(clear, at + 1))
      cleared = after.compare(at + clear.size(), clear.size(), clear) == 0 || at + clear.size() == after.size();
    EXPECT_TRUE(cleared) << after;
  }
  fclose(terminal);
  fclose(errors);
  close(master);
  close(error_master);
}

}  // namespace
