#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and builds
# into ${BUILD_DIR:-build}.
#
#   scripts/setup.sh [--target NAME ...] [CMAKE ARGUMENT ...]
#
# Without --target every target is built (tests, benches, fuzz replays);
# with it only the targets named and what they need. Other arguments go to
# cmake (e.g. -DSANITIZE=ON). cmake configures the build folder when it is
# new or arguments for cmake are given; otherwise the build configures again
# by itself when a CMakeLists.txt changed, and a build with nothing to do
# does nothing. A new build folder uses Ninja (unless CMAKE_GENERATOR says
# otherwise); an existing one keeps the generator it was made with.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=() cmake_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --target) targets+=("$2"); shift 2 ;;
    *) cmake_args+=("$1"); shift ;;
  esac
done
packages=(g++ cmake make ninja-build git libgtest-dev libsqlite3-dev libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ] && [ -z "${CMAKE_GENERATOR:-}" ]; then
  cmake_args=(-G Ninja "${cmake_args[@]}")
fi
# A folder whose configuring never finished has no build file yet.
if [ ${#cmake_args[@]} -gt 0 ] || { [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; }; then
  cmake -S . -B "$build" "${cmake_args[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" ${targets[@]+--target "${targets[@]}"}
