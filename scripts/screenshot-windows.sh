#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: Tablora.exe's window as it starts under
# Wine, on an X server (Xvfb), cropped to the window. As in the Linux
# window's screenshot, there is no window manager, so no caption.
#
#   scripts/screenshot-windows.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/windows, where the program must be built
# (cmake --preset windows && cmake --build --preset windows).
# Needs: wine, fonts-wine, xvfb, x11-utils, xdotool, imagemagick.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/windows}
program=$build/win32/Tablora.exe
output=$root/docs/screenshot-windows.png
[[ -f $program ]] || { echo "screenshot-windows: no $program; build the windows preset first" >&2; exit 1; }

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
xvfb=""
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it on fd 3.
exec 3<> <(:)
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 display <&3 || { echo "screenshot-windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$display

wine "$program" >/dev/null 2>&1 &
window=$(timeout 120 xdotool search --sync --name '^Tablora 1\.0$' | head -1)
sleep 2  # let the window paint itself
import -window "$window" "$output"
echo "screenshot-windows: wrote $output ($(identify -format '%wx%h' "$output"))"
