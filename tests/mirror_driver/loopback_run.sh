#!/usr/bin/env bash
# A randomised run of two node programs that mirror a volume over a link on
# loopback. Node A is the master, node B its slave. In an order drawn from
# the seed: writes and commits through A's file system, a record area that
# A's file system starts anew (A's disk then has no valid first master
# record, sequence 0, until the commit that fills it), separations (the
# link cut, short link blips, the System Managers told the peer is dead),
# kill -9 and restart of either node program (A's with writes in its log,
# with disk/hderror_stopsync stopsync=yes, or after a drain with total syncs
# not permitted until "sysmgr oksync"), remounts of the master, a slave disk
# too small for the partition, a slave whose disk is replaced by a blank
# one, a slave whose own file system commits alone while cut off (a commit
# ahead of A, which A may catch up with at once), a sector of A's disk that
# cannot be read (A's file system's read fails with 308, as does a sync that
# reaches it) until it reads again, a slave disk that fails writes at a
# sector, or reads of a master record (each total sync then ends in
# another), until it works again, and writes, unmounts and master mounts of
# B's own file system, which a slave refuses; once, halfway, B's node
# program stops for a while (kill -STOP).
#
# Every write A acknowledges is written to a reference image too (a plain
# disk of node A). After every rejoin, and after every step where A shows a
# valid slave with an empty log after a drain, the partitions of both images
# must equal the reference, byte for byte. Before a rejoin check, an A whose
# mirroring may be off (stopsync, a failed read) starts again with its disk
# readable, and B's disk works again: no link cut or restart follows for
# that, the master brings its slave back alone, within the bound (node_pair.sh).
#
#   loopback_run.sh SEED [BUILD_DIR] [STEPS]
#
# Exit status 0 when every check held. With MIRROR_RUN_KEEP=1 the folder
# with the images, the node programs' output and traces is kept; a watchdog
# ends a run that stops making progress (node_pair.sh, which this run shares
# with node_pair_cases.sh).
set -uo pipefail

seed=${1:?usage: loopback_run.sh SEED [BUILD_DIR] [STEPS]}
build=$(cd "${2:-build}" && pwd)
steps=${3:-50}
RANDOM=$seed
run_name="seed $seed"
small=1000
# shellcheck source=node_pair.sh
. "$(dirname "$0")/node_pair.sh"

cut=0 dead=0 slave_small=0 checks=0 probes=0 master_mounts_refused=0
# A's System Manager permits total syncs; A's driver started with stopsync;
# a read of A's disk failed since A's start; a sector of it fails now.
permitted=1 stopsync=0 read_failed=0 faulty=0
# B's disk fails writes or reads of a master record now.
slave_faulty=0

# A starts again (kill -9 first), with stopsync=yes or not; a new node
# program has a disk without faults.
restart_master() { # restart_master yes|no
  stop A
  set_stopsync "$1"
  stopsync=$([ "$1" = yes ] && echo 1 || echo 0)
  read_failed=0 faulty=0
  start_master
}

# An orderly restart of A (its file system drains first) whose System
# Manager does not permit total syncs until told.
restart_master_unpermitted() {
  [ "$mounted" = 1 ] && [ "$(volume A "drain mirrordd 0")" != 0 ] && fail "drain failed"
  sync_at_start=0 permitted=0
  restart_master no
  sync_at_start=1
}

permit_syncs() {
  send A "sysmgr oksync" >/dev/null
  permitted=1
}

# A sector of A's disk outside its master records stops being readable.
fail_a_read() {
  local sector=$((lo + 2 + records + RANDOM % (hi - lo - records - 10))) st
  send A "disk fail-reads hd0 $sector" >/dev/null
  st=$(volume A "read mirrordd 0 $sector 1")
  [ "$st" = 308 ] || fail "a read of the failing sector $sector answered $st"
  faulty=1 read_failed=1
}

readable_again() {
  send A "disk clear hd0" >/dev/null
  faulty=0
}

# B's disk fails writes at a sector (one of the leading sectors and master
# records, which a total sync writes first, or anywhere in the partition);
# half of the time A writes there at once (a commit in the record area).
slave_fails_writes() {
  local sector=$((lo + RANDOM % (records + 2)))
  [ $((RANDOM % 2)) = 0 ] && sector=$((lo + 2 + records + RANDOM % (hi - lo - records - 10)))
  send B "disk fail-writes hd0 $sector" >/dev/null
  slave_faulty=1
  [ "$mounted" = 1 ] && [ $((RANDOM % 2)) = 0 ] || return 0
  if [ "$sector" -ge $((lo + 2 + records)) ]; then write_at "$sector" 1 $RANDOM; else commit; fi
}

