#!/usr/bin/env bash
# GNOME's compositor: the saver as a Wayland client of mutter (headless, one virtual monitor,
# no Xwayland) in a session bus of its own, as a user the script makes when run as root.
#   wayland_mutter.sh   with OV_EXE, OV_PLUGIN_DIR set
# mutter alone offers no screenshot to a client, so the saver's own start-up trace tells that
# it drew: the device's first frame presented on its surface. The saver starts, draws, ends on
# SIGTERM and stores its resume point.
for tool in mutter dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/sway_session.sh"

stage_saver
mkdir -p "$stage/run"
chown "$user" "$stage/run"
chmod 700 "$stage/run"
(as_user_exec XDG_RUNTIME_DIR="$stage/run" dbus-run-session -- mutter --headless --virtual-monitor 1280x720 --wayland \
  --no-x11 --wayland-display wayland-ov >"$stage/mutter.log" 2>&1) &
compositor_pid=$!
for _ in $(seq 100); do [ -S "$stage/run/wayland-ov" ] && break; sleep 0.1; done
[ -S "$stage/run/wayland-ov" ] || { fail "mutter did not start"; tail -20 "$stage/mutter.log"; exit 1; }

(cd "$dir" && as_user_exec XDG_RUNTIME_DIR="$stage/run" WAYLAND_DISPLAY=wayland-ov OV_TRACE=1 ./OrvaneMovieScreenSaver /s \
  2>"$stage/saver.stderr") &
pid=$!
echo "$pid" >"$stage/saver.pid"
for _ in $(seq 150); do grep -q "first present" "$stage/saver.stderr" 2>/dev/null && break; sleep 0.1; done
grep -q "first present" "$stage/saver.stderr" && ok "the saver draws on mutter (first frame presented)" ||
  fail "no frame presented: $(grep -v ov-trace "$stage/saver.stderr" | tail -5)"
sleep 1
kill -0 "$pid" 2>/dev/null && ok "it plays on" || fail "the saver ended by itself"
kill -TERM "$pid"
code=running
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || { wait "$pid"; code=$?; break; }; sleep 0.1; done
[ "$code" = 0 ] && ok "SIGTERM ends it (status 0)" || fail "after SIGTERM: $code"
check_resume_point
check_sanitizer
echo "$failures failure(s)"
[ "$failures" = 0 ]
