#!/usr/bin/env bash
# Sets up, builds and runs the main job: a configuration database in the
# layout of the previous software is converted on an upgrade. A first node
# run sends "CONVERT" to the two conversion services (Vesmar and Qolden);
# before it does, the upgrade control keeps a copy of the database beside
# it and prints its name. The copy is then put back, as after a conversion
# that failed or was interrupted, and the conversion runs again. A last
# run, as after the restart that follows a conversion, sends "FINISH" and
# "CONFIRMED". The tables are shown before and after each step, and the
# upgrade control's part of the trace file, which keeps every run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build=${BUILD_DIR:-build}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
db="$root/config.db"

"$build/db_tool" --create "$db" "$(cat scripts/sample_database.sql)"
echo "== the database before the upgrade"
"$build/db_tool" "$db" --tables

node() {
  "$build/node" --root "$root" --db "$db" --trace "$root/node.trace" --settle-ms 300 \
    --module "$build/modules/vesmar.so" --module "$build/modules/qolden.so" "$@"
}
echo "== CONVERT"
node --trigger CONVERT | tee "$root/convert.out"
echo "== the database after CONVERT"
"$build/db_tool" "$db" --tables
copy=$(sed -n 's/^database .* kept as \(.*\); restore it with: .*$/\1/p' "$root/convert.out")
echo "== the copy kept before CONVERT put back (what a failed or interrupted conversion costs)"
"$build/db_tool" "$db" --restore "$copy"
"$build/db_tool" "$db" --tables
echo "== CONVERT again"
node --trigger CONVERT
echo "== FINISH and CONFIRMED"
node --trigger FINISH --trigger CONFIRMED
echo "== the database after FINISH"
"$build/db_tool" "$db" --tables
echo "== the upgrade control in the trace file of the three runs"
grep -e '^---- run' -e ' Osa_upgradeControl_proc ' "$root/node.trace"
