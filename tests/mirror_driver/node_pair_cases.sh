#!/usr/bin/env bash
# Cases of two node programs that mirror a volume over a link on loopback,
# each a run of its own (node_pair.sh): node A the master, node B its slave,
# kill -9 as the crash of a node program.
#
#   node_pair_cases.sh CASE [BUILD_DIR]
#
#   replay_with_nothing_to_compare
#       Neither disk has a master record (sequence 0). The first total sync
#       makes them equal; ten writes reach the slave. The slave is killed,
#       its disk replaced by a blank one, and four writes wait in A's log.
#       The replay ends with nothing to compare, so the slave is not valid;
#       after four commits (the last fills the first record slot) it must
#       not be valid before a total sync has copied the ten writes again.
#   master_killed_with_an_empty_log
#       A valid slave has acknowledged every write; once the mark in A's
#       system parameters says so, A is killed and started again: the rejoin
#       needs no total sync.
#   master_killed_with_writes_in_its_log
#       The link is cut, a write waits in A's log, and A is killed and
#       started again: that write may be missing on the slave, so the rejoin
#       syncs in full.
#
# Every wait is for the event itself (a status, a trace, a parameter), with
# a generous bound; the node programs run on real time.
set -uo pipefail

case_name=${1:?usage: node_pair_cases.sh CASE [BUILD_DIR]}
build=$(cd "${2:-build}" && pwd)
run_name=$case_name
# shellcheck source=node_pair.sh
. "$(dirname "$0")/node_pair.sh"

cannot_compare="No valid master record on the local disk: the disks cannot be compared"
log_lost="Total sync because the write log of an earlier master mount is lost"

# Polls every 0.1 s until the command succeeds; fails the run, naming what
# was awaited, after a minute.
await() { # await WHAT COMMAND...
  local what=$1
  shift
  progress "waiting until $what"
  for _ in $(seq 1 600); do
    "$@" && return 0
    sleep 0.1
  done
  fail "never $what; the master shows: $(send A "mirror status" | tr -d '\r')"
}

traced_by_A() { grep -qF "$1" "$work/A.${starts[A]}.trace" 2>/dev/null; }
not_valid() { [[ $(send A "mirror status") == *"Peer Disk Status:  Not Valid"* ]]; }
slave_lost() { [[ $(send A "mirror status") == *"Peer Disk:         Not Connected"* ]]; }
mark_says() { grep -qx "disk/mirror slave_has_all_writes=$1" "$work/A/sysparams"; }

start_master() {
  start A || fail "node A did not start"
  [ "$(volume A "mount ref 0 unit=0")" = 0 ] || fail "the reference disk did not mount"
  mount_master
}

# The slave valid with every acknowledged write, on both disks.
expect_synchronised() {
  await "the slave is valid with an empty log" valid_and_empty
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
  same_partition "$work/A.img" || fail "the master's partition differs from the acknowledged writes"
  same_partition "$work/B.img" || fail "the slave's partition differs from the acknowledged writes"
}

replay_with_nothing_to_compare() {
  expect_synchronised # the first total sync, at sequence 0
  for i in $(seq 1 10); do write_at $((lo + 100 + 20 * i)) 4 "$i"; done
  expect_synchronised
  stop B
  image "$work/B.img" $sectors
  for i in $(seq 1 4); do write_at $((lo + 600 + 20 * i)) 2 $((100 + i)); done
  start B || fail "node B did not start again"
  await "the replay ends with nothing to compare" traced_by_A "$cannot_compare"
  not_valid || fail "the slave is valid after a replay that compared nothing"
  for _ in 1 2 3 4; do commit; done
  expect_synchronised
}

master_killed_with_an_empty_log() {
  expect_synchronised
  for _ in 1 2 3 4; do commit; done
  write_at $((lo + 300)) 3 7
  await "the slave is valid with an empty log" valid_and_empty
  await "the mark says the slave has every write" mark_says yes
  stop A
  start_master
  expect_synchronised
  ! traced_by_A "Starting Disk sync." || fail "the rejoin after the crash copied the whole partition"
}

master_killed_with_writes_in_its_log() {
  expect_synchronised
  for _ in 1 2 3 4; do commit; done
  expect_synchronised
  send A "link cut cpuB" >/dev/null
  await "the master has lost its slave" slave_lost
  write_at $((lo + 300)) 3 8
  mark_says no || fail "a write the slave has not got leaves the mark at: $(grep slave_has "$work/A/sysparams")"
  stop A
  start_master
  expect_synchronised
  traced_by_A "$log_lost" || fail "the rejoin did not sync in full"
}

declare -F "$case_name" >/dev/null || fail "no such case"
start_listening_slave
start_watchdog
start_master
"$case_name"
stop_both_cleanly
echo "$case_name: held"
