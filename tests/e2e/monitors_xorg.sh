#!/usr/bin/env bash
# The saver on an X server with two monitors: Xorg with the dummy video driver (config file
# beside this script), the second output made with xrandr, the desktop white. Each case runs
# the real program from a temporary folder, reads the screen per monitor with ImageMagick and
# the INI file afterwards.
#   monitors_xorg.sh <case>   with OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR set; Xorg needs root
#
#   case     what it shows
#   play     both monitors play, each its own movie of the list
#   key      a key ends every window; the primary's movie and position are stored
#   click    a click on the second monitor ends every window, the same stored
#   term     SIGTERM ends every window, the same stored
#   black    BlackOtherMonitors=1: the second monitor black (not the desktop), the primary plays
#   replug   the second output off and on again while playing: both monitors covered again
#   resize   the second output's resolution changed while playing: its window and its picture
#            take the new size
#   primary  the second output made the primary while playing: the primary's window and movie
#            go there, the first output gets a window of its own
#   mode     the primary's mode changed while an 8192 x 8192 movie is being opened: the saver
#            ends at a key afterwards, not before
set -uo pipefail

case_name=${1:?case}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/ov-monitors.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do
    for _ in $(seq 30); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

command -v Xorg >/dev/null && [ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] ||
  { echo "SKIP: no Xorg with the dummy driver (xserver-xorg-core, xserver-xorg-video-dummy)"; exit 0; }
[ "$(id -u)" = 0 ] || { echo "SKIP: Xorg with the dummy driver needs root here"; exit 0; }

# ---- the server ----------------------------------------------------------------------------
display=70
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
Xorg "$DISPLAY" -config "$here/xorg-dummy.conf" -configdir "$work/no-config.d" -noreset -nolisten tcp \
  -logfile "$work/xorg.log" >"$work/xorg.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do xrandr >/dev/null 2>&1 && break; sleep 0.1; done
xrandr >/dev/null 2>&1 || { fail "Xorg did not start"; tail -20 "$work/xorg.out"; exit 1; }

second_on() {  # second_on <width> <height>
  local mode="${1}x${2}_ov"
  xrandr --output DUMMY1 --mode "$mode" --right-of DUMMY0
}
add_mode() {  # add_mode <width> <height> <modeline timings>
  xrandr --newmode "${1}x${2}_ov" "${@:3}" 2>/dev/null
  xrandr --addmode DUMMY1 "${1}x${2}_ov"
}
add_mode 1280 720 74.25 1280 1390 1430 1650 720 725 730 750 +hsync +vsync
add_mode 1600 900 108.00 1600 1624 1704 1800 900 901 904 1000 +hsync +vsync
second_on 1280 720
[ "$(xrandr --listmonitors | head -1)" = "Monitors: 2" ] || { fail "no second monitor: $(xrandr --listmonitors)"; exit 1; }
xsetroot -solid white
# The pointer rests on the primary monitor.
xdotool mousemove 200 200

primary=1920x1080+0+0
second=1280x720+1920+0

