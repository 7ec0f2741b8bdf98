#!/usr/bin/env bash
# Sets up, builds and runs the main job: a node that starts the four load
# modules and shows their processes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$build/node" --root "$root" --trace "$root/node.trace" --run-ms 500 --set tarnik.peers=1 \
  --module "$build/modules/vesmar.so" --module "$build/modules/qolden.so" \
  --module "$build/modules/redundancy.so" --module "$build/modules/tarnik.so" \
  --shell "tnktext show"
