#!/usr/bin/env bash
# The saver under sway (headless backend, two outputs, pixman) as an X11 client through
# Xwayland (QT_QPA_PLATFORM=xcb: the user's way to keep X11 on a Wayland session), started
# the way swayidle starts it (sway's exec).
#   monitors_sway.sh <case>   with OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR set
#
#   case     the output that has the focus when the saver starts
#   focus1   HEADLESS-1 (the primary monitor of Xwayland: its first)
#   focus2   HEADLESS-2
# Each case: both outputs covered by full-screen windows of the saver, each output playing its
# own movie (grim); a key typed with wtype ends the saver; the primary's movie is stored.
case_name=${1:?case}
for tool in sway swaymsg grim wtype Xwayland xwininfo; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/sway_session.sh"

sway_start enable 2
msg focus output "HEADLESS-${case_name#focus}"
start_saver QT_QPA_PLATFORM=xcb /s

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
check_resume_point
check_sanitizer
echo "$failures failure(s)"
[ "$failures" = 0 ]
