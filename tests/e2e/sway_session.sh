# Shell helpers of the suites under Wayland compositors: monitors_sway.sh (the saver through
# sway's Xwayland), wayland_sway.sh (the saver as a Wayland client, Xwayland off) and
# wayland_mutter.sh. Sourced. sway refuses to run as root: as root a user is made to run the
# compositor and the saver, from a folder staged for it (the checkout may sit in a private
# folder). compositor_pid: the compositor, ended (with its children) at the end.
#
#   stage_saver                   stages the two clips ($blue, $orange) and the saver's folder
#                                 $dir (list of both, Split3x3, muted, no resuming) in $stage
#   sway_start XWAYLAND OUTPUTS   stage_saver, then starts sway (xwayland enable|disable) with
#                                 that many 1280x720 outputs side by side; sets $socket,
#                                 user_env, $outputs
#   as_user CMD...                a command as the user, in a clean environment
#   msg ARGS...                   swaymsg
#   start_saver ARGS...           the saver from its folder as sway's exec starts it; sets $pid
#                                 (extra variables first: start_saver QT_QPA_PLATFORM=xcb /s)
#   output_profile OUTPUT         percent of the output that is blue, orange, white (the desktop)
#   wait_output OUTPUT blue|orange|covered   waits until the output shows it
#   ini_get KEY                   the value of KEY in the saver's INI file
#   check_resume_point            the first movie and a position past its start are stored
#   check_sanitizer               a sanitizer report in the saver's output is a failure
set -uo pipefail

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

# The user that runs the compositor (as_user, as_user_exec).
source "$(dirname "${BASH_SOURCE[0]}")/desktop_user.sh"
desktop_user_or_skip sway

stage=$(mktemp -d /tmp/ov-sway.XXXXXX)
chmod 755 "$stage"
compositor_pid=""
cleanup() {
  # The compositor's own children (Xwayland, swaybg) go with it.
  local children=""
  [ -n "$compositor_pid" ] && children=$(pgrep -P "$compositor_pid")
  [ -n "$compositor_pid" ] && kill "$compositor_pid" $children 2>/dev/null
  for _ in $(seq 30); do [ -n "$compositor_pid" ] && kill -0 "$compositor_pid" 2>/dev/null || break; sleep 0.1; done
  [ -n "$compositor_pid" ] && kill -9 "$compositor_pid" 2>/dev/null
  # The saver, when a case failed before it ended.
  [ -s "$stage/saver.pid" ] && kill "$(cat "$stage/saver.pid")" 2>/dev/null
  [ -n "${OV_KEEP_STAGE:-}" ] || rm -rf "$stage"
}
trap cleanup EXIT

stage_saver() {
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
  chown -R "$user" "$stage" 2>/dev/null
}

sway_start() {
  local xwayland=$1 count=$2 i
  stage_saver
  printf 'xwayland %s\noutput * bg #FFFFFF solid_color\n' "$xwayland" >"$stage/sway.config"
  chown -R "$user" "$stage" 2>/dev/null
  chmod 700 "$stage/run"
  (as_user_exec XDG_RUNTIME_DIR="$stage/run" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS="$count" WLR_RENDERER=pixman \
    WLR_LIBINPUT_NO_DEVICES=1 sway -c "$stage/sway.config" >"$stage/sway.log" 2>&1) &
  compositor_pid=$!
  socket=""
  for _ in $(seq 100); do
    socket=$(ls "$stage"/run/sway-ipc.*.sock 2>/dev/null | head -1)
    [ -n "$socket" ] && [ -S "$stage/run/wayland-1" ] && break
    sleep 0.1
  done
  [ -n "$socket" ] || { fail "sway did not start"; tail -20 "$stage/sway.log"; exit 1; }
  user_env=(XDG_RUNTIME_DIR="$stage/run" SWAYSOCK="$socket" WAYLAND_DISPLAY=wayland-1)
  for i in $(seq "$count"); do msg output "HEADLESS-$i" resolution 1280x720 position $(((i - 1) * 1280)) 0; done
  # Where sway put the outputs, as "name x y".
  outputs=$(as_user "${user_env[@]}" swaymsg -r -t get_outputs |
    python3 -c 'import json,sys; [print(o["name"], o["rect"]["x"], o["rect"]["y"]) for o in json.load(sys.stdin)]')
}

msg() { as_user "${user_env[@]}" swaymsg "$@" >/dev/null; }

ini_get() { sed -n "s/^$1=//p" "$dir/OrvaneMovieScreenSaver.ini" | tr -d '\r'; }

start_saver() {
  # (sway's commands expand '$' themselves: the launcher is a script of its own)
  local vars=()
  while [ $# -gt 0 ] && [[ $1 == *=* ]]; do vars+=("$1"); shift; done
  printf '#!/bin/sh\ncd "%s" || exit 1\necho $$ >"%s"\nexec env %s ./OrvaneMovieScreenSaver %s 2>"%s"\n' "$dir" \
    "$stage/saver.pid" "${vars[*]:-}" "$*" "$stage/saver.stderr" >"$stage/start-saver"
  chmod 755 "$stage/start-saver"
  rm -f "$stage/saver.pid"
  msg exec "$stage/start-saver"
  for _ in $(seq 100); do [ -s "$stage/saver.pid" ] && break; sleep 0.1; done
  pid=$(cat "$stage/saver.pid" 2>/dev/null)
  [ -n "$pid" ] || { fail "the saver did not start"; exit 1; }
}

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
wait_output() {
  local b o w
  for _ in $(seq 100); do
    read -r b o w <<<"$(output_profile "$1")"
    case $2 in
      blue) [ "$b" -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
      orange) [ "$o" -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
      covered) [ $((b + o)) -ge 10 ] && [ "$w" = 0 ] && return 0 ;;
    esac
    sleep 0.15
  done
  echo "  ($1: blue $b% orange $o% white $w%)"
  return 1
}

check_resume_point() {
  [ "$(ini_get CurrentFileName)" = "$blue" ] && ok "the primary's movie is stored" || fail "CurrentFileName=$(ini_get CurrentFileName)"
  local pos
  pos=$(ini_get Pos)
  [ -n "$pos" ] && [ "$pos" -gt 0 ] && ok "its position is stored ($pos)" || fail "Pos '$pos'"
}

check_sanitizer() {
  if grep -qE "Sanitizer|runtime error" "$stage/saver.stderr" 2>/dev/null; then
    fail "sanitizer report"
    head -40 "$stage/saver.stderr"
  fi
}
