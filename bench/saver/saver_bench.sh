#!/usr/bin/env bash
# The saver against mpv on the same 1920 x 1080 H.264 clip and the same private Xvfb:
#   saver_cpu_vs_mpv    CPU seconds per second of playback (process + X server), saver / mpv
#   first_frame_vs_mpv      launch to the first frame on the screen, saver / mpv (--frames=1
#                           --vo=gpu, software GL)
#   first_frame_vs_mpv_x11  the same against mpv --frames=1 --vo=x11
#   dialog_first_frame_ms   launch of the settings dialog to its preview's first frame
#   stage_<name>_ms         the saver's start-up stages (OV_TRACE) of one start, with the
#                           CPU time spent by then
# Times to the first frame are medians of OV_BENCH_STARTS starts (default 5) of each program,
# taken in turns.
#   saver_bench.sh <build dir>
source "$(dirname "$0")/../prologue.sh"
seconds=${OV_BENCH_SECONDS:-8}
# mpv's GPU output wants a runtime folder; software GL is allowed explicitly under Xvfb.
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$ov_session_dir/xdg}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
source "$(dirname "$0")/stage.sh"

# CPU seconds per wall second of process + X server over the middle of a run.
cpu_rate() {
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep 2
  local p0 x0 t0 p1 x1 t1
  p0=$(ticks "$pid"); x0=$(ticks "$xserver_pid"); t0=$(date +%s.%N)
  sleep "$seconds"
  p1=$(ticks "$pid"); x1=$(ticks "$xserver_pid"); t1=$(date +%s.%N)
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  awk -v a="$p0" -v b="$p1" -v c="$x0" -v d="$x1" -v hz="$hz" -v s="$t0" -v e="$t1" 'BEGIN { print (b - a + d - c) / hz / (e - s) }'
}

saver_cpu=$(cpu_rate "$work/OrvaneMovieScreenSaver" /s)
mpv_cpu=$(cpu_rate mpv --no-config --really-quiet --vo=x11 --hwdec=no --fs --ao=null "$clip")
printf 'saver_cpu_seconds_per_second: %.3f\n' "$saver_cpu"
printf 'mpv_cpu_seconds_per_second: %.3f\n' "$mpv_cpu"
printf 'saver_cpu_vs_mpv: %.2f\n' "$(awk -v a="$saver_cpu" -v b="$mpv_cpu" 'BEGIN { print a / b }')"

starts=${OV_BENCH_STARTS:-5}
# (a start whose frame was never seen, -1, is left out)
median() { awk '$1 >= 0' | sort -n | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
saver=("$work/OrvaneMovieScreenSaver" /s)
# (mpv's frame stays up until it is seen: without keep-open its window may close first)
mpv_gpu=(mpv --no-config --really-quiet --frames=1 --keep-open=always --vo=gpu --gpu-context=x11egl --gpu-sw --ao=null "$clip")
mpv_x11=(mpv --no-config --really-quiet --frames=1 --keep-open=always --vo=x11 --ao=null "$clip")
: >"$work/saver.ms"; : >"$work/mpv_gpu.ms"; : >"$work/mpv_x11.ms"; : >"$work/dialog.ms"
for _ in $(seq "$starts"); do
  "$build/first_change" 20 "${saver[@]}" >>"$work/saver.ms" || true; sleep 0.5
  "$build/first_change" 20 "${mpv_gpu[@]}" >>"$work/mpv_gpu.ms" || true; sleep 0.5
  "$build/first_change" 20 "${mpv_x11[@]}" >>"$work/mpv_x11.ms" || true; sleep 0.5
  # The settings dialog: when it is drawn, then when its preview shows the clip.
  "$build/first_change" -p 20 "$work/OrvaneMovieScreenSaver" >>"$work/dialog.ms" || true; sleep 0.5
done
saver_first=$(median <"$work/saver.ms")
mpv_first=$(median <"$work/mpv_gpu.ms")
mpv_x11_first=$(median <"$work/mpv_x11.ms")
dialog_drawn=$(cut -d' ' -f1 "$work/dialog.ms" | median)
dialog_first=$(cut -d' ' -f2 "$work/dialog.ms" | median)
printf 'saver_first_frame_ms: %.0f\n' "$saver_first"
printf 'dialog_drawn_ms: %.0f\n' "$dialog_drawn"
printf 'dialog_first_frame_ms: %.0f\n' "$dialog_first"
printf 'mpv_first_frame_ms: %.0f\n' "$mpv_first"
printf 'mpv_x11_first_frame_ms: %.0f\n' "$mpv_x11_first"
printf 'first_frame_vs_mpv: %.2f\n' "$(awk -v a="$saver_first" -v b="$mpv_first" 'BEGIN { print a / b }')"
printf 'first_frame_vs_mpv_x11: %.2f\n' "$(awk -v a="$saver_first" -v b="$mpv_x11_first" 'BEGIN { print a / b }')"

# The stages of one more start, as the program traces them.
OV_TRACE=1 "$build/first_change" 20 "${saver[@]}" 2>"$work/trace" >/dev/null || true
# "stage_<stage>_ms: <wall ms> (cpu <CPU ms>)", both since the process started.
sed -n 's/^ov-trace: \([0-9.]*\) \([0-9.]*\) \(.*\)$/\1 \2 \3/p' "$work/trace" |
  while read -r wall cpu stage; do
    printf 'stage_%s_ms: %.0f (cpu %.0f)\n' "$(echo "$stage" | tr -c 'A-Za-z0-9\n' _)" "$wall" "$cpu"
  done
