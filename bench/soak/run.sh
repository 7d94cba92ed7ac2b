#!/usr/bin/env bash
# The kill -9 soak of the whole program: a run through the window (nuvshow, off screen) against a
# local testbed, killed with SIGKILL at seeded random moments (download, the install step, the fork
# instance), started again until it completes, then checked: installed files of the product and
# the companion app, their registry records, the digests of the saved packages, no temporary files
# beyond what a clean run keeps, and the bytes the testbed had to send again. Never run by CI.
#
#   bench/soak/run.sh [--runs 50] [--seed 1] [--size 32M] [--rate BYTES_PER_S]
#                     [--max-restarts 8] [--build DIR] [--out DIR] [--keep]
#
# --rate is the testbed's limit per connection for the product package (the download uses 24
# connections); by default a whole fresh download takes about two seconds. A resumed download
# runs one connection per missing range, so it may take far longer at the same rate.
# NUVSHOW, TESTBED and PACK in the environment replace the programs of the build folder.
# Results: OUT/results.csv (one line per run), OUT/run-NNN/ for every run that failed a check
# (every run with --keep), OUT/summary.txt.
set -uo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
REPO=$(cd "$HERE/../.." && pwd)
RUNS=50 SEED=1 SIZE=32M RATE="" MAX_RESTARTS=8 BUILD="$REPO/build" OUT="$REPO/bench/out/soak" KEEP=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) RUNS=$2; shift ;;
    --seed) SEED=$2; shift ;;
    --size) SIZE=$2; shift ;;
    --rate) RATE=$2; shift ;;
    --max-restarts) MAX_RESTARTS=$2; shift ;;
    --build) BUILD=$2; shift ;;
    --out) OUT=$2; shift ;;
    --keep) KEEP=1 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 64 ;;
  esac
  shift
done
BUILD=$(cd "$BUILD" && pwd)
NUVSHOW=${NUVSHOW:-$BUILD/tools/nuvshow/nuvshow}
TESTBED=${TESTBED:-$BUILD/tools/testbed/testbed}
PACK=${PACK:-$BUILD/tools/sample-setup/sample-setup-pack}
for p in "$NUVSHOW" "$TESTBED" "$PACK"; do
  [ -x "$p" ] || { echo "run.sh: $p is not built" >&2; exit 2; }
done
bytes_of() {  # 64M -> bytes
  local v=${1^^}
  case "$v" in
    *G) echo $(( ${v%G} << 30 )) ;; *M) echo $(( ${v%M} << 20 )) ;; *K) echo $(( ${v%K} << 10 )) ;;
    *) echo "$v" ;;
  esac
}
SIZE_BYTES=$(bytes_of "$SIZE")
CONNECTIONS=24
# About two seconds for a whole fresh download.
[ -n "$RATE" ] || RATE=$(( SIZE_BYTES / CONNECTIONS / 2 ))
DOWNLOAD_TENTHS=$(( SIZE_BYTES * 10 / (CONNECTIONS * RATE) ))  # a fresh download, in 0.1 s
DOWNLOAD_S=$(( DOWNLOAD_TENTHS / 10 + 1 ))

PRODUCT_PID=10707 COMPANION_PID=10819
PRODUCT_PKG=capturo/capturo-setup-x64.run COMPANION_PKG=motifhub/motifhub-setup-x64.run
INSTALL_STEPS="progress_step=10 step_ms=300"    # the product's setup takes about 3 s
COMPANION_STEPS="progress_step=10 step_ms=400"  # the companion's, in the fork instance, about 4 s
UID_NOW=$(id -u)

mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)
CSV="$OUT/results.csv"

log() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*" | tee -a "$OUT/soak.log"; }

