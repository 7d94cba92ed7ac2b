#!/usr/bin/env bash
# The furthest the product goes today, on local stand-ins only. The maker's servers are one local
# testbed serving the Capturo demo product (a sample setup package of 200 MiB, sent at a pace a
# person can follow) and its companion app. On a display the installer's window opens and a person
# clicks; without one the unattended install runs with its progress line, and a script presses
# the window's controls off screen and photographs every page. Then the single-instance lock, a
# real download with the console downloader, the install from the console front, and the skin's
# windows at both scales.
set -uo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
NUV="$BUILD/src/shell/nuv"
TESTBED="$BUILD/tools/testbed/testbed"
NUVGET="$BUILD/tools/nuvget/nuvget"
NUVRUN="$BUILD/tools/nuvrun/nuvrun"
PACK="$BUILD/tools/sample-setup/sample-setup-pack"
SKINSHOT="$BUILD/tools/skinshot/skinshot"
SIGN_REPLY="$BUILD/tools/sign-reply/sign-reply"
NUVSHOW="$BUILD/tools/nuvshow/nuvshow"
# The demo product: big enough that the download is something to watch, and each of the engine's
# connections held to this many bytes a second so that it lasts a little while on loopback.
PRODUCT_BYTES=${DEMO_PRODUCT_BYTES:-$((200 * 1024 * 1024))}
PACE=${DEMO_PACE:-1048576}

DEMO="$BUILD/demo"
rm -rf "$DEMO"
mkdir -p "$DEMO/tmp" "$DEMO/root/var/lib" "$DEMO/root/opt" "$DEMO/res" "$DEMO/lock" "$DEMO/downloads"
# Everything the program touches stays in the demo folder: temporary folder (and with it the log),
# registry, lock files, system folders, and the endpoint table pointed at loopback.
export TMPDIR="$DEMO/tmp" NUV_REGISTRY_DIR="$DEMO/registry" NUV_LOCK_DIR="$DEMO/lock"
export NUV_ROOT_PREFIX="$DEMO/root" NUV_RESOURCE_DIR="$DEMO/res"
cp "$(dirname "$0")/../tests/fixtures/loopback/endpoints.xml" "$DEMO/res/"
# The maker's reply key, pinned: the runtime configuration counts only with its signature, and the
# SHA-256 digests in it are checked. The key is made for this demo and lives only in its folder.
DEMO_KEY="$DEMO/reply-key.pem"
if [ -x "$SIGN_REPLY" ] && (umask 077 && openssl genpkey -algorithm ed25519 -out "$DEMO_KEY") 2>/dev/null; then
  { echo '<?xml version="1.0" encoding="UTF-8"?>'; echo '<ReplyKeys>'
    "$SIGN_REPLY" --key "$DEMO_KEY" --key-id demo --pin; echo '</ReplyKeys>'; } >"$DEMO/res/reply_keys.xml"
else
  DEMO_KEY=""
fi
# The program's temporary files (its log among them) go to a private folder of its user in there.
LOGS="$TMPDIR/nuv-$(id -u)/Veltrin/NUV"

