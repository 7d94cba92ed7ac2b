#!/usr/bin/env bash
# The window's benchmarks: the drawing cost (bench_ui) and the time from starting the program
# to its mapped main window on a private Xvfb (median of 5 starts), in a D-Bus session of its
# own with in-memory settings and the loopback endpoints (no network).
#   bash bench/ui/run.sh [BUILD]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)

"$BUILD/bench/ui/bench_ui"

work=$(mktemp -d /tmp/nuv-bench-ui.XXXXXX)
exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/displayfd")"
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
export NUV_RESOURCE_DIR="$source/tests/fixtures/loopback"
export NUV_REGISTRY_DIR="$work/registry" TMPDIR="$work"
mkdir -p "$NUV_REGISTRY_DIR"
unset WAYLAND_DISPLAY
echo "start to window (Xvfb, no window manager, $(nproc) cores, load $(cut -d' ' -f1 /proc/loadavg)):"
dbus-run-session -- "$BUILD/bench/ui/bench_start_window" 5 600 400 -- "$BUILD/src/shell/nuv"
