#!/usr/bin/env bash
# The page in the browser against tablora-export, on the same 64 MiB
# provider table (4,194,304 records, 199 MiB of CSV): the page from choosing
# the file in Open HDF to the CSV downloaded whole, in Debian's headless
# Chromium (bench/page_bench.js, each round in a fresh browser); the program
# from its start to the CSV saved (each round the median of three runs).
# Target: the page at most 10x the program. Each is run ROUNDS times
# (default 5); the ratio is of the medians. Beside them, the page's floor (bench/page_floor.html): the same
# file read whole and as many bytes downloaded, in the same browser, with
# nothing else; what the page takes beyond it is its own. Prints the
# figures; exits 1 if the target is missed.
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

# The program, the page and its floor in turns, the pages one round each in
# a fresh browser, so that all three meet the same load.
: >"$work/cli.rounds"
: >"$work/page.rounds"
: >"$work/floor.rounds"
for ((round = 1; round <= rounds; ++round)); do
  hyperfine -N --style none --warmup 1 --runs 3 --export-csv "$work/cli.csv" \
    "$tool $work/table.hdf $work/out.csv" >/dev/null
  awk -F, 'FNR == 2 { print $4 }' "$work/cli.csv" >>"$work/cli.rounds"
  for name in page floor; do
    file=$page
    [ "$name" = floor ] && file=bench/page_floor.html
    node bench/page_bench.js "$file" "$work/table.hdf" "$work/table.csv" \
      "$work/node/node_modules" "$work/page" 1 >>"$work/$name.rounds"
  done
done
median() {
  sort -n "$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

awk -v cli="$(median "$work/cli.rounds")" -v page="$(median "$work/page.rounds")" \
    -v floor="$(median "$work/floor.rounds")" \
    -v page_rounds="$(tr '\n' ' ' <"$work/page.rounds")" \
    -v cli_rounds="$(tr '\n' ' ' <"$work/cli.rounds")" \
    -v floor_rounds="$(tr '\n' ' ' <"$work/floor.rounds")" 'BEGIN {
  ratio = page / cli
  printf "tablora-export FILE OUT.csv:             %.3f s (median; rounds: %s)\n", cli, cli_rounds
  printf "the page, choosing FILE to the download: %.3f s (median; rounds: %s)\n", page, page_rounds
  printf "its floor, FILE read and as much saved:  %.3f s (median; rounds: %s)\n", floor, floor_rounds
  printf "ratio: %.1fx (target: at most 10x); the floor alone: %.1fx\n", ratio, floor / cli
  exit ratio <= 10 ? 0 : 1
}'
