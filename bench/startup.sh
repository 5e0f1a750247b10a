#!/usr/bin/env bash
# Times the start-up of Tablora's window against an empty Qt window of the
# same size, both on a real X server (Xvfb), and prints the ratio (target:
# at most 1.3). Each program quits as soon as its window is first exposed.
#
#   bench/startup.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR defaults to build/release (configured with the release preset
# when new); RUNS to 30. Uses hyperfine when it is installed, else a loop.
# Needs: xvfb (xvfb-run).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
runs=${2:-30}

if [[ ${1:-} == --measure ]]; then
  build=$2 runs=$3
  tablora=$build/bench/startup/bench_tablora_startup
  qt=$build/bench/startup/bench_qt_startup
  if command -v hyperfine > /dev/null; then
    json=$(mktemp)
    hyperfine -N --warmup 3 --runs "$runs" --export-json "$json" "$tablora" "$qt" >&2
    python3 - "$json" <<'PY'
import json, sys
tablora, qt = (r["mean"] for r in json.load(open(sys.argv[1]))["results"])
print(f"tablora {tablora * 1000:.1f} ms, empty Qt window {qt * 1000:.1f} ms, ratio {tablora / qt:.2f}")
PY
    rm -f "$json"
  else
    mean_ms() {  # the mean wall time of a program over the runs, in ms
      local start end total=0
      "$1" 2> /dev/null  # warm-up
      for _ in $(seq "$runs"); do
        start=$(date +%s%N); "$1" 2> /dev/null; end=$(date +%s%N)
        total=$((total + end - start))
      done
      echo $((total / runs / 1000000))
    }
    t=$(mean_ms "$tablora"); q=$(mean_ms "$qt")
    echo "tablora $t ms, empty Qt window $q ms, ratio $(python3 -c "print(f'{$t / $q:.2f}')")"
  fi
  exit
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset release -B "$build")
fi
cmake --build "$build" --target bench_tablora_startup bench_qt_startup
QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME="" \
  xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
  "$0" --measure "$build" "$runs"
