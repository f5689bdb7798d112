#!/usr/bin/env bash
# The watcher (--watch SECONDS) on X11: the real program from a temporary folder under the
# session's X server and session bus, idle time from the MIT-SCREEN-SAVER extension, input
# with xdotool, inhibitors over D-Bus from a small client that holds its bus connection.
#   watch.sh <case>   with DISPLAY, DBUS_SESSION_BUS_ADDRESS, OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR
#
#   cycle     the saver comes after the idle time, a key ends it, it comes again; a second
#             watcher says so and leaves; SIGTERM ends the watcher and its saver, which stores
#             its resume point; wrong SECONDS are refused
#   inhibit   Inhibit keeps the saver away until UnInhibit, or until the caller leaves the bus;
#             reported activity (SimulateUserActivity, XResetScreenSaver) keeps it away too
#   crash     a saver that crashes is started again after the next idle time
#   elsewhere no saver is started while one of this program runs already (started by hand)
#   logout    the watcher ends with the X server, and with the session bus
set -uo pipefail

case_name=${1:?case}
: "${DISPLAY:?the tests need an X server}"
source "$(dirname "$0")/lib.sh"
work=$(mktemp -d /tmp/ov-watch.XXXXXX)
remove_at_exit "$work"
hold_x_connection
# A runtime folder of the run's own: the watcher's and the saver's marks live there.
export XDG_RUNTIME_DIR="$work/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"

dir="$work/saver"
mkdir -p "$dir/ovfx"
cp "$OV_EXE" "$dir/OrvaneMovieScreenSaver"
cp "$OV_PLUGIN_DIR/Split3x3.so" "$dir/ovfx/"
blue="$OV_CLIP_DIR/solid_color.mp4" # every pixel RGB 48 96 192, 2 s
printf '#Movie File List\n%s\n%s\n' "$blue" "$blue" >"$dir/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=1\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$dir/OrvaneMovieScreenSaver.ini"
idle=3