# ---------------------------------------------------------------- the site, shared by every run
SITE="$OUT/site"
make_site() {
  rm -rf "$SITE"
  mkdir -p "$SITE/capturo" "$SITE/motifhub"
  # shellcheck disable=SC2086
  "$PACK" --out "$SITE/$PRODUCT_PKG" --size "$SIZE_BYTES" pid=$PRODUCT_PID product=Capturo \
    exe=Capturo version=1.0.0.0 $INSTALL_STEPS >/dev/null || return 1
  # shellcheck disable=SC2086
  "$PACK" --out "$SITE/$COMPANION_PKG" pid=$COMPANION_PID "product=Veltrin Motif Hub" \
    exe=VeltrinMotifHub version=2.1.0.0 $COMPANION_STEPS >/dev/null || return 1
  cp "$SITE/$PRODUCT_PKG" "$SITE/capturo/capturo-setup-x86.run"
  cp "$SITE/$COMPANION_PKG" "$SITE/motifhub/motifhub-setup-x86.run"
  PRODUCT_MD5=$(md5sum <"$SITE/$PRODUCT_PKG" | cut -d' ' -f1)
  COMPANION_MD5=$(md5sum <"$SITE/$COMPANION_PKG" | cut -d' ' -f1)
  PRODUCT_SIZE=$(stat -c %s "$SITE/$PRODUCT_PKG")
  COMPANION_SIZE=$(stat -c %s "$SITE/$COMPANION_PKG")
  # The runtime configuration beside the packages names their digests, as the maker's does.
  cat >"$OUT/runtime.xml" <<RUNTIME
<?xml version="1.0" encoding="UTF-8"?>
<vtrp><downloader><runtime><version>1.0.0.0</version>
<download_url>@BASE@/capturo/capturo-setup-x86.run</download_url><md5>$PRODUCT_MD5</md5>
<download_url_x64>@BASE@/$PRODUCT_PKG</download_url_x64><md5_64>$PRODUCT_MD5</md5_64>
</runtime><bind><item><ProductID>$COMPANION_PID</ProductID><ProductName>Veltrin Motif Hub</ProductName>
<ProductExe>VeltrinMotifHub</ProductExe><Url_Down>@BASE@/motifhub/motifhub-setup-x86.run</Url_Down>
<Url_Downx64>@BASE@/$COMPANION_PKG</Url_Downx64><md5>$COMPANION_MD5</md5>
<md5_64>$COMPANION_MD5</md5_64><ForceInstall>false</ForceInstall><ForkInstall>1</ForkInstall></item>
</bind></downloader></vtrp>
RUNTIME
}

# ---------------------------------------------------------------- one run's sandbox and testbed
# Everything the program touches stays in the run's folder: temporary folder (and the log),
# registry, lock files, system folders, the desktop user's home, the endpoint table on loopback.
start_sandbox() {  # $1 run folder
  local R=$1
  rm -rf "$R"
  mkdir -p "$R/tmp" "$R/root/var/lib" "$R/root/opt" "$R/res" "$R/lock" "$R/home/Desktop" "$R/bin"
  cp "$REPO/tests/fixtures/loopback/endpoints.xml" "$R/res/"
  printf '#!/bin/sh\necho "$@" >>"%s"\n' "$R/pages-opened.txt" >"$R/bin/xdg-open"
  chmod +x "$R/bin/xdg-open"
  rm -f "$R/port"
  "$TESTBED" --serve "$SITE" --template /capturo/xml/vtcapturo_official.xml="$OUT/runtime.xml" \
    --fault "/$PRODUCT_PKG=throttle:$RATE" --port-file "$R/port" --time-limit 3600 --log \
    >"$R/testbed.log" 2>&1 &
  TB=$!
  for _ in $(seq 100); do [ -s "$R/port" ] && break; sleep 0.1; done
  [ -s "$R/port" ] || return 1
  local base="http://127.0.0.1:$(cat "$R/port")"
  sed -e "s#https://download.veltrin.example#$base#g" -e "s#https://platform.veltrin.example#$base#g" \
    -e "s#https://www.veltrin.example#$base#g" -e "s#https://support.veltrin.example#$base#g" \
    "$REPO/resources/product.xml" >"$R/res/product.xml"
}
stop_testbed() { kill "$TB" 2>/dev/null; wait "$TB" 2>/dev/null; }

