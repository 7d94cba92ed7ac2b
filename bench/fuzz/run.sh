#!/usr/bin/env bash
# Long fuzz runs (never in CI): each target in turn, niced, until SECONDS (default one hour) or
# RUNS executions (default ten million), whichever comes first. Each target's row in the table of
# bench/fuzz/README.md is replaced by its new figures; the rows of targets not run this time stay
# as they were, so that targets can be run one at a time.
#   bench/fuzz/run.sh [SECONDS [RUNS [TARGET...]]]
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${1:-3600}
runs=${2:-10000000}
shift 2 2>/dev/null || shift $#

cmake -S "$root" -B "$build" -DNUV_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
nice -n 19 cmake --build "$build" -j"${JOBS:-2}" >/dev/null

readme="$root/bench/fuzz/README.md"
commit=$(git -C "$root" rev-parse --short HEAD)
status=0
targets=("$@")
[ ${#targets[@]} -gt 0 ] || mapfile -t targets < "$build/fuzz_targets.txt"
for t in "${targets[@]}"; do
  [ -n "$t" ] || continue
  figures=$(mktemp)
  FUZZ_NICE=19 FUZZ_FIGURES="$figures" bash "$root/fuzz/run.sh" "$build" "$seconds" "$runs" "$t" ||
    status=1
  # One row per target, written as soon as the target ends (a long session may stop halfway).
  IFS='|' read -r name execs secs cov ft corp result <"$figures" || true
  rm -f "$figures"
  rate="?"
  [[ "$execs" =~ ^[0-9]+$ && "$secs" -gt 0 ]] && rate=$((execs / secs))
  row="| $name | $(date -u +%Y-%m-%d) | $commit | $seconds s / $runs | $execs | $secs | $rate |"
  row+=" $cov | $ft | $corp | $(cut -d' ' -f1 /proc/loadavg) | $result |"
  # Two runs side by side (one target per core) may end at the same moment: one rewrite at a time.
  exec 9>"$build/fuzz-readme.lock"
  flock 9
  awk -v name="$name" -v row="$row" -v order="$build/fuzz_targets.txt" '
    BEGIN { while ((getline t < order) > 0) if (t != "") rank[++n] = t }
    /<!-- figures:/ { print; inside = 1; next }
    inside && /^\| *[a-z_]+ *\|/ {
      split($0, cells, "|"); t = cells[2]; gsub(/ /, "", t)
      if (t != "target") { rows[t] = $0; next }
    }
    inside && /<!-- end of figures -->/ {
      rows[name] = row
      print "| target | date | commit | limit | executions | seconds | exec/s | cov | ft | corpus | load | result |"
      print "|---|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|"
      for (i = 1; i <= n; ++i) if (rank[i] in rows) print rows[rank[i]]
      print; inside = 0; next
    }
    inside && /^\|/ { next }
    { print }' "$readme" >"$readme.new"
  mv "$readme.new" "$readme"
  exec 9>&-
done
exit $status
