#!/usr/bin/env bash
# A randomised run of two node programs that mirror a volume over a link on
# loopback. Node A is the master, node B its slave. In an order drawn from
# the seed: writes and commits through A's file system, separations (the
# link cut, the System Managers told the peer is dead), kill -9 and restart
# of either node program (A's with writes in its log), remounts of the
# master, a slave disk too small for the partition, and writes, unmounts and
# master mounts of B's own file system, which a slave refuses.
#
# Every write A acknowledges is written to a reference image too (a plain
# disk of node A). After every rejoin, and whenever A shows a valid slave
# with an empty log after a drain, the partitions of both images must equal
# the reference, byte for byte.
#
#   loopback_run.sh SEED [BUILD_DIR] [STEPS]
#
# Exit status 0 when every check held. With MIRROR_RUN_KEEP=1 the folder
# with the images, the node programs' output and traces is kept. NODE_PROGRAM,
# when set, is the program that starts the node program (a cross build's tests
# start it through the emulator).
#
# A watchdog ends the run when it stops making progress: a step that has not
# ended, and a wait in which nothing the run watches has changed (a node's
# control socket, the master's mirror status), for MIRROR_RUN_STALL_S seconds
# (default 120: twice the longest a single command may wait for the driver).
# It names what did not progress, so a broken build fails in minutes.
set -uo pipefail

seed=${1:?usage: loopback_run.sh SEED [BUILD_DIR] [STEPS]}
build=$(cd "${2:-build}" && pwd)
steps=${3:-50}
node=${NODE_PROGRAM:-$build/node}
module="$build/modules/redundancy.so"
RANDOM=$seed

sectors=2000 lo=100 hi=1099 records=4 small=1000
partition_bytes=$(((hi - lo + 1) * 512))
work=$(mktemp -d "${TMPDIR:-/tmp}/mirror_loopback.XXXXXX")
stall_limit=${MIRROR_RUN_STALL_S:-120}
declare -A pid=() starts=()
failed=0 watchdog=