# ---- the program ---------------------------------------------------------------------------
# Two solid colours long enough not to end during a case, made once into the clip cache.
blue="$OV_CLIP_DIR/monitors_blue_30s.mp4"
orange="$OV_CLIP_DIR/monitors_orange_30s.mp4"
for clip in "$blue:0x3060C0" "$orange:0xE08020"; do
  file=${clip%%:*}
  [ -s "$file" ] && continue
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=${clip##*:}:size=160x120:rate=10:duration=30" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mp4 "$file.tmp.$$" && mv -f "$file.tmp.$$" "$file"
done

dir="$work/saver"
make_folder() {  # make_folder <ini lines>
  mkdir -p "$dir/ovfx"
  cp "$OV_EXE" "$dir/OrvaneMovieScreenSaver"
  cp "$OV_PLUGIN_DIR/Split3x3.so" "$dir/ovfx/"
  printf '#Movie File List\n%s\n%s\n' "$blue" "$orange" >"$dir/OrvaneMovieScreenSaver.mflst"
  printf '[Ver1]\nContinue=0\nShuffle=0\nMute=1\nPixelPerSec=0\n%s\n' "$1" >"$dir/OrvaneMovieScreenSaver.ini"
}
ini_get() { sed -n "s/^$1=//p" "$dir/OrvaneMovieScreenSaver.ini" | tr -d '\r'; }

start() {
  env -u XDG_RUNTIME_DIR "$dir/OrvaneMovieScreenSaver" /s >"$dir.stdout" 2>"$dir.stderr" &
  pid=$!
  pids+=("$pid")
}
wait_exit() {
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      return
    fi
    sleep 0.05
  done
  code=running
}

# Percent of a screen area (WxH+X+Y) that is: blue, orange, white, lit (not black).
area_profile() {
  import -window root -crop "$1" +repage -resize '64x36!' -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | cut -d. -f1 |
    awk '{ n++; r = $1; g = $2; b = $3
        if (r + g + b > 60) lit++
        if (r < 90 && g > 60 && g < 130 && b > 150) blue++
        if (r > 170 && g > 90 && g < 170 && b < 90) orange++
        if (r > 240 && g > 240 && b > 240) white++ }
      END { if (!n) n = 1; printf "%d %d %d %d\n", 100*blue/n, 100*orange/n, 100*white/n, 100*lit/n }'
}
# Waits (15 s, or the seconds given) until the area shows blue | orange | black | covered
# (something lit, no desktop).
wait_area() {
  local area=$1 want=$2 b=0 o=0 w=0 l=0 until=$(($(date +%s) + ${3:-15}))
  while [ "$(date +%s)" -lt "$until" ]; do
    read -r b o w l <<<"$(area_profile "$area")"
    case $want in
      blue) [ "$b" -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
      orange) [ "$o" -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
      black) [ "$l" = 0 ] && return 0 ;;
      covered) [ "$w" = 0 ] && [ "$l" -ge 10 ] && return 0 ;;
    esac
    sleep 0.15
  done
  echo "  ($area: blue $b% orange $o% white $w% lit $l%)"
  return 1
}
end_with_key() {
  xdotool key a
  wait_exit
  [ "$code" = 0 ] && ok "a key ends the saver (code 0)" || fail "exit code $code after a key"
}

# ---- the cases -----------------------------------------------------------------------------
case_play() {
  make_folder ""
  start
  wait_area "$primary" blue && ok "the primary monitor plays the first movie" || fail "the primary shows no blue"
  wait_area "$second" orange && ok "the second monitor plays the next movie of the list" || fail "the second shows no orange"
  mkdir -p "${OV_SHOT_DIR:-$work}" && import -window root "${OV_SHOT_DIR:-$work}/monitors_xorg.png"
  end_with_key
}

# Ends the saver: key | click | term; the primary's movie and position are stored.
end_and_check() {
  case $1 in
    key) xdotool key a ;;
    click)
      # The pointer's arrival is the window's first report; the click after it ends all.
      xdotool mousemove 2500 300 sleep 0.5
      kill -0 "$pid" 2>/dev/null && ok "the pointer arriving on the second monitor does not end it" ||
        fail "ended by the pointer's arrival"
      xdotool click 1 ;;
    term) kill -TERM "$pid" ;;
  esac
  wait_exit
  [ "$code" = 0 ] && ok "$1 ends every window (code 0)" || fail "exit code $code after $1"
  [ "$(ini_get CurrentFileName)" = "$blue" ] && ok "the primary's movie is stored" || fail "CurrentFileName=$(ini_get CurrentFileName)"
  local pos
  pos=$(ini_get Pos)
  [ -n "$pos" ] && [ "$pos" -gt 5000000 ] && [ "$pos" -lt 300000000 ] && ok "its position is stored ($pos)" || fail "Pos '$pos'"
  [ "$(area_profile "$second" | cut -d' ' -f3)" -ge 90 ] && ok "the desktop shows again on the second monitor" ||
    fail "the second monitor is still covered"
  [ ! -s "$dir.stderr" ] || { fail "on stderr:"; head -20 "$dir.stderr"; }
}
ends_all() {
  make_folder ""
  start
  wait_area "$second" orange || fail "the second monitor does not play"
  sleep 1
  end_and_check "$1"
}
case_key() { ends_all key; }
case_click() { ends_all click; }
case_term() { ends_all term; }

