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
#       The replay ends with nothing to compare, so the slave is not valid
#       until a total sync has copied the ten writes again: the retry of the
#       stalled pair starts one, and four commits follow.
#   master_killed_with_an_empty_log
#       A valid slave has acknowledged every write; once the mark in A's
#       system parameters says so, A is killed and started again: the rejoin
#       needs no total sync.
#   master_killed_with_writes_in_its_log
#       The link is cut, a write waits in A's log, and A is killed and
#       started again: that write may be missing on the slave, so the rejoin
#       syncs in full.
#   slave_write_failure
#       B's disk fails writes at a sector and A's write there fails on B:
#       A shows the slave not valid, says why, and asks it to mount again at
#       a growing interval (each total sync fails at that sector too). Once
#       B's disk writes again (no link cut, no restart), the slave is valid
#       with every acknowledged write.
#   dead_and_alive_during_writes
#       Both System Managers report the peer dead while a burst of writes
#       is on its way to the slave, and alive again once it has ended; the
#       slave's replies that came meanwhile still count as answered. Then B's disk
#       fails one write for a second: once it writes again the slave is
#       valid within the bound, with no link cut and no restart.
#   master_own_write_failure
#       A's own disk refuses a write that went to the slave first: A shows
#       the slave not valid ("the master's own write failed") at once, and
#       once A's disk writes again a total sync makes both disks equal.
#
# A slave whose node program is stopped (kill -STOP: a hung process; the
# link stays up and no supervision fires) while A writes a burst of more
# than its 64-entry log holds: the burst ends within the 5 s deadline and a
# margin while B is still stopped, A shows the slave not valid because it
# does not answer, and once B goes on (kill -CONT) the slave is valid again
# by itself with every acknowledged write:
#   slave_stopped_while_valid
#       B is stopped while the slave is valid.
#   slave_stopped_in_a_sync
#       B is stopped as soon as A starts a total sync (B's disk replaced by
#       a blank one); a sync that ends first leaves the slave valid.
#   slave_stopped_in_a_replay
#       B is stopped as soon as the link is back after 40 writes went into
#       A's log while it was cut; a replay that ends first leaves the slave
#       valid.
#   slave_stopped_and_reported_dead
#       B is stopped while the slave is valid, and A's System Manager
#       reports it dead once the burst waits for room in the full log.
#
#   shell_refusals
#       Lines of A's shell that would do what they do not say, or nothing
#       at all, are refused with a line that says why and status 20, and
#       change neither disk: a master record whose sector wraps past
#       2^32 - 1 onto the partition, a fault past the disk's end, a write
#       of no sectors, an unknown driver, order or link word, a partition
#       bound that is no number, a word after "mirror status".
#
# Four states in which writes do not reach the slave: the master must not
# show it valid without them, and a total sync must bring them once the
# writes reach it again (A started anew without the fault, or permitted):
#   read_failure_while_valid
#       A read of A's disk fails (308) while the slave is valid: mirroring
#       is off until A's driver starts again.
#   read_failure_during_a_sync
#       A read fails during a total sync (the slave's disk replaced by a
#       blank one); the disk reads again and the pair rejoins: no total
#       sync starts while mirroring is off.
#   stopsync_at_start
#       A starts again with disk/hderror_stopsync stopsync=yes while the
#       disks are equal: nothing is mirrored.
#   sync_awaiting_permission
#       A, not permitted to sync, finds the slave a commit ahead (its own
#       file system committed while apart); A commits once, and a rejoin
#       finds equal numbers while the sync still waits.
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
unconfirmed_sync="Total sync because the disks could not be compared when the peer mounted"
retry_asked="The peer is asked to mount again, attempt"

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
# After the first line with FIRST, a line with BEFORE comes before the
# first line with THEN.
traced_in_order_by_A() { # FIRST BEFORE THEN
  awk -v first="$1" -v before="$2" -v then="$3" '
    !seen && index($0, first) { seen = 1; next }
    seen && index($0, before) { came = 1 }
    seen && index($0, then) { found = 1; exit }
    END { exit !(found && came) }' "$work/A.${starts[A]}.trace"
}
traced_more_by_A() { # COUNT TEXT: A has traced TEXT more than COUNT times
  [ "$(grep -cF "$2" "$work/A.${starts[A]}.trace" 2>/dev/null)" -gt "$1" ]
}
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
  not_valid || traced_by_A "$unconfirmed_sync" ||
    fail "the slave is valid after a replay that compared nothing, without a total sync"
  # Nothing is on its way to make it valid: the retry syncs it in full.
  await "the retry syncs in full" traced_by_A "$unconfirmed_sync"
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

