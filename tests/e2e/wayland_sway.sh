#!/usr/bin/env bash
# The saver and the settings dialog as Wayland clients under sway (headless backend, pixman)
# with Xwayland off: no X server anywhere.
#   wayland_sway.sh <case>   with OV_EXE, OV_PLUGIN_DIR, OV_CLIP_DIR set
#
#   saver    two outputs: each covered by a full-screen window of its own (sway's tree: on
#            that output, full screen, no title bar) playing its own movie (grim); a third
#            output made while it plays is covered too; a key typed with wtype ends the saver
#            on every output and the primary's movie is stored
#   dialog   the settings dialog opens and its preview plays the movie
case_name=${1:?case}
for tool in sway swaymsg grim wtype; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
source "$(dirname "$0")/sway_session.sh"

# The saver's windows as "output fullscreen_mode width height x y", one line each.
saver_views() {
  as_user "${user_env[@]}" swaymsg -r -t get_tree | python3 -c '
import json, sys
def walk(node, output):
    if node.get("type") == "output": output = node["name"]
    if node.get("pid") == int(sys.argv[1]):
        r = node["rect"]
        print(output, node.get("fullscreen_mode", 0), r["width"], r["height"], r["x"], r["y"])
    for child in node.get("nodes", []) + node.get("floating_nodes", []): walk(child, output)
walk(json.load(sys.stdin), None)' "$pid"
}

case $case_name in
saver)
  sway_start disable 2
  start_saver /s
  wait_output HEADLESS-1 blue && ok "HEADLESS-1 (the primary) plays the first movie" ||
    fail "HEADLESS-1 is not covered by the first movie"
  wait_output HEADLESS-2 orange && ok "HEADLESS-2 plays the next movie" || fail "HEADLESS-2 is not covered by the next movie"
  views=$(saver_views)
  while read -r name x y; do
    grep -q "^$name 1 1280 720 $x $y$" <<<"$views" && ok "$name: a full-screen window of its own" ||
      fail "$name: no full-screen window of the saver (views: $(tr '\n' ';' <<<"$views"))"
  done <<<"$outputs"
  [ "$(grep -c . <<<"$views")" = 2 ] && ok "one window per output" || fail "windows: $(tr '\n' ';' <<<"$views")"

  # An output that comes while it plays (how long it took is shown, not judged).
  start=$(date +%s%N)
  msg create_output
  msg output HEADLESS-3 resolution 1280x720 position 2560 0
  if wait_output HEADLESS-3 covered; then
    ok "the new output HEADLESS-3 is covered ($((($(date +%s%N) - start) / 1000000)) ms)"
  else
    fail "the new output HEADLESS-3 is not covered"
  fi
  grep -q "^HEADLESS-3 1 1280 720 2560 0$" <<<"$(saver_views)" && ok "HEADLESS-3: a full-screen window of its own" ||
    fail "HEADLESS-3: no full-screen window (views: $(saver_views | tr '\n' ';'))"

  # A key ends it on every output. A virtual keyboard's first key may only give the seat its
  # keyboard: one keyboard types three, apart.
  as_user "${user_env[@]}" wtype -k space -s 400 -k space -s 400 -k space
  for _ in $(seq 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "a key typed with wtype does not end the saver" || ok "a key ends the saver"
  for output in HEADLESS-1 HEADLESS-2 HEADLESS-3; do
    read -r b o w <<<"$(output_profile "$output")"
    [ "$w" -ge 90 ] && ok "$output shows the desktop again" || fail "$output: blue $b% orange $o% white $w%"
  done
  check_resume_point
  ;;
dialog)
  sway_start disable 1
  start_saver
  # The dialog is a tiled window of sway: its preview is a small area of a movie's colour among
  # the dialog's grey.
  found=""
  for _ in $(seq 100); do
    read -r b o w <<<"$(output_profile HEADLESS-1)"
    [ $((b + o)) -ge 1 ] && { found=1; break; }
    sleep 0.15
  done
  [ -n "$found" ] && ok "the dialog shows, its preview plays a movie (blue $b% orange $o%)" ||
    fail "no preview of the movie in the dialog (blue $b% orange $o% white $w%)"
  kill -0 "$pid" 2>/dev/null && ok "the dialog is open" || fail "the dialog ended: $(tail -5 "$stage/saver.stderr")"
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && fail "SIGTERM does not end the dialog" || ok "SIGTERM ends the dialog"
  ;;
*)
  echo "unknown case $case_name"
  exit 2
  ;;
esac
check_sanitizer
echo "$failures failure(s)"
[ "$failures" = 0 ]
