#!/usr/bin/env bash
# The installed program: `cmake --install` into a temporary prefix, then runs of the installed
# command by a user who cannot write the install folder (nobody when the test runs as root),
# with HOME and XDG_CONFIG_HOME in a temporary folder. The settings must be written in the
# user's config folder, never beside the program, and a second run resumes from them.
#   install_e2e.sh   with OV_BUILD_DIR, OV_SOURCE_DIR, OV_CLIP_DIR and DISPLAY set (OV_KEEP_GL_DRIVER
#                    as in the e2e suite)
set -uo pipefail
: "${DISPLAY:?the test needs an X server}"
source "$OV_SOURCE_DIR/tests/e2e/lib.sh"
work=$(mktemp -d /tmp/ov-install.XXXXXX)
remove_at_exit "$work"
hold_x_connection
pid=""

prefix=$work/usr
cmake --install "$OV_BUILD_DIR" --prefix "$prefix" >/dev/null || abort "cmake --install"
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
  # (the driver keeper from where the user can read it)
  env XDG_RUNTIME_DIR="$home/runtime" HOME="$home" XDG_CONFIG_HOME="$home/config" "${program_env[@]}" \
    LD_PRELOAD="$preload" "${as_user[@]}" "$prefix/bin/orvane-movie-screen-saver" "$@" >>"$work/out.log" 2>&1 &
  pid=$!
  pids+=("$pid")
}
# Waits (bounded) for the program to end, and ends one that does not; sets code.
wait_end() {
  wait_exit "$pid"
  [ "$code" = running ] && stop "$pid"
  pid=""
}
saver_window() { timeout 30 xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -1; }
ini() { ini_get "$config" "$1"; }

# The config folder already there but empty (left by an earlier run, or made by the user): the
# dialog and the saver read the defaults beside the program all the same, and keep them.
for mode in /c /s; do
  rm -rf "$home/config"
  mkdir -p "$config"
  [ -z "${as_user[*]}" ] || chown -R nobody "$home/config"
  run "$mode"
  if [ "$mode" = /c ]; then
    win=$(timeout 30 xdotool search --sync --onlyvisible --name '^OrvaneMovieScreenSaver$' | head -1)
    [ -n "$win" ] || fail "$mode: no dialog"
    sleep 1.5
    xdotool windowfocus --sync "$win" 2>/dev/null
    xdotool key Return  # through XTEST: a release sent to the closed dialog would leave Return down
  else
    [ -n "$(saver_window)" ] || fail "$mode: no saver window"
    sleep 1.5
    xdotool key space
  fi
  wait_end
  [ "$code" = 0 ] || fail "$mode with an empty config folder: exit code $code"
  # (the dialog's OK writes the list again, with its own line ends)
  [ "$(tr -d '\r' <"$config/OrvaneMovieScreenSaver.mflst")" = "$(tr -d '\r' <"$program/OrvaneMovieScreenSaver.mflst")" ] \
    && ok "$mode with an empty config folder: the default list read and kept" || fail "$mode: the list lost: $(cat "$config/OrvaneMovieScreenSaver.mflst")"
  [ "$(ini CurrentFileName)" = "$clip" ] && [ "$(ini Mute)" = 1 ] \
    && ok "$mode with an empty config folder: the default movie played, the defaults read" \
    || fail "$mode: CurrentFileName=$(ini CurrentFileName) Mute=$(ini Mute)"
done
rm -rf "$home/config"

# First run: the defaults are copied to the config folder; the resume point is stored there.
run /s
[ -n "$(saver_window)" ] && ok "the installed saver shows its window" || fail "no saver window"
sleep 1.5
xdotool key space
wait_end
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
wait_end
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
  xdotool key Return  # through XTEST: a release sent to the closed dialog would leave Return down
fi
wait_end
[ "$code" = 0 ] || fail "dialog: exit code $code"
grep -q '^表示方法_' "$config/OrvaneMovieScreenSaver.ini" && ok "the dialog saved the INI in the config folder" \
  || fail "the dialog's settings are not in the config folder"
head -1 "$config/OrvaneMovieScreenSaver.mflst" | grep -q '^#Movie File List' && ok "the dialog saved the list" \
  || fail "movie list lost"

# A switch naming no mode ends at once and writes nothing.
saved=$(md5sum "$config"/*)
run /x
wait_end
[ "$code" = 0 ] || fail "/x: exit code $code"
[ "$(md5sum "$config"/*)" = "$saved" ] && ok "/x writes nothing" || fail "/x wrote settings"

[ "$(snapshot)" = "$before" ] && ok "nothing written beside the program" || fail "the install folder changed"
[ "$(ls "$config")" = "$(printf 'OrvaneMovieScreenSaver.ini\nOrvaneMovieScreenSaver.mflst')" ] \
  && ok "only the INI and the list in the config folder" || fail "config folder holds: $(ls "$config")"
if sanitizer_report "$work/out.log"; then fail "sanitizer report"; fi
[ "$failures" = 0 ] || { echo "--- program output"; tail -40 "$work/out.log"; }
exit $((failures > 0))
