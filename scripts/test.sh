#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, under the dev
# preset (warnings as errors), the asan preset (AddressSanitizer and
# UndefinedBehaviorSanitizer), the windows preset (MinGW-w64, the tests
# under Wine) and the wasm preset (the page in the browser, tested in
# headless Chromium). PRESETS="dev" limits the run to one preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
# The wasm preset first: the packages that the others' tests make hold its
# page (cmake/page.cmake).
for preset in ${PRESETS:-wasm dev asan windows}; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" --parallel "$(nproc)"
done
