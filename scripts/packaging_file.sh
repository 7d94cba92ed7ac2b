#!/usr/bin/env bash
# Prints one of packaging/*.in filled in for the product of resources/product.xml and the
# program at PROGRAM: packaging_file.sh TEMPLATE PROGRAM. With --names, prints the action id,
# the desktop entry's file name and the archive's base name instead.
set -euo pipefail
SRC=$(cd "$(dirname "$0")/.." && pwd)
product=$(sed -n 's:.*<ProductName>\(.*\)</ProductName>.*:\1:p' "$SRC/resources/product.xml" | head -1)
brand=$(sed -n 's:.*<ProductBrand>\(.*\)</ProductBrand>.*:\1:p' "$SRC/resources/product.xml" | head -1)
lower() { tr '[:upper:] ' '[:lower:]-' <<<"$1"; }
action="com.$(lower "$brand").$(lower "$product").installer"
desktop="$(lower "$product")-installer.desktop"
if [ "$1" = --names ]; then
  echo "$action $desktop $(lower "$product")-installer"
  exit 0
fi
sed -e "s#@PRODUCT@#$product#g" -e "s#@BRAND@#$brand#g" -e "s#@ACTION@#$action#g" \
  -e "s#@PROGRAM@#$2#g" -e "s#@DESKTOP@#$desktop#g" "$1"
