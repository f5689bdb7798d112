#!/usr/bin/env bash
# The saver under sway (headless backend, two outputs, pixman) as an X11 client through
# Xwayland, started the way swayidle starts it (sway's exec). sway refuses to run as root: as
# root the script makes a user of its own and runs sway and the saver as that user, from a
# folder staged for it (the checkout may sit in a private folder).
#   monitors_sway.sh <case>   with OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR set
#
#   case     the output that has the focus when the saver starts
#   focus1   HEADLESS-1 (the primary monitor of Xwayland: its first)
#   focus2   HEADLESS-2
# Each case: both outputs covered by full-screen windows of the saver, each output playing its
# own movie (grim); a key typed with wtype ends the saver; the primary's movie is stored.
set -uo pipefail

case_name=${1:?case}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

for tool in sway swaymsg grim wtype Xwayland xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

user=$(id -un)
if [ "$(id -u)" = 0 ]; then
  user=ov-e2e-sway
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
    { echo "SKIP: no user can be made here to run sway"; exit 0; }
fi
as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
  else
    env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
  fi
}
# The same in place of the shell, so that a background job's id is the program's.
as_user_exec() {
  if [ "$(id -u)" = 0 ]; then
    exec setpriv --reuid="$user" --regid="$user" --init-groups env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
  fi
  exec env -i PATH=/usr/bin:/bin HOME="$stage" "$@"
}

stage=$(mktemp -d /tmp/ov-sway.XXXXXX)
chmod 755 "$stage"
sway_pid=""
cleanup() {
  # sway's own children (Xwayland, swaybg) go with it.
  local children=""
  [ -n "$sway_pid" ] && children=$(pgrep -P "$sway_pid")
  [ -n "$sway_pid" ] && kill "$sway_pid" $children 2>/dev/null
  for _ in $(seq 30); do [ -n "$sway_pid" ] && kill -0 "$sway_pid" 2>/dev/null || break; sleep 0.1; done
  [ -n "$sway_pid" ] && kill -9 "$sway_pid" 2>/dev/null
  # The saver, when a case failed before it ended.
  [ -s "$stage/saver.pid" ] && kill "$(cat "$stage/saver.pid")" 2>/dev/null
  [ -n "${OV_KEEP_STAGE:-}" ] || rm -rf "$stage"
}
trap cleanup EXIT

