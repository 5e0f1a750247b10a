#!/usr/bin/env bash
# Tablora.exe saving over the file it read, on a volume without a serial
# number: a tmpfs mounted below the folder that drive Z: shows, to which
# Wine 8 gives the serial number 0. The file's identity then tells nothing;
# the save is refused all the same, by the same name and in another case,
# with the box that names both, and the file keeps its bytes.
#   serial_zero_test.sh PROGRAM PROBE PREFIX EXAMPLES
# Needs root, for a private mount namespace in which the X server and
# Wine's server run too; exits 77 (skipped), with the reason, without it.
set -euo pipefail
[ $# -eq 4 ] || { echo "Usage: $0 PROGRAM PROBE PREFIX EXAMPLES" >&2; exit 2; }
program=$1 probe=$2 prefix=$3 examples=$4

. "$(dirname "$0")/../support/mount_namespace.sh" "$@"

source "$(dirname "$0")/harness.sh"

volume=$work/volume
mkdir "$volume"
mount -t tmpfs tmpfs "$volume"
# Wine's server lets the volume go before it is unmounted, and the
# harness's cleanup follows.
end_volume() {
  local status=$?
  [ $wineserver_up = no ] || { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
  wineserver_up=no
  umount "$volume"
  (exit $status)
  cleanup
}
trap end_volume EXIT
cp "$examples/providers.idd" "$volume/in.idd"

session_start
start_program

# Saved over the file read, by the name it was read by and by that name in
# capitals: Wine's prompt first (the file exists), then the refusal; the
# file keeps its bytes and the table can still be saved.
for name in in.idd IN.IDD; do
  step="Open in.idd"
  read_by "$([ $name = in.idd ] && echo 0 || echo 1)" click open
  in_dialog Open "$(win "$volume/in.idd")"
  expect_read table
  step="Save over $name"
  mark
  click save
  in_dialog "Save As" "$(win "$volume/$name")"
  wait_for box=Error
  xdotool key y
  expect_box Tablora "Cannot save to \"$(win "$volume/$name")\": it is \"$(win "$volume/in.idd")\", the file the table was read from." OK main
  xdotool key Return
  wait_for idle
  cmp -s "$examples/providers.idd" "$volume/in.idd" || fail "$step: in.idd changed"
  [ "$(ls -A "$volume")" = in.idd ] || fail "$step: the volume holds $(ls -A "$volume" | tr '\n' ' ')"
  [ "$(value save.enabled)" = 1 ] || fail "$step: Save is disabled after the refusal"
  cp "$examples/providers.idd" "$volume/in.idd"  # for the case that follows
done

stop_program
finish
