#!/usr/bin/env bash
# From the archive to the window on a fresh Debian root that has GTK 3 and no WebKit: builds a
# minimal root with mmdebstrap (from the package archive this machine's apt uses), unpacks the
# archive of `make dist` into it, and under Xvfb starts the program there as an ordinary user
# (pkexec played by sudo: the program again as root, clean environment, PKEXEC_UID) and as root.
# The window must appear both times. Writes RESULTS.md and the screenshots beside this script.
# Not run by CI (it needs the package archive); run as root: bench/fresh_root/run.sh [BUILD]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
SRC=$(cd "$HERE/../.." && pwd)
WORK=${FRESH_ROOT_WORK:-$BUILD/fresh_root}
SUITE=${FRESH_ROOT_SUITE:-bookworm}
ROOT=$WORK/root
PREFIX=/opt/capturo-installer
mkdir -p "$WORK"

# Bench-only tools, installed here rather than by bootstrap.
for tool in mmdebstrap xauth; do
  command -v "$tool" >/dev/null && continue
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
done

NUV_DIST_PREFIX=$PREFIX bash "$SRC/scripts/dist.sh" "$BUILD" >"$WORK/dist.txt"
archive=$(ls -t "$BUILD"/dist/*.tar.gz | head -1)
read -r _ _ name < <(bash "$SRC/scripts/packaging_file.sh" --names)

# The root: minbase, GTK 3, the libraries the program links, fonts for its text, sudo to play
# pkexec. No WebKit, no libproxy (nothing recommends is installed).
if [ ! -x "$ROOT/usr/bin/sudo" ]; then
  rm -rf "$ROOT"
  mmdebstrap --variant=minbase --skip=check/empty \
    --include=libgtk-3-0,libcurl4,libsqlite3-0,libzip4,libcjson1,libssl3,fonts-noto-cjk,sudo \
    "$SUITE" "$ROOT" /etc/apt/sources.list.d/debian.sources >"$WORK/mmdebstrap.log" 2>&1
fi
rm -rf "$ROOT$PREFIX" "$ROOT/opt/loopback" "$ROOT/tmp/"nuv-*
tar -C "$ROOT/opt" -xzf "$archive"
[ "$ROOT/opt/$name" = "$ROOT$PREFIX" ] || mv "$ROOT/opt/$name" "$ROOT$PREFIX"
# Every endpoint on a closed loopback port: the runs below send nothing anywhere (they also run
# in a network namespace of their own with only loopback).
cp -r "$SRC/tests/fixtures/loopback" "$ROOT/opt/loopback"
chroot "$ROOT" id alice >/dev/null 2>&1 || chroot "$ROOT" useradd -m -s /bin/sh alice
cat >"$ROOT/usr/local/bin/pkexec" <<'PKEXEC'
#!/bin/sh
# pkexec, played by sudo: the program again as root with a clean environment and PKEXEC_UID.
echo "pkexec $*" >>/tmp/pkexec-standin.log
exec sudo -n /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin PKEXEC_UID="$(id -u)" \
  NUV_RESOURCE_DIR=/opt/loopback GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
  DBUS_SESSION_BUS_ADDRESS=disabled: "$@"
PKEXEC
chmod 0755 "$ROOT/usr/local/bin/pkexec"
echo "alice ALL=(root) NOPASSWD: /usr/bin/env" >"$ROOT/etc/sudoers.d/pkexec-standin"
chmod 0440 "$ROOT/etc/sudoers.d/pkexec-standin"

# The display: Xvfb on this machine with a cookie; the user has it in its home, root its own.
display=:$((90 + RANDOM % 100))
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
rm -f "$WORK/xauth"
xauth -q -f "$WORK/xauth" add "$display" . "$cookie" 2>/dev/null
Xvfb "$display" -nolisten tcp -auth "$WORK/xauth" -screen 0 1024x768x24 >"$WORK/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -S "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
install -o "$(chroot "$ROOT" id -u alice)" -g "$(chroot "$ROOT" id -g alice)" -m 0600 \
  "$WORK/xauth" "$ROOT/home/alice/.Xauthority"
install -m 0600 "$WORK/xauth" "$ROOT/root/.Xauthority"
export DISPLAY=$display XAUTHORITY=$WORK/xauth

# run_in_root WHO PICTURE: the program in the root (own mount and network namespaces), until its
# window shows; then a screenshot of the screen and the end of the run.
run_in_root() {
  local who=$1 picture=$2 env
  if [ "$who" = root ]; then
    env="HOME=/root XAUTHORITY=/root/.Xauthority NUV_RESOURCE_DIR=/opt/loopback"
  else
    env="HOME=/home/alice XAUTHORITY=/home/alice/.Xauthority"
  fi
  setsid unshare --mount --net --propagation private -- sh -c '
    ip link set lo up 2>/dev/null || true
    mount -t proc proc "$1/proc" && mount --rbind /dev "$1/dev" &&
      mount --bind /tmp/.X11-unix "$1/tmp/.X11-unix" &&
      exec chroot --userspec="$2:$2" "$1" /usr/bin/env -i PATH=/usr/local/bin:/usr/bin:/bin \
        DISPLAY="$3" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 DBUS_SESSION_BUS_ADDRESS=disabled: \
        $4 "$5/nuv"' sh "$ROOT" "$who" "$display" "$env" "$PREFIX" >"$WORK/$who.out" 2>&1 &
  local run=$!
  local shown=no
  # xdotool stops with an X error when a window it walks goes away meanwhile (GTK makes and
  # drops helper windows while the window comes up): searched again until a minute has passed.
  for _ in $(seq 120); do
    if xdotool search --onlyvisible --name '^Capturo$' >/dev/null 2>&1; then
      shown=yes
      break
    fi
    sleep 0.5
  done
  if [ "$shown" = yes ]; then
    sleep 2  # the first frames of the window (the screenshot is a record, not a check)
    xwd -root -silent | xwdtopnm 2>/dev/null | pnmtopng >"$HERE/$picture.png"
  fi
  kill -- -"$run" 2>/dev/null || true
  wait "$run" 2>/dev/null || true
  # sudo gives the elevated program a process group of its own: it is ended by its id.
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$ROOT$PREFIX/nuv" ] || continue
    pid=${exe#/proc/}
    kill "${pid%/exe}" 2>/dev/null || true
  done
  cp "$ROOT/tmp/nuv-0/Veltrin/NUV/vtNUV.log" "$WORK/$who-root.log" 2>/dev/null || true
  echo "$shown"
}

mkdir -p "$ROOT/tmp/.X11-unix"
as_user=$(run_in_root alice window-as-user)
as_root=$(run_in_root root window-as-root)

installed() {
  chroot "$ROOT" dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q 'install ok installed' &&
    echo yes || echo no
}
user_log=$ROOT/tmp/nuv-$(chroot "$ROOT" id -u alice)/Veltrin/NUV/vtNUV.log
{
  echo "# The archive on a fresh Debian root without WebKit"
  echo
  echo "Recorded by \`bench/fresh_root/run.sh\` on $(date -u +%Y-%m-%d) (load average $(cut -d' ' -f1-3 /proc/loadavg))."
  echo "Root: \`mmdebstrap --variant=minbase\` of $SUITE with libgtk-3-0, libcurl4, libsqlite3-0, libzip4,"
  echo "libcjson1, libssl3, fonts-noto-cjk and sudo: $(chroot "$ROOT" dpkg-query -W | wc -l) packages,"
  echo "$(du -sm "$ROOT" | cut -f1) MiB; WebKitGTK installed: $(installed 'libwebkit2gtk*'); libproxy installed: $(installed 'libproxy1*')."
  echo
  echo "| Figure | Value |"
  echo "|---|---|"
  echo "| archive | \`$(basename "$archive")\`, $(stat -c %s "$archive") bytes |"
  echo "| libraries the program needs (\`ldd nuv\` in the root) | $(chroot "$ROOT" ldd "$PREFIX/nuv" | wc -l), none missing: $(chroot "$ROOT" ldd "$PREFIX/nuv" | grep -c 'not found' | sed 's/^0$/yes/') |"
  echo "| its direct needs (\`readelf -d\`, NEEDED) | $(readelf -d "$ROOT$PREFIX/nuv" | grep -c NEEDED): $(readelf -d "$ROOT$PREFIX/nuv" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ') |"
  echo "| libnuv-webkit.so in the root | $(chroot "$ROOT" ldd "$PREFIX/libnuv-webkit.so" | grep -c 'not found') libraries not found |"
  echo "| libnuv-proxy.so in the root | $(chroot "$ROOT" ldd "$PREFIX/libnuv-proxy.so" | grep -c 'not found') libraries not found |"
  echo "| window as an ordinary user (through the pkexec stand-in) | $as_user |"
  echo "| window as root | $as_root |"
  echo
  echo "The user's start (its log):"
  echo
  echo '```'
  grep -h -E 'start, fork|not root|elevated|administrator' "$user_log" 2>/dev/null | cut -c1-200 | head -5
  echo '```'
  echo
  for who in alice root; do
    [ "$who" = alice ] && echo "The elevated start (root's log):" || echo "The start as root (its log):"
    echo
    echo '```'
    grep -h -E 'start, fork|display of|window host|web views|proxy, module|NuvWnd handle' \
      "$WORK/$who-root.log" 2>/dev/null | cut -c1-220 | head -20
    echo '```'
    echo
  done
  echo
  echo "| As the user, through pkexec | As root |"
  echo "|---|---|"
  echo "| ![as user](window-as-user.png) | ![as root](window-as-root.png) |"
} >"$HERE/RESULTS.md"
cat "$HERE/RESULTS.md"
[ "$as_user" = yes ] && [ "$as_root" = yes ]
