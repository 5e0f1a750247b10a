#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, under the dev
# preset (warnings as errors), the asan preset (AddressSanitizer and
# UndefinedBehaviorSanitizer) and the windows preset (MinGW-w64, the tests
# under Wine). PRESETS="dev" limits the run to one preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
for preset in ${PRESETS:-dev asan windows}; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" --parallel "$(nproc)"
done