# A master record of B's disk cannot be read: every comparison finds other
# numbers, and each total sync ends in the decision for another.
slave_fails_record_reads() {
  send B "disk fail-reads hd0 $((lo + 2 + RANDOM % records))" >/dev/null
  slave_faulty=1
}

slave_disk_works_again() {
  send B "disk clear hd0" >/dev/null
  slave_faulty=0
}

# Both System Managers report the peer dead while a burst of writes (and
# whatever replay or total sync runs) is on its way to the slave, and alive
# again after it: the slave's answers came while the master knew no peer.
# Half of the time B's disk then fails a write at once, with the same
# slave process, and everything heals: the retry must not wait for the
# answers that came meanwhile.
dead_and_alive_during_a_burst() {
  [ "$dead" = 1 ] || [ "$mounted" = 0 ] && return 0
  local first=$((lo + 2 + records)) last=$((hi - 10)) writes=$((50 + RANDOM % 200)) data=$RANDOM st
  progress "a burst of $writes writes while the peer is reported dead"
  cp "$work/B.img" "$work/B.before-burst"
  send A "volume random mirrordd 0 $first $last $writes $data" >"$work/burst" &
  local burst=$!
  # The peer is reported dead at the burst's start, or once the slave has
  # taken a write of it (a slave that takes none: once it has ended).
  [ $((RANDOM % 3)) = 0 ] || await_burst_at_the_slave "$burst" "$work/B.before-burst"
  send A "sysmgr dead" >/dev/null
  send B "sysmgr dead" >/dev/null
  dead=1
  wait "$burst"
  grep -q "status 0" "$work/burst" || fail "the master answered the burst with: $(cat "$work/burst")"
  st=$(volume A "random ref 0 $first $last $writes $data")
  [ "$st" = 0 ] || fail "the reference answered the burst with status $st"
  send A "sysmgr alive" >/dev/null
  send B "sysmgr alive" >/dev/null
  dead=0
  [ $((RANDOM % 2)) = 0 ] || return 0
  local sector=$((first + RANDOM % (last - first)))
  send B "disk fail-writes hd0 $sector" >/dev/null
  slave_faulty=1
  write_at "$sector" 1 $RANDOM
  heal_and_check
}

# A's own disk refuses a write at its first sector (nothing of it is on
# A's disk; the slave may have got it) and works again.
master_disk_refuses_a_write() {
  [ "$mounted" = 1 ] || return 0
  local sector=$((lo + 2 + records + RANDOM % (hi - lo - records - 10))) st
  send A "disk fail-writes hd0 $sector" >/dev/null
  st=$(volume A "write mirrordd 0 $sector $((1 + RANDOM % 4)) $RANDOM")
  [ "$st" = 311 ] || fail "the master's write on its failing disk answered $st"
  send A "disk clear hd0" >/dev/null
  # A sector that could not be read before reads again now.
  faulty=0
}

# The link goes down for a moment.
link_blip() {
  [ "$cut" = 1 ] && return 0
  send A "link cut cpuB" >/dev/null
  sleep "0.$((1 + RANDOM % 3))"
  send A "link restore cpuB" >/dev/null
}

slave_unmounted() { [[ $(send B "mirror status") == *"Mount Status:      Not Mounted"* ]]; }

# B, cut off, unmounts; its own file system writes A's next commit record
# (B is then a commit ahead until A commits too) and the link comes back.
# Half of the time A's file system goes on at once with data and a commit
# that catches up.
slave_commits_alone() {
  [ "$slave_small" = 1 ] && return 0
  [ "$cut" = 1 ] || send A "link cut cpuB" >/dev/null
  cut=1
  progress "waiting until B unmounts after the cut"
  for _ in $(seq 1 300); do slave_unmounted && break; sleep 0.1; done
  if slave_unmounted && [ "$(volume B "mount hd0 0 unit=0")" = 0 ]; then
    # A disk that fails writes may fail this one too; B is then not ahead.
    [ "$(volume B "commit hd0 0 $lo $records $((sequence + 1))")" = 0 ] || [ "$slave_faulty" = 1 ] ||
      fail "B's own commit failed"
    [ "$(volume B "unmount hd0 0 unit=0")" = 0 ] || fail "B's own unmount failed"
  fi
  send A "link restore cpuB" >/dev/null
  cut=0
  [ "$mounted" = 1 ] && [ $((RANDOM % 2)) = 0 ] || return 0
  sleep 0.2 # the handshake with B, most likely
  write
  commit
}

