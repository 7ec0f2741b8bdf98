#!/usr/bin/env bash
# Sets up, builds and runs the main job: a node's configuration database in
# the layout of the previous software is converted on an upgrade.
#
#   scripts/run.sh [ROWS]     ROWS rows per table family (default 100)
#   scripts/run.sh --help
#
# Everything goes into a temporary folder, which is removed at the end;
# with RUN_KEEP=1 it is kept (the database, the copy the upgrade control
# kept of it, the trace file), so that the printed restore command can be
# run afterwards (RUN_KEEP=0, the default, removes it; any other value is
# refused).
#
# make_node_database writes the database (sectors with their antenna
# branches and carriers, device groups, cables, ..., and the system
# constants). A first node run, as the upgrade runs it, sends "CONVERT" to
# the two conversion services (Vesmar and Qolden); the upgrade control keeps
# a copy of the database before it does. Then, in the same run, the traffic
# application's stand-in sends the requests the traffic application sends
# after an upgrade: device sets and devices, output powers and device
# data, sector antennas and their data, sector ids, cables, a baseband
# pool, an auxiliary plug-in unit and its group.
# Each request and its response is printed. A last run, as after the restart
# that follows a conversion, sends "FINISH" and "CONFIRMED". After each run
# the tables that were created and dropped and the row counts that changed
# are shown, then the tables left after the upgrade (the newest version of
# each chain, with the rows of the table it was converted from) and the
# upgrade control's part of the trace file. The node's output comes as it
# is (on a terminal, with the line that shows the step CONVERT is at).
# JOBS=N builds with N parallel jobs (scripts/setup.sh); BUILD_DIR=DIR
# builds into DIR and runs the programs from there (default build/). The
# last line says what the run did to the database.
# Started by another shell (sh scripts/run.sh), the script runs again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
usage() {
  echo "usage: scripts/run.sh [ROWS]   ROWS rows per table family, 1 to 60000 (default 100)"
  echo "       RUN_KEEP=1 scripts/run.sh [ROWS] keeps the folder of the run (its database, copy and trace)"
  echo "       JOBS=N: the build's parallel jobs (default: one per processor); BUILD_DIR=DIR: build and run in DIR"
}
case ${1:-} in
  -h | --help) usage; exit 0 ;;
