#!/usr/bin/env bash
# Peak memory of reading a stream (a pipe, a FIFO, a device): its size is not
# known before its end, so HDFlib reads it into a region as large as the
# limit allows, of which only the pages the stream fills take memory.
#   - an endless stream (/dev/zero) is refused past 256 MiB, at a peak of
#     at most 256 MiB + 16 MiB
#   - a valid 64 MiB file read through a pipe peaks at most 16 MiB above the
#     same file read from disk
# Prints the figures; exits 1 if a target is missed.
set -euo pipefail
. "$(dirname "$0")/common.sh"
make_table_file 4194304

peak_kib() {  # the peak resident memory of a command, in KiB
  /usr/bin/time -f %M -o "$work/peak.txt" "$@" >/dev/null 2>&1 || true
  tail -n 1 "$work/peak.txt"
}

endless=$(peak_kib "$tool" --list /dev/zero)
file=$(peak_kib "$tool" --list "$work/table.hdf")
piped=$(peak_kib sh -c "cat '$work/table.hdf' | '$tool' --list /dev/stdin")

awk -v endless="$endless" -v file="$file" -v piped="$piped" '
  function check(name, figure, ok) {
    printf "%-52s %s\n", name ": " figure, ok ? "ok" : "MISSED"
    if (!ok) missed = 1
  }
  BEGIN {
    check("/dev/zero, refused (target <= 272 MiB)", sprintf("%.1f MiB", endless / 1024),
          endless <= 272 * 1024)
    printf "64 MiB file from disk: %.1f MiB\n", file / 1024
    check("the same through a pipe (target <= disk + 16 MiB)", sprintf("%.1f MiB", piped / 1024),
          piped <= file + 16 * 1024)
    exit missed
  }'