start_master() {
  start A || fail "node A did not start"
  [ "$(volume A "mount ref 0 unit=0")" = 0 ] || fail "the reference disk did not mount"
  [ "$mounted" = 1 ] && mount_master
  [ "$cut" = 1 ] && send A "link cut cpuB" >/dev/null
  [ "$dead" = 1 ] && send A "sysmgr dead" >/dev/null
  return 0
}

start_slave() {
  slave_faulty=0 # a new node program's disk has no faults
  start B || fail "node B did not start"
  [ "$dead" = 1 ] && send B "sysmgr dead" >/dev/null
  return 0
}

write() {
  local first=$((lo + 2 + records + RANDOM % (hi - lo - records - 10))) count=$((1 + RANDOM % 8)) data=$RANDOM
  [ $((RANDOM % 6)) = 0 ] && first=$((lo + RANDOM % 2)) count=1 # the two leading sectors
  write_at $first $count $data
}

# Other data over every master record: the disk reads sequence 0 until
# commit 4 fills the first slot again.
records_anew() {
  write_at $((lo + 2)) $records $RANDOM
  sequence=0
}

# The slave killed, its disk replaced by a blank one (or by one too small
# for the partition, whose mount is refused), and started again.
replace_slave_disk() { # replace_slave_disk SECTORS
  stop B
  image "$work/B.img" "$1"
  slave_small=$([ "$1" -lt $sectors ] && echo 1 || echo 0)
  start_slave
}

# B's node program stops (kill -STOP: a hung process; the link stays up and
# no supervision fires) once in the run, halfway, for 2 to 20 s as the seed
# says, so that the draws of the run stay as they were. A burst of A's file
# system meanwhile ends within the deadline; B then goes on, and the slave
# is valid again by itself.
slave_stopped_for_a_while() {
  local stopped_s=$((2 + seed * 7 % 19)) from=$SECONDS
  progress "node B stopped for $stopped_s s"
  kill -STOP "${pid[B]}"
  [ "$mounted" = 1 ] && burst_within_the_deadline $((seed * 131))
  [ $((SECONDS - from)) -ge "$stopped_s" ] || sleep $((stopped_s - (SECONDS - from)))
  kill -CONT "${pid[B]}"
  heal_and_check
}

# Everything joined again: the slave must end valid with every acknowledged write.
heal_and_check() {
  [ "$slave_faulty" = 1 ] && slave_disk_works_again
  [ "$faulty" = 1 ] && readable_again
  if [ "$stopsync" = 1 ] || [ "$read_failed" = 1 ]; then restart_master no; fi
  [ "$permitted" = 1 ] || permit_syncs
  if [ "$cut" = 1 ]; then send A "link restore cpuB" >/dev/null; cut=0; fi
  if [ "$dead" = 1 ]; then
    send A "sysmgr alive" >/dev/null
    send B "sysmgr alive" >/dev/null
    dead=0
  fi
  [ "$slave_small" = 1 ] && replace_slave_disk $sectors
  [ "$mounted" = 1 ] || mount_master
  # No comparison of the disks can be made before the first slot has a record.
  while [ "$sequence" -lt "$records" ]; do commit; done
  local synchronised=0 status seen= cleared=$SECONDS
  progress "waiting for a valid slave after a rejoin"
  while [ $((SECONDS - cleared)) -le "$recovery_bound_s" ]; do
    status=$(send A "mirror status")
    valid_and_empty "$status" && { synchronised=1; break; }
    # A handshake, replay or sync that moves on shows in the status.
    [ "$status" != "$seen" ] && progress "waiting for a valid slave after a rejoin; the master shows:" $status
    seen=$status
    sleep 0.1
  done
  [ "$synchronised" = 1 ] ||
    fail "the slave is not valid $recovery_bound_s s after every fault cleared: $(send A "mirror status" | tr -d '\r')"
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
  same_partition "$work/A.img" || fail "the master's partition differs from the acknowledged writes"
  same_partition "$work/B.img" || fail "the slave's partition differs from the acknowledged writes"
  slave_refuses_master_mount
  checks=$((checks + 1))
}

# A master that shows a valid slave after a drain holds nothing back from it.
probe() {
  [ "$mounted" = 1 ] && valid_and_empty || return 0
  [ "$(volume A "drain mirrordd 0")" = 0 ] || fail "drain failed"
  valid_and_empty || return 0
  same_partition "$work/B.img" || fail "the slave is shown valid but lacks acknowledged writes"
  probes=$((probes + 1))
}

