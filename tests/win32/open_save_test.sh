#!/usr/bin/env bash
# Tablora.exe read and saved through its dialogs, with the mouse and the
# keys: each sample's CSV as saved, Save's state and the beep for each
# read, the types the dialogs offer, the save's default extension, the
# prompt before a CSV file is replaced, and the buttons' tab order.
#   open_save_test.sh PROGRAM PROBE PREFIX EXAMPLES
set -euo pipefail
[ $# -eq 4 ] || { echo "Usage: $0 PROGRAM PROBE PREFIX EXAMPLES" >&2; exit 2; }
program=$1 probe=$2 prefix=$3 examples=$4
source "$(dirname "$0")/harness.sh"

# The samples in a folder whose name has a blank, as users' folders do.
dir="$work/my tables"
mkdir "$dir"
cp "$examples"/providers.idd "$examples"/table-second.hdf "$examples"/no-table.hdf "$dir"
out="$dir/out.csv"
open_file() { click open && in_dialog Open "$1"; }
save_file() { click save && in_dialog "Save As" "$1"; }

session_start
start_program

step="Open providers.idd"
read_by 0 click open
offers Open "HDF Files (*.hdf)"
in_dialog Open "$(win "$dir/providers.idd")"
expect_read table

# With the keys: Tab goes from Open to Save, which becomes the default
# button, and back; Enter on Save opens the save dialog.
step="Tab"
wait_for focus=open
for next in save open save; do
  xdotool key Tab
  wait_for focus=$next
  [ "$(value "$next.default")" = 1 ] || fail "$step: $next has the focus but is not the default button"
done
step="Save providers.idd's table"
xdotool key Return
offers "Save As" "CSV Files (*.csv)"
in_dialog "Save As" "$(win "$out")"
expect_file "$out" "$examples/providers.csv"

step="Open table-second.hdf"
read_by 1 click open
offers Open "HDF Files (*.hdf)"
in_dialog Open "$(win "$dir/table-second.hdf")"
expect_read table

# A name typed without an extension gets the dialog's default one.
step="Save as \"second\""
save_file "$(win "$dir/second")"
expect_file "$dir/second.csv" "$examples/table-second.csv"

# Over an existing CSV file: Wine's prompt (titled "Error" in Wine 8)
# owned by the dialog; No keeps the file and the dialog, Yes replaces it.
step="Save over out.csv, No"
mark
click save
in_dialog "Save As" "$(win "$out")"
wait_for box=Error && [ "$(value box.1.buttons)" = "&Yes|&No" ] ||
  fail "$step: the prompt has the buttons \"$(value box.1.buttons)\""
xdotool key n
wait_for "box=Save As"
xdotool key Escape
wait_for idle
wine "$probe" sync
cmp -s "$examples/providers.csv" "$out" || fail "$step: out.csv changed"

step="Save over out.csv, Yes"
save_file "$(win "$out")"
wait_for box=Error
xdotool key y
expect_file "$out" "$examples/table-second.csv"
wait_for idle
[ "$(beeps)" -eq 0 ] || fail "$step: a save beeped"

step="Open no-table.hdf"
read_by 1 open_file "$(win "$dir/no-table.hdf")"
expect_read no-table

step="Open providers.idd again"
read_by 0 open_file "$(win "$dir/providers.idd")"
expect_read table

stop_program
finish
