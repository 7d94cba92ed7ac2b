#!/usr/bin/env bash
# Photographs the window in every language the product offers (the languages test of the window
# runs) and puts the start, download, failed and after pages of each language side by side in
# docs/languages.png, one row per language. Usage: scripts/contact_sheet.sh [build folder]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$build/tests/window/window_tests" --gtest_filter='LanguagesTest.*' >/dev/null
shots="$build/screenshots/window/EveryPageAndBoxShowsTheSessionsLanguageAndItsTextsFit"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

languages=(en de fr it pt es ja zh-Hant zh-Hans ko)
pages=(before download failed after)
rows=()
for language in "${languages[@]}"; do
  cells=()
  # The row's label: the language's tag, in the sheet's margin.
  pbmtext " $language " | pamscale 2 2>/dev/null | pnmpad -white -width 180 -height 200 -halign 0 -valign 0.5 \
    | pgmtoppm white >"$work/$language-label.ppm"
  cells+=("$work/$language-label.ppm")
  for page in "${pages[@]}"; do
    pngtopnm "$shots/$language-$page.png" | pamscale 0.5 | pnmpad -white -left 4 -right 4 -top 4 \
      -bottom 4 >"$work/$language-$page.ppm"
    cells+=("$work/$language-$page.ppm")
  done
  pnmcat -white -lr -jcenter "${cells[@]}" >"$work/$language.ppm"
  rows+=("$work/$language.ppm")
done
pnmcat -white -tb "${rows[@]}" | pnmtopng -compression 9 >"$root/docs/languages.png"
echo "docs/languages.png"
