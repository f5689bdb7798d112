#!/usr/bin/env bash
# The saver as a Wayland client against the same saver through Xwayland (QT_QPA_PLATFORM=xcb),
# on one sway (headless, pixman, one 1280 x 720 output, Xwayland on) and the same 1280 x 720
# H.264 clip, in turns:
#   first_frame_wayland_ms, first_frame_xwayland_ms   launch to the first frame presented
#                           (the saver's start-up trace), medians of OV_BENCH_STARTS starts (5)
#   first_frame_wayland_vs_xwayland                   their ratio
#   saver_cpu_wayland, saver_cpu_xwayland   CPU seconds per second of playback of everything
#                           that draws it: the saver, sway, and Xwayland on the X11 route
#                           (medians of OV_BENCH_ROUNDS runs of each, 3, in turns)
#   saver_cpu_wayland_vs_xwayland                     their ratio
#   wayland_bench.sh <build dir>
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
for tool in sway Xwayland; do
  command -v "$tool" >/dev/null || { echo "(wayland_bench: $tool is not installed)"; exit 0; }
done
OV_EXE="$build/OrvaneMovieScreenSaver" OV_PLUGIN_DIR="$build/ovfx"
export OV_EXE OV_PLUGIN_DIR
source "$root/tests/e2e/sway_session.sh"
seconds=${OV_BENCH_SECONDS:-8}
starts=${OV_BENCH_STARTS:-5}
hz=$(getconf CLK_TCK)

sway_start enable 1
clip="$stage/clip.mp4"
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=40" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p "$clip"
printf '#Movie File List\n%s\n' "$clip" >"$dir/OrvaneMovieScreenSaver.mflst"
chown "$user" "$clip" "$dir/OrvaneMovieScreenSaver.mflst" 2>/dev/null

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }
xwayland_pid() { pgrep -u "$user" -x Xwayland | head -1; }
run_saver() {  # run_saver <route>: starts it, sets pid
  rm -f "$stage/saver.stderr"
  if [ "$1" = xwayland ]; then start_saver OV_TRACE=1 QT_QPA_PLATFORM=xcb /s; else start_saver OV_TRACE=1 /s; fi
}
stop_saver() {
  kill "$pid" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
}
first_frame() {  # first_frame <route>: ms from the process start to its first frame presented
  run_saver "$1"
  local ms=""
  for _ in $(seq 200); do
    ms=$(sed -n 's/^ov-trace: \([0-9.]*\) [0-9.]* first present$/\1/p' "$stage/saver.stderr" 2>/dev/null | head -1)
    [ -n "$ms" ] && break
    sleep 0.05
  done
  stop_saver
  echo "${ms:--1}"
}
cpu_rate() {  # cpu_rate <route>
  run_saver "$1"
  sleep 2
  local others=("$compositor_pid") x p0 p1 o0=0 o1=0 t0 t1 o
  [ "$1" = xwayland ] && x=$(xwayland_pid) && [ -n "$x" ] && others+=("$x")
  local sway_pid
  sway_pid=$(pgrep -u "$user" -x sway | head -1)
  others=("$sway_pid" "${others[@]:1}")
  p0=$(ticks "$pid"); for o in "${others[@]}"; do o0=$((o0 + $(ticks "$o"))); done; t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$pid"); for o in "${others[@]}"; do o1=$((o1 + $(ticks "$o"))); done; t1=$(date +%s.%N)
  stop_saver
  [ -n "${OV_BENCH_VERBOSE:-}" ] && echo "($1: saver $((p1 - p0)) others $((o1 - o0)) ticks)" >&2
  awk -v a="$p0" -v b="$p1" -v c="$o0" -v d="$o1" -v hz="$hz" -v s="$t0" -v e="$t1" 'BEGIN { print (b - a + d - c) / hz / (e - s) }'
}
median() { awk '$1 >= 0' | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$stage/wayland.ms"; : >"$stage/xwayland.ms"
# (one start of each first: the drivers and the clip come into the page cache)
first_frame wayland >/dev/null; first_frame xwayland >/dev/null
for _ in $(seq "$starts"); do
  first_frame wayland >>"$stage/wayland.ms"; sleep 0.3
  first_frame xwayland >>"$stage/xwayland.ms"; sleep 0.3
done
native_first=$(median <"$stage/wayland.ms")
x_first=$(median <"$stage/xwayland.ms")
# (in turns, so that the load of the machine falls on both alike; the medians are taken)
: >"$stage/wayland.cpu"; : >"$stage/xwayland.cpu"
for _ in $(seq "${OV_BENCH_ROUNDS:-3}"); do
  cpu_rate wayland >>"$stage/wayland.cpu"
  cpu_rate xwayland >>"$stage/xwayland.cpu"
done
native_cpu=$(median <"$stage/wayland.cpu")
x_cpu=$(median <"$stage/xwayland.cpu")
printf 'first_frame_wayland_ms: %.0f\n' "$native_first"
printf 'first_frame_xwayland_ms: %.0f\n' "$x_first"
printf 'first_frame_wayland_vs_xwayland: %.2f\n' "$(awk -v a="$native_first" -v b="$x_first" 'BEGIN { print a / b }')"
printf 'saver_cpu_wayland: %.3f\n' "$native_cpu"
printf 'saver_cpu_xwayland: %.3f\n' "$x_cpu"
printf 'saver_cpu_wayland_vs_xwayland: %.2f\n' "$(awk -v a="$native_cpu" -v b="$x_cpu" 'BEGIN { print a / b }')"