# The processes of a run: every process whose environment carries the run's marker (the program,
# its fork instance and the setup programs they started, wherever they were reparented).
run_pids() {  # $1 run folder
  local marker="NUV_SOAK_RUN=$1" e pid
  for e in /proc/[0-9]*/environ; do
    pid=${e#/proc/}; pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    { tr '\0' '\n' <"$e"; } 2>/dev/null | grep -xF "$marker" >/dev/null && echo "$pid"
  done
}
kill_run() {  # $1 run folder: SIGKILL to every process of the run, each by its id
  local pid
  for pid in $(run_pids "$1"); do kill -KILL "$pid" 2>/dev/null; done
  for _ in $(seq 50); do [ -z "$(run_pids "$1")" ] && return 0; sleep 0.1; done
  return 1
}

logs_of() { cat "$1/tmp/nuv-$UID_NOW/Veltrin/NUV/"*.log 2>/dev/null; }
# The main instance's log from its start line on (log lines carry the thread id; the start line is
# the main thread's, whose id is the process id).
attempt_log() {  # $1 run folder, $2 process id
  awk -v start="] $2 - [INFO] start, fork=[0]." 'index($0, start) { on = 1 } on' \
    "$1/tmp/nuv-$UID_NOW/Veltrin/NUV/vtNUV.log" 2>/dev/null
}
# True once the main instance with process id $2 has logged a line containing $3.
logged() { attempt_log "$1" "$2" | grep -F "$3" >/dev/null; }
# A fork instance of the run is running and not yet done.
fork_running() {
  local R=$1 fpid
  for fpid in $(logs_of "$R" | grep -F 'start, fork=[1].' | awk '{print $3}'); do
    logs_of "$R" | grep -F " $fpid - " | grep -F '[INFO] exit!' >/dev/null || { kill -0 "$fpid" 2>/dev/null && return 0; }
  done
  return 1
}
# Where the run stands, from the log of attempt $2: the step a kill now lands in. The fork instance
# starts once every package is on disk, so it runs beside the product's install step.
phase_of() {
  local R=$1 pid=$2 installing="" forking=""
  if logged "$R" "$pid" 'NuvWnd Install success.'; then
    fork_running "$R" && echo after+fork || echo after
    return
  fi
  logged "$R" "$pid" "InstallTask pid: $PRODUCT_PID" && ! logged "$R" "$pid" 'InstallTask res:' && installing=1
  fork_running "$R" && forking=1
  if [ -n "$installing" ] && [ -n "$forking" ]; then echo install+fork
  elif [ -n "$installing" ]; then echo install
  elif [ -n "$forking" ]; then echo fork
  elif logged "$R" "$pid" 'multi, download success.'; then echo downloaded
  elif logged "$R" "$pid" 'multi, start retry'; then echo download
  else echo startup
  fi
}

# The program rotates its log at every start and keeps five: a copy of each attempt's stays.
save_logs() {  # $1 run folder, $2 attempt
  local f
  mkdir -p "$1/logs"
  for f in vtNUV.log vtForkNUV.log; do
    [ -f "$1/tmp/nuv-$UID_NOW/Veltrin/NUV/$f" ] && cp "$1/tmp/nuv-$UID_NOW/Veltrin/NUV/$f" "$1/logs/attempt-$2.$f"
  done
}

# Waits (bounded) until the program $2 logs $3 or ends; true when it logged it.
wait_logged() {
  local R=$1 pid=$2 text=$3 limit=$4 i
  for i in $(seq $(( limit * 10 ))); do
    logged "$R" "$pid" "$text" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Body bytes the testbed sent for a package, once every answer to it is over (a throttled answer
# to a killed program ends when the testbed notices; bounded).
package_bytes() {  # $1 run folder, $2 package path
  local R=$1 path=$2 opened ended
  for _ in $(seq 100); do
    opened=$(grep -c "^request GET $path " "$R/testbed.log")
    ended=$(grep -c "^finished GET $path " "$R/testbed.log")
    [ "$ended" -ge "$opened" ] && break
    sleep 0.1
  done
  grep "^finished GET $path " "$R/testbed.log" | sed 's/.* bytes=//' | awk '{s+=$1} END {print s+0}'
}

rand_between() {  # $1 lo, $2 hi (tenths of seconds) -> seconds with one decimal
  local t=$(( $1 + RANDOM % ($2 - $1 + 1) ))
  printf '%d.%d' $(( t / 10 )) $(( t % 10 ))
}

# ---------------------------------------------------------------- the checks of a completed run
# The files a run leaves, names only, without the run's own records (logs, pictures, consoles).
file_list() {
  (cd "$1" && find root tmp home registry -type f 2>/dev/null | grep -v '^tmp/nuv-[0-9]*/Veltrin/NUV/' |
    sed 's/[0-9]\{8,\}/<n>/g' | sort -u)
}

registry_value() {  # $1 db, $2 key path, $3 value name
  python3 - "$@" <<'PY'
import sqlite3, sys
db, key, name = sys.argv[1:4]
try:
    c = sqlite3.connect("file:%s?mode=ro" % db, uri=True)
    rows = c.execute("select v.data from vals v join keys k on v.key = k.id "
                     "where lower(k.path) = lower(?) and v.folded = lower(?)", (key, name)).fetchall()
    print(rows[0][0] if rows else "")
except sqlite3.Error:
    print("")
PY
}

check_run() {  # $1 run folder, $2 how it ended; prints the faults found, one per line
  local R=$1 f v
  local product="$R/root/opt/Veltrin/Capturo" companion="$R/root/opt/Veltrin/Veltrin Motif Hub"
  for f in "$product/Capturo" "$product/setup-args.txt" "$product/data/payload.bin" \
           "$companion/VeltrinMotifHub" "$companion/setup-args.txt" "$companion/data/payload.bin"; do
    [ -f "$f" ] || echo "missing file ${f#$R/}"
  done
  # (Run is pressed on the after page: a run killed on it never started the product.)
  [ -s "$product/Capturo.started" ] || [ "$2" = installed-then-killed ] || echo "the product was not started"
  local db="$R/registry/hklm.db"
  for entry in "Capturo|$PRODUCT_PID|1.0.0.0|$product" "Veltrin Motif Hub|$COMPANION_PID|2.1.0.0|$companion"; do
    IFS='|' read -r name pid version folder <<<"$entry"
    local key="Software\\Veltrin\\$name"
    v=$(registry_value "$db" "$key" PID); [ "$v" = "$pid" ] || echo "registry $key PID=[$v]"
    v=$(registry_value "$db" "$key" Version); [ "$v" = "$version" ] || echo "registry $key Version=[$v]"
    v=$(registry_value "$db" "$key" InstallPath); [ "$v" = "$folder/" ] || echo "registry $key InstallPath=[$v]"
  done
  # The saved packages are the served ones, and the program said so.
  for entry in "capturo-setup-x64.run|$PRODUCT_MD5" "motifhub-setup-x64.run|$COMPANION_MD5"; do
    IFS='|' read -r name md5 <<<"$entry"
    f=$(find "$R/root" -name "$name" -type f | head -1)
    if [ -z "$f" ]; then echo "no saved package $name"
    else v=$(md5sum <"$f" | cut -d' ' -f1); [ "$v" = "$md5" ] || echo "package $name md5 $v != $md5"; fi
  done
  grep -hF 'multi, check md5 ok.' "$R/logs/"*.log >/dev/null 2>&1 || echo "no 'check md5 ok' in the log"
  grep -hF 'md5' "$R/logs/"*.log 2>/dev/null | grep -iE 'mismatch|fail' >/dev/null && echo "an md5 failure in the log"
  # Nothing left over: no partial download, no half-written file, nothing a clean run does not keep.
  (cd "$R" && find root tmp home registry -name '*.~P2S' -o -name '*.tmp' 2>/dev/null) |
    sed 's/^/leftover /'
  [ -f "$R/root/var/lib/Veltrin/NUV_DOWNTASK_$PRODUCT_PID.xml" ] && echo "leftover run configuration"
  if [ -f "$OUT/clean-files.txt" ]; then
    comm -13 "$OUT/clean-files.txt" <(file_list "$R") | sed 's/^/extra file /'
  fi
}

# ---------------------------------------------------------------- one run
# $1 run number, $2 "clean" for the reference run without kills. Appends a line to the CSV.
soak_run() {
  local n=$1 mode=${2:-} R seed kills planned phases="" attempts=0 exit_code=-1 ended=""
  R=$(printf '%s/run-%03d' "$OUT" "$n")
  seed=$(( SEED * 1000 + n ))
  RANDOM=$seed
  planned=$(( 1 + RANDOM % 3 ))
  [ "$mode" = clean ] && planned=0
  kills=0
  start_sandbox "$R" || { log "run $n: the testbed did not start"; return 1; }
  local t0=$SECONDS
  SOAK_RUN=$R
  while [ $attempts -le "$MAX_RESTARTS" ]; do
    attempts=$(( attempts + 1 ))
    # A waiter shell of its own keeps the program's exit code (and the shell's notice of a
    # killed child off the console).
    rm -f "$R/pid" "$R/rc"
    (cd "$R" || exit
      TMPDIR="$R/tmp" NUV_REGISTRY_DIR="$R/registry" NUV_LOCK_DIR="$R/lock" \
        NUV_ROOT_PREFIX="$R/root" NUV_RESOURCE_DIR="$R/res" HOME="$R/home" PATH="$R/bin:$PATH" \
        NUV_SOAK_RUN="$R" "$NUVSHOW" "$R/pages-$attempts" >"$R/attempt-$attempts.out" 2>&1 &
      echo $! >"$R/pid"
      wait $!
      echo $? >"$R/rc") 2>/dev/null &
    local waiter=$! pid=""
    for _ in $(seq 100); do [ -s "$R/pid" ] && break; sleep 0.05; done
    pid=$(cat "$R/pid")
    if [ $kills -lt "$planned" ]; then
      # Where this kill aims: half of them the download, a quarter each the install step and the
      # fork instance; the moment is random within that step.
      local aim delay=""
      case $(( RANDOM % 4 )) in 0|1) aim=download ;; 2) aim=install ;; *) aim=fork ;; esac
      case $aim in
        download)
          wait_logged "$R" "$pid" 'multi, start retry' 60 &&
            delay=$(rand_between 1 $(( DOWNLOAD_TENTHS * 9 / 10 ))) ;;
        install)
          wait_logged "$R" "$pid" "InstallTask pid: $PRODUCT_PID" $(( DOWNLOAD_S * 4 + 60 )) &&
            delay=$(rand_between 0 28) ;;
        fork)
          wait_logged "$R" "$pid" 'Fork install dependent' $(( DOWNLOAD_S * 4 + 60 )) &&
            delay=$(rand_between 0 38) ;;
      esac
      if [ -n "$delay" ] && kill -0 "$pid" 2>/dev/null; then
        sleep "$delay"
        local phase
        phase=$(phase_of "$R" "$pid")
        if kill -0 "$pid" 2>/dev/null; then
          kill_run "$R" || log "run $n: processes of the run outlived SIGKILL"
          wait "$waiter"
          # The install may have finished between the look and the kill: the log has the last word.
          if [[ $phase != after* ]] && logged "$R" "$pid" 'NuvWnd Install success.'; then
            [[ $phase == *fork ]] && phase=after+fork || phase=after
          fi
          kills=$(( kills + 1 ))
          phases+="${phases:+ }$phase"
          echo "kill $kills aimed $aim at ${delay}s, landed in $phase" >>"$R/kills.txt"
          save_logs "$R" "$attempts"
          # Killed after the product's install finished: once the run configuration is gone (it
          # stays until the fork instance has ended), a new start would be a new install, so the
          # run ended there and the checks say whether it is whole; while it is there, the next
          # start resumes the run.
          if [[ $phase == after* ]] && [ ! -f "$R/root/var/lib/Veltrin/NUV_DOWNTASK_$PRODUCT_PID.xml" ]; then
            ended=installed-then-killed; break
          fi
          continue
        fi
      fi
    fi
    # No (further) kill: the attempt runs to its end (bounded).
    local i
    for i in $(seq $(( (DOWNLOAD_S * 4 + 240) * 10 ))); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
      log "run $n: attempt $attempts did not end in time; killed"
      kill_run "$R"
    fi
    wait "$waiter"; exit_code=$(cat "$R/rc" 2>/dev/null || echo -1)
    save_logs "$R" "$attempts"
    [ "$exit_code" = 0 ] && { ended=completed; break; }
    echo "attempt $attempts ended with $exit_code" >>"$R/kills.txt"
  done
  # The fork instance installs the companion on its own: give it its time (bounded).
  for _ in $(seq 600); do fork_running "$R" || break; sleep 0.1; done
  local seconds=$(( SECONDS - t0 ))
  SOAK_RUN=""
  kill_run "$R" >/dev/null
  stop_testbed
  local sent companion_sent refetched per_kill
  sent=$(package_bytes "$R" "/$PRODUCT_PKG")
  companion_sent=$(package_bytes "$R" "/$COMPANION_PKG")
  refetched=$(( sent - PRODUCT_SIZE ))
  per_kill=$([ "$kills" -gt 0 ] && echo $(( refetched / kills )) || echo 0)
  local faults result
  if [ -z "$ended" ]; then
    faults="did not complete within $MAX_RESTARTS restarts"
  else
    faults=$(check_run "$R" "$ended")
  fi
  if [ "$mode" = clean ] && [ -z "$faults" ]; then file_list "$R" >"$OUT/clean-files.txt"; fi
  if [ -z "$faults" ]; then result=ok; else result=FAIL; printf '%s\n' "$faults" >"$R/faults.txt"; fi
  printf '%d,%d,%d,%d,%s,%d,%s,%d,%d,%d,%d,%d,%s,"%s"\n' "$n" "$seed" "$PRODUCT_SIZE" "$kills" \
    "${phases:-none}" "$attempts" "$ended" "$sent" "$refetched" "$per_kill" "$companion_sent" \
    "$seconds" "$result" "$(printf '%s' "$faults" | tr '\n' ';' | tr -d '"')" >>"$CSV"
  log "run $n seed $seed: $kills kill(s) [${phases:-none}], $attempts start(s), $ended, sent $sent (re-fetched $refetched), ${seconds}s: $result${faults:+ ($(printf '%s' "$faults" | head -3 | tr '\n' ';'))}"
  if [ "$result" = ok ] && [ "$KEEP" = 0 ]; then rm -rf "$R"; fi
  [ "$result" = ok ]
}

