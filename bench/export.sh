#!/usr/bin/env bash
# Benchmarks tablora-export on one file with a 4-million-record (64 MiB)
# provider table, against other programs doing comparable work on the same
# data, and checks the targets:
#   - at least 5x faster than xxd -u -g 2 -c 16 on the table's bytes
#   - at most 1.5x the time of a durable copy of the finished CSV (cp + sync)
#   - peak memory at most the input's size + 32 MiB
#   - reading the file (HDF_Read, via --list) at most 3x cat FILE > /dev/null
# Prints the figures; exits 1 if a target is missed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
make_table_file "${RECORDS:-4194304}"
"$tool" "$work/table.hdf" "$work/table.csv"

# Reading first, on a quiet machine: the export's writes leave the kernel
# flushing in the background for a while.
sync
hyperfine --style basic --warmup 3 --runs 30 --export-csv "$work/read.csv" \
  -n read "$tool --list $work/table.hdf" \
  -n cat "cat $work/table.hdf > /dev/null"
hyperfine --style basic --warmup 1 --runs "${RUNS:-7}" --export-csv "$work/write.csv" \
  -n export "$tool $work/table.hdf $work/out.csv" \
  -n xxd "xxd -u -g 2 -c 16 $work/table.bin > $work/xxd.txt" \
  -n durable-copy "cp $work/table.csv $work/copy.csv && sync $work/copy.csv"

/usr/bin/time -v "$tool" "$work/table.hdf" "$work/out.csv" 2>"$work/time.txt"
peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
input_bytes=$(stat -c %s "$work/table.hdf")
csv_bytes=$(stat -c %s "$work/table.csv")

awk -F, -v peak="$peak_kib" -v input="$input_bytes" -v csv="$csv_bytes" '
  FNR > 1 { median[$1] = $4 }
  function check(name, figure, ok) {
    printf "%-44s %s\n", name ": " figure, ok ? "ok" : "MISSED"
    if (!ok) missed = 1
  }
  END {
    printf "\ninput %.1f MiB, CSV %.1f MiB\n", input / 1048576, csv / 1048576
    printf "median times: export %.3f s, xxd %.3f s, durable copy %.3f s, read %.3f s, cat %.3f s\n\n",
      median["export"], median["xxd"], median["durable-copy"], median["read"], median["cat"]
    x = median["xxd"] / median["export"]
    check(sprintf("export faster than xxd (target >= 5x)"), sprintf("%.1fx", x), x >= 5)
    c = median["export"] / median["durable-copy"]
    check(sprintf("export vs durable copy (target <= 1.5x)"), sprintf("%.2fx", c), c <= 1.5)
    limit = input / 1024 + 32 * 1024
    check(sprintf("peak memory (target <= %.0f MiB)", limit / 1024), sprintf("%.1f MiB", peak / 1024), peak <= limit)
    r = median["read"] / median["cat"]
    check(sprintf("read vs cat (target <= 3x)"), sprintf("%.2fx", r), r <= 3)
    exit missed
  }' "$work/read.csv" "$work/write.csv"
