#!/usr/bin/env bash
# The real program with /c under the session's X server: the settings dialog, run from a
# temporary folder holding the program, ovfx/, an INI file and a movie list.
#   settings_e2e.sh ok|cancel|drop|names|desktop|stopped_bus
# Needs DISPLAY, OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR, OV_XDND, OV_SHOT_DIR.
# Each check needs the ones before it: the first that fails ends the case (abort), and the INI
# file is shown.
set -euo pipefail
case_name=$1
source "$(dirname "$0")/../e2e/lib.sh"
dir=$(mktemp -d /tmp/ov-settings-e2e.XXXXXX)
remove_at_exit "$dir"
at_exit '[ "$failures" = 0 ] || cat "$dir/OrvaneMovieScreenSaver.ini" 2>/dev/null'

cp "$OV_EXE" "$dir/OrvaneMovieScreenSaver"
ln -s "$OV_PLUGIN_DIR" "$dir/ovfx"
clip1="$OV_CLIP_DIR/h264_sound.mp4"
clip2="$OV_CLIP_DIR/vp9_silent.webm"
if [ "$case_name" = names ]; then
  # A list in UTF-8 behind its byte-order mark, with a name in several scripts and one with a
  # byte that is not UTF-8.
  printf '\xef\xbb\xbf#Movie File List\n%s\n/v/Caf\xc3\xa9 \xed\x95\x9c\xea\xb5\xad \xe5\x8b\x95.mp4\n/v/x\xffy.mp4\n' \
    "$clip1" > "$dir/OrvaneMovieScreenSaver.mflst"
else
  printf '#Movie File List\n%s\n%s\n' "$clip1" "$clip2" > "$dir/OrvaneMovieScreenSaver.mflst"
fi
cat > "$dir/OrvaneMovieScreenSaver.ini" <<EOF
[Ver1]
InitialDir=/nowhere/
Continue=0
Mute=1
Shuffle=0
PixelPerSec=321
EOF
cp "$dir/OrvaneMovieScreenSaver.mflst" "$dir/list.before"

# The user's folders of the run's own: the autostart entry and the watcher's mark land there.
export XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run"
mkdir -m 700 "$XDG_RUNTIME_DIR"
if [ "$case_name" = stopped_bus ]; then
  # A session bus that accepts connections and never answers (its daemon stopped).
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$dir/bus" 2>"$dir/bus.log" &
  bus=$!
  pids+=("$bus")
  at_exit "kill -CONT $bus"
  for _ in $(seq 100); do [ -S "$dir/bus" ] && break; sleep 0.1; done
  kill -STOP "$bus"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus"
fi
# Starts the dialog: sets pid, win and its geometry X Y WIDTH HEIGHT.
open_dialog() {
  env "${program_env[@]}" "$dir/OrvaneMovieScreenSaver" /c > "$dir/out.log" 2>&1 &
  pid=$!
  pids+=("$pid")
  win=$(timeout 20 xdotool search --sync --onlyvisible --name '^OrvaneMovieScreenSaver$' | head -1) || abort "no dialog window"
  sleep 2  # the preview plays a while
  eval "$(xdotool getwindowgeometry --shell "$win")"  # X Y WIDTH HEIGHT
}
open_dialog

key() {
  # Focus is the dialog's own: no window manager runs here. Press and release both go through
  # XTEST to the focused window: with --window, a release after a press that closed the dialog
  # is sent to the gone window instead, and the X server keeps the key down (auto-repeating
  # into the next case's dialog).
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key "$1"
}
# The program's end, with exit code 0.
wait_end() {
  wait_exit "$pid"
  [ "$code" != running ] || abort "the program did not end"
  [ "$code" = 0 ] || { cat "$dir/out.log"; abort "exit code $code"; }
}
ini() { ini_get "$dir" "$1"; }
# Counts the INI file's writes (each a rename over it) from now on; ini_writes tells how many.
watch_ini_writes() {
  inotifywait -m -e moved_to --format '%e %f' "$dir" >"$dir/writes" 2>"$dir/writes.err" &
  pids+=("$!")
  for _ in $(seq 100); do grep -q 'Watches established' "$dir/writes.err" && break; sleep 0.05; done
}
ini_writes() {
  sleep 0.2  # the watcher's last line
  grep -cx 'MOVED_TO OrvaneMovieScreenSaver.ini' "$dir/writes"
}

