#!/usr/bin/env bash
# The watcher (--watch SECONDS) under sway (headless backend, pixman), started as the
# desktop's autostart would start it (sway's exec), idle time from the compositor's idle
# protocol; the saver is an X11 client through Xwayland. sway refuses to run as root: as root
# the script makes a user of its own, as the monitors suite does.
#   watch_sway.sh         with OV_EXE, OV_PLUGIN_DIR, OV_IDLE_INHIBITOR set
# The saver comes after the idle time, a key typed with wtype ends it, it comes again; a
# client holding an idle inhibitor on its surface keeps it away until it goes; SIGTERM ends
# the watcher; the end of the compositor ends a watcher.
set -uo pipefail

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
abort() { fail "$@"; exit 1; }

for tool in sway swaymsg grim wtype Xwayland; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

source "$(dirname "$0")/desktop_user.sh"
desktop_user_or_skip sway

stage=$(mktemp -d /tmp/ov-watch-sway.XXXXXX)
chmod 755 "$stage"
sway_pid=""
inhibitor_pid=""
cleanup() {
  [ -n "$inhibitor_pid" ] && kill "$inhibitor_pid" 2>/dev/null
  [ -s "$stage/watch.pid" ] && kill "$(cat "$stage/watch.pid")" 2>/dev/null
  local children=""
  [ -n "$sway_pid" ] && children=$(pgrep -P "$sway_pid")
  [ -n "$sway_pid" ] && kill "$sway_pid" $children 2>/dev/null
  for _ in $(seq 30); do [ -n "$sway_pid" ] && kill -0 "$sway_pid" 2>/dev/null || break; sleep 0.1; done
  [ -n "$sway_pid" ] && kill -9 "$sway_pid" 2>/dev/null
  [ -n "${OV_KEEP_STAGE:-}" ] || rm -rf "$stage"
}
trap cleanup EXIT

blue="$stage/blue.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "color=c=0x3060C0:size=160x120:rate=10:duration=30" \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mp4 "$blue"
dir="$stage/saver"
mkdir -p "$dir/ovfx" "$stage/run"
cp "$OV_EXE" "$dir/OrvaneMovieScreenSaver"
cp "$OV_PLUGIN_DIR/Split3x3.so" "$dir/ovfx/"
cp "$OV_IDLE_INHIBITOR" "$stage/idle_inhibitor"
printf '#Movie File List\n%s\n' "$blue" >"$dir/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=1\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$dir/OrvaneMovieScreenSaver.ini"
printf 'xwayland enable\noutput * bg #FFFFFF solid_color\n' >"$stage/sway.config"
chown -R "$user" "$stage" 2>/dev/null
chmod 700 "$stage/run"
idle=3

