#!/usr/bin/env bash
# CI: every fuzz target under libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) for a bounded time each, from its seeds and
# with the dictionary of its signal numbers. An input that crashes, overruns,
# hangs or leaks is written to fuzz/regressions/<target>/, where the plain
# tests (FuzzReplay.<target>) run it from then on; the run then fails.
#
# Leaks are looked for after each input (libFuzzer's -detect_leaks), where
# the input's own allocations are counted. LeakSanitizer's check at the
# program's exit is off: a target's node (its process threads) lives as long
# as the program, and the check's stop of every thread fails now and then
# while threads come and go ("Can't open /proc/PID/task for reading",
# "LeakSanitizer has encountered a fatal error"); libFuzzer then writes the
# input it was at, often an empty one, as a crash. Should that fault of the
# sanitizer's own still end a run (from a check after an input), with no
# finding in the log, the input written for it is removed and the target is
# run once more; a second such fault fails the run, named as the sanitizer's.
#   FUZZ_SECONDS      time per target (default 30)
#   FUZZ_BUILD_DIR    the build folder (default build-fuzz)
#   FUZZ_REGRESSIONS  where inputs that found a fault go (default fuzz/regressions)
#   JOBS              the build's parallel jobs (default: one per processor)
# Started by another shell (sh SCRIPT), the script runs again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -uo pipefail
usage() {
  echo "usage: .ci/fuzz.sh   every fuzz target under libFuzzer for a bounded time each; an input that"
  echo "       finds a fault goes to fuzz/regressions/<target>/, and the run fails"
  echo "       FUZZ_SECONDS=N: the time per target (default 30); FUZZ_BUILD_DIR=DIR: the build folder"
  echo "       (default build-fuzz); FUZZ_REGRESSIONS=DIR: where inputs that found a fault go"
  echo "       JOBS=N: the build's parallel jobs (default: one per processor)"
}
source "$(dirname "$0")/../scripts/no_arguments.sh"
no_arguments "$@"
cd "$(dirname "$0")/.."
source scripts/jobs.sh # a wrong JOBS is named before anything is installed
packages=(clang libclang-rt-14-dev cmake make libgtest-dev libsqlite3-dev)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" || exit 1
fi
seconds="${FUZZ_SECONDS:-30}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
regressions="${FUZZ_REGRESSIONS:-fuzz/regressions}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DFUZZ=ON >/dev/null || exit 1
cmake --build "$build" -j "$jobs" --target fuzz_all || exit 1
export LSAN_OPTIONS="leak_check_at_exit=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# What a run's log reports: "finding" (a crash, overrun, undefined
# behaviour, hang, leak or a target's own fault check), "sanitizer"
# (LeakSanitizer failed on its own and nothing was found) or nothing.
verdict() {
  if grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: |fuzz fault" "$1"; then
    echo finding
  elif grep -q "LeakSanitizer has encountered a fatal error" "$1"; then
    echo sanitizer
  fi
}

# The inputs a run wrote for a fault of the sanitizer's own: no finding.
remove_written_inputs() {
  sed -n 's/.*Test unit written to //p' "$1" | while read -r input; do
    case "$input" in "$regressions"/*) rm -f -- "$input" ;; esac
  done
}

# fuzz_target PROGRAM TARGET WORK: one run of libFuzzer, its log in WORK/log.
fuzz_target() {
  "$1" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$regressions/$2/" "$3/corpus" "$3/seeds" >"$3/log" 2>&1
}

failed=0
for program in "$build"/fuzz/fuzz_*; do
  target="${program##*/fuzz_}"
  case "$target" in replay_*) continue ;; esac
  [ -x "$program" ] || continue
  work="$build/fuzz-run/$target"
  rm -rf "$work/seeds" && mkdir -p "$work/corpus" "$regressions/$target"
  "$build/fuzz/fuzz_replay_$target" --write-seeds "$work/seeds"
  "$build/fuzz/fuzz_replay_$target" --write-dict "$work/dict"
  dict=()
  [ -s "$work/dict" ] && dict=(-dict="$work/dict")
  fuzz_target "$program" "$target" "$work"
  status=$?
  found=$(verdict "$work/log")
  if [ "$status" -ne 0 ] && [ "$found" = sanitizer ]; then
    echo "fuzz $target: LeakSanitizer failed on its own (no finding); the input written for it is removed, once more"
    remove_written_inputs "$work/log"
    fuzz_target "$program" "$target" "$work"
    status=$?
    found=$(verdict "$work/log")
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  echo "fuzz $target: ${runs:-?} executions, status $status"
  if [ "$status" -ne 0 ]; then
    failed=1
    if [ "$found" = sanitizer ]; then
      remove_written_inputs "$work/log"
      echo "fuzz $target: LeakSanitizer failed on its own twice in a row: no finding, but no leak check either"
    fi
    grep -E "ERROR|fuzz fault|SUMMARY|LeakSanitizer has|Test unit written" "$work/log" | head -10
  fi
done
exit "$failed"
