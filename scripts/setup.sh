#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and builds
# into ${BUILD_DIR:-build}.
#
#   scripts/setup.sh [--target NAME ...] [CMAKE ARGUMENT ...]
#   scripts/setup.sh --help
#
# Without --target every target is built (tests, benches, fuzz replays);
# with it only the targets named and what they need. Other arguments go to
# cmake (e.g. -DSANITIZE=ON). cmake configures the build folder when it is
# new or arguments for cmake are given; otherwise the build configures again
# by itself when a CMakeLists.txt changed, and a build with nothing to do
# does nothing. A new build folder uses Ninja (unless CMAKE_GENERATOR says
# otherwise); an existing one keeps the generator it was made with.
# JOBS=N builds with N parallel jobs (default: one per processor), for a
# machine shared with other work.
# Started by another shell (sh SCRIPT), the script runs again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
usage() {
  echo "usage: scripts/setup.sh [--target NAME ...] [CMAKE ARGUMENT ...]"
  echo "  installs the Debian packages the build needs and builds every target into build/"
  echo "  (with --target, only those named); other arguments go to cmake (e.g. -DSANITIZE=ON)"
  echo "  JOBS=N: N parallel jobs (default: one per processor); BUILD_DIR=DIR: build into DIR"
  echo "  CMAKE_GENERATOR=NAME: the generator of a new build folder (default Ninja)"
}
case ${1:-} in
  -h | --help) usage; exit 0 ;;
esac
cd "$(dirname "$0")/.."
source scripts/jobs.sh
targets=() cmake_args=()
while [ $# -gt 0 ]; do
  case $1 in
    --target)
      [ $# -ge 2 ] || { echo "setup.sh: --target needs a target's name" >&2; exit 2; }
      targets+=("$2")
      shift 2
      ;;
    *) cmake_args+=("$1"); shift ;;
  esac
done
packages=(g++ cmake make ninja-build git libgtest-dev libsqlite3-dev libbenchmark-dev)
# One query for all of them: a package that is not installed (or unknown) is missing.
installed=$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null | sed -n 's/^installed //p' || true)
missing=()
for p in "${packages[@]}"; do grep -qxF "$p" <<<"$installed" || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
build=${BUILD_DIR:-build}
generator_named() { [ -n "${CMAKE_GENERATOR:-}" ] || [[ " ${cmake_args[*]} " == *" -G"* ]]; }
if [ ! -f "$build/CMakeCache.txt" ] && ! generator_named; then
  cmake_args=(-G Ninja "${cmake_args[@]}")
fi
# A folder whose configuring never finished has no build file yet.
if [ ${#cmake_args[@]} -gt 0 ] || { [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; }; then
  cmake -S . -B "$build" "${cmake_args[@]}" >/dev/null
fi
cmake --build "$build" -j "$jobs" ${targets[@]+--target "${targets[@]}"}
