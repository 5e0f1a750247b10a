#!/usr/bin/env bash
# Tablora.exe given its file as users give it without the Open dialog: a
# FILE on the command line (a name with a blank and letters beyond
# ASCII; a path past MAX_PATH), and files dropped on the window from the X server (XDND), the
# ones it takes and the ones it ignores; the tables saved through the
# dialog.
#   drop_test.sh PROGRAM PROBE PREFIX EXAMPLES
set -euo pipefail
[ $# -eq 4 ] || { echo "Usage: $0 PROGRAM PROBE PREFIX EXAMPLES" >&2; exit 2; }
program=$1 probe=$2 prefix=$3 examples=$4
source "$(dirname "$0")/harness.sh"

dir=$work/files
mkdir "$dir" "$dir/folder.idd"
cp "$examples/providers.idd" "$dir/Zählung ü.idd"
cp "$examples/providers.idd" "$dir/providers.txt"
cp "$examples/providers.idd" "$dir/a.idd"
cp "$examples/providers.idd" "$dir/b.idd"
cp "$examples/table-second.hdf" "$dir/TABLE-SECOND.HDF"
cp "$examples/no-table.hdf" "$dir/no-table.hdf"
printf 'plain text\n' >"$dir/damaged.HDF"
save_file() { click save && in_dialog "Save As" "$1"; }

session_start

step="Tablora.exe \"Zählung ü.idd\""
start_program "$(win "$dir/Zählung ü.idd")"
expect_read table
save_file "$(win "$dir/first.csv")"
expect_file "$dir/first.csv" "$examples/providers.csv"

step="Drop TABLE-SECOND.HDF"
read_by 1 drop "$dir/TABLE-SECOND.HDF"
expect_read table
save_file "$(win "$dir/second.csv")"
expect_file "$dir/second.csv" "$examples/table-second.csv"

step="Drop no-table.hdf"
read_by 1 drop "$dir/no-table.hdf"
expect_read no-table

# Drops the window ignores. Each is followed by a drop of no-table.hdf:
# when that read is over, the drop before it has been handled too (the
# window takes its drops in turn), and the two together must have read no
# table and shown no box.
drop_ignored_then_no_table() {
  drop "$@"
  drop "$dir/no-table.hdf"
}
while IFS='|' read -r what names; do
  step="Drop $what"
  read -r -a files <<<"$names"
  read_by 0 drop_ignored_then_no_table "${files[@]/#/$dir/}"
  expect_read no-table
done <<'CASES'
a table named .txt|providers.txt
two tables|a.idd b.idd
a folder named .idd|folder.idd
CASES

step="Drop damaged.HDF after a table"
read_by 0 drop "$dir/TABLE-SECOND.HDF"
expect_read table
read_by 1 drop "$dir/damaged.HDF"
expect_read error
expect_box Tablora "Cannot read \"$(win "$dir/damaged.HDF")\": the file is neither an HDF nor an IDD file." OK main
xdotool key Return
wait_for save=0

stop_program

# A FILE past MAX_PATH (260 characters), in a folder past it too. (Its
# table is not saved there: Wine 8's Save As dialog copies a name past
# MAX_PATH into a buffer of that size and brings the program down.)
long=$dir/$(printf 'l%.0s' {1..100})/$(printf 'o%.0s' {1..100})/$(printf 'n%.0s' {1..60})
mkdir -p "$long"
cp "$examples/table-second.hdf" "$long/table-second.hdf"
step="Tablora.exe with a FILE past MAX_PATH"
start_program "$(win "$long/table-second.hdf")"
expect_read table
stop_program
finish
