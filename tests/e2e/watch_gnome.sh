#!/usr/bin/env bash
# The watcher (--watch SECONDS) under GNOME's compositor: mutter in its headless mode (one
# virtual monitor, Wayland with Xwayland) in a session bus of its own (dbus-run-session), as a
# user the script makes (as the sway suites do). Idle time from mutter's
# org.gnome.Mutter.IdleMonitor; keys come through mutter's own remote-desktop interface, as a
# remote keyboard types them.
#   watch_gnome.sh         with OV_EXE, OV_PLUGIN_DIR set
# The saver comes after the idle time, a key ends it, it comes again; the watcher ends with
# mutter, and its saver with it.
set -uo pipefail

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }
abort() { fail "$@"; exit 1; }

for tool in mutter dbus-run-session Xwayland python3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done

source "$(dirname "$0")/desktop_user.sh"
desktop_user_or_skip mutter

stage=$(mktemp -d /tmp/ov-watch-gnome.XXXXXX)
chmod 755 "$stage"
session_pid=""
cleanup() {
  [ -n "$session_pid" ] && kill "$session_pid" 2>/dev/null
  [ -s "$stage/mutter.pid" ] && kill "$(cat "$stage/mutter.pid")" 2>/dev/null
  [ -s "$stage/watch.pid" ] && kill "$(cat "$stage/watch.pid")" 2>/dev/null
  sleep 0.5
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
printf '#Movie File List\n%s\n' "$blue" >"$dir/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=1\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$dir/OrvaneMovieScreenSaver.ini"
idle=3
mkfifo "$stage/keys"

# Inside the session: mutter, then the watcher on mutter's displays, then a remote keyboard
# that types a key for each line of the keys pipe. Everything the test reads lands in files.
cat >"$stage/session.sh" <<EOF
#!/bin/sh
mutter --headless --virtual-monitor 1280x720 --wayland >"$stage/mutter.log" 2>&1 &
echo \$! >"$stage/mutter.pid"
for i in \$(seq 150); do
  grep -q "Using public X11 display" "$stage/mutter.log" && [ -S "\$XDG_RUNTIME_DIR/wayland-0" ] && break
  sleep 0.1
done
display=\$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$stage/mutter.log")
cd "$dir"
# mutter hands its Xwayland's key to the programs it starts: the watcher is given it here.
# Its saver is asked for X11, so that the test finds its window (the native route has a suite
# of its own).
export XAUTHORITY=\$(ls "\$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -1)
QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-0 DISPLAY=\$display ./OrvaneMovieScreenSaver --watch $idle 2>"$stage/watch.log" &
echo \$! >"$stage/watch.pid"
python3 -u -c '
import sys, time, dbus
bus = dbus.SessionBus()
name = "org.gnome.Mutter.RemoteDesktop"
desktop = dbus.Interface(bus.get_object(name, "/org/gnome/Mutter/RemoteDesktop"), name)
session = dbus.Interface(bus.get_object(name, desktop.CreateSession()), name + ".Session")
session.Start()
print("keyboard", flush=True)
for line in open(sys.argv[1]):
    if line.strip() == "key":
        # (the first key of a virtual keyboard may only give the seat its keyboard: three, apart)
        for _ in range(3):
            session.NotifyKeyboardKeysym(0x20, True)
            session.NotifyKeyboardKeysym(0x20, False)
            time.sleep(0.3)
    else:
        session.NotifyPointerMotionRelative(40.0, 30.0)
    print("done", line.strip(), flush=True)
' "$stage/keys" >"$stage/keyboard.log" 2>&1 &
wait \$(cat "$stage/mutter.pid")
EOF
chmod 755 "$stage/session.sh"
chown -R "$user" "$stage" 2>/dev/null
chmod 700 "$stage/run"

(as_user_exec XDG_RUNTIME_DIR="$stage/run" dbus-run-session -- "$stage/session.sh" >"$stage/session.log" 2>&1) &
session_pid=$!
for _ in $(seq 200); do grep -q keyboard "$stage/keyboard.log" 2>/dev/null && grep -q watching "$stage/watch.log" 2>/dev/null && break; sleep 0.1; done
grep -q "Running Mutter" "$stage/mutter.log" 2>/dev/null || { cat "$stage/session.log" "$stage/mutter.log"; echo "SKIP: mutter does not run here"; exit 0; }
grep -q keyboard "$stage/keyboard.log" || { cat "$stage/keyboard.log"; abort "no remote keyboard"; }
watcher=$(cat "$stage/watch.pid")
grep -q "org.gnome.Mutter.IdleMonitor" "$stage/watch.log" && ok "mutter's idle monitor is watched" ||
  abort "source: $(cat "$stage/watch.log")"
exec 5>"$stage/keys"

saver_of() { pgrep -P "$1" 2>/dev/null | head -1; }
# The saver: the watcher's child, with a window of the monitor's size on Xwayland.
display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$stage/mutter.log")
wait_saver() {
  local s=""
  for _ in $(seq 300); do
    s=$(saver_of "$watcher")
    if [ -n "$s" ] && DISPLAY=$display XAUTHORITY="$(tr '\0' '\n' <"/proc/$s/environ" 2>/dev/null | sed -n 's/^XAUTHORITY=//p')" \
      xdotool search --onlyvisible --pid "$s" 2>/dev/null | head -1 | grep -q .; then
      echo "$s"
      return 0
    fi
    kill -0 "$watcher" 2>/dev/null || return 1
    sleep 0.15
  done
  return 1
}
wait_gone() {
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}
type_key() { echo key >&5; }
move_pointer() { echo pointer >&5; }

first=$(wait_saver) && ok "the saver comes after the idle time" || abort "no saver after the idle time: $(cat "$stage/watch.log")"
type_key
wait_gone "$first" && ok "a key ends it" || {
  fail "a key does not end the saver (focus: $(DISPLAY=$display XAUTHORITY=$(ls "$stage"/run/.mutter-Xwaylandauth.* | head -1) xdotool getwindowfocus getwindowname 2>&1))"
  move_pointer
  wait_gone "$first" && ok "the pointer ends it" || abort "the pointer does not end the saver either"
}
second=$(wait_saver) && [ "$second" != "$first" ] && ok "it comes again after the next idle time" || abort "no saver the second time"
# The end of the session: mutter goes, and its idle monitor with it.
kill "$(cat "$stage/mutter.pid")"
wait_gone "$watcher" && ok "the watcher ends with mutter" || fail "the watcher outlives mutter"
grep -q "session has ended" "$stage/watch.log" && ok "it says the session has ended" || fail "log: $(cat "$stage/watch.log")"
wait_gone "$second" && ok "and its saver" || fail "its saver outlives it"
if grep -qE "Sanitizer|runtime error" "$stage/watch.log" 2>/dev/null; then
  fail "sanitizer report"
  head -40 "$stage/watch.log"
fi
echo "$failures failure(s)"
[ "$failures" = 0 ]
