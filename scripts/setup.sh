#!/usr/bin/env bash
# Installs the Debian packages the build needs (when missing) and builds
# into ${BUILD_DIR:-build}. Extra arguments go to cmake (e.g. -DSANITIZE=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(g++ cmake make git libgtest-dev libsqlite3-dev libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
fi
build=${BUILD_DIR:-build}
cmake -S . -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
