#!/usr/bin/env bash
# The largest workbook: a table of 1,048,575 records (the most a worksheet
# holds below its header), written as a workbook and as CSV. Prints the time
# and peak memory of each, and the time of the read-back that every workbook
# passes before it is saved (included in the workbook's); the workbook is
# made in constant memory mode, so its peak stays near the input's size.
#   - workbook peak memory at most the input's size + 32 MiB
# Exits 1 if the target is missed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
make_table_file 1048575

hyperfine --style basic --warmup 1 --runs "${RUNS:-3}" --export-csv "$work/workbook.csv" \
  -n workbook "$tool $work/table.hdf $work/out.xlsx" \
  -n csv "$tool $work/table.hdf $work/out.csv" \
  -n read-back "$bin/bench/check-workbook $work/out.xlsx 1048575"

peak_kib() {  # the peak resident memory of a command, in KiB
  /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null
  tail -n 1 "$work/peak.txt"
}
workbook_peak=$(peak_kib "$tool" "$work/table.hdf" "$work/out.xlsx")
csv_peak=$(peak_kib "$tool" "$work/table.hdf" "$work/out.csv")
input_bytes=$(stat -c %s "$work/table.hdf")
workbook_bytes=$(stat -c %s "$work/out.xlsx")

awk -F, -v wpeak="$workbook_peak" -v cpeak="$csv_peak" -v input="$input_bytes" \
    -v size="$workbook_bytes" '
  FNR > 1 { median[$1] = $4 }
  END {
    printf "input %.1f MiB, workbook %.1f MiB\n", input / 1048576, size / 1048576
    printf "median times: workbook %.2f s (of which the read-back %.2f s), CSV %.2f s\n",
      median["workbook"], median["read-back"], median["csv"]
    printf "peak memory: workbook %.1f MiB, CSV %.1f MiB\n", wpeak / 1024, cpeak / 1024
    limit = input / 1024 + 32 * 1024
    ok = wpeak <= limit
    printf "%-44s %s\n", sprintf("workbook peak memory (target <= %.0f MiB)", limit / 1024) ": " \
      sprintf("%.1f MiB", wpeak / 1024), ok ? "ok" : "MISSED"
    exit !ok
  }' "$work/workbook.csv"
