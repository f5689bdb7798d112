# End-to-end cases of the saver inside a screen-saver host's window and of the end on
# signals; sourced by e2e.sh, whose helpers they use.

# A 20 s blue clip, long enough that a position read after a few seconds is the time played.
long_blue() {
  local clip="$work/blue20.mp4"
  [ -f "$clip" ] || ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi \
    -i color=c=0x3060C0:size=160x120:rate=25:duration=20 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"
  echo "$clip"
}

# Percent of an area of the screen (shrunk to 64 x 64) near the blue clip's colour.
blue_in() { screen_pixels "$1" 64x64 | share_where 100 '$1 > 20 && $1 < 80 && $2 > 66 && $2 < 126 && $3 > 160'; }
wait_blue_in() {
  for _ in $(seq 150); do
    [ "$(blue_in "$1")" -ge "${2:-20}" ] && return 0
    sleep 0.1
  done
  return 1
}

now_ms() { date +%s%3N; }

# The INI file is whole: a section line or key=value on every line, the keys the test wrote
# still there, and no temporary file left beside it.
check_ini_whole() {
  local dir=$1 what=$2
  local ini="$dir/OrvaneMovieScreenSaver.ini"
  if awk 'NF && !/^\[[^]]+\]\r?$/ && !/^[^=]+=/ { bad = 1 } END { exit bad }' "$ini" &&
    [ "$(ini_get "$dir" Continue)" = 0 ] && [ "$(ini_get "$dir" PixelPerSec)" = 0 ]; then
    ok "$what: the INI file is whole"
  else
    fail "$what: the INI file is damaged:"
    cat "$ini"
  fi
  local leftovers
  leftovers=$(find "$dir" -maxdepth 1 -name '.OrvaneMovieScreenSaver.*' | wc -l)
  [ "$leftovers" = 0 ] && ok "$what: no temporary file left" || fail "$what: $leftovers temporary file(s) left"
}

# Pos lies between the time the movie was seen playing and the time the process ran, give or
# take half a second (positions in 100 ns units).
check_pos_played() {
  local dir=$1 seen_ms=$2 ran_ms=$3 what=$4 pos
  pos=$(ini_get "$dir" Pos)
  if [ -n "$pos" ] && [ "$pos" -ge $(((seen_ms - 500) * 10000)) ] && [ "$pos" -le $(((ran_ms + 500) * 10000)) ]; then
    ok "$what: Pos $pos after ${seen_ms} ms seen playing, ${ran_ms} ms run"
  else
    fail "$what: Pos '$pos' is not the time played (${seen_ms} ms seen, ${ran_ms} ms run)"
  fi
}

# Sends the signal(s), then waits for the end; sets code and end_ms (time to end).
end_with() {
  local pid=$1
  shift
  local t0
  t0=$(now_ms)
  for sig in "$@"; do kill -"$sig" "$pid"; done
  wait_exit "$pid"
  end_ms=$(($(now_ms) - t0))
}

