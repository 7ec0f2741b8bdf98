# What the runs of two node programs that mirror a volume over a link on
# loopback share; sourced by loopback_run.sh and node_pair_cases.sh.
#
# Node A is the master, node B its slave. Each has a folder of its own with
# its parameter file and an image file; A has a reference disk "ref" too,
# which gets every write A acknowledges, so that both partitions can be
# compared with what was acknowledged. The caller sets, before sourcing:
#   run_name   how a failure names the run ("seed 4", a case's name)
#   build      the build folder
# and may set write_log_size (default 64) and sync_at_start (1, the default:
# A's System Manager permits total syncs from its start; 0: only once told
# "sysmgr oksync"), which start reads at each start of A. After sourcing, $work is the
# run's folder; it goes at the end unless the run failed or MIRROR_RUN_KEEP=1
# is set. NODE_PROGRAM, when set, is the program that starts the node
# program (a cross build's tests start it through the emulator).
#
# A watchdog (start_watchdog) ends the run when it stops making progress: a
# step that has not ended, and a wait in which nothing the run watches has
# changed (a node's control socket, the master's mirror status), for
# MIRROR_RUN_STALL_S seconds (default 120: twice the longest a single
# command may wait for the driver). It names what did not progress, so a
# broken build fails in minutes.

# Once every fault has cleared, the slave is valid again within the
# longest retry interval (8 s) and a total sync; the bound leaves room for a
# loaded machine, and a pair that waits for something that can no longer
# come never gets there.
recovery_bound_s=${MIRROR_RECOVERY_BOUND_S:-30}

node=${NODE_PROGRAM:-$build/node}
module="$build/modules/redundancy.so"

sectors=2000 lo=100 hi=1099 records=4
partition_bytes=$(((hi - lo + 1) * 512))
work=$(mktemp -d "${TMPDIR:-/tmp}/mirror_loopback.XXXXXX")
stall_limit=${MIRROR_RUN_STALL_S:-120}
declare -A pid=() starts=()
failed=0 watchdog=
mounted=0 sequence=0

cleanup() {
  [ -n "$watchdog" ] && kill "$watchdog" 2>/dev/null
  # A stopped node program (kill -STOP) is let go on first, so that it ends.
  for side in "${!pid[@]}"; do [ -n "${pid[$side]}" ] && kill -CONT "${pid[$side]}" 2>/dev/null; done
  for side in "${!pid[@]}"; do [ -n "${pid[$side]}" ] && kill "${pid[$side]}" 2>/dev/null; done
  { wait; } 2>/dev/null
  if [ "$failed" != 0 ] || [ -n "${MIRROR_RUN_KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

fail() {
  failed=1
  echo "$run_name: $*" >&2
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

start_watchdog() {
  progress "the start"
  run_watchdog &
  watchdog=$!
}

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
  printf 'disk/volumes/global device=hd0\ndisk/volumes/global unit=0\ndisk/volumes/global index=0\nqvb/sw/write_log size=%s\n' \
    "${write_log_size:-64}" >"$work/$side/sysparams"
  image "$work/$side.img" $sectors
done
image "$work/ref.img" $sectors
port=$((20000 + (${seed:-0} * 7919 + $$) % 30000))

# Starts a node program and waits until its control socket answers.
start() {
  local side=$1 args
  if [ "$side" = A ]; then
    args=(--set disk.ref="$work/ref.img" --link cpuB=connect:127.0.0.1:$port --system-manager cpuB)
    [ "${sync_at_start:-1}" = 1 ] && args+=(--ok-sync)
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

# Node B listens: a port someone else holds is left for another one.
start_listening_slave() {
  for _ in 1 2 3 4 5; do
    start B && return 0
    stop B
    port=$((20000 + RANDOM % 30000))
  done
  fail "node B did not start"
}

# Ends both node programs as an operator does; a sanitizer report of either
# fails the run.
stop_both_cleanly() {
  progress "the end"
  for side in A B; do
    kill "${pid[$side]}"
    { wait "${pid[$side]}"; } 2>/dev/null
    unset "pid[$side]"
  done
  if grep -l "Sanitizer\|runtime error" "$work"/*.log >&2; then fail "a node program reported a fault (logs above)"; fi
}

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

# A write the master acknowledges goes to the reference too.
acknowledged() { # acknowledged "write mirrordd 0 ..." "write ref 0 ..."
  local st
  st=$(volume A "$1")
  [ "$st" = 0 ] || fail "the master answered $1 with status $st"
  st=$(volume A "$2")
  [ "$st" = 0 ] || fail "the reference answered $2 with status $st"
}

write_at() { # write_at FIRST COUNT DATA
  acknowledged "write mirrordd 0 $1 $2 $3" "write ref 0 $1 $2 $3"
}

commit() {
  sequence=$((sequence + 1))
  acknowledged "commit mirrordd 0 $lo $records $sequence" "commit ref 0 $lo $records $sequence"
}

same_partition() { cmp -s -i $((lo * 512)):$((lo * 512)) -n $partition_bytes "$1" "$work/ref.img"; }

# The parameter that switches mirroring off at the driver's start, in A's
# parameter file (the rest of the file, the driver's mark among it, stays).
set_stopsync() { # set_stopsync yes|no
  sed -i '/^disk\/hderror_stopsync /d' "$work/A/sysparams"
  [ "$1" = yes ] && echo "disk/hderror_stopsync stopsync=yes" >>"$work/A/sysparams"
  return 0
}

# A burst of writes runs as process BURST: returns once the slave's disk
# has taken one of them (B's image differs from COPY, made before the burst)
# or once the burst has ended, whichever comes first.
await_burst_at_the_slave() { # BURST COPY
  progress "waiting until the burst reaches the slave"
  while kill -0 "$1" 2>/dev/null && cmp -s "$work/B.img" "$2"; do sleep 0.01; done
}

valid_and_empty() { # [STATUS]: A's "mirror status" output, asked for when not given
  local s=${1-$(send A "mirror status")}
  [[ $s == *"Peer Disk Status:  Valid"* && $s == *"Write Log:         Empty"* ]]
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A burst of 100 writes through A's file system (and to the reference)
# while B's node program is stopped: more than A's 64-entry log holds, so
# one write waits for room until the 5 s deadline gives the slave up, and
# the rest go on at once. It must end within that and a margin for a loaded
# machine; STEP, when given, runs while the burst does.
burst_within_the_deadline() { # DATA [STEP]
  local data=$1 step=${2:-} first=$((lo + 2 + records)) last=$((hi - 10)) burst started ended
  progress "a burst of writes while the slave is stopped"
  started=$(now_ms)
  send A "volume random mirrordd 0 $first $last 100 $data" >"$work/burst" &
  burst=$!
  [ -n "$step" ] && "$step"
  for _ in $(seq 1 600); do
    kill -0 "$burst" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$burst" 2>/dev/null && fail "the burst did not end within a minute while the slave was stopped"
  ended=$(now_ms)
  wait "$burst"
  grep -q "status 0" "$work/burst" || fail "the master answered the burst with: $(cat "$work/burst")"
  [ "$(volume A "random ref 0 $first $last 100 $data")" = 0 ] || fail "the reference did not take the burst"
  [ $((ended - started)) -le $((5000 + 15000)) ] ||
    fail "the burst took $((ended - started)) ms while the slave was stopped: longer than the deadline and a margin"
}
