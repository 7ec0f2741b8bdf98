#!/usr/bin/env bash
# CI: every fuzz target under libFuzzer (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) for a bounded time each, from its seeds and
# with the dictionary of its signal numbers. An input that crashes, overruns,
# hangs or leaks is written to fuzz/regressions/<target>/, where the plain
# tests (FuzzReplay.<target>) run it from then on; the run then fails.
#   FUZZ_SECONDS  time per target (default 30)
set -uo pipefail
cd "$(dirname "$0")/.."
packages=(clang libclang-rt-14-dev cmake make libgtest-dev libsqlite3-dev)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${missing[@]}" || exit 1
fi
seconds="${FUZZ_SECONDS:-30}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
CC=clang CXX=clang++ cmake -S . -B "$build" -DFUZZ=ON >/dev/null || exit 1
cmake --build "$build" -j "$(nproc)" --target fuzz_all || exit 1

failed=0
for program in "$build"/fuzz/fuzz_*; do
  target="${program##*/fuzz_}"
  case "$target" in replay_*) continue ;; esac
  [ -x "$program" ] || continue
  work="$build/fuzz-run/$target"
  rm -rf "$work/seeds" && mkdir -p "$work/corpus" "fuzz/regressions/$target"
  "$build/fuzz/fuzz_replay_$target" --write-seeds "$work/seeds"
  "$build/fuzz/fuzz_replay_$target" --write-dict "$work/dict"
  dict=()
  [ -s "$work/dict" ] && dict=(-dict="$work/dict")
  "$program" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="fuzz/regressions/$target/" "$work/corpus" "$work/seeds" >"$work/log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  echo "fuzz $target: ${runs:-?} executions, status $status"
  if [ "$status" -ne 0 ]; then
    failed=1
    grep -E "ERROR|fuzz fault|SUMMARY|Test unit written" "$work/log" | head -10
  fi
done
exit "$failed"
