# shellcheck shell=bash
# The device emulator (korvantemis-devsim) behind a port of a port map.
# Sourced after common.sh; the script sets these:
emulator=         # the program
emulator_ports=   # the port map
emulator_port=    # the n of COMn
emulator_dir=     # its standard output (devsim.out), messages (devsim.err) and report (report.json)

emulator_pid=

# The Linux emulator: the one KORVANTEMIS_DEVSIM names, else one built in
# the tree given, its build log in the file given.
emulator_build() {
  local tree=$1 log=$2
  emulator=${KORVANTEMIS_DEVSIM:-}
  [[ -z $emulator ]] || return 0
  say "building the Linux emulator in $tree"
  if ! { cmake --preset devsim -B "$tree" &&
    cmake --build "$tree" --parallel 2 --target korvantemis-devsim; } >"$log" 2>&1; then
    tail -30 "$log"
    fail "building korvantemis-devsim"
  fi
  emulator=$tree/korvantemis-devsim
}

# Starts the emulator with the given options in place of one still running,
# and waits until it says where its terminal is, the last of its first lines.
# A failure is told with fail; this returns non-zero after it where fail
# does not end the script.
emulator_start() {
  emulator_stop
  # Nothing of the last emulator's: its report, and its first lines, which
  # would otherwise stand until the new one's shell has emptied the file.
  rm -f "$emulator_dir/devsim.out" "$emulator_dir/report.json"
  "$emulator" --port-map "$emulator_ports" --port "$emulator_port" --report "$emulator_dir/report.json" "$@" \
    >"$emulator_dir/devsim.out" 2>"$emulator_dir/devsim.err" </dev/null &
  emulator_pid=$!
  local deadline=$((SECONDS + 30))
  until grep -q '^port ' "$emulator_dir/devsim.out" 2>/dev/null; do
    if ! kill -0 "$emulator_pid" 2>/dev/null || ((SECONDS > deadline)); then
      fail "the emulator ($emulator) did not start: $(cat "$emulator_dir/devsim.err")"
      return 1
    fi
    sleep 0.05
  done
}

emulator_stop() {
  if [[ -n $emulator_pid ]]; then
    kill "$emulator_pid" 2>/dev/null || true
    wait "$emulator_pid" 2>/dev/null || true
    emulator_pid=
  fi
}
lib_stops+=(emulator_stop)

# Stops the emulator and sets report to the report it wrote.
emulator_report() {
  emulator_stop
  [[ -f $emulator_dir/report.json ]] || fail "the emulator wrote no report"
  # shellcheck disable=SC2034 # for the script
  report=$(cat "$emulator_dir/report.json")
}
