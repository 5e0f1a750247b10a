#!/usr/bin/env bash
# Workbooks of tablora-export.exe under Wine, read back by openpyxl on the
# Linux side (check_workbook.py, with Debian's python3): for every sample
# that has a table, and for a table of words that spreadsheets take for
# numbers when they read CSV, made by make-words-table.exe. Each table is
# exported twice, to out.xlsx and to out.csv, and every cell of the
# workbook must be the text of the CSV's field.
#   workbook_read_back_test.sh PROGRAM MAKE_WORDS_TABLE CHECK_SCRIPT EXAMPLES EMULATOR...
# EMULATOR... runs a Windows program (run-under-wine.sh and its prefix).
set -euo pipefail
[ $# -ge 5 ] || {
  echo "Usage: $0 PROGRAM MAKE_WORDS_TABLE CHECK_SCRIPT EXAMPLES EMULATOR..." >&2
  exit 2
}
program=$1
make_words_table=$2
check_script=$3
examples=$4
shift 4
emulator=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}

(cd "$work" && "${emulator[@]}" "$make_words_table" words.hdf) ||
  { echo "FAIL: make-words-table.exe failed"; exit 1; }

for input in "$work/words.hdf" "$examples/table-second.hdf" \
    "$examples/providers.idd" "$examples/two-tables.hdf"; do
  name=$(basename "$input")
  dir=$work/out-$name
  mkdir "$dir"
  # Names relative to the folder: the program sees Linux's absolute names
  # under Wine only through drive Z:.
  cp "$input" "$dir/$name"
  for output in out.xlsx out.csv; do
    status=0
    (cd "$dir" && "${emulator[@]}" "$program" "$name" "$output" </dev/null 2>"$dir/$output.err") ||
      status=$?
    [ "$status" -eq 0 ] || fail "$output: status $status: $(cat "$dir/$output.err")"
    [ ! -s "$dir/$output.err" ] || fail "$output: standard error is \"$(cat "$dir/$output.err")\""
  done
  [ -f "$dir/out.xlsx" ] && [ -f "$dir/out.csv" ] || continue
  /usr/bin/python3 "$check_script" "$dir/out.xlsx" "$dir/out.csv" ||
    fail "openpyxl does not read in out.xlsx what out.csv holds"
done

# The words table is what it should be: had make-words-table.exe written
# something else, the cases above would test less than they claim.
name=words.hdf
csv=$work/out-words.hdf/out.csv
if [ -f "$csv" ]; then
  [ "$(wc -l <"$csv")" -eq 301 ] || fail "out.csv has $(wc -l <"$csv") lines, not 301"
  grep -q '^Pr12C,0001,1E10,00E5,FFFE,0E00,1234,012B,0A00'$'\r''$' "$csv" ||
    fail "out.csv has no row Pr12C of the words: $(sed -n 301p "$csv")"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "All cases passed"
