# Sourced by the scripts that build or run tests: jobs, the number of
# parallel jobs, from JOBS (a whole number from 1), or one per processor.
# A JOBS that is no such number ends the script with status 2.
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]{0,3}$ ]]; then
  echo "$(basename "$0"): JOBS is a whole number of parallel jobs from 1, not \"$jobs\"" >&2
  exit 2
fi