cleanup() {
  [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
  for side in "${!pid[@]}"; do [ -n "${pid[$side]}" ] && kill "${pid[$side]}" 2>/dev/null; done
  { wait; } 2>/dev/null
  if [ "$failed" != 0 ] || [ -n "${MIRROR_RUN_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  failed=1
  echo "seed $seed: $*" >&2
  for side in A B; do
    echo "---- node $side, last traces" >&2
    tail -n 40 "$work/$side.${starts[$side]:-0}.trace" >&2 2>/dev/null
  done
  exit 1
}

send() { "$node" --send "$work/$1.sock" "$2" 2>/dev/null; }

# What the run is doing now; the watchdog reads its age and its text.
progress() { echo "$*" >"$work/progress"; }

# Runs beside the script: when the progress file has not been written for
# stall_limit seconds, it has the script fail with that reason, and ends both
# node programs so that a command waiting on one of them returns (the script
# takes the signal as soon as that command has ended).
run_watchdog() {
  local age
  while sleep 2; do
    age=$(($(date +%s) - $(stat -c %Y "$work/progress" 2>/dev/null || date +%s)))
    [ "$age" -ge "$stall_limit" ] || continue
    echo "no progress for $age s while: $(cat "$work/progress")" >"$work/stalled"
    kill -TERM $$
    for side in A B; do [ -f "$work/$side.pid" ] && kill -9 "$(cat "$work/$side.pid")" 2>/dev/null; done
    return
  done
}

on_stall() {
  trap - TERM
  watchdog= # it has ended
  for side in "${!pid[@]}"; do # ended by the watchdog
    { wait "${pid[$side]}"; } 2>/dev/null
    unset "pid[$side]"
  done
  fail "$(cat "$work/stalled" 2>/dev/null || echo "ended by a signal")"
}
trap on_stall TERM

# The status word a "volume" command printed, or "none".
volume() {
  local out
  progress "node $1: volume $2"
  out=$(send "$1" "volume $2")
  [[ $out =~ status\ ([0-9]+) ]] && echo "${BASH_REMATCH[1]}" || echo none
}

image() { # image FILE SECTORS: a zeroed image
  rm -f "$1"
  truncate -s $(($2 * 512)) "$1"
}

for side in A B; do
  mkdir -p "$work/$side"
  printf 'disk/volumes/global device=hd0\ndisk/volumes/global unit=0\ndisk/volumes/global index=0\nqvb/sw/write_log size=64\n' \
    >"$work/$side/sysparams"
  image "$work/$side.img" $sectors
done
image "$work/ref.img" $sectors
port=$((20000 + (seed * 7919 + $$) % 30000))

# Starts a node program and waits until its control socket answers.
start() {
  local side=$1 args
  if [ "$side" = A ]; then
    args=(--set disk.ref="$work/ref.img" --link cpuB=connect:127.0.0.1:$port --system-manager cpuB --ok-sync)
  else
    args=(--link cpuA=listen:$port --system-manager cpuA --ok-mount)
  fi
  rm -f "$work/$side.sock"
  starts[$side]=$((${starts[$side]:-0} + 1)) # a trace file per start of the node program
  "$node" --root "$work/$side" --module "$module" --set disk.hd0="$work/$side.img" \
    --trace-mask Vls_mirrordd_proc=${MIRROR_RUN_TRACE_MASK:-0x00300073} \
    --trace "$work/$side.${starts[$side]}.trace" "${args[@]}" \
    --control "$work/$side.sock" --run-ms 0 >>"$work/$side.log" 2>&1 &
  pid[$side]=$!
  echo "${pid[$side]}" >"$work/$side.pid"
  progress "node $side starting (start ${starts[$side]})"
  for _ in $(seq 1 300); do
    send "$side" "link status $([ "$side" = A ] && echo cpuB || echo cpuA)" >/dev/null && return 0
    kill -0 "${pid[$side]}" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

stop() { # kill -9, as a crash
  [ -n "${pid[$1]:-}" ] || return 0
  kill -9 "${pid[$1]}" 2>/dev/null
  { wait "${pid[$1]}"; } 2>/dev/null
  unset "pid[$1]"
  rm -f "$work/$1.pid"
}

mounted=0 cut=0 dead=0 slave_small=0 sequence=0 checks=0 probes=0 master_mounts_refused=0

mount_master() {
  local st
  progress "the master mount of node A"
  for _ in $(seq 1 100); do
    st=$(volume A "mount mirrordd 0 unit=0,lo=$lo,hi=$hi,global")
    [ "$st" = 0 ] && { mounted=1; return 0; }
    sleep 0.1 # the driver registers with its file-system server after the start
  done
  fail "the master could not mount: status $st"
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
  start B || fail "node B did not start"
  [ "$dead" = 1 ] && send B "sysmgr dead" >/dev/null
  return 0
}

# A write the master acknowledges goes to the reference too.
acknowledged() { # acknowledged "write mirrordd 0 ..." "write ref 0 ..."
  local st
  st=$(volume A "$1")
  [ "$st" = 0 ] || fail "the master answered $1 with status $st"
  st=$(volume A "$2")
  [ "$st" = 0 ] || fail "the reference answered $2 with status $st"
}

write() {
  local first=$((lo + 2 + records + RANDOM % (hi - lo - records - 10))) count=$((1 + RANDOM % 8)) data=$RANDOM
  [ $((RANDOM % 6)) = 0 ] && first=$((lo + RANDOM % 2)) count=1 # the two leading sectors
  acknowledged "write mirrordd 0 $first $count $data" "write ref 0 $first $count $data"
}

commit() {
  sequence=$((sequence + 1))
  acknowledged "commit mirrordd 0 $lo $records $sequence" "commit ref 0 $lo $records $sequence"
}

same_partition() { cmp -s -i $((lo * 512)):$((lo * 512)) -n $partition_bytes "$1" "$work/ref.img"; }

valid_and_empty() { # [STATUS]: A's "mirror status" output, asked for when not given
  local s=${1-$(send A "mirror status")}
  [[ $s == *"Peer Disk Status:  Valid"* && $s == *"Write Log:         Empty"* ]]
}

# Everything joined again: the slave must end valid with every acknowledged write.
heal_and_check() {
  if [ "$cut" = 1 ]; then send A "link restore cpuB" >/dev/null; cut=0; fi
  if [ "$dead" = 1 ]; then
    send A "sysmgr alive" >/dev/null
    send B "sysmgr alive" >/dev/null
    dead=0
  fi
  if [ "$slave_small" = 1 ]; then
    stop B
    image "$work/B.img" $sectors
    slave_small=0
    start_slave
  fi
  [ "$mounted" = 1 ] || mount_master
  local synchronised=0 status seen=
  progress "waiting for a valid slave after a rejoin"
  for _ in $(seq 1 1200); do
    status=$(send A "mirror status")
    valid_and_empty "$status" && { synchronised=1; break; }
    # A handshake, replay or sync that moves on shows in the status.
    [ "$status" != "$seen" ] && progress "waiting for a valid slave after a rejoin; the master shows:" $status
    seen=$status
    sleep 0.1
  done
  [ "$synchronised" = 1 ] || fail "the slave did not become valid: $(send A "mirror status" | tr -d '\r')"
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

for _ in 1 2 3 4 5; do # a port someone else holds: another one
  start B && break
  stop B
  port=$((20000 + RANDOM % 30000))
done
[ -n "${pid[B]:-}" ] || fail "node B did not start"
progress "the start"
run_watchdog &
watchdog=$!
start_master
mount_master
for _ in 1 2 3 4; do commit; done # a master record in every slot: the disk has a sequence number
heal_and_check
for step in $(seq 1 "$steps"); do
  what=$((RANDOM % 100))
  progress "step $step of $steps (draw $what)"
  if [ $what -lt 30 ]; then
    [ "$mounted" = 1 ] && write
  elif [ $what -lt 38 ]; then
    [ "$mounted" = 1 ] && commit
  elif [ $what -lt 46 ]; then
    if [ "$cut" = 1 ]; then send A "link restore cpuB" >/dev/null; else send A "link cut cpuB" >/dev/null; fi
    cut=$((1 - cut))
  elif [ $what -lt 50 ]; then
    if [ "$dead" = 1 ]; then w=alive; else w=dead; fi
    send A "sysmgr $w" >/dev/null
    send B "sysmgr $w" >/dev/null
    dead=$((1 - dead))
  elif [ $what -lt 56 ]; then
    [ "$mounted" = 1 ] && [ "$(volume A "drain mirrordd 0")" != 0 ] && fail "drain failed"
  elif [ $what -lt 62 ]; then
    stop A
    start_master
  elif [ $what -lt 68 ]; then
    stop B
    start_slave
  elif [ $what -lt 72 ]; then
    if [ "$mounted" = 1 ]; then
      [ "$(volume A "unmount mirrordd 0 unit=0")" = 0 ] || fail "the master could not unmount"
      mounted=0
    fi
    [ $((RANDOM % 2)) = 0 ] && mount_master
  elif [ $what -lt 75 ]; then
    stop B
    if [ "$slave_small" = 1 ]; then image "$work/B.img" $sectors; else image "$work/B.img" $small; fi
    slave_small=$((1 - slave_small))
    start_slave
  elif [ $what -lt 80 ]; then
    slave_file_system
  elif [ $what -lt 88 ]; then
    probe
  elif [ $what -lt 94 ]; then
    heal_and_check
  else
    sleep "0.$((RANDOM % 5))"
  fi
done
heal_and_check
[ "$master_mounts_refused" -gt 0 ] || fail "no master mount of the slave's own file system was tried"
progress "the end"
for side in A B; do # a clean end, and no sanitizer report from either node program
  kill "${pid[$side]}"
  { wait "${pid[$side]}"; } 2>/dev/null
  unset "pid[$side]"
done
if grep -l "Sanitizer\|runtime error" "$work"/*.log >&2; then fail "a node program reported a fault (logs above)"; fi
echo "seed $seed: $steps steps, $checks checks after a rejoin, $probes of a slave shown valid, $master_mounts_refused master mounts the slave refused: every acknowledged write on both disks"
