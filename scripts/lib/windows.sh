# shellcheck shell=bash
# The Windows programs: their cross-built tree, the Wine prefix they run
# in, and the virtual display their windows are looked at on. Sourced
# after common.sh.

# What building and running the Windows programs needs; locales for the
# Russian locale the tests build for Wine (tests/win32/).
# shellcheck disable=SC2034 # for the scripts
wine_packages=(g++-mingw-w64-x86-64-posix mingw-w64 wine wine64 fonts-wine gettext locales)

# Makes sure the tree given is configured with its tests (the preset
# "windows", in that tree): the suites and the window probe are built only
# then. A tree configured without them (as ./scripts/package makes one) is
# configured again; the log is the file given.
windows_tree() {
  local tree=$1 log=$2
  [[ -f $tree/build.ninja ]] && grep -qx 'BUILD_TESTING:BOOL=ON' "$tree/CMakeCache.txt" 2>/dev/null && return 0
  mkdir -p "$(dirname "$log")"
  cmake --preset windows -B "$tree" -DBUILD_TESTING=ON >"$log" 2>&1 ||
    { tail -30 "$log"; fail "configuring $tree (see $log)"; }
}

wine_dir=

# Makes DIR/prefix the Wine prefix of every Wine process here, and makes
# the prefix when it is not there; with --fresh, a new one in any case.
# Its logs go into DIR.
#
# Only the fonts the project chooses, Wine's own (fonts-wine) copied into
# the prefix, and none of the machine's: Wine takes every font fontconfig
# knows, so fontconfig is given a configuration of the project's own that
# names no font directory. The windows look the same on every machine, as
# in the guide's pictures, which are compared pixel for pixel.
wine_prefix() {
  local fresh=
  [[ ${2:-} != --fresh ]] || fresh="a fresh"
  wine_environment "$1"
  mkdir -p "$wine_dir"
  printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig><cachedir>%s</cachedir></fontconfig>\n' \
    "$wine_dir/fontconfig-cache" >"$FONTCONFIG_FILE"
  # Wine keeps the fonts it has once seen in the prefix's registry and loads
  # them from there: a prefix made before this, or one that holds any, is
  # made again.
  if [[ -n $fresh || ! -f $WINEPREFIX/project-fonts || -n $(wine_machine_fonts) ]]; then
    # Its server first: a new prefix may get the old one's inode, and with
    # it the old server's socket.
    wine_stop
    rm -rf "$WINEPREFIX"
  fi
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    say "making ${fresh:-the} Wine prefix"
    wineboot -i >"$wine_dir/wineboot.log" 2>&1 || fail "wineboot (see $wine_dir/wineboot.log)"
    cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" || fail "copying Wine's fonts into the prefix"
    touch "$WINEPREFIX/project-fonts"
  fi
}

# Makes DIR/prefix the Wine prefix of every Wine process here, without
# making it (tests/wine/CMakeLists.txt gives CTest's tests the same).
wine_environment() {
  wine_dir=$1
  export WINEPREFIX=$wine_dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    FONTCONFIG_FILE=$wine_dir/fonts.conf
}

# The machine's fonts Wine has taken into the prefix (none, with the
# configuration above), one registry line each.
wine_machine_fonts() {
  sed -n '/^\[Software\\\\Wine\\\\Fonts\\\\External Fonts\]/,/^$/p' "$WINEPREFIX/user.reg" 2>/dev/null |
    grep '^"' || true
}

# On a loaded machine Wine now and then says a program "could not be
# started" while its services come up: the write is tried again a few times.
wine_reg_add() {  # key name type data
  local attempt
  for attempt in 1 2 3 4 5; do
    wine reg add "$1" /v "$2" /t "$3" /d "$4" /f >"$wine_dir/reg.out" 2>&1 </dev/null && return 0
    sleep "$attempt"
  done
  fail "registry: $1 $2: $(tr -d '\r' <"$wine_dir/reg.out")"
}

# Starts one persistent server for every Wine process after it, in place
# of the one running; Wine reads the registry's display and port settings
# as its server starts. The stopped server has written the registry: the
# prefix must still hold none of the machine's fonts. The server's own
# output goes nowhere: it takes the emulator's terminal as its controlling
# terminal and dumps its state on every hang-up there.
wine_start() {
  wine_stop
  [[ -z $(wine_machine_fonts) ]] || fail "the prefix has the machine's fonts: $(wine_machine_fonts | head -3)"
  (setsid wineserver -p -f >/dev/null 2>&1 </dev/null &)
}

# Stops the prefix's server and every Wine process with it.
wine_stop() {
  if [[ -n $wine_dir ]]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
}
# A script that starts the server for others after it (tests/wine/prefix)
# or uses theirs (the checks there) leaves it running as it ends.
wine_server_kept=
wine_keep_server() { wine_server_kept=1; }
wine_end() { [[ -n $wine_server_kept ]] || wine_stop; }
lib_stops+=(wine_end)

# A Unix path as Wine's programs name it.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

xvfb_pid=

# A virtual X display of the size given (WxHxDEPTH) for the windows here,
# its number and its log in wine_dir.
display_start() {
  # Not an earlier run's number, read before this server has written its own.
  rm -f "$wine_dir/display"
  Xvfb -displayfd 1 -screen 0 "$1" -nolisten tcp >"$wine_dir/display" 2>"$wine_dir/xvfb.log" </dev/null &
  xvfb_pid=$!
  local deadline=$((SECONDS + 30))
  until [[ -s $wine_dir/display ]]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || ((SECONDS > deadline)); then
      fail "Xvfb did not start: $(cat "$wine_dir/xvfb.log")"
    fi
    sleep 0.05
  done
  DISPLAY=":$(head -1 "$wine_dir/display")"
  export DISPLAY
}

display_stop() {
  if [[ -n $xvfb_pid ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}
lib_stops+=(display_stop)

# The window probe tells what the program's window shows, one line a
# control; the script sets probe, and window_name when the window is not
# simply "the window" in its failures.
probe=
window_name="the window"

# What the window shows now, into probe.txt, without the console's CRs;
# fails when there is no window.
look() {
  wine "$probe" >"$wine_dir/probe.raw" 2>/dev/null </dev/null || return 1
  tr -d '\r' <"$wine_dir/probe.raw" >"$wine_dir/probe.txt"
}

# Whether the last look showed a line matching the pattern (grep -E).
shows() { grep -qE -- "$1" "$wine_dir/probe.txt"; }

# Waits until the window shows a line matching the pattern.
wait_for() {
  local pattern=$1 what=$2
  for _ in $(seq 150); do
    look && shows "$pattern" && return 0
    sleep 0.2
  done
  fail "$window_name never showed $what"
}
