#!/usr/bin/env bash
# Memory after 20 banner loads against memory after the first, for the window process and its
# web processes, on a private Xvfb display. Reports, never fails on the numbers.
# Usage: bench/browser/run.sh [BUILD] [LOADS]
set -uo pipefail
BUILD=${1:-build}
LOADS=${2:-20}
bin="$BUILD/bench/browser/bench_banner_memory"
if [ ! -x "$bin" ]; then
  echo "bench/browser: $bin is not built (WebKitGTK 4.1 missing?)" >&2
  exit 1
fi
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  dbus-run-session -- "$bin" "$LOADS"
