#!/usr/bin/env bash
# tablora's command line, read before the window exists: --help, --version
# and a wrong command line must work with no display at all.
# Usage: command_line_test.sh TABLORA VERSION
set -uo pipefail
tablora=$1 version=$2
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0

# run STATUS ARGS...: runs tablora without any display and checks its status.
run() {
  local want=$1; shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QT_QPA_PLATFORMTHEME \
    "$tablora" "$@" >"$out" 2>"$err"
  local status=$?
  if [ "$status" -ne "$want" ]; then
    echo "FAIL: tablora $*: status $status, expected $want"
    sed 's/^/  stderr: /' "$err"
    failures=$((failures + 1))
    return 1
  fi
}

# expect FILE TEXT: FILE is exactly TEXT (plus its final line end).
expect() {
  if [ "$(cat "$1")" != "$2" ]; then
    echo "FAIL: expected"; printf '%s\n' "$2" | sed 's/^/  | /'
    echo "  got"; sed 's/^/  | /' "$1"
    failures=$((failures + 1))
  fi
}

help_text="Usage: tablora [options] [FILE]
Shows Tablora's window, which saves the provider table of an HDF or
IDD file as CSV. Qt's standard options, such as -style, are taken too.

Options:
  -h, --help     Show this help and exit.
  -v, --version  Show the version and exit.

Arguments:
  FILE           The HDF (.hdf) or IDD (.idd) file to open at start."

for option in --help -h -help; do
  run 0 "$option" && { expect "$out" "$help_text"; expect "$err" ""; }
done
for option in --version -v; do
  run 0 "$option" && { expect "$out" "tablora $version"; expect "$err" ""; }
done
# Qt's own options are taken, and left to Qt.
run 0 -style Fusion --version && expect "$out" "tablora $version"
run 0 --style=Fusion -reverse --version && expect "$out" "tablora $version"

# A wrong command line: what is wrong, the usage, status 2, nothing on stdout.
wrong() {
  local why=$1; shift
  run 2 "$@" && {
    expect "$out" ""
    expect "$err" "tablora: $why
Usage: tablora [options] [FILE]
Try 'tablora --help' for more information."
  }
}
wrong "Unknown option 'bogus'." --bogus examples.hdf
wrong "Unknown option 'x'." -x
wrong "Only one FILE can be opened; 2 were given." first.hdf second.idd
wrong "Missing value after '-platform'." -platform

# Help that cannot be written is no success.
env -u DISPLAY -u QT_QPA_PLATFORM "$tablora" --help >/dev/full 2>"$err"
status=$?
if [ "$status" -eq 0 ] || ! grep -q "^tablora: Cannot write standard output: " "$err"; then
  echo "FAIL: tablora --help >/dev/full: status $status"; cat "$err"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
