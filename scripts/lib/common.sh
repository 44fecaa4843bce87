# shellcheck shell=bash
# What every script here shares: its messages, its end, and the Debian
# packages it needs. Sourced from the project's root, after `set -euo pipefail`.
#
# A script's messages start with its name, $me; a failure says FAILED and
# ends the script. A command that ends the script by failing, where no
# check said why, is named as it ends. What the script started is stopped
# then: its own function cleanup, when it has one, goes first, then what
# the other files of lib/ started, each adding its stop to lib_stops.

me=$(basename "$0")

lib_stops=()

say() { printf '%s: %s\n' "$me" "$*"; }

# A script tells more of its failures in its own function failure_details,
# when it has one.
fail() {
  say "FAILED: $*" >&2
  if declare -F failure_details >/dev/null; then
    failure_details >&2
  fi
  exit 1
}

# An explicit exit has said why itself (fail, a usage message), and an
# interrupted script needs no word.
ending() {
  local status=$1 command=$2
  if ((status != 0)) && [[ $command != exit* && -z $interrupted ]]; then
    say "FAILED: $command (exit status $status)" >&2
  fi
  if declare -F cleanup >/dev/null; then
    cleanup || true
  fi
  local stop
  for stop in "${lib_stops[@]}"; do
    "$stop"
  done
}
interrupted=
trap 'ending $? "$BASH_COMMAND"' EXIT
# Interrupted, a script still stops what it started.
trap 'interrupted=1; exit 130' INT
trap 'interrupted=1; exit 143' TERM

# Installs those of the given Debian packages that are not installed yet,
# through sudo when not root. apt-get's output goes to a log, shown when it
# fails.
need_packages() {
  local package missing=() as_root=() log
  for package in "$@"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
  done
  ((${#missing[@]} > 0)) || return 0
  say "installing ${missing[*]}"
  ((EUID == 0)) || as_root=(sudo)
  log=$(mktemp)
  if ! { "${as_root[@]}" apt-get update && "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    tail -20 "$log" >&2
    rm -f "$log"
    fail "apt-get could not install ${missing[*]}"
  fi
  rm -f "$log"
}
