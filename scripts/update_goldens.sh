#!/usr/bin/env bash
# Rewrites the golden pictures from the current build: the toolkit's off-screen renders
# (tests/fixtures/toolkit_golden/) and the main window's pages at scale 2 as a whole run shows
# them (tests/fixtures/window_golden/). Look at every picture it writes before committing them.
set -euo pipefail
BUILD=${1:-build}
cmake --build "$BUILD" --target toolkit_tests window_tests -j"$(nproc)" >/dev/null
NUV_UPDATE_GOLDENS=1 "$BUILD/tests/toolkit/toolkit_tests" --gtest_filter='Windows/GoldenTest.*' |
  grep -o 'wrote .*' || true
NUV_UPDATE_GOLDENS=1 "$BUILD/tests/window/window_tests" --gtest_filter='HighDpiTest.*' |
  grep -o 'wrote .*' || true