# The decisions that end a handshake (a valid slave, a refusal, a total
# sync decided), counted in A's trace of this start.
handshakes_ended() {
  grep -c -e "Disks are synchronised\." -e "Disks are not synchronised" -e "Total sync because" \
    "$work/A.${starts[A]}.trace" 2>/dev/null
}
more_handshakes_ended() { [ "$(handshakes_ended)" -gt "$1" ]; }
slave_unmounted() { [[ $(send B "mirror status") == *"Mount Status:      Not Mounted"* ]]; }

# A shows the slave valid only with every acknowledged write on it, after
# a write and a drain.
valid_only_with_every_write() {
  local status
  write_at $((lo + 300)) 2 $((RANDOM + 1))
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
  status=$(send A "mirror status")
  if valid_and_empty "$status"; then
    same_partition "$work/B.img" || fail "the slave is shown valid but lacks acknowledged writes"
  else
    [[ $status == *"Peer Disk Status:  Not Valid"* ]] || fail "the master shows: $(tr -d '\r' <<<"$status")"
  fi
}

# The writes reach the slave again once A's driver starts anew (its disk
# reads, stopsync is gone): a total sync brings every acknowledged write.
restart_master_and_sync() {
  set_stopsync no
  stop A
  start_master
  expect_synchronised
}

synchronised_with_four_commits() {
  expect_synchronised
  for _ in 1 2 3 4; do commit; done
  expect_synchronised
}

read_failure_while_valid() {
  synchronised_with_four_commits
  send A "disk fail-reads hd0 $((lo + 400))" >/dev/null
  [ "$(volume A "read mirrordd 0 $((lo + 400)) 1")" = 308 ] || fail "the read of the failing sector did not fail"
  send A "disk clear hd0" >/dev/null
  valid_only_with_every_write
  restart_master_and_sync
}

read_failure_during_a_sync() {
  synchronised_with_four_commits
  stop B
  image "$work/B.img" $sectors
  send A "disk fail-reads hd0 $((lo + 650))" >/dev/null
  start B || fail "node B did not start again"
  await "the sync stops at the sector that cannot be read" traced_by_A "Read sector failure detected. Stopping the sync"
  send A "disk clear hd0" >/dev/null
  send A "link cut cpuB" >/dev/null
  await "the master has lost its slave" slave_lost
  send A "link restore cpuB" >/dev/null
  await "the rejoin refuses a total sync" traced_by_A "Not possible for sync due to read errors on disk"
  valid_only_with_every_write
  restart_master_and_sync
}

stopsync_at_start() {
  synchronised_with_four_commits
  await "the mark says the slave has every write" mark_says yes
  stop A
  set_stopsync yes
  start_master
  await "the handshake has ended" more_handshakes_ended 0
  valid_only_with_every_write
  restart_master_and_sync
}

sync_awaiting_permission() {
  synchronised_with_four_commits
  await "the mark says the slave has every write" mark_says yes
  stop A
  sync_at_start=0
  start_master
  expect_synchronised # equal disks need no sync
  send A "link cut cpuB" >/dev/null
  await "the slave has unmounted" slave_unmounted
  # The slave's own file system commits alone, over other data.
  [ "$(volume B "mount hd0 0 unit=0")" = 0 ] || fail "the slave's disk did not mount"
  [ "$(volume B "commit hd0 0 $lo $records $((sequence + 1))")" = 0 ] || fail "the slave's commit failed"
  [ "$(volume B "write hd0 0 $((lo + 900)) 1 77")" = 0 ] || fail "the slave's write failed"
  [ "$(volume B "unmount hd0 0 unit=0")" = 0 ] || fail "the slave's disk did not unmount"
  send A "link restore cpuB" >/dev/null
  await "the total sync waits for permission" traced_by_A "Disks are out of sync."
  commit # the master's number reaches the slave's
  local ended
  ended=$(handshakes_ended)
  send A "link cut cpuB" >/dev/null
  await "the master has lost its slave" slave_lost
  send A "link restore cpuB" >/dev/null
  await "the rejoin's handshake has ended" more_handshakes_ended "$ended"
  valid_only_with_every_write
  send A "sysmgr oksync" >/dev/null
  expect_synchronised
}

