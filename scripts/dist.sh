#!/usr/bin/env bash
# `make dist`: the files a maker ships, in one archive: the program (its resources compiled in),
# its optional modules, the polkit action, a desktop entry and a short README. Prints the
# archive's size and what the program needs of the system.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
SRC=$(cd "$(dirname "$0")/.." && pwd)
# Where a maker installs it; the polkit action and the desktop entry name this path.
PREFIX=${NUV_DIST_PREFIX:-/opt/capturo-installer}

read -r action desktop name < <(bash "$SRC/scripts/packaging_file.sh" --names)
version=$(readelf -p .nuv_version "$BUILD/src/shell/nuv" | sed -n 's/.*\]  *\([0-9.]*\)$/\1/p' | head -1)

out="$BUILD/dist"
stage="$out/$name"
rm -rf "$stage"
mkdir -p "$stage"
for file in nuv libnuv-webkit.so libnuv-proxy.so; do
  [ -f "$BUILD/src/shell/$file" ] || { echo "dist: $file is not built" >&2; exit 1; }
  strip --strip-unneeded -o "$stage/$file" "$BUILD/src/shell/$file"
done
chmod 0755 "$stage/nuv"
chmod 0644 "$stage"/libnuv-*.so
fill() { bash "$SRC/scripts/packaging_file.sh" "$SRC/packaging/$1" "$PREFIX/nuv"; }
fill nuv.policy.in >"$stage/$action.policy"
fill nuv.desktop.in >"$stage/$desktop"
fill README.txt.in >"$stage/README.txt"
chmod 0644 "$stage/$action.policy" "$stage/$desktop" "$stage/README.txt"

archive="$out/$name-$version-linux-x86_64.tar.gz"
tar -C "$out" --owner=0 --group=0 -czf "$archive" "$name"
echo "archive   $archive ($(stat -c %s "$archive") bytes)"
for file in nuv libnuv-webkit.so libnuv-proxy.so; do
  echo "$(printf '%-17s' "$file") $(stat -c %s "$stage/$file") bytes, $(ldd "$stage/$file" | wc -l) libraries in ldd"
done
