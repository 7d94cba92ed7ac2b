#!/usr/bin/env bash
# Redraws the README's pictures of the windows (docs/screenshots/) from the skin archive embedded
# in the build. Run it again whenever the skin documents or the artwork change.
set -euo pipefail
BUILD=${1:-build}
here=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$BUILD" --target skinshot -j"$(nproc)" >/dev/null
out="$here/docs/screenshots"
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$BUILD/tools/skinshot/skinshot" "$tmp" >/dev/null
for name in main-before main-download main-after main-failed mask messagebox privacybox redeembox; do
  cp "$tmp/$name.png" "$out/$name.png"
done
echo "wrote $(ls "$out" | wc -l) pictures to $out"

# The window's pages and boxes as a run shows them: photographed by the whole-run tests.
cmake --build "$BUILD" --target window_tests -j"$(nproc)" >/dev/null
(cd "$BUILD" && ./tests/window/window_tests \
  --gtest_filter='*ANormalInstall*:*NeverComes*:*WithoutTheAgreement*:*CannotBeWritten*:*TheRunsPagesAreCrisp*' >/dev/null)
shots="$BUILD/screenshots/window"
normal="$shots/ANormalInstallGoesFromTheStartPageToTheStartedProduct"
cp "$normal/1-before.png" "$out/run-1-before.png"
cp "$normal/2-download.png" "$out/run-2-download.png"
cp "$normal/3-after.png" "$out/run-3-after.png"
cp "$shots/TheRunsPagesAreCrispAtScaleTwoAndInTheirPlaces/before@2x.png" "$out/run-1-before@2x.png"
cp "$shots/APackageThatNeverComesEndsOnTheFailedPageAndTheReportReachesSupport/failed-with-contact.png" \
  "$out/run-failed.png"
cp "$shots/WithoutTheAgreementThePrivacyBoxAsksAndNotAgreeingStartsNothing/privacy-box.png" \
  "$out/run-privacy-box.png"
cp "$shots/AFolderThatCannotBeWrittenAsksForAnotherOne/settings.png" "$out/run-settings.png"
echo "and the pictures of a run through the window"

# The same windows photographed from the screen of a real display (the root window), not from the
# window's own buffer: a bare X server, X with a window manager and a compositing manager, and a
# headless Wayland compositor (through its Xwayland).
cmake --build "$BUILD" --target window_gtk_tests -j"$(nproc)" >/dev/null
(cd "$BUILD" && ctest -R '^window_gtk(_composited|_wayland)?$' -j3 >/dev/null)
screen="$BUILD/screenshots/window_gtk"
for desktop in Scale1:bare-x Composited:composited-x Wayland:wayland; do
  from="$screen/${desktop%%:*}"
  to="$out/screen-${desktop##*:}"
  cp "$from/5-privacy-box.png" "$to-privacy-box.png"
  cp "$from/6-download.png" "$to-download.png"
  cp "$from/2-close-question.png" "$to-close-question.png"
done
echo "and the photographs of the screen"
