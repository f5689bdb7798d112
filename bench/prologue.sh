# Sourced first by each bench script (bench/<folder>/*_bench.sh <build dir>). Sets build (the
# build folder, absolute), root (the source tree), work (a temporary folder, removed at the end)
# and xserver_pid (the X server whose CPU time counts with a program's). The X server and the
# sound server are the ones scripts/bench started (it exports OV_XVFB_PID); a script run by
# hand starts private ones of its own.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/session-env.sh"
if [ -n "${OV_XVFB_PID:-}" ] && [ -n "${DISPLAY:-}" ] && kill -0 "$OV_XVFB_PID" 2>/dev/null; then
  xserver_pid=$OV_XVFB_PID  # (not ov_xvfb_pid: this script must not stop scripts/bench's server)
else
  ov_start_xvfb
  ov_start_bus
  ov_start_pulse
  xserver_pid=$ov_xvfb_pid
fi
work=$(mktemp -d /tmp/ov-bench.XXXXXX)
trap 'rm -rf "$work"; ov_stop_session' EXIT
