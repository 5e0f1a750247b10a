#!/usr/bin/env bash
# Benchmarks tablora-export on one file with a 4-million-record (64 MiB)
# provider table, against programs doing comparable work on the same data,
# and checks the targets:
#   - reading the file (HDF_Read, via --list) at most 1.2x read-floor, the
#     least this design can do (bench/read_floor.cpp); against cat for
#     comparison
#   - the export to /dev/null at most 0.10x xxd -u -g 2 -c 16 on the
#     table's bytes to /dev/null
#   - the durable export at most 1.5x a durable copy of the finished CSV
#     (cp + sync)
#   - peak memory at most the input's size + 8 MiB
# Each comparison is paired: its commands are timed in one hyperfine run,
# ROUNDS times over (default 5), and the ratio is the median of the rounds'
# ratios of medians. Prints the figures; exits 1 if a target is missed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
make_table_file "${RECORDS:-4194304}"
"$tool" "$work/table.hdf" "$work/table.csv"
floor=$bin/bench/read-floor
rounds=${ROUNDS:-5}

# compare NAME RUNS COMMAND...: times the commands (the first is the one
# measured, the others what it is measured against) ROUNDS times in one
# hyperfine run each, without a shell; writes one line per round to
# $work/NAME.rounds: the median of each command, in seconds.
compare() {
  local name=$1 runs=$2
  shift 2
  : >"$work/$name.rounds"
  for ((round = 1; round <= rounds; round++)); do
    hyperfine -N --style none --warmup 2 --runs "$runs" --export-csv "$work/$name.csv" "$@" >/dev/null
    awk -F, 'FNR > 1 { printf "%s%s", sep, $4; sep = " " } END { print "" }' "$work/$name.csv" \
      >>"$work/$name.rounds"
  done
}

# Reading first, on a quiet machine: the export's writes leave the kernel
# flushing in the background for a while.
sync
compare read 30 "$tool --list $work/table.hdf" "$floor $work/table.hdf" "cat $work/table.hdf"
compare stdout 10 "$tool $work/table.hdf -" "xxd -u -g 2 -c 16 $work/table.bin"
# The durable copy needs a shell: hyperfine subtracts the shell's start.
hyperfine --style none --warmup 1 --runs "${RUNS:-7}" --export-csv "$work/durable.csv" \
  "$tool $work/table.hdf $work/out.csv" \
  "cp $work/table.csv $work/copy.csv && sync $work/copy.csv" >/dev/null
awk -F, 'FNR > 1 { printf "%s%s", sep, $4; sep = " " } END { print "" }' "$work/durable.csv" \
  >"$work/durable.rounds"

/usr/bin/time -v "$tool" "$work/table.hdf" "$work/out.csv" 2>"$work/time.txt"
peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
input_bytes=$(stat -c %s "$work/table.hdf")
csv_bytes=$(stat -c %s "$work/table.csv")

echo "input $((input_bytes >> 20)) MiB, CSV $((csv_bytes >> 20)) MiB, $rounds rounds;" \
  "$(nproc) cores: $(awk -F': ' '/model name/ {print $2; exit}' /proc/cpuinfo)"
awk -v peak="$peak_kib" -v input="$input_bytes" -v work="$work" '
  # Per round: the first median over the one in column `against`.
  function ratios(file, against,   line, fields, n) {
    n = 0
    while ((getline line < file) > 0) {
      split(line, fields, " ")
      r[++n] = fields[1] / fields[against]
      ms[n] = fields[1] * 1000
      other[n] = fields[against] * 1000
    }
    close(file)
    return n
  }
  function median(values, n,   i, j, t, sorted) {
    for (i = 1; i <= n; i++) sorted[i] = values[i]
    for (i = 2; i <= n; i++)
      for (j = i; j > 1 && sorted[j - 1] > sorted[j]; j--) {
        t = sorted[j]; sorted[j] = sorted[j - 1]; sorted[j - 1] = t
      }
    return n % 2 ? sorted[(n + 1) / 2] : (sorted[n / 2] + sorted[n / 2 + 1]) / 2
  }
  function range(values, n,   i, low, high) {
    low = high = values[1]
    for (i = 2; i <= n; i++) { if (values[i] < low) low = values[i]; if (values[i] > high) high = values[i] }
    return sprintf("%.2f-%.2f", low, high)
  }
  # Prints the pair, checks the median ratio against limit (none if 0).
  function pair(name, file, against, limit,   n, m) {
    delete r; delete ms; delete other
    n = ratios(file, against)
    m = median(r, n)
    printf "%-46s %5.2fx (rounds %s; %.1f ms against %.1f ms)  %s\n", name, m, range(r, n),
      median(ms, n), median(other, n), limit == 0 ? "" : m <= limit ? "ok" : "MISSED"
    if (limit != 0 && m > limit) missed = 1
  }
  BEGIN {
    pair("--list against read-floor (target <= 1.2x)", work "/read.rounds", 2, 1.2)
    pair("--list against cat", work "/read.rounds", 3, 0)
    pair("export to /dev/null against xxd (<= 0.10x)", work "/stdout.rounds", 2, 0.10)
    pair("durable export against cp + sync (<= 1.5x)", work "/durable.rounds", 2, 1.5)
    limit = input / 1024 + 8 * 1024
    ok = peak <= limit
    printf "%-46s %.1f MiB (target <= %.0f MiB)  %s\n", "peak memory of the export", peak / 1024,
      limit / 1024, ok ? "ok" : "MISSED"
    exit missed || !ok
  }'