says_why_and_when() {
  local s
  s=$(send A "mirror status")
  [[ $s == *"Not Valid Because: a remote write failed"* && $s == *"Retry Due In:      "* ]]
}

slave_write_failure() {
  synchronised_with_four_commits
  send B "disk fail-writes hd0 $((lo + 600))" >/dev/null
  write_at $((lo + 600)) 2 5
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
  await "the remote write fails" traced_by_A "Remote write failure. Status: 0x00000137."
  await "the status says why the slave is not valid and that a retry is due" says_why_and_when
  await "the second retry" traced_by_A "The peer is asked to mount again, attempt 2:"
  write_at $((lo + 700)) 3 6
  commit
  ! valid_and_empty || fail "the slave is shown valid while its disk fails writes"
  send B "disk clear hd0" >/dev/null
  expect_synchronised
}

# Once every fault has cleared, the slave is valid within the bound (node_pair.sh).
await_valid_within_the_bound() {
  local cleared=$SECONDS
  progress "waiting for a valid slave within $recovery_bound_s s of the fault's end"
  while ! valid_and_empty; do
    [ $((SECONDS - cleared)) -le "$recovery_bound_s" ] ||
      fail "the slave is not valid $recovery_bound_s s after the fault cleared: $(send A "mirror status" | tr -d '\r')"
    sleep 0.1
  done
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
}

dead_and_alive_during_writes() {
  synchronised_with_four_commits
  progress "a burst of writes while both System Managers report the peer dead"
  cp "$work/B.img" "$work/B.before-burst"
  send A "volume random mirrordd 0 $((lo + 10)) $((hi - 99)) 1000 7" >"$work/burst" &
  local burst=$!
  await_burst_at_the_slave "$burst" "$work/B.before-burst"
  send A "sysmgr dead" >/dev/null
  send B "sysmgr dead" >/dev/null
  wait "$burst"
  grep -q "status 0" "$work/burst" || fail "the burst was not acknowledged: $(cat "$work/burst")"
  [ "$(volume A "random ref 0 $((lo + 10)) $((hi - 99)) 1000 7")" = 0 ] || fail "the reference did not take the burst"
  send A "sysmgr alive" >/dev/null
  send B "sysmgr alive" >/dev/null
  expect_synchronised
  send B "disk fail-writes hd0 $((lo + 500))" >/dev/null
  write_at $((lo + 500)) 1 99
  local retries
  retries=$(grep -cF "$retry_asked" "$work/A.${starts[A]}.trace" 2>/dev/null || true)
  await "the remote write fails" traced_by_A "Remote write failure. Status: 0x00000137."
  # The fault lasts until a retry has met it.
  await "the master retries" traced_more_by_A "$retries" "$retry_asked"
  send B "disk clear hd0" >/dev/null
  await_valid_within_the_bound
  expect_synchronised
}

# Both disks equal over the partition, whatever was acknowledged.
same_disks() { cmp -s -i $((lo * 512)):$((lo * 512)) -n $partition_bytes "$work/A.img" "$work/B.img"; }

master_own_write_failure() {
  synchronised_with_four_commits
  send A "disk fail-writes hd0 $((lo + 400))" >/dev/null
  local st
  st=$(volume A "write mirrordd 0 $((lo + 399)) 3 777")
  [ "$st" = 311 ] || fail "the master's write on its failing disk answered $st"
  # The retry may have healed the pair by the time a status is asked for
  # on a loaded machine: the trace holds the reason, and the order.
  await "A shows its slave not valid for its own write" traced_by_A "The peer is not valid (the master's own write failed)"
  send A "disk clear hd0" >/dev/null
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
  await_valid_within_the_bound
  traced_in_order_by_A "The master's own write failed." "Total sync because the master's own write failed" \
    "Disks are synchronised." || fail "A showed the slave valid again before a total sync"
  same_disks || fail "the slave is shown valid but its disk differs from the master's"
  # What the file system was told is written is on both disks.
  write_at $((lo + 399)) 3 778
  commit
  expect_synchronised
}

