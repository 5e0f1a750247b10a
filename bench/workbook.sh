#!/usr/bin/env bash
# Workbooks: tablora-export against a Python script with Debian's
# python3-xlsxwriter in constant_memory mode writing the same cells (text
# cells, the header bold and frozen: bench/xlsxwriter_workbook.py), side by
# side in one hyperfine run each, on tables of 262,144 and 1,048,575
# records (the most a worksheet holds below its header). tablora-export's
# time includes the read-back that every workbook passes before it is
# saved. Timed too, for comparison: CSV, and check-workbook, the check of
# any workbook (every part parsed, the sheet's rows counted), which the
# tests use and which is slower than the export's own read-back of what it
# wrote (its sheet compared byte for byte). Each workbook is read back by
# openpyxl too (tests/tools/check_workbook.py --cells-only), every cell the
# text of the CSV's field: the largest tables, which the tests leave to
# this script. Targets:
#   - tablora-export at least 20 times as fast as the Python script, at
#     each size (the ratio of the medians)
#   - peak memory of a workbook saved to a file at most the input's size +
#     32 MiB; to standard output (held whole until it is checked), at most
#     the input's size + the workbook's + 32 MiB
# Exits 1 if a target is missed. RUNS sets the runs of each command (3).
set -euo pipefail
. "$(dirname "$0")/common.sh"
python=/usr/bin/python3  # Debian's, which has python3-xlsxwriter
"$python" -c 'import xlsxwriter' 2>/dev/null || {
  echo "Debian's python3-xlsxwriter is missing (scripts/debian-test-packages.txt)" >&2
  exit 2
}

peak_kib() {  # the peak resident memory of a command, in KiB
  /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null
  tail -n 1 "$work/peak.txt"
}

missed=0
for records in 262144 1048575; do
  make_table_file "$records"
  hyperfine -N --style basic --warmup 1 --runs "${RUNS:-3}" --export-csv "$work/workbook.csv" \
    -n tablora "$tool $work/table.hdf $work/out.xlsx" \
    -n python "$python bench/xlsxwriter_workbook.py $work/table.bin $work/python.xlsx" \
    -n read-back "$bin/bench/check-workbook $work/out.xlsx $records" \
    -n csv "$tool $work/table.hdf $work/out.csv" >"$work/hyperfine-$records.txt"
  tablora_peak=$(peak_kib "$tool" "$work/table.hdf" "$work/out.xlsx")
  stream_peak=$(peak_kib "$tool" --format xlsx "$work/table.hdf" -)
  python_peak=$(peak_kib "$python" bench/xlsxwriter_workbook.py "$work/table.bin" "$work/python.xlsx")
  awk -F, -v records="$records" -v tpeak="$tablora_peak" -v ppeak="$python_peak" \
      -v speak="$stream_peak" \
      -v input="$(stat -c %s "$work/table.hdf")" -v size="$(stat -c %s "$work/out.xlsx")" \
      -v psize="$(stat -c %s "$work/python.xlsx")" '
    FNR > 1 { median[$1] = $4 }
    END {
      printf "%d records: input %.1f MiB; workbooks: Tablora %.1f MiB, Python %.1f MiB\n",
        records, input / 1048576, size / 1048576, psize / 1048576
      printf "  median times: Tablora %.2f s, Python %.2f s; CSV %.2f s, check-workbook %.2f s\n",
        median["tablora"], median["python"], median["csv"], median["read-back"]
      printf "  peak memory: Tablora %.1f MiB (to standard output %.1f MiB), Python %.1f MiB\n",
        tpeak / 1024, speak / 1024, ppeak / 1024
      ratio = median["python"] / median["tablora"]
      fast = ratio >= 20
      printf "  %-60s %s\n", "Python / Tablora (target >= 20): " sprintf("%.1f", ratio),
        fast ? "ok" : "MISSED"
      limit = input / 1024 + 32 * 1024
      small = tpeak <= limit
      printf "  %-60s %s\n", sprintf("Tablora peak memory (target <= %.0f MiB): %.1f MiB",
        limit / 1024, tpeak / 1024), small ? "ok" : "MISSED"
      streamLimit = limit + size / 1024
      streamSmall = speak <= streamLimit
      printf "  %-60s %s\n", sprintf("to standard output (target <= %.0f MiB): %.1f MiB",
        streamLimit / 1024, speak / 1024), streamSmall ? "ok" : "MISSED"
      exit !(fast && small && streamSmall)
    }' "$work/workbook.csv" || missed=1
  if "$python" tests/tools/check_workbook.py --cells-only "$work/out.xlsx" "$work/out.csv"; then
    echo "  openpyxl reads every cell as the CSV's text: ok"
  else
    echo "  openpyxl reads every cell as the CSV's text: MISSED"
    missed=1
  fi
done
exit "$missed"