case "$case_name" in
  ok)
    mkdir -p "$OV_SHOT_DIR"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OV_SHOT_DIR/settings-dialog.png"
    # The preview (bottom right) shows frames: more than one colour there.
    colours=$(convert "$OV_SHOT_DIR/settings-dialog.png" -crop "30%x25%+$((WIDTH * 68 / 100))+$((HEIGHT * 62 / 100))" \
      +repage -format %k info:)
    [ "$colours" -gt 8 ] || abort "the preview shows no movie ($colours colours)"
    # The INI file's lock held meanwhile by another process that does not let it go: OK writes
    # the settings and the preview's resume point as one change, after one wait for the lock.
    (exec 9>"$dir/.OrvaneMovieScreenSaver.ini.lock" && flock 9 && exec sleep 120) &
    pids+=("$!")
    watch_ini_writes
    key Return
    wait_end
    [ "$(ini_writes)" = 1 ] || abort "OK wrote the INI file $(ini_writes) times"
    [ "$(ini PixelPerSec)" = 321 ] || abort "PixelPerSec"
    [ "$(ini Mute)" = 1 ] && [ "$(ini Continue)" = 0 ] && [ "$(ini Shuffle)" = 0 ] || abort "options"
    [ "$(ini InitialDir)" = /nowhere/ ] || abort "InitialDir"
    grep -q '^表示方法_' "$dir/OrvaneMovieScreenSaver.ini" || abort "method keys"
    grep -q '^CurrentFileName=' "$dir/OrvaneMovieScreenSaver.ini" || abort "CurrentFileName"
    cmp -s "$dir/OrvaneMovieScreenSaver.mflst" "$dir/list.before" || abort "movie list changed"
    ;;
  cancel)
    watch_ini_writes
    key Escape
    wait_end
    [ "$(ini_writes)" = 1 ] || abort "Cancel wrote the INI file $(ini_writes) times"
    # Only the preview's resume point is written.
    [ "$(ini CurrentFileName)" = "$clip1" ] || abort "CurrentFileName"
    pos=$(ini Pos)
    [ -n "$pos" ] && [ "$pos" -gt 0 ] || abort "Pos"
    for k in Continue Mute Shuffle PixelPerSec InitialDir; do
      grep -q "^$k=" "$dir/OrvaneMovieScreenSaver.ini" || abort "$k lost"
    done
    [ "$(ini PixelPerSec)" = 321 ] || abort "PixelPerSec rewritten"
    grep -q '^表示方法_' "$dir/OrvaneMovieScreenSaver.ini" && abort "method keys written on Cancel"
    cmp -s "$dir/OrvaneMovieScreenSaver.mflst" "$dir/list.before" || abort "movie list written on Cancel"
    ;;
  drop)
    mkdir -p "$dir/drops"
    touch "$dir/drops/first.mp4" "$dir/drops/second.avi"
    # The movie list box spans the top third of the dialog; the method list lies lower.
    listx=$((X + WIDTH / 2)); listy=$((Y + HEIGHT * 22 / 100))
    "$OV_XDND" "$win" "$listx" "$listy" "$dir/drops/first.mp4" "$dir/drops/second.avi" || abort "drop refused"
    rc=0
    "$OV_XDND" "$win" "$((X + WIDTH / 4))" "$((Y + HEIGHT * 75 / 100))" "$dir/drops/first.mp4" || rc=$?
    [ "$rc" = 2 ] || abort "a drop outside the movie list was not refused ($rc)"
    sleep 0.5
    key Return
    wait_end
    expected=$(printf '#Movie File List\n%s\n%s\n%s\n%s\n' "$clip1" "$clip2" "$dir/drops/first.mp4" "$dir/drops/second.avi")
    [ "$(cat "$dir/OrvaneMovieScreenSaver.mflst")" = "$expected" ] || { cat "$dir/OrvaneMovieScreenSaver.mflst"; abort "movie list"; }
    [ "$(ini InitialDir)" = "$dir/drops/" ] || abort "InitialDir $(ini InitialDir)"
    ;;
  names)
    # Names in several scripts and a byte that is not UTF-8, from the list and dropped (as a
    # file manager sends them, percent-encoded): OK saves every name byte for byte.
    mkdir -p "$dir/drops"
    named=$(printf '%s/drops/\xc3\x9cn\xc3\xaf \xed\x95\x9c \xf0\x9f\x8e\xac \xe6\x97\xa5.mp4' "$dir")
    odd=$(printf '%s/drops/odd\xfe.mp4' "$dir")
    touch "$named" "$odd"
    uri() {
      local out="" b
      for b in $(printf '%s' "$1" | od -An -v -tx1); do
        case $b in 2f | 2e | 5f | 2d | 3[0-9] | 4[1-9a-f] | 5[0-9a] | 6[1-9a-f] | 7[0-9a]) out+=$(printf "\\x$b") ;;
          *) out+="%$b" ;; esac
      done
      echo "$out"
    }
    listx=$((X + WIDTH / 2)); listy=$((Y + HEIGHT * 22 / 100))
    "$OV_XDND" "$win" "$listx" "$listy" "$(uri "$named")" "$(uri "$odd")" || abort "drop refused"
    sleep 0.5
    key Return
    wait_end
    { cat "$dir/list.before"; printf '%s\n%s\n' "$named" "$odd"; } >"$dir/list.expected"
    cmp "$dir/OrvaneMovieScreenSaver.mflst" "$dir/list.expected" || { od -c "$dir/OrvaneMovieScreenSaver.mflst" | tail -8; abort "movie list"; }
    ;;
  desktop)
    # The template's dialog units, as a share of the dialog: the box "start with the desktop"
    # at (170, 118) and the minutes' edit at (245, 100) in a dialog of 279 x 263.
    at() { xdotool mousemove --sync "$((X + WIDTH * $1 / 279))" "$((Y + HEIGHT * $2 / 263))" click 1; }
    at 175 123
    at 255 107
    xdotool key --window "$win" ctrl+a
    xdotool type --window "$win" 7
    key Return
    wait_end
    [ "$(ini StartWithDesktop)" = 1 ] && [ "$(ini StartAfterMinutes)" = 7 ] || abort "the box and the minutes are not stored"
    entry="$XDG_CONFIG_HOME/autostart/orvane-movie-screen-saver-watch.desktop"
    [ -f "$entry" ] || abort "no autostart entry"
    report=$(desktop-file-validate "$entry" 2>&1) && [ -z "$report" ] || abort "desktop-file-validate: $report"
    grep -qxF "Exec=$dir/OrvaneMovieScreenSaver --watch" "$entry" || abort "Exec: $(grep Exec "$entry")"
    # The watcher runs at once, noted in its lock file.
    lock="$XDG_RUNTIME_DIR/orvane-movie-screen-saver-watch-x11-$DISPLAY.lock"
    watcher=""
    for _ in $(seq 50); do
      watcher=$(head -1 "$lock" 2>/dev/null)
      [ -n "$watcher" ] && tr '\0' ' ' <"/proc/$watcher/cmdline" 2>/dev/null | grep -q -- "--watch" && break
      sleep 0.1
    done
    [ -n "$watcher" ] && kill -0 "$watcher" 2>/dev/null || abort "no watcher started"
    pids+=("$watcher")
    echo "ok: the entry is written and valid, the watcher runs ($watcher)"
    # Unticked: the entry goes, and the watcher with it.
    open_dialog
    at 175 123
    key Return
    wait_end
    [ "$(ini StartWithDesktop)" = 0 ] || abort "StartWithDesktop not stored"
    [ ! -e "$entry" ] || abort "the autostart entry is still there"
    wait_exit "$watcher"
    [ "$code" != running ] || abort "the watcher still runs"
    echo "ok: the entry is removed and the watcher ended"
    ;;
  stopped_bus)
    # The dialog came (open_dialog waits 20 s for it; the bus would hold it for longer) and
    # ends as usual.
    key Escape
    wait_end
    ;;
  *)
    abort "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
