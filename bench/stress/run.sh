#!/usr/bin/env bash
# The whole suite under load, run after run: `make test`, `make asan` and `make tsan` (each in its
# own build folder of this checkout), RUNS times each, taking turns, with a CPU hog busy on every
# core beside them. Prints every failing test with the first lines of its output, and writes a
# table (run, result, failures, time, load) for the README. Never run by CI.
#
#   bench/stress/run.sh [--runs 3] [--targets "test asan tsan"] [--hog N] [--out DIR]
#
# --hog is the number of busy loops (default: one per core, `nproc`); 0 runs without a hog.
# The load average (1 min) is sampled every 10 s while a run goes on; the table gives its mean
# and its peak. Results: OUT/summary.md (the table), OUT/failures.txt, OUT/<target>-<n>.log (what
# make printed) and OUT/<target>-<n>.LastTest.log (ctest's record of every test's output).
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
RUNS=3 TARGETS="test asan tsan" HOG=$(nproc) OUT="$REPO/bench/out/stress"
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift ;;
    --targets) TARGETS=$2; shift ;;
    --hog) HOG=$2; shift ;;
    --out) OUT=$2; shift ;;
    -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 64 ;;
  esac
  shift
done
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
SUMMARY="$OUT/summary.md" FAILURES="$OUT/failures.txt"
: >"$FAILURES"

build_dir() {  # the folder each make target builds and tests in (see the Makefile)
  case "$1" in
    test) echo "$REPO/build" ;;
    asan) echo "$REPO/build-asan" ;;
    tsan) echo "$REPO/build-tsan" ;;
    *) echo "run.sh: unknown target $1 (test, asan or tsan)" >&2; return 1 ;;
  esac
}
for t in $TARGETS; do build_dir "$t" >/dev/null || exit 64; done

# ------------------------------------------------------------------------------ the hog
HOG_PIDS=() SAMPLER_PID=""
stop_all() {
  for pid in "${HOG_PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  [ -n "$SAMPLER_PID" ] && kill "$SAMPLER_PID" 2>/dev/null
  wait 2>/dev/null
}
trap stop_all EXIT
trap 'exit 130' INT TERM
for _ in $(seq 1 "$HOG"); do
  bash -c 'while :; do :; done' &
  HOG_PIDS+=($!)
done

# ------------------------------------------------------------------------------ load samples
# Samples the 1-minute load average into $1 every 10 s until killed.
sample_load() {
  while :; do
    cut -d' ' -f1 /proc/loadavg >>"$1"
    sleep 10
  done
}
load_figures() {  # "mean / peak" of the samples in $1
  awk '{ s += $1; if ($1 > m) m = $1; n++ } END { if (n) printf "%.1f / %.1f", s / n, m; else print "-" }' "$1"
}

# ------------------------------------------------------------------------------ failures
# The failing tests of a ctest record, each with the first lines of its output (gtest's banner
# lines left out), on standard output.
print_failures() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; out = ""; n = 0; next }
    /^Output:$/ { inside = 1; getline; next }  # the rule line under it
    /^<end of output>$/ { inside = 0; next }
    inside {
      if ($0 ~ /^(Running main\(\)|Note: Google Test filter|\[==========\]|\[----------\]|\[ RUN      \]|\[       OK \])/) next
      if (n < 12 && $0 != "") { out = out "      " $0 "\n"; n++ }
      next
    }
    /^Test (Failed|Not Run)/ { printf "  %s: %s\n%s", name, $0, out }
  ' "$1"
}

# The tests whose output holds a sanitizer's report, "name (count)", comma-separated. A report
# fails the test that made it; one in a passing test's output came from a program it ran and
# judged by other means (the crash handler's victim, say), and is listed for a look.
sanitizer_reports() {
  awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; next }
    /WARNING: ThreadSanitizer|ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:/ {
      if (!(name in count)) order[++n] = name
      count[name]++
    }
    END { for (i = 1; i <= n; i++) printf "%s%s (%d)", (i > 1 ? ", " : ""), order[i], count[order[i]] }
  ' "$1"
}