(as_user_exec XDG_RUNTIME_DIR="$stage/run" WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 sway -c "$stage/sway.config" >"$stage/sway.log" 2>&1) &
sway_pid=$!
socket=""
for _ in $(seq 100); do
  socket=$(ls "$stage"/run/sway-ipc.*.sock 2>/dev/null | head -1)
  [ -n "$socket" ] && [ -S "$stage/run/wayland-1" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { tail -20 "$stage/sway.log"; abort "sway did not start"; }
user_env=(XDG_RUNTIME_DIR="$stage/run" SWAYSOCK="$socket" WAYLAND_DISPLAY=wayland-1)
msg() { as_user "${user_env[@]}" swaymsg "$@" >/dev/null; }
msg output HEADLESS-1 resolution 1280x720

# Percent of the output that is the movie's blue.
blue_share() {
  as_user "${user_env[@]}" grim -o HEADLESS-1 - 2>/dev/null >"$stage/shot.png"
  convert "$stage/shot.png" -resize '32x18!' -depth 8 txt:- 2>/dev/null |
    sed -n 's/^[0-9]*,[0-9]*: (\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \3/p' | cut -d. -f1 |
    awk '{ n++; if ($1 < 90 && $2 > 60 && $2 < 130 && $3 > 150) b++ } END { printf "%d\n", n ? 100*b/n : 0 }'
}
saver_of() { pgrep -P "$1" 2>/dev/null | head -1; }
wait_saver() {
  local s=""
  for _ in $(seq 300); do
    s=$(saver_of "$watcher")
    [ -n "$s" ] && [ "$(blue_share)" -ge 50 ] && { echo "$s"; return 0; }
    kill -0 "$watcher" 2>/dev/null || return 1
    sleep 0.15
  done
  return 1
}
wait_gone() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
# A key typed with wtype; a virtual keyboard's first key may only give the seat its keyboard.
type_key() { as_user "${user_env[@]}" wtype -k space -s 300 -k space -s 300 -k space; }

# ---- the watcher, as the desktop's autostart starts it --------------------------------------
printf '#!/bin/sh\ncd "%s" || exit 1\necho $$ >"%s"\nexec ./OrvaneMovieScreenSaver --watch %s 2>>"%s"\n' "$dir" \
  "$stage/watch.pid" "$idle" "$stage/watch.log" >"$stage/start-watcher"
chmod 755 "$stage/start-watcher"
msg exec "$stage/start-watcher"
for _ in $(seq 100); do [ -s "$stage/watch.pid" ] && grep -q watching "$stage/watch.log" 2>/dev/null && break; sleep 0.1; done
watcher=$(cat "$stage/watch.pid" 2>/dev/null)
[ -n "$watcher" ] && grep -q watching "$stage/watch.log" || { cat "$stage/watch.log"; abort "the watcher did not start"; }
grep -qE "Wayland (ext-idle-notify-v1|org_kde_kwin_idle)" "$stage/watch.log" &&
  ok "the compositor's idle protocol is watched ($(grep -oE 'Wayland [a-z_0-9-]+' "$stage/watch.log"))" ||
  fail "source: $(cat "$stage/watch.log")"

first=$(wait_saver) && ok "the saver comes after the idle time" || abort "no saver after the idle time"
type_key
wait_gone "$first" && ok "a key ends it" || fail "a key does not end the saver"
second=$(wait_saver) && ok "it comes again after the next idle time" || abort "no saver the second time"
type_key
wait_gone "$second" || fail "a key does not end the saver"

# ---- an idle inhibitor ------------------------------------------------------------------------
# A player's window holding an idle inhibitor; at the end of its input the movie stops: the
# inhibitor goes, the window stays.
mkfifo "$stage/inhibitor.in"
chown "$user" "$stage/inhibitor.in" 2>/dev/null
as_user "${user_env[@]}" "$stage/idle_inhibitor" <"$stage/inhibitor.in" >"$stage/inhibitor.out" 2>&1 &
inhibitor_pid=$!
exec 6>"$stage/inhibitor.in"
for _ in $(seq 100); do grep -q inhibiting "$stage/inhibitor.out" && break; sleep 0.1; done
grep -q inhibiting "$stage/inhibitor.out" || { cat "$stage/inhibitor.out"; abort "the inhibitor did not start"; }
away=1
for _ in $(seq $((30 * idle))); do
  [ -z "$(saver_of "$watcher")" ] || away=0
  sleep 0.1
done
[ "$away" = 1 ] && ok "no saver while a surface holds an idle inhibitor" || fail "a saver despite the idle inhibitor"
exec 6>&-
for _ in $(seq 100); do grep -q released "$stage/inhibitor.out" && break; sleep 0.1; done
third=$(wait_saver) && ok "the saver comes once the inhibitor has gone" || fail "no saver after the inhibitor went"
kill "$inhibitor_pid"
inhibitor_pid=""

# ---- the end ------------------------------------------------------------------------------------
kill "$watcher"
wait_gone "$watcher" && ok "SIGTERM ends the watcher" || fail "the watcher outlives SIGTERM"
[ -n "$third" ] && { wait_gone "$third" && ok "and its saver" || fail "its saver outlives it"; }
# A watcher ends with the compositor.
rm -f "$stage/watch.pid"
: >"$stage/watch.log"
msg exec "$stage/start-watcher"
for _ in $(seq 100); do [ -s "$stage/watch.pid" ] && grep -q watching "$stage/watch.log" 2>/dev/null && break; sleep 0.1; done
watcher=$(cat "$stage/watch.pid" 2>/dev/null)
kill "$sway_pid"
[ -n "$watcher" ] && wait_gone "$watcher" && ok "the watcher ends with the compositor" || fail "the watcher outlives the compositor"
grep -q "session has ended" "$stage/watch.log" && ok "it says the session has ended" || fail "log: $(cat "$stage/watch.log")"
if grep -qE "Sanitizer|runtime error" "$stage/watch.log" 2>/dev/null; then
  fail "sanitizer report"
  head -40 "$stage/watch.log"
fi
echo "$failures failure(s)"
[ "$failures" = 0 ]
