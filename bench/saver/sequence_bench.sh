#!/usr/bin/env bash
# The sequencer through the real saver, on a private Xvfb:
#   failed_open_ms        per missing entry ahead of a good movie: (time to the first frame with
#                         N missing entries - time with none) / N
#   movie_switch_gap_ms   from the last frame of one movie to the first frame of the next, on
#                         the screen (median of several switches; includes the last frame's own
#                         40 ms at 25 frames per second)
#   movie_switch_black_ms longest time the screen was black during a switch
#   sequence_bench.sh <build dir>
source "$(dirname "$0")/../prologue.sh"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# One second of a colour, its last frame green.
clip() {
  ff -f lavfi -i "color=c=$1:size=320x240:rate=25:duration=0.96" -f lavfi -i "color=c=0x00FF00:size=320x240:rate=25:duration=0.04" \
    -filter_complex concat=n=2:v=1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$2"
}
clip 0xC03030 "$work/red.mp4"
clip 0x3060C0 "$work/blue.mp4"

folder() {
  local dir=$1
  shift
  rm -rf "$dir"
  mkdir -p "$dir/ovfx"
  cp "$build/OrvaneMovieScreenSaver" "$dir/"
  cp "$build/ovfx/Split3x3.so" "$dir/ovfx/"
  { echo "#Movie File List"; for m in "$@"; do echo "$m"; done; } >"$dir/OrvaneMovieScreenSaver.mflst"
  printf '[Ver1]\nContinue=0\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$dir/OrvaneMovieScreenSaver.ini"
}

best() { sort -n | head -1; }
first_frame() {
  for _ in 1 2 3; do "$build/switch_gap" 60 0 "$1/OrvaneMovieScreenSaver" /s; sleep 0.3; done | best
}

n=${OV_BENCH_MISSING:-2000}
missing=()
for i in $(seq "$n"); do missing+=("$work/gone/missing$i.mp4"); done
folder "$work/none" "$work/blue.mp4"
folder "$work/missing" "${missing[@]}" "$work/blue.mp4"
t0=$(first_frame "$work/none")
tn=$(first_frame "$work/missing")
printf 'first_frame_ms: %.0f\n' "$t0"
printf 'first_frame_after_%s_missing_ms: %.0f\n' "$n" "$tn"
printf 'failed_open_ms: %.3f\n' "$(awk -v a="$t0" -v b="$tn" -v n="$n" 'BEGIN { print (b - a) / n }')"

folder "$work/switch" "$work/red.mp4" "$work/blue.mp4"
switches=$("$build/switch_gap" 30 6 "$work/switch/OrvaneMovieScreenSaver" /s)
printf 'movie_switch_gap_ms: %.0f\n' "$(echo "$switches" | awk '{print $1}' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
printf 'movie_switch_black_ms: %.0f\n' "$(echo "$switches" | awk '{print $2}' | sort -n | tail -1)"
