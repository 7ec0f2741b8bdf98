# Sourced by the scripts that a variable switches on: flag NAME checks the
# variable NAME, which is 0 (also when unset or empty) or 1, and leaves it
# set to that. Any other value ends the script with status 2, naming it,
# before anything is built ("RUN_KEEP=no" must not keep a folder).
flag() {
  local value=${!1:-0}
  if [ "$value" != 0 ] && [ "$value" != 1 ]; then
    echo "$(basename "$0"): $1 is 0 or 1, not \"$value\"" >&2
    exit 2
  fi
  printf -v "$1" %s "$value"
}
