#!/usr/bin/env bash
# tablora-export.exe under Wine reading its INPUT from a FIFO, as a user
# gives it one (a shell's process substitution, a pipeline's named pipe),
# and saving over an existing OUTPUT: the table is read from the FIFO's
# writer and replaces the old file; the input is never asked for again by
# its name, which would find the FIFO without a writer.
#
#   fifo_input_test.sh PROGRAM SAMPLE CSV EMULATOR...
#
# EMULATOR... runs a Windows program (run-under-wine.sh and its prefix).
set -euo pipefail
[ $# -ge 4 ] || {
  echo "Usage: $0 PROGRAM SAMPLE CSV EMULATOR..." >&2
  exit 2
}
program=$1
sample=$2
csv=$3
shift 3
emulator=("$@")

work=$(mktemp -d)
writer=
finish() {
  [ -z "$writer" ] || kill "$writer" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

mkfifo "$work/in.idd"
printf 'old output\r\n' >"$work/out.csv"
cat "$sample" >"$work/in.idd" &
writer=$!
status=0
(cd "$work" && "${emulator[@]}" "$program" in.idd out.csv </dev/null >"$work/stdout" 2>"$work/stderr") ||
  status=$?
wait "$writer" || true
writer=

failed=0
[ "$status" -eq 0 ] || { echo "FAIL: status $status: $(cat "$work/stderr")"; failed=1; }
cmp -s "$csv" "$work/out.csv" || { echo "FAIL: out.csv is not the table: $(head -c 200 "$work/out.csv")"; failed=1; }
[ -p "$work/in.idd" ] || { echo "FAIL: the FIFO is gone"; failed=1; }
exit "$failed"
