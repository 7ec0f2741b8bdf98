/*
** The CI's fuzz job (.ci/fuzz.sh) fails for what the fuzzer finds (a leak,
** an overrun, a crash) and not for a fault of LeakSanitizer's own, which
** it runs once more after removing the input libFuzzer wrote for it. The
** job runs here with stand-ins of the build tools and of a fuzz program,
** which prints what libFuzzer and the sanitizers print in each case (taken
** from real runs) and writes the input where libFuzzer would. A log that
** holds a finding fails the run with the finding's input kept, even where
** LeakSanitizer's own fault is in it too. The build takes JOBS's jobs.
*/
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "node_program.h"
#include "testkit.h"

using namespace testkit;
using namespace system_test;

namespace {

/* What one run of the stand-in fuzz program does, by name: "clean",
** "own_fault" (LeakSanitizer cannot stop the threads), "leak", "overrun",
** "leak_and_own_fault" (a leak reported, then the sanitizer's own fault). */
const char kFuzzStandIn[] = R"(#!/bin/sh
for a in "$@"; do case $a in -artifact_prefix=*) prefix=${a#-artifact_prefix=} ;; esac; done
runs=$(cat "$0.runs" 2>/dev/null || echo 0)
echo $((runs + 1)) >"$0.runs"
set -- $RUNS
shift "$runs"
case "$LSAN_OPTIONS" in *leak_check_at_exit=0*) ;; *) echo "SUMMARY: the check at exit is on"; exit 1 ;; esac
case ${1:-clean} in
clean)
  echo "stat::number_of_executed_units: 100"
  exit 0 ;;
own_fault)
  echo "==26615==LeakSanitizer has encountered a fatal error."
  echo "==26615==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1"
  echo "MS: 0 ; base unit: 0000000000000000000000000000000000000000"
  : >"${prefix}crash-da39a3ee5e6b4b0d3255bfef95601890afd80709"
  echo "artifact_prefix='$prefix'; Test unit written to ${prefix}crash-da39a3ee5e6b4b0d3255bfef95601890afd80709"
  echo "stat::number_of_executed_units: 3"
  exit 1 ;;
leak)
  echo "==16855==ERROR: LeakSanitizer: detected memory leaks"
  echo "SUMMARY: AddressSanitizer: 16 byte(s) leaked in 1 allocation(s)."
  echo leaking >"${prefix}leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"
  echo "artifact_prefix='$prefix'; Test unit written to ${prefix}leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"
  echo "stat::number_of_executed_units: 64"
  exit 77 ;;
leak_and_own_fault)
  echo "==16855==ERROR: LeakSanitizer: detected memory leaks"
  echo "SUMMARY: AddressSanitizer: 16 byte(s) leaked in 1 allocation(s)."
  echo leaking >"${prefix}leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"
  echo "artifact_prefix='$prefix'; Test unit written to ${prefix}leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"
  echo "==16855==LeakSanitizer has encountered a fatal error."
  echo "==16855==HINT: For debugging, try setting environment variable LSAN_OPTIONS=verbosity=1:log_threads=1"
  echo "stat::number_of_executed_units: 64"
  exit 1 ;;
overrun)
  echo "==19382==ERROR: AddressSanitizer: heap-buffer-overflow on address 0x602000006519"
  echo "SUMMARY: AddressSanitizer: heap-buffer-overflow target.cpp:39:59 in run"
  echo overrun >"${prefix}crash-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"
  echo "artifact_prefix='$prefix'; Test unit written to ${prefix}crash-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"
  exit 1 ;;
esac
)";

/* The replay program's part in the job: the seeds and the dictionary. */
const char kReplayStandIn[] = R"(#!/bin/sh
case $1 in --write-seeds) mkdir -p "$2" ;; --write-dict) : >"$2" ;; esac
)";

void write_program(const std::string &path, const std::string &text) {
  write_file(path, text);
  ASSERT_EQ(chmod(path.c_str(), 0755), 0);
}

std::vector<std::string> files_in(const std::string &folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(folder, ignored))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FuzzJob, FailsForFindingsAndNotForTheSanitizersOwnFault) {
  const std::string removed_once_more =
      "fuzz t: LeakSanitizer failed on its own (no finding); the input written for it is removed, once more\n";
  struct Case {
    std::string runs; /* what each run of the fuzz program does */
    int status;
    std::vector<std::string> kept; /* the inputs left in regressions/t */
    std::vector<std::string> said, unsaid;
  } cases[] = {
      {"clean", 0, {}, {"cmake --build BUILD -j 1 --target fuzz_all\n", "fuzz t: 100 executions, status 0\n"},
       {"once more"}},
      {"own_fault clean", 0, {}, {removed_once_more, "fuzz t: 100 executions, status 0\n"}, {}},
      {"own_fault own_fault", 1, {},
       {removed_once_more, "fuzz t: 3 executions, status 1\n",
        "fuzz t: LeakSanitizer failed on its own twice in a row: no finding, but no leak check either\n"},
       {}},
      {"leak", 1, {"leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"},
       {"fuzz t: 64 executions, status 77\n", "ERROR: LeakSanitizer: detected memory leaks"}, {"once more"}},
      {"own_fault leak", 1, {"leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"},
       {removed_once_more, "ERROR: LeakSanitizer: detected memory leaks"}, {}},
      {"leak_and_own_fault", 1, {"leak-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"},
       {"fuzz t: 64 executions, status 1\n", "ERROR: LeakSanitizer: detected memory leaks"},
       {"once more", "twice in a row"}},
      {"overrun", 1, {"crash-bb80f2e114940820e64a43d8fc61ab3bf2fad0b5"},
       {"fuzz t: ? executions, status 1\n", "ERROR: AddressSanitizer: heap-buffer-overflow"}, {"once more"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.runs);
    TempDir dir;
    const std::string bin = dir.file("bin"), build = dir.file("build"), regressions = dir.file("regressions");
    for (const std::string &folder : {bin, build, build + "/fuzz"}) ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_program(bin + "/dpkg", "#!/bin/sh\nexit 0\n");
    write_program(bin + "/cmake", "#!/bin/sh\necho \"cmake $*\" | sed \"s|$FUZZ_BUILD_DIR|BUILD|\"\n");
    write_program(build + "/fuzz/fuzz_t", kFuzzStandIn);
    write_program(build + "/fuzz/fuzz_replay_t", kReplayStandIn);
    Program job({"/usr/bin/env", "PATH=" + bin + ":" + getenv("PATH"), "RUNS=" + c.runs, "JOBS=1", "FUZZ_BUILD_DIR=" + build,
                 "FUZZ_REGRESSIONS=" + regressions, "/bin/bash", std::string(SOURCE_ROOT) + "/.ci/fuzz.sh"});
    EXPECT_EQ(job.wait(), c.status) << job.out << job.err;
    EXPECT_EQ(files_in(regressions + "/t"), c.kept);
    size_t at = 0;
    for (const std::string &text : c.said) {
      size_t found = job.out.find(text, at);
      EXPECT_NE(found, std::string::npos) << "\"" << text << "\" (in order) is not in:\n" << job.out;
      if (found != std::string::npos) at = found + text.size();
    }
    for (const std::string &text : c.unsaid) EXPECT_EQ(job.out.find(text), std::string::npos) << job.out;
  }
}

}  // namespace
