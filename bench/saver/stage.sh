# Sourced by the saver benches after build and work are set: the 1080p30 H.264 clip (made once
# in the build folder) and a saver folder in $work that plays it muted in the 8 x 8 grid.
clip="$build/bench-clips/h264_1080p.mp4"
if [ ! -s "$clip" ]; then
  mkdir -p "$(dirname "$clip")"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=30" \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p "$clip.tmp.mp4"
  mv "$clip.tmp.mp4" "$clip"
fi
mkdir -p "$work/ovfx"
cp "$build/OrvaneMovieScreenSaver" "$work/"
cp "$build/ovfx/Split8x8.so" "$work/ovfx/"
printf '#Movie File List\n%s\n' "$clip" >"$work/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=0\nShuffle=0\nMute=1\nPixelPerSec=0\n' >"$work/OrvaneMovieScreenSaver.ini"

# CPU ticks of a process so far, and ticks per second.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
hz=$(getconf CLK_TCK)
