#!/usr/bin/env bash
# The page in the browser against tablora-export, on the same 64 MiB
# provider table (4,194,304 records, 199 MiB of CSV): the page from choosing
# the file in Open HDF to the CSV downloaded whole, in Debian's headless
# Chromium (bench/page_bench.js, each round in a fresh page); the program
# from its start to the CSV saved. Target: the page at most 10x the
# program. Each is run ROUNDS times (default 5); the ratio is of the
# medians. Prints the figures; exits 1 if the target is missed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
rounds=${ROUNDS:-5}
cmake --preset wasm >/dev/null
cmake --build --preset wasm --target tablora_page >/dev/null
page=build/wasm/web/tablora.html
make_table_file "${RECORDS:-4194304}"
"$tool" "$work/table.hdf" "$work/table.csv"
cmake -DNPM="$(command -v npm)" -DSOURCE=tests/web -DDEST="$work/node" \
  -P cmake/npm_ci.cmake >/dev/null

hyperfine -N --style none --warmup 1 --runs "$rounds" --export-csv "$work/cli.csv" \
  "$tool $work/table.hdf $work/out.csv" >/dev/null
cli=$(awk -F, 'FNR == 2 { print $4 }' "$work/cli.csv")
node bench/page_bench.js "$page" "$work/table.hdf" "$work/table.csv" \
  "$work/node/node_modules" "$work/page" "$rounds" >"$work/page.rounds"
page_median=$(sort -n "$work/page.rounds" | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')

awk -v cli="$cli" -v page="$page_median" -v rounds="$(tr '\n' ' ' <"$work/page.rounds")" 'BEGIN {
  ratio = page / cli
  printf "tablora-export FILE OUT.csv:             %.3f s (median)\n", cli
  printf "the page, choosing FILE to the download: %.3f s (median; rounds: %s)\n", page, rounds
  printf "ratio: %.1fx (target: at most 10x)\n", ratio
  exit ratio <= 10 ? 0 : 1
}'