# The slave's own file system may neither write to nor unmount its master's disk.
slave_file_system() {
  local st
  st=$(volume B "write mirrordd 0 $((lo + 500)) 1 $RANDOM")
  [ "$st" != 0 ] || fail "the slave's own file system wrote to the mirrored disk"
  st=$(volume B "unmount mirrordd 0 unit=0")
  [ "$st" != 0 ] || fail "the slave's own file system unmounted the mirrored disk"
  slave_refuses_master_mount
}

# Nor may it mount that disk as master: a second master would write to it
# unseen by the first. Tried only while the pair is joined and settled (the
# master shows a valid slave, B shows itself mounted as slave), since an
# unmounted B may well become a master.
slave_refuses_master_mount() {
  local st
  [ "$mounted" = 1 ] && [ "$cut" = 0 ] && [ "$dead" = 0 ] && valid_and_empty || return 0
  [[ $(send B "mirror status") == *"Mount Status:      Passive"* ]] || return 0
  st=$(volume B "mount mirrordd 0 unit=0,lo=$lo,hi=$hi,global")
  [ "$st" = 310 ] || fail "the slave's own file system mounted the mirrored disk as master: status $st"
  master_mounts_refused=$((master_mounts_refused + 1))
}

start_listening_slave
start_watchdog
start_master
mount_master
for _ in 1 2 3 4; do commit; done # a master record in every slot: the disk has a sequence number
heal_and_check
for step in $(seq 1 "$steps"); do
  [ "$step" = $((steps / 2)) ] && slave_stopped_for_a_while
  what=$((RANDOM % 100))
  progress "step $step of $steps (draw $what)"
  if [ $what -lt 14 ]; then
    [ "$mounted" = 1 ] && write
  elif [ $what -lt 16 ]; then
    master_disk_refuses_a_write
  elif [ $what -lt 19 ]; then
    slave_fails_writes
  elif [ $what -lt 20 ]; then
    slave_fails_record_reads
  elif [ $what -lt 22 ]; then
    slave_disk_works_again
  elif [ $what -lt 30 ]; then
    if [ "$mounted" = 1 ]; then
      [ $((RANDOM % 2)) = 0 ] && write # a commit after its data, half of the time
      commit
    fi
  elif [ $what -lt 33 ]; then
    [ "$mounted" = 1 ] && records_anew
  elif [ $what -lt 39 ]; then
    if [ "$cut" = 1 ]; then send A "link restore cpuB" >/dev/null; else send A "link cut cpuB" >/dev/null; fi
    cut=$((1 - cut))
  elif [ $what -lt 42 ]; then
    link_blip
  elif [ $what -lt 44 ]; then
    if [ "$dead" = 1 ]; then w=alive; else w=dead; fi
    send A "sysmgr $w" >/dev/null
    send B "sysmgr $w" >/dev/null
    dead=$((1 - dead))
  elif [ $what -lt 46 ]; then
    dead_and_alive_during_a_burst
  elif [ $what -lt 50 ]; then
    [ "$mounted" = 1 ] && [ "$(volume A "drain mirrordd 0")" != 0 ] && fail "drain failed"
  elif [ $what -lt 54 ]; then
    restart_master no
  elif [ $what -lt 57 ]; then
    restart_master yes
  elif [ $what -lt 61 ]; then
    restart_master_unpermitted
  elif [ $what -lt 64 ]; then
    permit_syncs
  elif [ $what -lt 68 ]; then
    stop B
    start_slave
  elif [ $what -lt 71 ]; then
    if [ "$mounted" = 1 ]; then
      [ "$(volume A "unmount mirrordd 0 unit=0")" = 0 ] || fail "the master could not unmount"
      mounted=0
    fi
    [ $((RANDOM % 2)) = 0 ] && mount_master
  elif [ $what -lt 73 ]; then
    if [ "$slave_small" = 1 ]; then replace_slave_disk $sectors; else replace_slave_disk $small; fi
  elif [ $what -lt 76 ]; then
    replace_slave_disk $sectors
  elif [ $what -lt 79 ]; then
    slave_file_system
  elif [ $what -lt 82 ]; then
    fail_a_read
  elif [ $what -lt 84 ]; then
    readable_again
  elif [ $what -lt 90 ]; then
    slave_commits_alone
  elif [ $what -lt 95 ]; then
    heal_and_check
  else
    sleep "0.$((RANDOM % 5))"
  fi
  probe
done
heal_and_check
[ "$master_mounts_refused" -gt 0 ] || fail "no master mount of the slave's own file system was tried"
stop_both_cleanly
echo "seed $seed: $steps steps, $checks checks after a rejoin, $probes of a slave shown valid, $master_mounts_refused master mounts the slave refused: every acknowledged write on both disks"
