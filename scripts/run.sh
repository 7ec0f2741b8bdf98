#!/usr/bin/env bash
# Sets up, builds and runs the main job: a configuration database in the
# layout of the previous software is converted on an upgrade. A first node
# run sends "CONVERT" to the two conversion services (Vesmar and Qolden); a
# second run, as after the restart that follows a conversion, sends
# "FINISH" and "CONFIRMED". The tables are shown before and after each run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
db="$root/config.db"

"$build/db_tool" "$db" "$(cat scripts/sample_database.sql)"
echo "== the database before the upgrade"
"$build/db_tool" "$db" --tables

node() {
  "$build/node" --root "$root" --db "$db" --trace "$root/node.trace" --settle-ms 300 \
    --module "$build/modules/vesmar.so" --module "$build/modules/qolden.so" "$@"
}
echo "== CONVERT"
node --trigger CONVERT
echo "== the database after CONVERT"
"$build/db_tool" "$db" --tables
echo "== FINISH and CONFIRMED"
node --trigger FINISH --trigger CONFIRMED
echo "== the database after FINISH"
"$build/db_tool" "$db" --tables