# Percent of the screen (shrunk to 32 x 18) near the blue clip's colour.
blue_share() {
  screen_pixels "" 32x18 | share_where 100 '$1 > 20 && $1 < 80 && $2 > 66 && $2 < 126 && $3 > 160'
}
# The watcher's saver: its child process, empty when none runs.
saver_of() { pgrep -P "$1" 2>/dev/null | head -1; }
# Waits (bounded, 40 s) until the watcher's saver runs and shows the movie; prints its id.
wait_saver() {
  local w=$1 s=""
  for _ in $(seq 400); do
    s=$(saver_of "$w")
    [ -n "$s" ] && [ "$(blue_share)" -ge 50 ] && { echo "$s"; return 0; }
    kill -0 "$w" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
# Waits (bounded) until the process is gone.
wait_gone() {
  for _ in $(seq "${2:-100}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# True when the watcher starts no saver for the given seconds (several idle times).
stays_away() {
  local w=$1
  for _ in $(seq $(($2 * 10))); do
    [ -z "$(saver_of "$w")" ] || return 1
    sleep 0.1
  done
  return 0
}
# Starts a watcher: sets watcher to its id; its stderr goes to $work/watch<N>.log.
nwatch=0
start_watcher() {
  nwatch=$((nwatch + 1))
  env "${program_env[@]}" "$dir/OrvaneMovieScreenSaver" --watch "$@" >"$work/watch$nwatch.log" 2>&1 &
  watcher=$!
  pids+=("$watcher")
  log="$work/watch$nwatch.log"
  for _ in $(seq 100); do grep -q "watching" "$log" && return 0; kill -0 "$watcher" 2>/dev/null || break; sleep 0.1; done
  cat "$log"
  abort "the watcher did not start watching"
}
# The end of the watcher: code 0 and no sanitizer report.
check_end() {
  wait_exit "$watcher" 20
  [ "$code" = 0 ] && ok "$1: the watcher ends with code 0" || { cat "$log"; fail "$1: exit code $code"; }
  if sanitizer_report "$log"; then
    fail "sanitizer report"
    head -40 "$log"
  fi
}

# A D-Bus client that holds its connection: Inhibit at start, then one command per line.
inhibitor() {
  # (the system's Python, where Debian's python3-dbus lives)
  /usr/bin/python3 -u -c '
import sys, dbus
bus = dbus.SessionBus()
saver = dbus.Interface(bus.get_object("org.freedesktop.ScreenSaver", sys.argv[1]), "org.freedesktop.ScreenSaver")
cookie = saver.Inhibit("watch.sh", "a movie plays")
print("inhibited", cookie)
for line in sys.stdin:
    command = line.strip()
    if command == "uninhibit":
        saver.UnInhibit(cookie)
    elif command == "activity":
        saver.SimulateUserActivity()
    elif command == "active":
        print("active", bool(saver.GetActive()))
        continue
    print("done", command)
' "$1"
}

case_cycle() {
  local code
  for bad in 0 abc 86401 -5; do
    env "${program_env[@]}" "$dir/OrvaneMovieScreenSaver" --watch "$bad" >"$work/bad.log" 2>&1
    code=$?
    [ "$code" = 2 ] && ok "--watch $bad refused" || fail "--watch $bad: exit code $code"
  done
  start_watcher "$idle"
  grep -q "MIT-SCREEN-SAVER" "$log" && ok "the X server's idle time is watched" || fail "source: $(cat "$log")"
  grep -q "org.freedesktop.ScreenSaver" "$log" && ok "the inhibitor service is offered" || fail "no inhibitor service"
  env "${program_env[@]}" "$dir/OrvaneMovieScreenSaver" --watch 5 >"$work/second.log" 2>&1
  code=$?
  [ "$code" = 0 ] && grep -q "already runs" "$work/second.log" && ok "a second watcher says so and ends with code 0" ||
    fail "second watcher: code $code, $(cat "$work/second.log")"
  local first second
  first=$(wait_saver "$watcher") && ok "the saver comes after the idle time" || abort "no saver after the idle time"
  tr '\0' ' ' <"/proc/$first/cmdline" | grep -q "OrvaneMovieScreenSaver /s" && ok "it is the program with /s" ||
    fail "the saver's command line: $(tr '\0' ' ' <"/proc/$first/cmdline")"
  xdotool key space
  wait_gone "$first" && ok "a key ends it" || fail "a key does not end the saver"
  second=$(wait_saver "$watcher") && ok "it comes again after the next idle time" || abort "no saver the second time"
  [ "$second" != "$first" ] || fail "the same process"
  sleep 1 # it plays a while
  kill "$watcher"
  check_end "SIGTERM"
  kill -0 "$second" 2>/dev/null && fail "its saver outlives the watcher" || ok "its saver ends with it"
  local pos
  pos=$(ini_get "$dir" Pos)
  [ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "the saver stored its resume point ($pos)" || fail "Pos '$pos'"
}

case_inhibit() {
  start_watcher "$idle"
  local path
  # Programs use either object path; each inhibitor is held the same way.
  for path in /org/freedesktop/ScreenSaver /ScreenSaver; do
    coproc INHIBITOR { inhibitor "$path"; }
    pids+=("$INHIBITOR_PID")
    local line
    read -r -t 10 line <&"${INHIBITOR[0]}"
    [[ "$line" == inhibited* ]] && ok "$path: Inhibit answered ($line)" || abort "$path: Inhibit: '$line'"
    stays_away "$watcher" $((3 * idle)) && ok "$path: no saver while inhibited" || fail "$path: a saver while inhibited"
    if [ "$path" = /org/freedesktop/ScreenSaver ]; then
      echo uninhibit >&"${INHIBITOR[1]}"
      read -r -t 10 line <&"${INHIBITOR[0]}"
      local s
      s=$(wait_saver "$watcher") && ok "the saver comes after UnInhibit" || abort "no saver after UnInhibit"
      echo active >&"${INHIBITOR[1]}"
      read -r -t 10 line <&"${INHIBITOR[0]}"
      [ "$line" = "active True" ] && ok "GetActive says it shows" || fail "GetActive: '$line'"
      xdotool key space
      wait_gone "$s" || fail "a key does not end the saver"
      exec {INHIBITOR[1]}>&-
      wait "$INHIBITOR_PID" 2>/dev/null
    else
      # The caller leaves the bus without UnInhibit.
      kill "$INHIBITOR_PID"
      wait "$INHIBITOR_PID" 2>/dev/null
      s=$(wait_saver "$watcher") && ok "the saver comes once the inhibiting caller has gone" || abort "no saver after the caller left"
      xdotool key space
      wait_gone "$s" || fail "a key does not end the saver"
    fi
  done
  # Activity reported over D-Bus or as an X screen-saver reset, once a second.
  coproc ACTIVE { inhibitor /org/freedesktop/ScreenSaver; }
  pids+=("$ACTIVE_PID")
  read -r -t 10 line <&"${ACTIVE[0]}"
  echo uninhibit >&"${ACTIVE[1]}"
  read -r -t 10 line <&"${ACTIVE[0]}"
  local away=1
  for _ in $(seq $((3 * idle))); do
    echo activity >&"${ACTIVE[1]}"
    read -r -t 10 line <&"${ACTIVE[0]}"
    [ -z "$(saver_of "$watcher")" ] || away=0
    sleep 1
  done
  [ "$away" = 1 ] && ok "SimulateUserActivity keeps the saver away" || fail "a saver despite SimulateUserActivity"
  exec {ACTIVE[1]}>&-
  wait "$ACTIVE_PID" 2>/dev/null
  s=$(wait_saver "$watcher") || abort "no saver after the activity stopped"
  xdotool key space
  wait_gone "$s" || fail "a key does not end the saver"
  away=1
  for _ in $(seq $((3 * idle))); do
    xset s reset
    [ -z "$(saver_of "$watcher")" ] || away=0
    sleep 1
  done
  [ "$away" = 1 ] && ok "XResetScreenSaver keeps the saver away" || fail "a saver despite XResetScreenSaver"
  kill "$watcher"
  check_end "SIGTERM"
}

case_crash() {
  start_watcher "$idle"
  local s
  s=$(wait_saver "$watcher") || abort "no saver after the idle time"
  kill -SEGV "$s"
  wait_gone "$s" || abort "the saver did not end"
  sleep 0.5
  kill -0 "$watcher" 2>/dev/null && ok "the watcher survives its saver's crash" || abort "the watcher ended with its saver"
  grep -q "ended abnormally" "$log" && ok "it says so" || fail "no word of the crash: $(cat "$log")"
  local again
  again=$(wait_saver "$watcher") && ok "it starts the saver again after the idle time" || fail "no saver after the crash"
  [ -n "$again" ] && xdotool key space && wait_gone "$again"
  kill "$watcher"
  check_end "SIGTERM"
}

case_elsewhere() {
  # A saver of this program started by hand shows, and nobody touches anything.
  env "${program_env[@]}" "$dir/OrvaneMovieScreenSaver" /s >"$work/hand.log" 2>&1 &
  local hand=$!
  pids+=("$hand")
  start_watcher "$idle"
  stays_away "$watcher" $((3 * idle)) && ok "no saver of its own while another shows" || fail "a second saver was started"
  xdotool key space
  wait_gone "$hand" || abort "a key does not end the saver started by hand"
  local s
  s=$(wait_saver "$watcher") && ok "its own comes after the next idle time" || fail "no saver after the other ended"
  [ -n "$s" ] && xdotool key space && wait_gone "$s"
  kill "$watcher"
  check_end "SIGTERM"
}

case_logout() {
  # The watcher and its saver on an X server of their own, which then goes.
  local xdir="$work/x"
  mkdir -p "$xdir"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$xdir/display" >"$xdir/log" 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  for _ in $(seq 100); do [ -s "$xdir/display" ] && break; sleep 0.1; done
  local own=":$(cat "$xdir/display")"
  DISPLAY=$own xprop -root -spy >/dev/null 2>&1 &
  pids+=("$!")
  DISPLAY=$own start_watcher 1
  local s=""
  for _ in $(seq 200); do s=$(saver_of "$watcher"); [ -n "$s" ] && break; sleep 0.1; done
  [ -n "$s" ] && ok "its saver runs" || fail "no saver on the second X server"
  sleep 1
  kill "$xvfb"
  check_end "the X server gone"
  grep -q "session has ended" "$log" && ok "it says the session has ended" || fail "no word of the end: $(cat "$log")"
  [ -z "$s" ] || ! kill -0 "$s" 2>/dev/null && ok "its saver is gone too" || fail "its saver outlives the X server"

  # A session bus of its own, which then goes.
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" --print-address=3 3>"$work/bus.address" 2>"$work/bus.log" &
  local bus=$!
  pids+=("$bus")
  for _ in $(seq 100); do [ -s "$work/bus.address" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus.address") start_watcher 600
  grep -q "org.freedesktop.ScreenSaver" "$log" && ok "it offers the inhibitor service on that bus" || fail "no service on the bus"
  kill "$bus"
  check_end "the session bus gone"
}

"case_$case_name"
echo "$failures failure(s)"
[ "$failures" = 0 ]