# ---------------------------------------------------------------- the soak
SOAK_RUN=""
trap 'stop_testbed 2>/dev/null; [ -n "$SOAK_RUN" ] && kill_run "$SOAK_RUN"' EXIT
rm -f "$CSV" "$OUT/clean-files.txt" "$OUT/soak.log"
make_site || { echo "run.sh: could not make the packages" >&2; exit 2; }
echo "run,seed,package_bytes,kills,phases,starts,end,bytes_sent,refetched_bytes,refetched_per_kill,companion_bytes,seconds,result,faults" >"$CSV"
log "soak: $RUNS runs, seed $SEED, package $PRODUCT_SIZE bytes, $RATE B/s per connection (~${DOWNLOAD_S}s download), at most $MAX_RESTARTS restarts"
started=$SECONDS
soak_run 0 clean || log "the clean reference run failed: leftovers are not compared"
failed=0
for n in $(seq 1 "$RUNS"); do
  soak_run "$n" || failed=$(( failed + 1 ))
done
total=$(( SECONDS - started ))
{
  echo "runs $RUNS, failed $failed, time ${total}s"
  awk -F, 'NR>2 { k+=$4; r+=$9; s+=$12; if ($4>0) { kr+=$9; kk+=$4 } ; n++ }
    END { printf "kills %d, re-fetched %d bytes in all, %.0f bytes per kill, %.1f s per run\n", k, r, (kk ? kr/kk : 0), (n ? s/n : 0) }' "$CSV"
  awk -F, 'NR>2 { split($5, p, " "); for (i in p) c[p[i]]++ } END { for (x in c) printf "kills landed in %s: %d\n", x, c[x] }' "$CSV"
  # Only a kill during the download costs bytes: the re-fetched bytes per such kill.
  awk -F, 'NR>2 { n = split($5, p, " "); for (i = 1; i <= n; i++) if (p[i] == "download") d++; r += $9 }
    END { if (d) printf "kills during the download %d: %.0f bytes re-fetched per such kill\n", d, r/d }' "$CSV"
} | tee "$OUT/summary.txt"
[ "$failed" = 0 ]