# ---- the user's files ----------------------------------------------------------------------
blue="$stage/blue.mp4"
orange="$stage/orange.mp4"
for clip in "$blue:0x3060C0" "$orange:0xE08020"; do
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=${clip##*:}:size=160x120:rate=10:duration=30" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mp4 "${clip%%:*}"
done
dir="$stage/saver"
mkdir -p "$dir/ovfx" "$stage/run"
cp "$OV_EXE" "$dir/OrvaneMovieScreenSaver"
cp "$OV_PLUGIN_DIR/Split3x3.so" "$dir/ovfx/"
printf '#Movie File List\n%s\n%s\n' "$blue" "$orange" >"$dir/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=0\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$dir/OrvaneMovieScreenSaver.ini"
printf 'xwayland enable\noutput * bg #FFFFFF solid_color\n' >"$stage/sway.config"
chown -R "$user" "$stage" 2>/dev/null
chmod 700 "$stage/run"
ini_get() { sed -n "s/^$1=//p" "$dir/OrvaneMovieScreenSaver.ini" | tr -d '\r'; }

# ---- sway ----------------------------------------------------------------------------------
(as_user_exec XDG_RUNTIME_DIR="$stage/run" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 sway -c "$stage/sway.config" >"$stage/sway.log" 2>&1) &
sway_pid=$!
socket=""
for _ in $(seq 100); do
  socket=$(ls "$stage"/run/sway-ipc.*.sock 2>/dev/null | head -1)
  [ -n "$socket" ] && [ -S "$stage/run/wayland-1" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { fail "sway did not start"; tail -20 "$stage/sway.log"; exit 1; }
user_env=(XDG_RUNTIME_DIR="$stage/run" SWAYSOCK="$socket" WAYLAND_DISPLAY=wayland-1)
msg() { as_user "${user_env[@]}" swaymsg "$@" >/dev/null; }
msg output HEADLESS-1 resolution 1280x720
msg output HEADLESS-2 resolution 1280x720 position 1280 0
msg focus output "HEADLESS-${case_name#focus}"

# Where sway put the outputs, as "name x y".
outputs=$(as_user "${user_env[@]}" swaymsg -r -t get_outputs |
  python3 -c 'import json,sys; [print(o["name"], o["rect"]["x"], o["rect"]["y"]) for o in json.load(sys.stdin)]')

# Percent of an output that is blue, orange, white (the desktop).
output_profile() {
  as_user "${user_env[@]}" grim -o "$1" - 2>/dev/null >"$stage/shot.png"
  convert "$stage/shot.png" -resize '64x36!' -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | cut -d. -f1 |
    awk '{ n++; r = $1; g = $2; b = $3
        if (r < 90 && g > 60 && g < 130 && b > 150) blue++
        if (r > 170 && g > 90 && g < 170 && b < 90) orange++
        if (r > 240 && g > 240 && b > 240) white++ }
      END { if (!n) n = 1; printf "%d %d %d\n", 100*blue/n, 100*orange/n, 100*white/n }'
}
wait_output() {  # wait_output <output> blue|orange
  local b o w
  for _ in $(seq 100); do
    read -r b o w <<<"$(output_profile "$1")"
    case $2 in
      blue) [ "$b" -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
      orange) [ "$o" -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
    esac
    sleep 0.15
  done
  echo "  ($1: blue $b% orange $o% white $w%)"
  return 1
}

# ---- the saver, as swayidle starts it --------------------------------------------------------
# (sway's commands expand '$' themselves: the launcher is a script of its own)
printf '#!/bin/sh\ncd "%s" || exit 1\necho $$ >"%s"\nexec ./OrvaneMovieScreenSaver /s 2>"%s"\n' "$dir" "$stage/saver.pid" \
  "$stage/saver.stderr" >"$stage/start-saver"
chmod 755 "$stage/start-saver"
msg exec "$stage/start-saver"
for _ in $(seq 100); do [ -s "$stage/saver.pid" ] && break; sleep 0.1; done
pid=$(cat "$stage/saver.pid" 2>/dev/null)
[ -n "$pid" ] || { fail "the saver did not start"; exit 1; }

# Xwayland's first monitor is the primary: the first movie plays there, the next on the other.
wait_output HEADLESS-1 blue && ok "HEADLESS-1 plays the first movie" || fail "HEADLESS-1 is not covered by the first movie"
wait_output HEADLESS-2 orange && ok "HEADLESS-2 plays the next movie" || fail "HEADLESS-2 is not covered by the next movie"
# Full screen, no title bar: an X window of the saver with each output's whole rectangle.
display=$(tr '\0' '\n' <"/proc/$pid/environ" | sed -n 's/^DISPLAY=//p')
while read -r name x y; do
  as_user DISPLAY="$display" xwininfo -root -children | grep -q "1280x720+$x+$y " &&
    ok "$name: a window of exactly the output's area" || fail "$name: no window of 1280x720+$x+$y"
done <<<"$outputs"

# A key ends it. A virtual keyboard's first key may only give the seat its keyboard: one
# keyboard types three, apart.
as_user "${user_env[@]}" wtype -k space -s 400 -k space -s 400 -k space
for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "a key typed with wtype does not end the saver" || ok "a key ends the saver"
[ "$(ini_get CurrentFileName)" = "$blue" ] && ok "the primary's movie is stored" || fail "CurrentFileName=$(ini_get CurrentFileName)"
pos=$(ini_get Pos)
[ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "its position is stored ($pos)" || fail "Pos '$pos'"
if grep -qE "Sanitizer|runtime error" "$stage/saver.stderr" 2>/dev/null; then
  fail "sanitizer report"
  head -40 "$stage/saver.stderr"
fi
echo "$failures failure(s)"
[ "$failures" = 0 ]