esac
rows=${1:-100}
if [ $# -gt 1 ] || ! [[ $rows =~ ^[0-9]+$ ]] || [ "${#rows}" -gt 5 ] || [ "$rows" -lt 1 ] || [ "$rows" -gt 60000 ]; then
  echo "run.sh: ROWS is a whole number from 1 to 60000, not \"$*\"" >&2
  usage >&2
  exit 2
fi
cd "$(dirname "$0")/.."
source scripts/jobs.sh # a wrong JOBS or RUN_KEEP is this script's to name, before the build
source scripts/flags.sh
flag RUN_KEEP
# Only the programs and load modules the job runs (scripts/test.sh builds the rest).
scripts/setup.sh --target node --target db_tool --target make_node_database --target vesmar --target qolden
build=${BUILD_DIR:-build}
root=$(mktemp -d)
db="$root/config.db"
# What the run did to the database, as far as it got: the last line printed.
result="the run stopped before it made the database"
finish() {
  if [ "$RUN_KEEP" = 1 ]; then
    echo "== kept: $root (the database, the copy the upgrade control kept and the trace file)"
  else
    rm -rf "$root"
    echo "== $root is removed now, with the database, its kept copy and the trace file:"
    echo "   the restore command above no longer applies (RUN_KEEP=1 scripts/run.sh keeps the folder)"
  fi
  echo "== result: $result"
}
trap finish EXIT

fro() { "$build/make_node_database" --fro "$1" "$2"; }
counts() { "$build/db_tool" "$db" --counts | LC_ALL=C sort >"$root/$1"; }
# Tables created and dropped, and row counts that changed, from one count to the next.
changes() {
  LC_ALL=C join -a1 -a2 -e- -o 0,1.2,2.2 "$root/$1" "$root/$2" | awk '
    $2 == "-" { printf "  created %-40s %8s rows\n", $1, $3; created++; next }
    $3 == "-" { printf "  dropped %-40s %8s rows\n", $1, $2; dropped++; next }
    $2 != $3  { printf "  changed %-40s %8s -> %s rows\n", $1, $2, $3 }
    END { printf "  %d tables created, %d dropped\n", created, dropped }'
}
node() {
  "$build/node" --root "$root" --db "$db" --trace "$root/node.trace" --settle-ms 300 \
    --module "$build/modules/vesmar.so" --module "$build/modules/qolden.so" "$@"
}

"$build/make_node_database" "$db" "$rows"
result="the run stopped before CONVERT: $db is as make_node_database wrote it, no upgrade begun"
counts before
echo "== the database before the upgrade: $(wc -l <"$root/before") tables, $rows rows per table family"
awk '{ printf "  %-40s %8s rows\n", $1, $2 }' "$root/before"

sector=$(fro sector 0) sector2=$(fro sector 1) sector3=$(fro sector 2)
group=$(fro deviceGroup 0) aux_piu=$(fro auxPiu 0)
antenna=0x58000000 # the first sector antenna CREATE_SA makes on a node that has none
# The node's antenna branches are in the version that holds their parents,
# so the traffic application sends no SET_PARENTID_AB (after CONVERT it
# would run again the links CONVERT ran, and find their tables present).
# The device set CREATE_DEVICE_SET makes first (index 0: no set of the
# generated node has an id of the indexed form); its devices take ids of
# its own, which no device of another set holds.
device_set=0x10000000
echo "== CONVERT, then the traffic application's requests"
result="the run stopped in the run of CONVERT and the requests: the node's lines above say what it did to $db"
status=0
node --trigger CONVERT \
  --request CREATE_DEVICE_SET "$group" 1 1 \
  --request CREATE_DEVICE "$device_set" 1 \
  --request SET_OUTPUTPOWER 2 "$(fro device 0)" 400 "$(fro device 1)" 200 \
  --request CREATE_SA 2 \
  --request SET_ANTENNA_DATA 1 "$antenna" "$sector" 0 1 \
  --request SET_QEB 1 "$antenna" \
  --request SET_DEVICE_DATA 1 "$(fro device 0)" "$sector" "$antenna" \
  --request SET_SECTOR_ID 2 "$sector" 1 "$sector2" 2 \
  --request SET_SECTOR_ID_2 1 "$sector3" 3 \
  --request SET_CABLE_DATA 1 "$(fro rfCable 0)" 1 2 \
  --request CREATE_CABLE 1 "$aux_piu" 1 "$antenna" \
  --request CREATE_ANT_FEEDER_CABLE 1 "$(fro antFeederCable 0)" \
  --request CREATE_BASEBAND_POOL 1 3 \
  --request CREATE_AUXPIU 1 "$aux_piu" \
  --request SET_AUTYPE_KWTR 1 "$aux_piu" \
  --request CREATE_DEVGRP 1 "$aux_piu" \
  --request SET_QNIV_CONF_GROUP 1 "$group" \
  --request GET_DEVICE_INFO 1 "$device_set" || status=$?
echo "(exit status $status: 0 when CONVERT and every request succeeded)"
if [ "$status" != 0 ]; then
  # FINISH goes only after a CONVERT that succeeded; the node's own lines say what failed and the way on.
  result="CONVERT and the requests ended with status $status (node --help says what it means): FINISH and CONFIRMED "
  result+="not sent; the node's lines above say what it did to $db and what to do"
  exit "$status"
fi
counts converted
echo "== what CONVERT and the requests changed"
changes before converted

echo "== FINISH and CONFIRMED"
result="the run stopped in the run of FINISH and CONFIRMED: the node's lines above say what it did to $db"
finished=0
node --trigger FINISH --trigger CONFIRMED || finished=$?
if [ "$finished" != 0 ]; then
  result="FINISH and CONFIRMED ended with status $finished: the upgrade of $db did not end; the node's lines above "
  result+="say why and what to do"
  exit "$finished"
fi
counts finished
echo "== what FINISH changed"
changes converted finished
echo "== the database after the upgrade: $(wc -l <"$root/finished") tables, the newest version of each"
awk '{ printf "  %-40s %8s rows\n", $1, $2 }' "$root/finished"
echo "== the upgrade control in the trace file of the two runs"
grep -e '^---- run' -e ' Osa_upgradeControl_proc ' "$root/node.trace"
result="$db converted by CONVERT and its upgrade ended by FINISH and CONFIRMED: $(wc -l <"$root/finished") tables, "
result+="the newest version of each, with the rows every request added"
