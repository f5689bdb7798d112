#!/usr/bin/env bash
# The saver on one monitor and on two (Xorg with the dummy driver, two 1920 x 1080 outputs,
# the same 1080p30 H.264 clip on both), in the same run:
#   cpu_per_extra_monitor_vs_primary  CPU seconds per second (process + X server) that the
#                                     second monitor's playing adds / the CPU of the saver on
#                                     the primary alone (OtherMonitors=0: its own movie)
#   cpu_per_extra_monitor_same_movie  the same when the second monitor shows the primary's
#                                     movie (OtherMonitors=1: decoded once)
#   frames_shown_one_monitor          frames drawn into the primary's window / the clip's
#                                     frames over the same time, one monitor
#   frames_shown_two_monitors         the same with the second monitor playing too (own movie)
#   frames_shown_two_monitors_same_movie  the same with the second showing the primary's movie
#   frames_shown_second_same_movie    frames drawn into the second monitor's window / the clip's
#                                     frames, showing the primary's movie
# Needs root (Xorg); elsewhere it says so and gives no figures.
#   monitors_bench.sh <build dir>
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" != 0 ] || ! command -v Xorg >/dev/null; then
  echo "monitors_bench: needs root and Xorg with the dummy driver; no figures"
  exit 0
fi
seconds=${OV_BENCH_SECONDS:-8}

work=$(mktemp -d /tmp/ov-monitors-bench.XXXXXX)
xorg_pid=""
trap '[ -n "$xorg_pid" ] && kill "$xorg_pid"; rm -rf "$work"' EXIT
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
export DISPLAY=":$display"
Xorg "$DISPLAY" -config "$root/tests/e2e/xorg-dummy.conf" -configdir "$work/no-config.d" -noreset -nolisten tcp \
  -logfile "$work/xorg.log" >/dev/null 2>&1 &
xorg_pid=$!
for _ in $(seq 100); do xrandr >/dev/null 2>&1 && break; sleep 0.1; done
xrandr --newmode 1920x1080_ov 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
xrandr --addmode DUMMY1 1920x1080_ov

source "$(dirname "$0")/stage.sh"
fps=30
# One run with OtherMonitors=$1: prints "<CPU seconds per second of saver + X server> <frames
# drawn on the primary> <frames drawn on the second monitor>" over the middle of the run.
measure() {
  sed -i '/^OtherMonitors=/d' "$work/OrvaneMovieScreenSaver.ini"
  echo "OtherMonitors=$1" >>"$work/OrvaneMovieScreenSaver.ini"
  "$work/OrvaneMovieScreenSaver" /s >/dev/null 2>&1 &
  local pid=$!
  sleep 3
  local p0 x0 t0 p1 x1 t1 frames second=0
  p0=$(ticks "$pid"); x0=$(ticks "$xorg_pid"); t0=$(date +%s.%N)
  if [ "$2" = both ]; then
    "$build/frame_count" "$seconds" 1920 1080 1920 0 >"$work/second.count" &
    local counter=$!
  fi
  frames=$("$build/frame_count" "$seconds" 1920 1080 0 0)
  p1=$(ticks "$pid"); x1=$(ticks "$xorg_pid"); t1=$(date +%s.%N)
  if [ "$2" = both ]; then wait "$counter"; second=$(cat "$work/second.count"); fi
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  awk -v a="$p0" -v b="$p1" -v c="$x0" -v d="$x1" -v hz="$hz" -v s="$t0" -v e="$t1" -v f="$frames" -v g="$second" \
    'BEGIN { printf "%f %d %d\n", (b - a + d - c) / hz / (e - s), f, g }'
}

xrandr --output DUMMY1 --off
read -r one_cpu one_frames _ <<<"$(measure 0 one)"
xrandr --output DUMMY1 --mode 1920x1080_ov --right-of DUMMY0
read -r two_cpu two_frames _ <<<"$(measure 0 both)"
read -r same_cpu same_frames same_second <<<"$(measure 1 both)"

printf 'saver_cpu_one_monitor: %.3f\n' "$one_cpu"
printf 'saver_cpu_two_monitors: %.3f\n' "$two_cpu"
printf 'saver_cpu_two_monitors_same_movie: %.3f\n' "$same_cpu"
printf 'cpu_per_extra_monitor_vs_primary: %.2f\n' "$(awk -v a="$one_cpu" -v b="$two_cpu" 'BEGIN { print (b - a) / a }')"
printf 'cpu_per_extra_monitor_same_movie: %.2f\n' "$(awk -v a="$one_cpu" -v b="$same_cpu" 'BEGIN { print (b - a) / a }')"
printf 'frames_shown_one_monitor: %.3f\n' "$(awk -v f="$one_frames" -v r="$fps" -v s="$seconds" 'BEGIN { print f / (r * s) }')"
printf 'frames_shown_two_monitors: %.3f\n' "$(awk -v f="$two_frames" -v r="$fps" -v s="$seconds" 'BEGIN { print f / (r * s) }')"
printf 'frames_shown_two_monitors_same_movie: %.3f\n' "$(awk -v f="$same_frames" -v r="$fps" -v s="$seconds" 'BEGIN { print f / (r * s) }')"
printf 'frames_shown_second_same_movie: %.3f\n' "$(awk -v f="$same_second" -v r="$fps" -v s="$seconds" 'BEGIN { print f / (r * s) }')"
