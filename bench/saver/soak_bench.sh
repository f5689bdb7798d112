#!/usr/bin/env bash
# A long run of the real saver under Xvfb and PulseAudio (bench/prologue.sh): a list of short clips of
# mixed codecs and sizes with sound, one missing and one broken entry among them, played round
# and round for OV_SOAK_SWITCHES movie switches (default 1000; at most OV_SOAK_MINUTES, default
# 10). Resident memory, open file descriptors and threads are sampled after the first
# OV_SOAK_WARMUP switches (default 30) and at the end, each as the largest value seen over one
# round of the list (what is open depends on the clip playing).
#   soak_switches                   switches between the two samples
#   soak_rss_start_kb, soak_rss_end_kb, soak_fds_start, soak_fds_end, soak_threads_start,
#   soak_threads_end
#   soak_rss_growth_per_switch_kb   (end - start) / switches
# A switch is a movie file opened (inotify), the broken entry's tries left out.
#   soak_bench.sh <build dir>
source "$(dirname "$0")/../prologue.sh"
# (the saver and the watcher of its opens are ended too)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"; ov_stop_session' EXIT

switches=${OV_SOAK_SWITCHES:-1000}
warmup=${OV_SOAK_WARMUP:-30}
limit=$(( ${OV_SOAK_MINUTES:-10} * 60 ))

clips="$build/bench-clips/soak-0.3s"
mkdir -p "$clips"
ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
# clip NAME SIZE SECONDS video-codec-arguments... -- audio-codec-arguments...
clip() {
  local name=$1 size=$2 seconds=$3
  shift 3
  [ -s "$clips/$name" ] && return 0
  ff -f lavfi -i "testsrc2=size=$size:rate=25:duration=$seconds" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" -shortest "$@" "$clips/tmp.$name"
  mv "$clips/tmp.$name" "$clips/$name"
}
clip h264_320x240.mp4 320x240 0.3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
clip vp9_640x360.webm 640x360 0.3 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 500k -c:a libopus
clip mpeg4_176x144.avi 176x144 0.3 -c:v mpeg4 -q:v 5 -c:a libmp3lame
clip hevc_1280x720.mp4 1280x720 0.3 -c:v libx265 -preset ultrafast -x265-params log-level=none -pix_fmt yuv420p -c:a aac
clip ffv1_321x241.mkv 321x241 0.3 -c:v ffv1 -pix_fmt yuv420p -c:a flac
clip h264_1920x1080.mp4 1920x1080 0.3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac
printf 'not a movie\n' >"$clips/broken.mp4"
playable=(h264_320x240.mp4 vp9_640x360.webm mpeg4_176x144.avi hevc_1280x720.mp4 ffv1_321x241.mkv h264_1920x1080.mp4)

dir="$work/saver"
mkdir -p "$dir/ovfx"
cp "$build/OrvaneMovieScreenSaver" "$dir/"
cp "$build/ovfx/Split3x3.so" "$build/ovfx/Split8x8.so" "$dir/ovfx/"
{
  echo "#Movie File List"
  echo "$clips/${playable[0]}"
  echo "$clips/${playable[1]}"
  echo "$clips/missing.mp4"
  echo "$clips/${playable[2]}"
  echo "$clips/${playable[3]}"
  echo "$clips/broken.mp4"
  echo "$clips/${playable[4]}"
  echo "$clips/${playable[5]}"
} >"$dir/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nContinue=0\nShuffle=0\nMute=0\nPixelPerSec=100\n' >"$dir/OrvaneMovieScreenSaver.ini"

# Every open of a playable clip, one line each.
opens="$work/opens"
inotifywait -q -m -e open --format '%f' "$clips" 2>/dev/null | grep --line-buffered -v '^broken\.mp4$\|^tmp\.' >"$opens" &
sleep 0.5
"$dir/OrvaneMovieScreenSaver" /s >"$work/stdout" 2>"$work/stderr" &
pid=$!
t0=$(date +%s)

count() { wc -l <"$opens"; }
status_field() { awk -v k="$2:" '$1 == k {print $2}' "/proc/$1/status"; }
# "rss fds threads": the largest of each over one round of the list (about 4 s).
sample() {
  local rss=0 fds=0 threads=0 r f t
  for _ in $(seq 40); do
    r=$(status_field "$pid" VmRSS); t=$(status_field "$pid" Threads)
    f=$(ls "/proc/$pid/fd" | wc -l)
    [ "$r" -gt "$rss" ] && rss=$r
    [ "$f" -gt "$fds" ] && fds=$f
    [ "$t" -gt "$threads" ] && threads=$t
    sleep 0.1
  done
  echo "$rss $fds $threads"
}
alive() { kill -0 "$pid" 2>/dev/null; }

while alive && [ "$(count)" -lt "$warmup" ] && [ $(( $(date +%s) - t0 )) -lt "$limit" ]; do sleep 0.5; done
alive || { echo "the saver ended early: $(head -5 "$work/stderr")" >&2; exit 1; }
n0=$(count)
read -r rss0 fds0 threads0 <<<"$(sample)"
while alive && [ $(( $(count) - n0 )) -lt "$switches" ] && [ $(( $(date +%s) - t0 )) -lt "$limit" ]; do sleep 1; done
alive || { echo "the saver ended early: $(head -5 "$work/stderr")" >&2; exit 1; }
read -r rss1 fds1 threads1 <<<"$(sample)"
n1=$(count)
kill -TERM "$pid"
wait "$pid" || { echo "the saver ended with code $?" >&2; exit 1; }

n=$(( n1 - n0 ))
echo "soak_seconds: $(( $(date +%s) - t0 ))"
echo "soak_switches: $n"
echo "soak_rss_start_kb: $rss0"
echo "soak_rss_end_kb: $rss1"
echo "soak_fds_start: $fds0"
echo "soak_fds_end: $fds1"
echo "soak_threads_start: $threads0"
echo "soak_threads_end: $threads1"
printf 'soak_rss_growth_per_switch_kb: %.3f\n' "$(awk -v a="$rss0" -v b="$rss1" -v n="$n" 'BEGIN { print (n > 0 ? (b - a) / n : 0) }')"