case_black() {
  [ "$(area_profile "$second" | cut -d' ' -f3)" -ge 90 ] || fail "the desktop is not white before the start"
  make_folder "BlackOtherMonitors=1"
  start
  wait_area "$primary" blue && ok "the primary plays" || fail "the primary shows no blue"
  wait_area "$second" black && ok "the second monitor is black" || fail "the second monitor is not black"
  sleep 1
  [ "$(area_profile "$second" | cut -d' ' -f4)" = 0 ] && ok "and stays black" || fail "the second monitor shows something"
  end_with_key
}

case_replug() {
  make_folder ""
  start
  wait_area "$second" orange || fail "the second monitor does not play"
  xrandr --output DUMMY1 --off
  sleep 1
  kill -0 "$pid" 2>/dev/null && ok "an output going away does not end the saver" || fail "the saver ended with the output"
  second_on 1280 720
  wait_area "$second" orange && ok "the output back on is covered and plays" || fail "the output back on is not covered"
  wait_area "$primary" blue && ok "the primary still plays" || fail "the primary no longer plays"
  end_with_key
}

case_resize() {
  make_folder ""
  start
  wait_area "$second" orange || fail "the second monitor does not play"
  second_on 1600 900
  # The old picture took the bottom-left 1280 x 720; the top-right corner is the new area.
  wait_area 1600x900+1920+0 orange && ok "the window covers the resized monitor" || fail "the resized monitor is not covered"
  # Within a second or two: no new movie (30 s) or window may do it instead.
  wait_area 300x170+3220+0 orange 3 && ok "the picture takes the new size" || fail "the picture keeps the old size"
  wait_area "$primary" blue || fail "the primary no longer plays"
  end_with_key
}

case_primary() {
  make_folder ""
  start
  wait_area "$second" orange || fail "the second monitor does not play"
  xrandr --output DUMMY1 --primary
  wait_area "$second" blue 3 && ok "the primary's movie follows the primary monitor" || fail "the primary's movie is not on the new primary"
  wait_area "$primary" covered 3 && ok "the old primary is covered by a window of its own" || fail "the old primary is not covered"
  end_and_check key
}

# The resize and the display change reach the program only once the open has returned, and
# none of it ends the saver: the key does.
case_mode() {
  local huge="$OV_CLIP_DIR/huge_h264.mp4" t0 opened
  [ -s "$huge" ] || { fail "no $huge"; return; }
  xrandr --addmode DUMMY0 1600x900_ov
  make_folder ""
  printf '#Movie File List\n%s\n' "$huge" >"$dir/OrvaneMovieScreenSaver.mflst"
  OV_TRACE=1 start
  for _ in $(seq 200); do grep -q "window mapped" "$dir.stderr" && break; sleep 0.05; done
  xrandr --output DUMMY0 --mode 1600x900_ov
  grep -q "first picture decoded" "$dir.stderr" && echo "  (the open had ended before the mode changed)" ||
    ok "the primary's mode changed while the movie was being opened"
  t0=$(date +%s)
  until grep -q "first picture decoded" "$dir.stderr" || [ $(($(date +%s) - t0)) -ge 60 ]; do sleep 0.1; done
  grep -q "first picture decoded" "$dir.stderr" || fail "the movie was not opened within 60 s"
  opened=$(($(date +%s) - t0))
  sleep 2
  kill -0 "$pid" 2>/dev/null && ok "the saver runs on after the open (${opened} s) and what it held" ||
    fail "the saver ended without a key"
  wait_area 1600x900+0+0 covered && ok "the resized primary is covered" || fail "the resized primary is not covered"
  end_with_key
}

"case_$case_name"
[ -s "$dir.stderr" ] && grep -qE "Sanitizer|runtime error" "$dir.stderr" && { fail "sanitizer report"; head -40 "$dir.stderr"; }
echo "$failures failure(s)"
[ "$failures" = 0 ]
