#!/usr/bin/env bash
# Sets up, builds and runs every test.
#
#   scripts/test.sh [CMAKE ARGUMENT ...]    (arguments go to scripts/setup.sh's cmake)
#   scripts/test.sh --help
#
# JOBS=N builds and runs the tests with N parallel jobs (default: one per
# processor); BUILD_DIR=DIR builds and tests in DIR. A test skipped for a
# reason (one that cannot be tried on this machine) is named at the end
# with the reason it gave.
# Started by another shell (sh SCRIPT), the script runs again under bash.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
usage() {
  echo "usage: scripts/test.sh [CMAKE ARGUMENT ...]"
  echo "  builds everything into build/ (scripts/setup.sh, which the arguments go to: e.g."
  echo "  -DSANITIZE=ON) and runs every test; a test skipped is named with its reason at the end"
  echo "  JOBS=N: N parallel jobs (default: one per processor); BUILD_DIR=DIR: build and test in DIR"
}
case ${1:-} in
  -h | --help) usage; exit 0 ;;
esac
for arg in "$@"; do
  if [ "$arg" = --target ]; then
    echo "test.sh: every test needs every target; scripts/setup.sh --target NAME builds one" >&2
    exit 2
  fi
done
cd "$(dirname "$0")/.."
source scripts/jobs.sh
scripts/setup.sh "$@"
cd "${BUILD_DIR:-build}"
status=0
# A test that hangs ends after 15 minutes. The longest, a seed of the random
# whole-upgrade test (a few dozen node runs that convert whole databases),
# took 300 s under AddressSanitizer on a loaded machine.
ctest --output-on-failure -j "$jobs" --timeout 900 || status=$?
# ctest names a skipped test without its reason; the test's own output
# (GoogleTest's "Skipped" and the message after it) has the reason.
awk '
  /: Skipped$/ { reason = ""; skipping = 1; next }
  skipping && /^\[  SKIPPED \] / {
    printf "skipped %s:%s\n", $4, reason
    skipping = 0
    next
  }
  skipping && NF { reason = reason " " $0 }
' Testing/Temporary/LastTest.log 2>/dev/null || true
exit "$status"
