#!/usr/bin/env bash
# Movie starts through the real saver, on a private Xvfb: a list of 1920 x 1080 H.264 clips
# (30 frames per second, B-frames) whose frames carry their number, played in a 3 x 3 grid:
#   start_frames_shown    share of the frames of each movie's first two seconds that reached
#                         the screen, over OV_BENCH_STARTS movie starts (default 10)
#   second_frame_gap_ms   from a movie's first frame on the screen to its second (median); one
#                         frame interval is 33 ms
#   start_frames_bench.sh <build dir>
source "$(dirname "$0")/../prologue.sh"
starts=${OV_BENCH_STARTS:-10}
clip="$build/bench-clips/numbered_1080p30.mp4"
if [ ! -s "$clip" ]; then
  mkdir -p "$(dirname "$clip")"
  # Seven cells of 120 pixels in the middle: six bits of the frame number (min(n, 63)) and one
  # always white, on moving content.
  cells="drawbox=x=520:y=460:w=880:h=160:color=black:t=fill"
  for k in 0 1 2 3 4 5; do
    cells="$cells,drawbox=x=$((540 + 120 * k)):y=480:w=120:h=120:color=white:t=fill:enable='mod(floor(min(n\,63)/$((1 << k)))\,2)'"
  done
  cells="$cells,drawbox=x=1260:y=480:w=120:h=120:color=white:t=fill"
  ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=2.5" -vf "$cells" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi

mkdir -p "$work/ovfx"
cp "$build/OrvaneMovieScreenSaver" "$work/"
cp "$build/ovfx/Split3x3.so" "$work/ovfx/"
# (one more movie than counted: a movie is counted when the next one starts)
{
  echo "#Movie File List"
  for i in $(seq $((starts + 1))); do ln -s "$clip" "$work/movie$i.mp4"; echo "$work/movie$i.mp4"; done
} >"$work/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=0\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$work/OrvaneMovieScreenSaver.ini"

"$build/start_frames" $((starts * 4 + 20)) "$starts" "$work/OrvaneMovieScreenSaver" /s >"$work/starts.txt" || true
cat "$work/starts.txt" | sed 's/^/movie_start: /'
awk -v n="$starts" '{ s += $1 } END { printf "start_frames_shown: %.3f\n", NR == n ? s / (60 * n) : 0 }' "$work/starts.txt"
awk '$2 >= 0 { print $2 }' "$work/starts.txt" | sort -n |
  awk '{ v[NR] = $1 } END { printf "second_frame_gap_ms: %.0f\n", NR ? (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) : -1 }'