# The answer of LINE on SIDE holds TEXT, and the line's status is STATUS.
refused() { # SIDE LINE TEXT RESULT: the line fails with its command's RESULT
  local out st
  out=$("$node" --send "$work/$1.sock" "$2" 2>&1)
  st=$?
  [[ $out == *"$3"* && $out$'\n' == *"its command ended with result $4"$'\n'* && $st == 1 ]] ||
    fail "\"$2\" answered (status $st): $out"
}

shell_refusals() {
  synchronised_with_four_commits
  refused A "volume commit mirrordd 0 4294967295 1000 599" "is past sector 4294967295" 20
  refused A "volume commit mirrordd 0 $((sectors - 2)) 4 1" "is past the disk's $sectors sectors" 20
  refused A "disk fail-writes hd0 $sectors 311" "disk: sector $sectors is past the end of hd0 ($sectors sectors)" 20
  refused A "disk fail-reads hd0 4294967295" "is past the end of hd0" 20
  refused A "volume write mirrordd 0 $((lo + 400)) 0 1" "volume: COUNT must be at least 1" 20
  refused A "volume write nodriver 0 $((lo + 400)) 1 1" "volume: no driver is registered under that name" 1
  refused A "sysmgr bogus" "usage: sysmgr alive|dead|okmount|oksync" 20
  refused A "link bogus cpuB" "usage: link cut|restore|status NAME" 20
  refused A "volume mount mirrordd 0 unit=0,lo=abc,hi=$hi,global" "volume: lo in" 20
  refused A "volume mount mirrordd 0 unit=0,lo=-5,hi=$hi,global" "is not a whole number of 32 bits" 20
  refused A "mirror status extra" "Syntax error..." 20
  # The faults were not set: a write at the disk's last sectors works.
  write_at $((hi - 1)) 2 31
  expect_synchronised
}

# ---- a slave that stops answering ----

slave_does_not_answer() { [[ $(send A "mirror status") == *"Not Valid Because: the slave does not answer"* ]]; }
link_up_at_A() { [[ $(send A "link status cpuB") == *" up"* ]]; }

# B stopped, a burst on A that must end while B stays stopped, B let go.
burst_while_the_slave_is_stopped() { # [STEP: run beside the burst]
  kill -STOP "${pid[B]}"
  burst_within_the_deadline 11 "${1:-}"
  ! valid_and_empty || fail "the slave is shown valid while it is stopped"
  kill -CONT "${pid[B]}"
  send A "sysmgr alive" >/dev/null # after a report of its death; changes nothing otherwise
  await_valid_within_the_bound
  expect_synchronised
}

slave_stopped_while_valid() {
  synchronised_with_four_commits
  kill -STOP "${pid[B]}"
  write_at $((lo + 300)) 2 9
  await "A says the slave does not answer" slave_does_not_answer
  kill -CONT "${pid[B]}"
  expect_synchronised
  burst_while_the_slave_is_stopped
}

slave_stopped_in_a_sync() {
  synchronised_with_four_commits
  stop B
  image "$work/B.img" $sectors
  start B || fail "node B did not start again"
  await "A starts a total sync" traced_by_A "Starting Disk sync."
  burst_while_the_slave_is_stopped
}

slave_stopped_in_a_replay() {
  synchronised_with_four_commits
  send A "link cut cpuB" >/dev/null
  await "the master has lost its slave" slave_lost
  for i in $(seq 1 40); do write_at $((lo + 400 + 2 * i)) 1 $((200 + i)); done
  send A "link restore cpuB" >/dev/null
  await "the link is back" link_up_at_A
  burst_while_the_slave_is_stopped
}

report_the_slave_dead_once_the_log_is_full() {
  await "the burst waits for room" traced_by_A "The write log is full: the write waits for room"
  send A "sysmgr dead" >/dev/null
}

slave_stopped_and_reported_dead() {
  synchronised_with_four_commits
  burst_while_the_slave_is_stopped report_the_slave_dead_once_the_log_is_full
}

declare -F "$case_name" >/dev/null || fail "no such case"
start_listening_slave
start_watchdog
start_master
"$case_name"
stop_both_cleanly
echo "$case_name: held"
