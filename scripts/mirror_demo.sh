#!/usr/bin/env bash
# Two node programs mirror a volume over a link on loopback. Node A mounts the
# volume as master ("global"), node B is its slave. A write workload goes
# through A's file-system server; the link is cut twice and restored: after
# a short separation the write log is replayed, after a long one (more writes
# than the log holds) the whole partition is copied. Then node A is killed
# with writes in its log that B never got: started again, it cannot know
# what B holds and copies the partition. "mirror status" is shown along the
# way, and the two images are compared at the end. With MIRROR_DEMO_KEEP=1
# the folder with the images, logs and traces is kept.
# Started by another shell (sh SCRIPT), the script runs again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
usage() {
  echo "usage: scripts/mirror_demo.sh   two node programs mirror a volume over loopback"
  echo "       MIRROR_DEMO_KEEP=1 keeps its folder (images, logs, traces); JOBS=N: the build's parallel jobs;"
  echo "       BUILD_DIR=DIR: build into DIR and run its programs (default build/)"
}
source "$(dirname "$0")/no_arguments.sh"
no_arguments "$@"
cd "$(dirname "$0")/.."
source scripts/jobs.sh # a wrong JOBS or MIRROR_DEMO_KEEP is this script's to name, before the build
source scripts/flags.sh
flag MIRROR_DEMO_KEEP
echo "== building the node program and the redundancy module"
scripts/setup.sh --target node --target redundancy
build=${BUILD_DIR:-build}
# A cross build runs its node program through the emulator its CMake cache names.
read -ra emulator <<<"$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt" | tr ';' ' ')"
node=("${emulator[@]}" "$build/node")
module="$build/modules/redundancy.so"

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ "$MIRROR_DEMO_KEEP" = 1 ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

sectors=4096 lo=100 hi=3999 records=4
for side in A B; do
  mkdir -p "$work/$side"
  truncate -s $((sectors * 512)) "$work/$side.img"
  cat >"$work/$side/sysparams" <<EOF
disk/volumes/global device=hd0
disk/volumes/global unit=0
disk/volumes/global index=0
qvb/sw/write_log size=200
EOF
done
port=$((20000 + RANDOM % 20000))
mask="--trace-mask Vls_mirrordd_proc=0x00300073"

"${node[@]}" --root "$work/B" --module "$module" --set disk.hd0="$work/B.img" $mask --trace "$work/B.trace" \
  --link cpuA=listen:$port --system-manager cpuA --ok-mount --control "$work/B.sock" --run-ms 0 >"$work/B.log" 2>&1 &
pids+=($!)
start_a() { # node A; started again after a crash, it appends to its log
  "${node[@]}" --root "$work/A" --module "$module" --set disk.hd0="$work/A.img" $mask --trace "$work/A.$1.trace" \
    --link cpuB=connect:127.0.0.1:$port --system-manager cpuB --ok-sync --control "$work/A.sock" --run-ms 0 \
    >>"$work/A.log" 2>&1 &
  pids+=($!)
  a_pid=$!
}
start_a 1

on() { # on A|B LINE: runs a command line on a node
  echo "[$1] $2"
  "${node[@]}" --send "$work/$1.sock" "$2"
}
quiet() { "${node[@]}" --send "$work/$1.sock" "$2" >/dev/null; }
wait_for() { # wait_for A|B TEXT: until "mirror status" on the node shows the text
  for _ in $(seq 1 600); do
    if "${node[@]}" --send "$work/$1.sock" "mirror status" 2>/dev/null | grep -q "$2"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for \"$2\" on $1" >&2
  exit 1
}
for side in A B; do
  for _ in $(seq 1 100); do [ -S "$work/$side.sock" ] && break; sleep 0.1; done
done

volume="mirrordd 0"
sequence=0
commit() { sequence=$((sequence + 1)); quiet A "volume commit $volume $lo $records $sequence"; }

echo "== mount and first handshake"
on A "volume mount $volume unit=0,lo=$lo,hi=$hi,global"
# A master record in every slot: the disk then has a sequence number that
# the driver compares with the peer's (a disk without one is never called
# the same as any other).
for _ in $(seq 1 $records); do commit; done
wait_for A "Peer Disk Status:  Valid"
on A "mirror status"
on B "mirror status"

echo "== workload while mirrored"
on A "volume random $volume $((lo + records + 2)) $hi 300 1"
commit

echo "== short separation: the log is replayed"
on A "volume drain $volume"
on A "link cut cpuB"
wait_for A "Not Connected"
on A "volume random $volume $((lo + records + 2)) $hi 20 2"
commit
on A "mirror status"
on A "link restore cpuB"
wait_for A "Peer Disk Status:  Valid"
on A "mirror status"

echo "== long separation: the log overflows and the partition is copied"
on A "volume drain $volume"
on A "link cut cpuB"
wait_for A "Not Connected"
on A "volume random $volume $((lo + records + 2)) $hi 400 3"
commit
on A "mirror status"
on A "link restore cpuB"
wait_for A "Syncing\|Valid"
on A "volume random $volume $((lo + records + 2)) $hi 50 4"
commit
wait_for A "Peer Disk Status:  Valid"
on A "mirror status"
on A "volume drain $volume"

echo "== node A crashes with writes in its log: started again, it copies the partition"
on A "volume drain $volume"
on A "link cut cpuB"
wait_for A "Not Connected"
on A "volume random $volume $((lo + records + 2)) $hi 20 5"
on A "mirror status"
echo "[A] killed (kill -9)"
kill -9 "$a_pid"
wait "$a_pid" 2>/dev/null || true
rm -f "$work/A.sock"
echo "[A] started again"
start_a 2
for _ in $(seq 1 100); do [ -S "$work/A.sock" ] && break; sleep 0.1; done
echo "[A] volume mount $volume unit=0,lo=$lo,hi=$hi,global (again)"
for _ in $(seq 1 100); do quiet A "volume mount $volume unit=0,lo=$lo,hi=$hi,global" && break; sleep 0.1; done
echo "[A] waiting for the copy of the partition to end"
wait_for A "Peer Disk Status:  Valid"
on A "mirror status"
on A "volume drain $volume"
grep -h "Total sync because" "$work"/A.*.trace | sed 's/.*mirrordd:[0-9]* //'

echo "== console of node A"
grep "MIRRORDD" "$work/A.log" | tr -d '\r'

echo "== images"
if cmp -i $((lo * 512)):$((lo * 512)) -n $(((hi - lo + 1) * 512)) "$work/A.img" "$work/B.img"; then
  echo "the mirrored partitions of A and B are identical"
else
  echo "the mirrored partitions differ" >&2
  exit 1
fi
