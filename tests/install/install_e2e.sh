#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, then runs of the installed
# command by a user who cannot write the install folder (nobody when the test runs as root),
# with HOME and XDG_CONFIG_HOME in a temporary folder. The settings must be written in the
# user's config folder, never beside the program, and a second run resumes from them.
#   install_e2e.sh   with OV_BUILD_DIR, OV_SOURCE_DIR, OV_CLIP_DIR and DISPLAY set (OV_KEEP_GL_DRIVER
#                    as in the e2e suite)
set -uo pipefail
: "${DISPLAY:?the test needs an X server}"
work=$(mktemp -d /tmp/ov-install.XXXXXX)
pid=""
# A client held open for the whole test: the X server resets when its last client leaves, and a
# program starting during the reset cannot connect.
xprop -root -spy >/dev/null 2>&1 &
holder=$!
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  kill "$holder" 2>/dev/null
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
ok() { echo "ok: $*"; }

prefix=$work/usr
cmake --install "$OV_BUILD_DIR" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
"$OV_SOURCE_DIR/tests/install/check_layout.sh" "$prefix" || fail "installed layout"

program=$prefix/lib/orvane-movie-screen-saver
# What the user running the program needs from the build, staged where that user can read it:
# the checkout may lie in a folder only its owner can enter.
stage=$work/stage
mkdir -p "$stage"
cp "$OV_CLIP_DIR/h264_sound.mp4" "$stage/"
clip=$stage/h264_sound.mp4
preload=""
if [ -n "${OV_KEEP_GL_DRIVER:-}" ]; then
  cp "$OV_KEEP_GL_DRIVER" "$stage/"
  preload=$stage/$(basename "$OV_KEEP_GL_DRIVER")
fi
chmod -R a+rX "$stage"
# Defaults beside the program, as an administrator may leave them.
printf '[Ver1]\r\nContinue=1\r\nShuffle=0\r\nMute=1\r\nPixelPerSec=0\r\n' >"$program/OrvaneMovieScreenSaver.ini"
printf '#Movie File List\r\n%s\r\n' "$clip" >"$program/OrvaneMovieScreenSaver.mflst"
chmod -R a-w "$prefix"
chmod 755 "$work"
home=$work/home
mkdir -p "$home" "$home/runtime"
chmod 700 "$home/runtime"
config=$home/config/orvane-movie-screen-saver
# The user's own folder to start in: the checkout's may be closed to that user.
cd "$home" || exit 1
as_user=()
if [ "$(id -u)" = 0 ]; then
  chown nobody "$home" "$home/runtime"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
snapshot() { (cd "$prefix" && find . -printf '%p %m %s\n' | sort && find . -type f -exec md5sum {} + | sort); }
before=$(snapshot)

# The installed command, with the user's own folders; sets pid.
run() {
  env XDG_RUNTIME_DIR="$home/runtime" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    LD_PRELOAD="$preload" ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0" "${as_user[@]}" \
    "$prefix/bin/orvane-movie-screen-saver" "$@" >>"$work/out.log" 2>&1 &
  pid=$!
}
# Waits (bounded) for the program to end; sets code.
wait_exit() {
  code=running
  for _ in $(seq 200); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      code=$?
      break
    fi
    sleep 0.05
  done
  if [ "$code" = running ]; then
    kill "$pid" 2>/dev/null
    sleep 1
    kill -9 "$pid" 2>/dev/null  # (one stuck past its loop does not answer SIGTERM)
  fi
  pid=""
}
saver_window() { timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1; }
ini() { sed -n "s/^$1=//p" "$config/OrvaneMovieScreenSaver.ini" | tr -d '\r'; }

# First run: the defaults are copied to the config folder; the resume point is stored there.
run /s
[ -n "$(saver_window)" ] && ok "the installed saver shows its window" || fail "no saver window"
sleep 1.5
xdotool key space
wait_exit
[ "$code" = 0 ] && ok "first run: exit code 0" || fail "first run: exit code $code"
cmp -s "$config/OrvaneMovieScreenSaver.mflst" "$program/OrvaneMovieScreenSaver.mflst" \
  && ok "the movie list is in the config folder" || fail "no movie list in $config"
[ "$(ini CurrentFileName)" = "$clip" ] && ok "CurrentFileName stored" || fail "CurrentFileName=$(ini CurrentFileName)"
first=$(ini Pos)
[ -n "$first" ] && [ "$first" -gt 0 ] && ok "Pos $first stored" || fail "Pos '$first'"
[ "$(ini Mute)" = 1 ] && ok "the defaults were read" || fail "defaults not copied"

# Second run: it goes on from the stored point.
run /s
[ -n "$(saver_window)" ] || fail "no saver window in the second run"
xdotool key space
wait_exit
[ "$code" = 0 ] || fail "second run: exit code $code"
second=$(ini Pos)
[ -n "$second" ] && [ -n "$first" ] && [ "$second" -ge "$first" ] \
  && ok "the second run resumed (Pos $first -> $second)" || fail "the second run did not resume (Pos $first -> '$second')"

# The settings dialog saves both files there on OK.
run /c
win=$(timeout 30 xdotool search --sync --onlyvisible --name '^OrvaneMovieScreenSaver$' | head -1)
if [ -n "$win" ]; then
  sleep 1
  xdotool windowfocus --sync "$win" 2>/dev/null
  xdotool key --window "$win" Return
fi
wait_exit
[ "$code" = 0 ] || fail "dialog: exit code $code"
grep -q '^表示方法_' "$config/OrvaneMovieScreenSaver.ini" && ok "the dialog saved the INI in the config folder" \
  || fail "the dialog's settings are not in the config folder"
head -1 "$config/OrvaneMovieScreenSaver.mflst" | grep -q '^#Movie File List' && ok "the dialog saved the list" \
  || fail "movie list lost"

# A switch naming no mode ends at once and writes nothing.
saved=$(md5sum "$config"/*)
run /x
wait_exit
[ "$code" = 0 ] || fail "/x: exit code $code"
[ "$(md5sum "$config"/*)" = "$saved" ] && ok "/x writes nothing" || fail "/x wrote settings"

[ "$(snapshot)" = "$before" ] && ok "nothing written beside the program" || fail "the install folder changed"
[ "$(ls "$config")" = "$(printf 'OrvaneMovieScreenSaver.ini\nOrvaneMovieScreenSaver.mflst')" ] \
  && ok "only the INI and the list in the config folder" || fail "config folder holds: $(ls "$config")"
if grep -qE "Sanitizer|runtime error" "$work/out.log"; then fail "sanitizer report"; fi
[ "$failures" = 0 ] || { echo "--- program output"; tail -40 "$work/out.log"; }
exit $((failures > 0))
