#!/usr/bin/env bash
# tablora-export.exe under Wine saving over its INPUT on a volume without a
# serial number: a tmpfs mounted below the folder that drive Z: shows,
# which Wine 8 gives the serial number 0, as it gives every file system
# mounted below its drives' roots. The file's identity then tells nothing:
# the save over it is refused all the same (status 5, nothing written),
# by the same name, in another case and through another spelling, CSV and
# workbook, and the input keeps its bytes; another name there is saved to.
#   serial_zero_test.sh PROGRAM SAMPLE CSV PRIVATE_PREFIX
# PRIVATE_PREFIX is cmake/windows/private-wine-prefix.sh. Needs root, for a
# private mount namespace, in which Wine's server runs too, so that it sees
# the tmpfs; exits 77 (skipped), with the reason, where that cannot be had.
set -uo pipefail
[ $# -eq 4 ] || { echo "Usage: $0 PROGRAM SAMPLE CSV PRIVATE_PREFIX" >&2; exit 2; }
program=$(realpath "$1")
sample=$(realpath "$2")
csv=$(realpath "$3")
private_prefix=$(realpath "$4")

. "$(dirname "$0")/../support/mount_namespace.sh" "$@"

# A Wine prefix of the test's own, with its own server, in the namespace.
. "$private_prefix" "$(mktemp -d)"
volume=$work/volume
mkdir "$volume"
mount -t tmpfs tmpfs "$volume" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }
trap 'end_wine; umount "$volume"; cleanup' EXIT
cp "$sample" "$volume/in.idd"
wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || {
  echo "FAIL: wineboot failed: $(cat "$work/wineboot.log")"
  exit 1
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A Linux name as Windows programs see it under Wine: on drive Z:.
win() { local name=${1//\//\\}; printf 'Z:%s' "$name"; }

# refused INPUT OUTPUT [OPTION...]: names in the volume.
refused() {
  local input=$1 output=$2
  shift 2
  local error status=0 case="$* $input $output"
  error=$(cd "$volume" && wine "$program" "$@" "$(win "$volume/$input")" "$(win "$volume/$output")" \
    2>&1 </dev/null >/dev/null | tr -d '\r') || status=$?
  [ $status -eq 5 ] || fail "$case: status $status, not 5"
  local expected="tablora-export: Cannot write \"$(win "$volume/$output")\": it is the input file \"$(win "$volume/$input")\"; nothing written"
  [ "$error" = "$expected" ] || fail "$case: said \"$error\", not \"$expected\""
  if ! cmp -s "$sample" "$volume/in.idd"; then
    fail "$case: the input changed"
    cp "$sample" "$volume/in.idd"  # for the cases that follow
  fi
  [ "$(ls -A "$volume")" = in.idd ] || fail "$case: the volume holds $(ls -A "$volume" | tr '\n' ' ')"
}

refused in.idd in.idd
refused in.idd IN.IDD
refused in.idd ./in.idd
refused in.idd in.idd --format xlsx

status=0
(cd "$volume" && wine "$program" in.idd out.csv </dev/null >/dev/null 2>&1) || status=$?
[ $status -eq 0 ] || fail "in.idd out.csv: status $status"
cmp -s "$csv" "$volume/out.csv" || fail "in.idd out.csv: not the table's CSV"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "All checks passed"
