#!/usr/bin/env bash
# Tablora.exe's form as it starts at one DPI, the About box, and File >
# Exit with the keys.
#   form_test.sh PROGRAM PROBE PREFIX DPI CLIENT
# CLIENT is the client area's size there ("169x42" at 96 dpi); the buttons
# are scaled as the window's logic scales them (each edge by DPI / 96,
# rounded to the nearest pixel).
set -euo pipefail
[ $# -eq 5 ] || { echo "Usage: $0 PROGRAM PROBE PREFIX DPI CLIENT" >&2; exit 2; }
program=$1 probe=$2 prefix=$3 dpi=$4 client=$5
source "$(dirname "$0")/harness.sh"

# An edge at P pixels of the 96-dpi form, at $dpi (half a pixel up).
edge() { echo $(((2 * $1 * dpi + 96) / 192)); }
# The rectangle X,Y,W,H of the 96-dpi form at $dpi.
scaled() {
  IFS=, read -r x y w h <<<"$1"
  [ "$dpi" -le 96 ] && { echo "$1"; return; }
  echo "$(edge "$x"),$(edge "$y"),$(($(edge $((x + w))) - $(edge "$x"))),$(($(edge $((y + h))) - $(edge "$y")))"
}

session_start
start_program
step="the form at $dpi dpi"
wait_for idle
[ "$(value class)" = TabloraMainForm ] || fail "$step: window class \"$(value class)\""
[ "$(value caption)" = "Tablora 1.0" ] || fail "$step: caption \"$(value caption)\""
[ "$(value client)" = "$client" ] || fail "$step: client area $(value client), not $client"
# Buttons: ID, text, place, enabled state; Open has the focus and is the
# default push button.
while read -r name text rect enabled default; do
  [ "$(value "$name.hwnd")" != 0 ] || { fail "$step: no button with the ID of $name"; continue; }
  [ "$(value "$name.text")" = "${text//_/ }" ] || fail "$step: $name button says \"$(value "$name.text")\""
  [ "$(value "$name.rect")" = "$(scaled "$rect")" ] ||
    fail "$step: $name button at $(value "$name.rect"), not $(scaled "$rect")"
  [ "$(value "$name.enabled")" = "$enabled" ] || fail "$step: $name button enabled $(value "$name.enabled"), not $enabled"
  [ "$(value "$name.default")" = "$default" ] || fail "$step: $name button default $(value "$name.default"), not $default"
done <<'CASES'
open Open_HDF 8,8,75,25 1 1
save Save_CSV 88,8,75,25 0 0
CASES
[ "$(value focus)" = open ] || fail "$step: the focus is on \"$(value focus)\", not on Open"
# Not resizable: a fixed border, no maximize box; a minimize box and the
# system menu with the close box.
style=$((16#$(value style)))
for bit in WS_THICKFRAME:0x40000:0 WS_MAXIMIZEBOX:0x10000:0 WS_MINIMIZEBOX:0x20000:1 WS_SYSMENU:0x80000:1; do
  IFS=: read -r bit_name mask want <<<"$bit"
  [ $(((style & mask) != 0)) -eq "$want" ] || fail "$step: $bit_name is $(((style & mask) != 0)), not $want"
done

# Help > About with the keys: an information box of its own, centred on
# the screen, ending with the README beside the program.
step="Help > About"
mark
xdotool key alt+h a
readme="$(win "$(dirname "$(readlink -f "$program")")")\\README.txt"
expect_box Information "Tablora 1.0 - [11/05/2003]

Made by the Tablora developers. Files are read through HDFlib.

$readme" OK none
IFS=, read -r bx by bw bh <<<"$(value box.0.rect)"
read -r sw sh < <(xdotool getdisplaygeometry)
[ $((2 * bx + bw - sw)) -ge -2 ] && [ $((2 * bx + bw - sw)) -le 2 ] &&
  [ $((2 * by + bh - sh)) -ge -2 ] && [ $((2 * by + bh - sh)) -le 2 ] ||
  fail "$step: the box at $(value box.0.rect) is not centred on the ${sw}x$sh screen"
xdotool key Return
wait_for idle
[ "$(beeps)" -eq 0 ] || fail "$step: a beep"

stop_program
finish