# ------------------------------------------------------------------------------ runs
{
  echo "# The suite under load"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), commit $(git -C "$REPO" rev-parse --short HEAD 2>/dev/null || echo '?')," \
       "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')), hog: $HOG busy loops."
  echo "Time: the whole make (build included), in brackets ctest's own. Load: the 1-minute load"
  echo "average sampled every 10 s during the run, mean / peak."
  echo
  echo "| run | result | failures | time | load |"
  echo "|---|---|---|---|---|"
} >"$SUMMARY"

green=0 total=0
for round in $(seq 1 "$RUNS"); do
  for target in $TARGETS; do
    dir=$(build_dir "$target")
    name="$target-$round"
    log="$OUT/$name.log" samples="$OUT/$name.load"
    rm -f "$dir/Testing/Temporary/LastTest.log" "$dir/Testing/Temporary/LastTestsFailed.log"
    : >"$samples"
    sample_load "$samples" &
    SAMPLER_PID=$!
    echo "== make $target, run $round of $RUNS ($(date +%H:%M:%S))"
    start=$(date +%s)
    env -u BUILD -u CMAKE_FLAGS make -C "$REPO" --no-print-directory "$target" >"$log" 2>&1
    code=$?
    seconds=$(( $(date +%s) - start ))
    kill "$SAMPLER_PID" 2>/dev/null; wait "$SAMPLER_PID" 2>/dev/null; SAMPLER_PID=""
    load=$(load_figures "$samples")

    record="$dir/Testing/Temporary/LastTest.log"
    passed=$(grep -oE '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    if [ -f "$record" ]; then cp "$record" "$OUT/$name.LastTest.log"; fi
    if [ -n "$passed" ]; then
      failed=$(echo "$passed" | awk '{print $4}') of=$(echo "$passed" | awk '{print $NF}')
      result="$(( of - failed ))/$of"
      names=$(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' |
              sed -E 's/^\s+[0-9]+ - //' | paste -sd';' - | sed 's/;/, /g')
    else
      failed=1 result="no test run (make exit $code)" names="see $name.log"
    fi
    reporting=""
    [ -f "$OUT/$name.LastTest.log" ] && reporting=$(sanitizer_reports "$OUT/$name.LastTest.log")
    [ -n "$reporting" ] && result="$result; sanitizer reports in the output of: $reporting"
    total=$(( total + 1 ))
    if [ "$code" -eq 0 ] && [ "$failed" -eq 0 ]; then
      green=$(( green + 1 ))
      names="—"
    fi
    # ctest's own time, without the build
    tested=$(grep -oE 'Total Test time \(real\) = +[0-9.]+ sec' "$log" | tail -1 | grep -oE '[0-9]+' | head -1)
    took=$(printf '%dm%02ds' $(( seconds / 60 )) $(( seconds % 60 )))
    [ -n "$tested" ] && took="$took ($(printf '%dm%02ds' $(( tested / 60 )) $(( tested % 60 ))))"
    printf '| make %s, run %d | %s | %s | %s | %s |\n' "$target" "$round" "$result" \
      "${names:-—}" "$took" "$load" >>"$SUMMARY"
    echo "   $result in $took, load $load"
    if [ "$failed" != 0 ] || [ "$code" -ne 0 ]; then
      {
        echo "== make $target, run $round: $result"
        if [ -f "$OUT/$name.LastTest.log" ] && [ -n "$passed" ]; then
          print_failures "$OUT/$name.LastTest.log"
        else
          tail -n 20 "$log" | sed 's/^/    /'
        fi
      } | tee -a "$FAILURES"
    fi
  done
done

{
  echo
  echo "$green of $total runs green."
} >>"$SUMMARY"
echo "== $green of $total runs green; table in $SUMMARY"
[ "$green" -eq "$total" ]
