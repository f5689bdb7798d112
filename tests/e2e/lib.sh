# Shell helpers of the end-to-end scripts: tests/e2e/e2e.sh (and hosted.sh, which it sources),
# tests/install/install_e2e.sh and tests/dialog/settings_e2e.sh. Sourced; it sets the EXIT
# trap, so a script that needs more at its end registers it with at_exit. Safe under set -e.
#
#   ok TEXT / fail TEXT      one check's outcome; failures counts the failed ones
#   abort TEXT               a failed check after which nothing is left to check: ends now
#   pids+=("$pid")           a process that must not outlive the script
#   remove_at_exit DIR       a folder removed at the end (made writable first)
#   at_exit COMMAND          a command run at the end, before the folders go
#   hold_x_connection        keeps a client on the X server for the whole run (tried a few
#                            times; the run goes on without one)
#   program_env              the environment every run of the program gets (an array)
#   wait_exit PID [SECONDS]  waits (10 s by default) for the process; sets code to its exit
#                            code, or to "running"
#   stop PID                 SIGTERM, then SIGKILL if it is still there a second later
#   ini_get DIR KEY          the value of KEY in the INI file of the program folder DIR
#   sanitizer_report FILE    whether the output holds a sanitizer's report
#   screen_pixels [AREA [SIZE]]   the screen, or an area WxH+X+Y of it, shrunk to SIZE (WxH)
#                            when given, as lines "r g b"
#   share_where PER CONDITION     of lines "r g b" on stdin: how many in PER meet the awk
#                            CONDITION on $1 (red), $2 (green), $3 (blue)

failures=0
ok() { echo "ok: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
abort() {
  fail "$@"
  exit 1
}

pids=()
lib_dirs=()
lib_commands=()
remove_at_exit() { lib_dirs+=("$1"); }
at_exit() { lib_commands+=("$1"); }
cleanup() {
  local p left=0
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # A program stuck past its loop does not answer SIGTERM: nothing started here outlives the run.
  for _ in $(seq 20); do
    left=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && left=1; done
    [ "$left" = 0 ] && break
    sleep 0.1
  done
  [ "$left" = 0 ] || for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  # (no local named dir: the commands may name the script's own)
  local command folder
  for command in "${lib_commands[@]}"; do eval "$command" || true; done
  for folder in "${lib_dirs[@]}"; do
    chmod -R u+w "$folder" 2>/dev/null || true
    rm -rf "$folder"
  done
}
trap cleanup EXIT

# The X server resets when its last client leaves, and a program connecting during the reset
# fails: a client stays connected for the whole run.
hold_x_connection() {
  for _ in 1 2 3 4 5; do
    xprop -root -spy >/dev/null 2>&1 &
    pids+=("$!")
    sleep 0.2
    kill -0 "$!" 2>/dev/null && break
  done
}

# Mesa's GL driver stays loaded to the end (so that a leak report names its frames), and the
# sanitizer does not insist on being loaded first (the driver keeper is).
program_env=(LD_PRELOAD="${OV_KEEP_GL_DRIVER:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0")

wait_exit() {
  local pid=$1 rounds=$((${2:-10} * 20))
  for _ in $(seq "$rounds"); do
    if ! kill -0 "$pid" 2>/dev/null; then
      code=0
      wait "$pid" || code=$?
      return
    fi
    sleep 0.05
  done
  code=running
}

stop() {
  kill "$1" 2>/dev/null || true
  sleep 1
  kill -9 "$1" 2>/dev/null || true
}

ini_get() { sed -n "s/^$2=//p" "$1/OrvaneMovieScreenSaver.ini" | tr -d '\r'; }

sanitizer_report() { grep -qE "Sanitizer|runtime error" "$1"; }

screen_pixels() {
  local area=${1:-} size=${2:-}
  import -window root ${area:+-crop "$area" +repage} ${size:+-resize "$size!"} -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | cut -d. -f1 |
    awk '{print int($1), int($2), int($3)}'
}

share_where() {
  awk -v per="$1" "{ n++; if ($2) k++ } END { printf \"%d\\n\", n ? per * k / n : 0 }"
}
