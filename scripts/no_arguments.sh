# Sourced by the scripts that take no arguments, once their usage function
# is defined: no_arguments "$@" prints the usage on stdout and ends the
# script with status 0 for --help or -h; any other argument is named, with
# the usage, on stderr, and ends it with status 2.
no_arguments() {
  [ $# -eq 0 ] && return 0
  case $1 in -h | --help) usage; exit 0 ;; esac
  echo "$(basename "$0"): it takes no arguments, not \"$*\"" >&2
  usage >&2
  exit 2
}
