#!/bin/sh
# fuzz/run.sh SECONDS: builds the fuzz preset and runs hdf_read_fuzz for
# SECONDS over the seeds made by the writer. Crash inputs land in fuzz/.
set -eu

seconds=${1:?usage: fuzz/run.sh SECONDS}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TABLORA_FUZZ_BUILD:-$root/build/fuzz}

cd "$root"
cmake --preset fuzz -B "$build"
cmake --build "$build" --target hdf_read_fuzz
# New inputs go to corpus/ in the build folder; the seeds stay as made.
mkdir -p "$build/fuzz/corpus"
"$build/fuzz/hdf_read_fuzz" -max_total_time="$seconds" -dict="$root/fuzz/hdf.dict" \
  -artifact_prefix="$root/fuzz/" "$build/fuzz/corpus" "$build/fuzz/seeds" "$root/fuzz/regressions"