case_hosted() {
  local clip
  clip=$(long_blue)
  for how in root_hex root_dec window_id; do
    local dir="$work/$how"
    make_folder "$dir" "Split3x3" "$ini_base" "$clip"
    coproc HOST { "$OV_HOST_WINDOW" 480 360; }
    local host_id host_pid=$HOST_PID
    read -r host_id <&"${HOST[0]}"
    local t_start
    t_start=$(now_ms)
    case $how in
      root_hex) XSCREENSAVER_WINDOW=$(printf '0x%x' "$host_id") start "$dir" --root ;;
      root_dec) XSCREENSAVER_WINDOW=$host_id start "$dir" -mute -root ;;
      window_id) start "$dir" --window-id "$(printf '0x%x' "$host_id")" ;;
    esac
    local pid=$started
    if wait_blue_in 480x360+100+100 20; then
      ok "$how: the movie plays in the host's window"
    else
      fail "$how: no movie in the host's window"
      cat "$dir.stderr"
    fi
    local t_seen
    t_seen=$(now_ms)
    [ "$(blue_in 1920x400+0+600)" = 0 ] && ok "$how: nothing outside the host's window" || fail "$how: drawn outside the host"

    # Input of every kind reaches the host, not the saver: it goes on playing.
    xdotool mousemove 200 200 sleep 0.2 mousemove 260 240 click 1 click 3 key a key Escape key alt+F4
    sleep 1
    kill -0 "$pid" 2>/dev/null && ok "$how: input does not end it" || fail "$how: ended on input"

    local code
    case $how in
      root_hex)
        # Two signals at once: the second one while ending changes nothing.
        sleep 1
        end_with "$pid" TERM TERM
        check_clean_exit "$dir" "$code" "$how: SIGTERM"
        echo "$how: ended ${end_ms} ms after SIGTERM"
        [ "$code" = 0 ] && [ "$end_ms" -lt 5000 ] || fail "$how: did not end promptly on SIGTERM"
        [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && ok "$how: CurrentFileName" || fail "$how: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
        check_pos_played "$dir" $(($(now_ms) - end_ms - t_seen)) $(($(now_ms) - t_start)) "$how"
        check_ini_whole "$dir" "$how"
        ;;
      root_dec)
        # The host's window going ends the saver, which stores where it was.
        kill "$host_pid"
        wait_exit "$pid"
        [ "$code" = running ] && { fail "$how: outlived the host's window"; kill "$pid"; } || check_clean_exit "$dir" "$code" "$how: host window gone"
        [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && ok "$how: CurrentFileName" || fail "$how: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
        local pos
        pos=$(ini_get "$dir" Pos)
        [ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "$how: Pos $pos" || fail "$how: Pos '$pos'"
        ;;
      window_id)
        # A host may resize its window: the saver's window follows, and so does the picture
        # (the movie on show keeps its device: the top-right corner is new ground).
        xdotool windowsize "$host_id" 720 540
        local child size=""
        child=$(xwininfo -children -id "$host_id" | awk '/^ +0x/ {print $1; exit}')
        for _ in $(seq 40); do
          size=$(xwininfo -id "$child" 2>/dev/null | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w"x"h}')
          [ "$size" = 720x540 ] && break
          sleep 0.1
        done
        [ "$size" = 720x540 ] && ok "$how: follows the host's size" || fail "$how: window is $size after the host became 720x540"
        # Within a second or two: the next movie, 20 s on, would come with a new device.
        local filled=0 until=$(($(now_ms) + 3000))
        while [ "$(now_ms)" -lt "$until" ]; do
          [ "$(blue_in 200x100+600+110)" -ge 50 ] && filled=1 && break
          sleep 0.1
        done
        [ "$filled" = 1 ] && ok "$how: the picture fills the resized window" ||
          fail "$how: the picture keeps its old size after the resize"
        end_with "$pid" INT
        check_clean_exit "$dir" "$code" "$how: SIGINT"
        [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && ok "$how: CurrentFileName" || fail "$how: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
        ;;
    esac
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
  done

  # A host switch without a window to play in ends the program at once, writing nothing.
  local dir="$work/nohost" before
  make_folder "$dir" "Split3x3" "$ini_base" "$clip"
  before=$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")
  for args in "--root" "--window-id" "--window-id 0x7fffff0"; do
    XSCREENSAVER_WINDOW= start "$dir" $args
    wait_exit "$started"
    check_clean_exit "$dir" "$code" "$args without a window"
  done
  [ "$(md5sum <"$dir/OrvaneMovieScreenSaver.ini")" = "$before" ] && ok "no host window: INI untouched" || fail "no host window: INI written"
}

case_hosted_two() {
  # One process per monitor: two at once on one folder, ended together, several times.
  local clip
  clip=$(long_blue)
  local dir="$work/two"
  make_folder "$dir" "Split3x3 Split8x8" "$ini_base" "$clip" "$pattern"
  local list_before
  list_before=$(md5sum <"$dir/OrvaneMovieScreenSaver.mflst")
  coproc HOST1 { "$OV_HOST_WINDOW" 400 300 100 100; }
  local host1 host1_pid=$HOST1_PID
  read -r host1 <&"${HOST1[0]}"
  coproc HOST2 { "$OV_HOST_WINDOW" 400 300 600 100; }
  local host2 host2_pid=$HOST2_PID
  read -r host2 <&"${HOST2[0]}"
  for round in 1 2 3; do
    XSCREENSAVER_WINDOW=$host1 start "$dir" --root
    local pid1=$started
    start "$dir" --window-id "$host2"
    local pid2=$started
    wait_blue_in 400x300+100+100 10 && wait_blue_in 400x300+600+100 10 && ok "round $round: both play" ||
      fail "round $round: not both playing"
    sleep 0.5
    kill -TERM "$pid1" "$pid2"
    local code
    wait_exit "$pid1"
    check_clean_exit "$dir" "$code" "round $round: first"
    wait_exit "$pid2"
    check_clean_exit "$dir" "$code" "round $round: second"
    check_ini_whole "$dir" "round $round"
    local current
    current=$(ini_get "$dir" CurrentFileName)
    [ "$current" = "$clip" ] || [ "$current" = "$pattern" ] && ok "round $round: CurrentFileName is a listed movie" ||
      fail "round $round: CurrentFileName=$current"
    [ "$(grep -c '^CurrentFileName=' "$dir/OrvaneMovieScreenSaver.ini")" = 1 ] && [ "$(grep -c '^Pos=' "$dir/OrvaneMovieScreenSaver.ini")" = 1 ] &&
      ok "round $round: one resume point" || fail "round $round: keys repeated"
  done
  [ "$(md5sum <"$dir/OrvaneMovieScreenSaver.mflst")" = "$list_before" ] && ok "movie list untouched" || fail "movie list changed"
  kill "$host1_pid" "$host2_pid" 2>/dev/null
}

# Whether the process has a handler of its own for SIGTERM (bit 15 of SigCgt in /proc).
sigterm_caught() {
  local key value
  while read -r key value; do
    [ "$key" = SigCgt: ] && return $(((0x$value & 0x4000) == 0))
  done 2>/dev/null <"/proc/$1/status"
  return 1
}

case_signals() {
  # The full-screen saver on each signal, then the settings dialog: each ends at once with
  # code 0 and stores the playing movie and its position.
  local clip
  clip=$(long_blue)
  for sig in TERM INT HUP; do
    local dir="$work/saver_$sig"
    make_folder "$dir" "Split3x3" "$ini_base" "$clip"
    local t_start
    t_start=$(now_ms)
    start "$dir" /s
    local pid=$started
    wait_screen blue || fail "SIG$sig: no movie on the screen"
    local t_seen
    t_seen=$(now_ms)
    sleep 1.5
    local code
    end_with "$pid" "$sig"
    check_clean_exit "$dir" "$code" "/s SIG$sig"
    echo "/s SIG$sig: ended ${end_ms} ms after the signal"
    [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && ok "/s SIG$sig: CurrentFileName" || fail "/s SIG$sig: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
    check_pos_played "$dir" $(($(now_ms) - end_ms - t_seen)) $(($(now_ms) - t_start)) "/s SIG$sig"
    check_ini_whole "$dir" "/s SIG$sig"
  done

  # SIGTERM in the first moments, from the moment the program catches it (its handler shown in
  # /proc) to 300 ms later: it ends with 0, and the stored resume point stays whole (as it was,
  # or the same movie where it had got to).
  local ms
  for ms in 0 50 100 150 200 250 300; do
    local dir="$work/early_$ms"
    make_folder "$dir" "Split3x3" "[Ver1]
Continue=1
Shuffle=0
Mute=1
PixelPerSec=0
CurrentFileName=$clip
Pos=50000000" "$clip"
    start "$dir" /s
    local pid=$started code caught=""
    for _ in $(seq 20000); do
      if [ /proc/$pid/exe -ef "$dir/OrvaneMovieScreenSaver" ] && sigterm_caught "$pid"; then caught=1; break; fi
      kill -0 "$pid" 2>/dev/null || break
    done
    [ -n "$caught" ] || { fail "early SIGTERM $ms ms: the program never caught SIGTERM"; continue; }
    [ "$ms" = 0 ] || sleep "0.$(printf '%03d' "$ms")"
    end_with "$pid" TERM
    check_clean_exit "$dir" "$code" "SIGTERM $ms ms after the start"
    local pos
    pos=$(ini_get "$dir" Pos)
    [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && [ -n "$pos" ] && [ "$pos" -ge 50000000 ] &&
      ok "SIGTERM $ms ms after the start: the resume point kept (Pos $pos)" ||
      fail "SIGTERM $ms ms after the start: CurrentFileName=$(ini_get "$dir" CurrentFileName) Pos=$pos"
    [ -z "$(find "$dir" -maxdepth 1 -name '.OrvaneMovieScreenSaver.*')" ] || fail "SIGTERM $ms ms: a file left beside the INI file"
  done

  local dir="$work/dialog"
  make_folder "$dir" "Split3x3" "$ini_base" "$clip"
  start "$dir"
  local pid=$started
  local shown=""
  for _ in $(seq 100); do
    shown=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1)
    [ -n "$shown" ] && break
    sleep 0.1
  done
  [ -n "$shown" ] && ok "dialog: shown" || { fail "dialog: not shown"; cat "$dir.stderr"; }
  sleep 1
  local code
  end_with "$pid" TERM
  check_clean_exit "$dir" "$code" "dialog SIGTERM"
  [ "$code" = 0 ] || cat "$dir.stderr"
  [ "$(ini_get "$dir" CurrentFileName)" = "$clip" ] && ok "dialog: the preview's CurrentFileName" || fail "dialog: CurrentFileName=$(ini_get "$dir" CurrentFileName)"
  local pos
  pos=$(ini_get "$dir" Pos)
  [ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "dialog: Pos $pos" || fail "dialog: Pos '$pos'"
}

packaging="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/packaging"

# Starts a command in the background with the program's environment; sets started.
start_command() {
  local log=$1
  shift
  LD_PRELOAD="${OV_KEEP_GL_DRIVER:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
    "$@" >"$log.stdout" 2>"$log.stderr" &
  started=$!
  pids+=("$started")
}

case_host_files() {
  xmllint --noout "$packaging/xscreensaver/orvane-movie-screen-saver.xml" && ok "XScreenSaver description is well-formed XML" ||
    fail "XScreenSaver description is not well-formed"
  local entry="$packaging/screensavers/orvane-movie-screen-saver.desktop"
  desktop-file-validate "$entry" && ok "the xfce/mate entry is valid" || fail "the xfce/mate entry is not valid"

  # Each host's way of starting the installed command: a prefix laid out as installed, the
  # window named by XSCREENSAVER_WINDOW, the end by SIGTERM.
  local clip
  clip=$(long_blue)
  for how in xsecurelock desktop; do
    local prefix="$work/prefix_$how"
    local dir="$prefix/lib/orvane-movie-screen-saver"
    make_folder "$dir" "Split3x3" "$ini_base" "$clip"
    mkdir -p "$prefix/bin" "$prefix/libexec/xsecurelock"
    ln -s ../lib/orvane-movie-screen-saver/OrvaneMovieScreenSaver "$prefix/bin/orvane-movie-screen-saver"
    cp "$packaging/xsecurelock/saver_orvane-movie-screen-saver" "$prefix/libexec/xsecurelock/"
    coproc HOST { "$OV_HOST_WINDOW" 480 360; }
    local host_id host_pid=$HOST_PID
    read -r host_id <&"${HOST[0]}"
    local XDG_CONFIG_HOME="$work/config_$how"
    export XDG_CONFIG_HOME
    case $how in
      xsecurelock)
        XSCREENSAVER_WINDOW=$host_id XSCREENSAVER_SAVER_INDEX=0 \
          start_command "$dir" "$prefix/libexec/xsecurelock/saver_orvane-movie-screen-saver" ;;
      desktop)
        local exec_line
        exec_line=$(sed -n 's/^Exec=//p' "$entry")
        PATH="$prefix/bin:$PATH" XSCREENSAVER_WINDOW=$(printf '0x%x' "$host_id") start_command "$dir" sh -c "exec $exec_line" ;;
    esac
    local pid=$started
    wait_blue_in 480x360+100+100 20 && ok "$how: plays in the host's window" || { fail "$how: no movie in the host's window"; cat "$dir.stderr"; }
    local code
    end_with "$pid" TERM
    check_clean_exit "$dir" "$code" "$how: SIGTERM"
    # The installed program keeps the settings in the user's folder (seeded from beside it).
    local own="$XDG_CONFIG_HOME/orvane-movie-screen-saver"
    [ "$(ini_get "$own" CurrentFileName)" = "$clip" ] && ok "$how: CurrentFileName" || fail "$how: CurrentFileName=$(ini_get "$own" CurrentFileName)"
    kill "$host_pid" 2>/dev/null
    wait "$host_pid" 2>/dev/null
  done
}

# The real XScreenSaver daemon as an ordinary user made for the test (it runs no saver as
# root): the programs line of ~/.xscreensaver, -activate, the movie on the screen,
# -deactivate (SIGTERM to the saver), then the INI file.
case_xscreensaver_daemon() {
  if [ "$(id -u)" != 0 ]; then
    echo "SKIP: making a user for the daemon needs root"
    return
  fi
  if ! command -v xscreensaver >/dev/null || ! command -v xscreensaver-command >/dev/null; then
    echo "SKIP: xscreensaver is not installed"
    return
  fi
  # Globals: the clean-up at exit needs them.
  xss_user="ovxss$$"
  local made=""
  for _ in $(seq 20); do
    useradd --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$xss_user" 2>/dev/null && { made=1; break; }
    sleep 0.5
  done
  if [ -z "$made" ]; then
    echo "SKIP: cannot make the user $xss_user"
    return
  fi
  xss_home=$(mktemp -d /tmp/ov-xss.XXXXXX)
  daemon_cleanup() {
    [ -n "${daemon_pid:-}" ] && kill "$daemon_pid" 2>/dev/null && wait "$daemon_pid" 2>/dev/null
    for _ in $(seq 20); do userdel "$xss_user" 2>/dev/null && break; sleep 0.5; done
    rm -rf "$xss_home"
  }
  trap 'daemon_cleanup; cleanup' EXIT

  local user=$xss_user home=$xss_home
  local clip dir="$home/saver"
  clip=$(long_blue)
  make_folder "$dir" "Split3x3" "$ini_base" "$home/blue20.mp4"
  cp "$clip" "$home/blue20.mp4"
  # The preload library too: the build may lie in a folder only its owner can enter.
  local preload=""
  if [ -n "${OV_KEEP_GL_DRIVER:-}" ]; then
    cp "$OV_KEEP_GL_DRIVER" "$home/"
    preload=$home/$(basename "$OV_KEEP_GL_DRIVER")
  fi
  mkdir -p "$home/runtime"
  chmod 700 "$home/runtime"
  local command_arg
  command_arg=$(xmllint --xpath 'string(//command/@arg)' "$packaging/xscreensaver/orvane-movie-screen-saver.xml")
  cat >"$home/.xscreensaver" <<XSS
mode:		one
selected:	0
timeout:	1:00:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
captureStderr:	False
programs:	GL: $dir/OrvaneMovieScreenSaver --mute $command_arg
XSS
  chown -R "$user:" "$home"
  chmod 755 "$home"

  as_user() {
    setpriv --reuid="$user" --regid="$user" --clear-groups \
      env -i -C "$home" PATH=/usr/bin:/bin HOME="$home" USER="$user" DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$home/runtime" \
      LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" \
      LSAN_OPTIONS="${LSAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"
  }
  as_user xscreensaver --no-splash --verbose >"$home/daemon.log" 2>&1 &
  daemon_pid=$!
  local up=""
  for _ in $(seq 100); do
    as_user xscreensaver-command -time >/dev/null 2>&1 && { up=1; break; }
    sleep 0.1
  done
  if [ -z "$up" ]; then
    fail "the daemon did not start"
    cat "$home/daemon.log"
    return
  fi
  ok "the daemon runs as $user"
  local code
  as_user xscreensaver-command -activate >/dev/null 2>&1
  if wait_screen blue 300; then
    ok "the daemon's saver shows the movie"
  else
    fail "no movie on the screen"
    tail -30 "$home/daemon.log"
  fi
  local saver_pid
  saver_pid=$(pgrep -u "$user" -f "^$dir/OrvaneMovieScreenSaver" | head -1)
  [ -n "$saver_pid" ] && ok "the saver runs (pid $saver_pid)" || fail "no saver process"
  sleep 1
  as_user xscreensaver-command -deactivate >/dev/null 2>&1
  local gone=""
  for _ in $(seq 100); do
    [ -n "$saver_pid" ] && kill -0 "$saver_pid" 2>/dev/null || { gone=1; break; }
    sleep 0.1
  done
  [ -n "$gone" ] && ok "the saver ends on -deactivate" || fail "the saver is still running"
  [ "$(ini_get "$dir" CurrentFileName)" = "$home/blue20.mp4" ] && ok "CurrentFileName stored" ||
    fail "CurrentFileName=$(ini_get "$dir" CurrentFileName)"
  local pos
  pos=$(ini_get "$dir" Pos)
  [ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "Pos $pos stored" || fail "Pos '$pos'"
  as_user xscreensaver-command -exit >/dev/null 2>&1
  wait_exit "$daemon_pid"
  [ "$code" != running ] && daemon_pid="" && ok "the daemon exits" || fail "the daemon does not exit"
  if grep -qE "Sanitizer|runtime error" "$home/daemon.log"; then
    fail "sanitizer report"
    grep -A30 -E "Sanitizer|runtime error" "$home/daemon.log" | head -40
  fi
}
