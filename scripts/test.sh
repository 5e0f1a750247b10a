#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test, under the dev
# preset (warnings as errors) and the asan preset (AddressSanitizer and
# UndefinedBehaviorSanitizer). PRESETS="dev" limits the run to one preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
for preset in ${PRESETS:-dev asan}; do
  echo "=== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset" --parallel "$(nproc)"
done
