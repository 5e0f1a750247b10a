#!/usr/bin/env bash
# Tablora.exe's error boxes, word for word, and the program going on
# after each: names on the command line that cannot be read (devices and
# pipes among them, which are no regular files), two errors in a row,
# files that are not HDF files chosen in the Open dialog, and a save over
# the file the table was read from.
#   errors_test.sh PROGRAM PROBE PREFIX EXAMPLES
set -euo pipefail
[ $# -eq 4 ] || { echo "Usage: $0 PROGRAM PROBE PREFIX EXAMPLES" >&2; exit 2; }
program=$1 probe=$2 prefix=$3 examples=$4
source "$(dirname "$0")/harness.sh"

dir=$work/files
mkdir "$dir" "$dir/folder.hdf"
cp "$examples/providers.idd" "$dir/in.idd"
printf 'plain text\n' >"$dir/text.hdf"
: >"$dir/empty.idd"

# expect_error TEXT: the error box, titled after the program, owned by
# its window; closed with Enter, after which the window is idle with Save
# as it was.
expect_error() {
  expect_box Tablora "$1" OK main
  xdotool key Return
  wait_for idle
}

session_start

# The command line: each case starts the program from $dir with ARGS
# (Linux names, handed over as Windows names; "@" for none); the box says
# TEXT, the window starts with nothing read and File > Exit ends it.
no_such_file="cannot open the file: No such file or directory."
cd "$dir"
while IFS='|' read -r args text; do
  step="Tablora.exe $args"
  read -r -a names <<<"$args"
  windows_names=()
  for name in "${names[@]}"; do
    case $name in /*) windows_names+=("$(win "$name")") ;; *) windows_names+=("$name") ;; esac
  done
  start_program "${windows_names[@]}" || continue
  expect_read refused
  expect_error "$text"
  [ "$(value save.enabled)" = 0 ] || fail "$step: Save is enabled"
  stop_program
done <<CASES
$dir/missing.hdf|Cannot read "$(win "$dir/missing.hdf")": $no_such_file
missing.idd|Cannot read "missing.idd": $no_such_file
$dir/Zählung_ü.hdf|Cannot read "$(win "$dir/Zählung_ü.hdf")": $no_such_file
$dir/folder.hdf|Cannot read "$(win "$dir/folder.hdf")": cannot open the file: Is a directory.
NUL|Cannot read "NUL": it is not a regular file.
CON|Cannot read "CON": it is not a regular file.
com1|Cannot read "com1": it is not a regular file.
\\\\.\\pipe\\tablora-test|Cannot read "\\\\.\\pipe\\tablora-test": it is not a regular file.
\\\\.\\$(win "$dir/missing.hdf")|Cannot read "\\\\.\\$(win "$dir/missing.hdf")": $no_such_file
$dir/in.idd $dir/in.idd|Only one FILE can be opened; 2 were given.
CASES

# Two errors in a row: a FILE that cannot be read, and while its box shows
# a file dropped on the window that is no HDF file. The second box shows
# once the first is closed, never on top of it.
# box_says TEXT: the box on top says TEXT (the state in $state).
box_says() {
  read_state state
  [ "$(value "box.$(($(value boxes) - 1)).text")" = "$(escaped "$1")" ]
}
first="Cannot read \"$(win "$dir/missing.hdf")\": $no_such_file"
second="Cannot read \"$(win "$dir/text.hdf")\": the file is neither an HDF nor an IDD file."
if start_program "$(win "$dir/missing.hdf")"; then
  step="Tablora.exe missing.hdf, and a drop while its box shows"
  expect_read refused
  mark
  drop "$dir/text.hdf"
  # The drop is read (Save disabled for it) and its error reported while
  # the first box shows; the sync waits for the drop's handler to return.
  poll 15 save_disabled_since_mark || fail "$step: the drop was not read"
  wine "$probe" sync
  expect_box Tablora "$first" OK main
  [ "$(value boxes)" = 1 ] || fail "$step: $(value boxes) boxes show at once"
  xdotool key Return
  poll 15 box_says "$second" || fail "$step: the second box did not follow the first"
  expect_box Tablora "$second" OK main
  [ "$(value boxes)" = 1 ] || fail "$step: $(value boxes) boxes show at once"
  xdotool key Return
  wait_for save=0
  stop_program
fi

# Files that are no HDF files, chosen in the Open dialog after a table
# was read: the box, and Save disabled.
start_program
save_state=0
while IFS='|' read -r name reason; do
  step="Open in.idd before $name"
  read_by "$save_state" click open
  in_dialog Open "$(win "$dir/in.idd")"
  expect_read table
  step="Open $name"
  read_by 1 click open
  in_dialog Open "$(win "$dir/$name")"
  expect_read error
  expect_error "Cannot read \"$(win "$dir/$name")\": $reason"
  [ "$(value save.enabled)" = 0 ] || fail "$step: Save is enabled after the error"
  save_state=$(value save.enabled)
done <<'CASES'
text.hdf|the file is neither an HDF nor an IDD file.
empty.idd|the file is empty.
CASES

# Saved over the file read: Wine's prompt first (the file exists), then
# the refusal; the file keeps its bytes and the table can still be saved.
step="Open in.idd"
read_by 0 click open
in_dialog Open "$(win "$dir/in.idd")"
expect_read table
step="Save over in.idd"
mark
click save
in_dialog "Save As" "$(win "$dir/in.idd")"
wait_for box=Error
xdotool key y
expect_error "Cannot save to \"$(win "$dir/in.idd")\": it is \"$(win "$dir/in.idd")\", the file the table was read from."
cmp -s "$examples/providers.idd" "$dir/in.idd" || fail "$step: in.idd changed"
[ "$(value save.enabled)" = 1 ] || fail "$step: Save is disabled after the refusal"
[ "$(beeps)" -eq 0 ] || fail "$step: a beep"

stop_program
finish
