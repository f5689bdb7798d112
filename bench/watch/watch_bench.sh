#!/usr/bin/env bash
# The watcher's cost while it waits: the real program with --watch under Xvfb and the session
# bus of bench/prologue.sh, with the settings' idle time (10 minutes, so no saver starts), over
# OV_WATCH_SECONDS (default 60) after a settling second; beside it, the peer: an X client that
# only waits on its connection (xprop -spy), measured over the same time. CPU time is the sum of
# every thread's run time (/proc/<pid>/task/*/schedstat, nanoseconds).
#   watcher_cpu_seconds_per_hour        the watcher's CPU time, scaled to an hour
#   watcher_wakeups_per_hour            its threads' voluntary context switches, scaled
#   idle_x_client_cpu_seconds_per_hour  the peer's, scaled
#   watch_bench.sh <build dir>
source "$(dirname "$0")/../prologue.sh"
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"; ov_stop_session' EXIT
seconds=${OV_WATCH_SECONDS:-60}

dir="$work/saver"
mkdir -p "$dir/ovfx" "$work/run"
chmod 700 "$work/run"
cp "$build/OrvaneMovieScreenSaver" "$dir/"
printf '#Movie File List\n' >"$dir/OrvaneMovieScreenSaver.mflst"
printf '[Ver1]\nStartAfterMinutes=10\n' >"$dir/OrvaneMovieScreenSaver.ini"

# Nanoseconds run by all the process's threads, and their voluntary switches.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d\n", s }'; }
switches() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { s += $2 } END { print s + 0 }'; }

XDG_RUNTIME_DIR="$work/run" "$dir/OrvaneMovieScreenSaver" --watch 2>"$work/watch.log" &
watcher=$!
xprop -root -spy >/dev/null 2>&1 &
peer=$!
for _ in $(seq 100); do grep -q watching "$work/watch.log" && break; sleep 0.1; done
grep -q watching "$work/watch.log" || { cat "$work/watch.log"; exit 1; }
sleep 1
w0=$(cpu_ns $watcher); s0=$(switches $watcher); p0=$(cpu_ns $peer)
sleep "$seconds"
w1=$(cpu_ns $watcher); s1=$(switches $watcher); p1=$(cpu_ns $peer)
kill -0 $watcher || { cat "$work/watch.log"; exit 1; }
echo "(watcher: ${w0} ns then ${w1} ns run, ${s0} then ${s1} switches)" >&2
awk -v w=$((w1 - w0)) -v s=$((s1 - s0)) -v p=$((p1 - p0)) -v t="$seconds" 'BEGIN {
  printf "watcher_cpu_seconds_per_hour: %.6f\n", w / 1e9 * 3600 / t
  printf "watcher_wakeups_per_hour: %.0f\n", s * 3600 / t
  printf "idle_x_client_cpu_seconds_per_hour: %.6f\n", p / 1e9 * 3600 / t
}'