# The maker's servers as one local testbed: the product's and the companion app's packages (sample
# setup programs), the runtime configuration beside them, and the shipped product configuration
# with its hosts moved to the testbed. Pages open through a desktop handler that only writes down
# what it was given. start_site [PRODUCT_BYTES [PACE]]: a package of that size, each connection
# held to PACE bytes a second (0: as fast as loopback goes).
write_banner_page() {
  cat >"$1" <<'BANNER'
<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
html,body{margin:0;height:100%;overflow:hidden;font-family:sans-serif}
body{display:flex;flex-direction:column;justify-content:center;align-items:center;
box-sizing:border-box;padding:0 48px;text-align:center;
background:linear-gradient(160deg,#f4f8ff,#dce8ff);color:#1d2b4f}
h1{font-size:28px;margin:0 0 12px}p{font-size:15px;line-height:1.5;color:#4a5a80;margin:0}
</style></head><body>
<h1>Capture anything, share in a click</h1>
<p>Capturo is downloading. Screenshots, screen recordings and annotations are on their way.</p>
<p id="shown"></p>
<script>function VTAppInvoke(s){document.getElementById('shown').textContent='';return '';}</script>
</body></html>
BANNER
}

start_site() {
  mkdir -p "$DEMO/site/capturo" "$DEMO/site/motifhub" "$DEMO/bin"
  local bytes=${1:-0} pace=${2:-0}
  "$PACK" --out "$DEMO/site/capturo/capturo-setup-x64.run" ${bytes:+--size "$bytes"} pid=10707 \
    product=Capturo exe=Capturo version=1.0.0.0 progress_step=10 step_ms=150 >/dev/null
  "$PACK" --out "$DEMO/site/motifhub/motifhub-setup-x64.run" pid=10819 \
    "product=Veltrin Motif Hub" exe=VeltrinMotifHub version=2.1.0.0 progress_step=50 >/dev/null
  cp "$DEMO/site/capturo/capturo-setup-x64.run" "$DEMO/site/capturo/capturo-setup-x86.run"
  cp "$DEMO/site/motifhub/motifhub-setup-x64.run" "$DEMO/site/motifhub/motifhub-setup-x86.run"
  # The program runs a package as root only when its digest matched (or it came over verified
  # HTTPS): the runtime configuration beside the package names the digests, as the maker's does.
  capturo_md5=$(md5sum <"$DEMO/site/capturo/capturo-setup-x64.run" | cut -d' ' -f1)
  motifhub_md5=$(md5sum <"$DEMO/site/motifhub/motifhub-setup-x64.run" | cut -d' ' -f1)
  capturo_sha=$(sha256sum <"$DEMO/site/capturo/capturo-setup-x64.run" | cut -d' ' -f1)
  motifhub_sha=$(sha256sum <"$DEMO/site/motifhub/motifhub-setup-x64.run" | cut -d' ' -f1)
  # On a display the download page shows the maker's banner page (a web view); off screen the
  # window keeps its own picture there.
  local banner="" pages=()
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    write_banner_page "$DEMO/banner.html"
    pages=(--template /capturo/banner.html="$DEMO/banner.html")
    banner="<banner_url>@BASE@/capturo/banner.html</banner_url>"
  fi
  cat >"$DEMO/runtime.xml" <<RUNTIME
<?xml version="1.0" encoding="UTF-8"?>
<vtrp><downloader><expires>$(date -u -d '+1 day' +%Y-%m-%dT%H:%M:%SZ)</expires>
<runtime><version>1.0.0.0</version>
<download_url>@BASE@/capturo/capturo-setup-x86.run</download_url><md5>$capturo_md5</md5>
<download_url_x64>@BASE@/capturo/capturo-setup-x64.run</download_url_x64><md5_64>$capturo_md5</md5_64>
<sha256>$capturo_sha</sha256><sha256_64>$capturo_sha</sha256_64>
$banner
</runtime><bind><item><ProductID>10819</ProductID><ProductName>Veltrin Motif Hub</ProductName>
<ProductExe>VeltrinMotifHub</ProductExe><Url_Down>@BASE@/motifhub/motifhub-setup-x86.run</Url_Down>
<Url_Downx64>@BASE@/motifhub/motifhub-setup-x64.run</Url_Downx64><md5>$motifhub_md5</md5>
<md5_64>$motifhub_md5</md5_64><sha256>$motifhub_sha</sha256><sha256_64>$motifhub_sha</sha256_64>
<ForceInstall>false</ForceInstall><ForkInstall>1</ForkInstall></item>
</bind></downloader></vtrp>
RUNTIME
  rm -f "$DEMO/port"
  # The product's runtime configuration is the static file beside its package, signed as served
  # with the demo's reply key (its signature at the same address + ".sig").
  local throttle=() signing=()
  [ -n "$DEMO_KEY" ] && signing=(--sign-key "$DEMO_KEY" --sign-key-id demo)
  [ "$pace" -gt 0 ] && throttle=(--fault "*=throttle:$pace")
  "$TESTBED" --serve "$DEMO/site" --template /capturo/xml/vtcapturo_official.xml="$DEMO/runtime.xml" \
    "${throttle[@]}" "${signing[@]}" "${pages[@]}" --port-file "$DEMO/port" --time-limit 300 >"$DEMO/testbed4.out" 2>&1 &
  tb=$!
  for _ in $(seq 50); do [ -s "$DEMO/port" ] && break; sleep 0.1; done
  base="http://127.0.0.1:$(cat "$DEMO/port")"
  # The shipped product configuration with its hosts moved to the testbed.
  sed -e "s#https://download.veltrin.example#$base#g" -e "s#https://platform.veltrin.example#$base#g" \
    -e "s#https://www.veltrin.example#$base#g" -e "s#https://support.veltrin.example#$base#g" \
    "$(dirname "$0")/../resources/product.xml" >"$DEMO/res/product.xml"
  # Pages open through the desktop's handler: here one that only writes down what it was given.
  printf '#!/bin/sh\necho "$@" >>"%s"\n' "$DEMO/pages-opened.txt" >"$DEMO/bin/xdg-open"
  chmod +x "$DEMO/bin/xdg-open"
}
stop_site() { kill "$tb" 2>/dev/null; wait "$tb" 2>/dev/null; }

# What the run left behind: the product started as the desktop user, the pages handed to the
# desktop's opener, and the window's steps in the log.
show_run() {
  local started
  started=$(find "$DEMO/root" "$DEMO/apps" -name Capturo.started 2>/dev/null | head -1)
  [ -n "$started" ] && echo "   the product, started as the desktop user, wrote: $(head -1 "$started")"
  [ -s "$DEMO/pages-opened.txt" ] &&
    echo "   pages opened: $(tr '\n' ' ' <"$DEMO/pages-opened.txt" | cut -c1-300)"
  echo "   log of the run ($LOGS/vtNUV.log), the window's steps:"
  # (without a banner address the window keeps its own picture; the log's word for that is left out)
  grep -h -E 'LoadServerXml, reply|check sha256|OnClick|NuvWnd|StartDownTask|InstallTask res|CloseNUV' "$LOGS/vtNUV.log" 2>/dev/null |
    grep -v 'banner' | tail -n 12 | cut -c1-140 | sed 's/^/   | /'
}

# The polkit action for this build's program: started without root from the desktop, it asks
# for the rights with the product's message, and pkexec lets its window reach the display.
install_policy() {
  local actions=/usr/share/polkit-1/actions names
  read -r names _ < <(bash "$(dirname "$0")/packaging_file.sh" --names)
  if [ -d "$actions" ] && [ -w "$actions" ]; then
    bash "$(dirname "$0")/packaging_file.sh" "$(dirname "$0")/../packaging/nuv.policy.in" "$NUV" \
      >"$actions/$names.policy"
    echo "== polkit action installed: $actions/$names.policy (for $NUV)"
  else
    echo "== (polkit is not installed here: pkexec, when there, asks with its general message)"
  fi
}

if [ -x "$TESTBED" ] && [ -x "$PACK" ]; then
  start_site "$PRODUCT_BYTES" "$PACE"
  size_text="$((PRODUCT_BYTES / 1048576)) MiB"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    install_policy
    echo "== 1. the installer's window, Capturo ($size_text) from the local testbed:"
    echo "   tick the agreement, press the install button, then start Capturo"
    PATH="$DEMO/bin:$PATH" "$NUV"
    echo "   exit code $? (0 = the window was left normally)"
    show_run
  else
    echo "== 1. no display: the unattended install of Capturo ($size_text) from the local testbed"
    echo "   nuv Unattended=1 AgreeLicense=1 InstallPath=$DEMO/apps/Capturo Language=ENG"
    # (the analytics collector of the endpoint table is a closed port: its complaints go aside)
    PATH="$DEMO/bin:$PATH" "$NUV" Unattended=1 AgreeLicense=1 InstallPath="$DEMO/apps/Capturo" \
      Language=ENG 2>"$DEMO/unattended.err"
    rc=$?
    echo "   exit code $rc (0 = installed; README: the table of exit codes)"
    [ "$rc" -ne 0 ] && grep -h '^nuv: ' "$DEMO/unattended.err" | sed 's/^/   /'
    echo "   installed files (the product in the chosen folder, the companion app where its setup puts it):"
    (cd "$DEMO" && find apps root/opt -type f 2>/dev/null | sort | sed 's/^/   | /')
    show_run
    stop_site
    if [ -x "$NUVSHOW" ]; then
      echo "== 1b. the same install through the window, drawn off screen: a script presses its"
      echo "   controls as a person would and photographs every page (a fresh machine: its own"
      echo "   registry and system folders)"
      mkdir -p "$DEMO/window/root/var/lib" "$DEMO/window/root/opt"
      start_site "$PRODUCT_BYTES" "$PACE"
      PATH="$DEMO/bin:$PATH" NUV_REGISTRY_DIR="$DEMO/window/registry" \
        NUV_ROOT_PREFIX="$DEMO/window/root" "$NUVSHOW" "$DEMO/pages" 2>"$DEMO/nuvshow.err" |
        sed 's/^/   /'
      echo "   exit code ${PIPESTATUS[0]} (0 = installed and started); pictures of every page in $DEMO/pages/"
    fi
  fi
  stop_site
else
  echo "== 1. (the testbed and the sample setup are not built yet: no install to show)"
fi

echo "== 2. a second start while the first holds the single-instance lock ends with -1"
# The lock is a file of root's that only root can open, as the program makes it.
exec 9>"$NUV_LOCK_DIR/Capturo_nuv.lock"
chmod 600 "$NUV_LOCK_DIR/Capturo_nuv.lock"
flock -n 9
"$NUV" >/dev/null
echo "   exit code $? (255 = -1); log says: $(grep -h 'Already exist' "$LOGS/vtNUV.log")"
exec 9>&-

if [ -x "$TESTBED" ] && [ -x "$NUVGET" ]; then
  echo "== 3. a real download: 256 MiB from the local testbed over 24 connections, throttled per connection"
  rm -f "$DEMO/port"
  "$TESTBED" --generate /pkg/capturo-setup.run=256M --fault '*=throttle:8388608' \
    --port-file "$DEMO/port" --time-limit 300 >"$DEMO/testbed.out" 2>&1 &
  tb=$!
  for _ in $(seq 50); do [ -s "$DEMO/port" ] && break; sleep 0.1; done
  port=$(cat "$DEMO/port")
  md5=$(grep -o 'md5=[0-9a-f]*' "$DEMO/testbed.out" | head -1 | cut -d= -f2)
  "$NUVGET" "http://127.0.0.1:$port/pkg/capturo-setup.run" "$DEMO/downloads" ${md5:+--md5 "$md5"}
  rc=$?
  kill "$tb" 2>/dev/null; wait "$tb" 2>/dev/null
  echo "   nuvget exit code $rc (0 = complete and verified${md5:+ against md5 $md5})"
  ls -l "$DEMO/downloads" | sed 's/^/   | /'
else
  echo "== 3. (the download engine and the testbed are not built yet: no download to show)"
fi
if [ -x "$TESTBED" ] && [ -x "$NUVRUN" ] && [ -x "$PACK" ]; then
  echo "== 4. the same install from the console front (nuvrun, for scripted use): the start-up, then the run"
  echo "   (packages are sample setup programs served by the testbed; the companion app goes to the fork instance)"
  start_site
  PATH="$DEMO/bin:$PATH" "$NUVRUN" --folder "$DEMO/apps" --lang en 2>"$DEMO/nuvrun.err"
  rc=$?
  echo "   nuvrun exit code $rc (0 = every package the run needs installed)"
  # The fork instance installs the companion app on its own; give it its time.
  for _ in $(seq 100); do grep -q 'exit!' "$LOGS/vtForkNUV.log" 2>/dev/null && break; sleep 0.2; done
  echo "   installed files (the product in the chosen folder, the companion app where its setup puts it):"
  (cd "$DEMO" && find apps root/opt -type f 2>/dev/null | sort | sed 's/^/   | /')
  echo "   the product, started as the desktop user, wrote: $(cat "$DEMO"/apps/Veltrin/Capturo/Capturo.started 2>/dev/null)"
  echo "   pages opened: $(tr '\n' ' ' <"$DEMO/pages-opened.txt" 2>/dev/null | cut -c1-300)"
  echo "   log lines of the run ($LOGS/vtNUV.log, vtForkNUV.log):"
  logs=("$LOGS/vtNUV.log" "$LOGS/vtForkNUV.log")
  grep -h -E 'LoadServerXml, reply|check sha256|StartDownTask|InstallTask res|startup ret|browser open' "${logs[@]}" 2>/dev/null |
    cut -c1-160 | sed 's/^/   | /'
  grep -h -A1 'Fork install dependent' "${logs[@]}" 2>/dev/null | sed 's/^/   | /'
  stop_site
else
  echo "== 4. (the console run and the sample setup are not built yet: no install to show)"
fi
if [ -x "$SKINSHOT" ]; then
  echo "== 5. the windows of the skin archive, drawn off screen"
  "$SKINSHOT" "$DEMO/windows" >/dev/null && "$SKINSHOT" "$DEMO/windows" --scale 2 >/dev/null
  echo "   $(ls "$DEMO/windows" | wc -l) pictures in $DEMO/windows/ (the main window's four pages, the mask, the three boxes; @2x at scale 2)"
fi
echo "== demo done; everything it wrote is under $DEMO"
