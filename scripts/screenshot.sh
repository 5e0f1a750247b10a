#!/usr/bin/env bash
# Takes docs/screenshot.png: Tablora's main window as it shows on an X
# server (Xvfb), cropped to the window.
#
#   scripts/screenshot.sh [BUILD_DIR]
#
# BUILD_DIR defaults to build/release; the program is built there first
# (configured with the release preset when the folder is new).
# Needs: xvfb (xvfb-run), x11-utils (xwininfo), imagemagick (import).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
output=$root/docs/screenshot.png

capture() {
  "$build/app/tablora" &
  local program=$! window=""
  for _ in $(seq 100); do
    # The main window is the one of the program's window class.
    window=$(xwininfo -root -tree | awk 'index($0, "(\"tablora\" \"tablora\")") { print $1; exit }')
    [[ -n $window ]] && break
    sleep 0.1
  done
  if [[ -z $window ]]; then
    echo "screenshot: no window of class \"tablora\" appeared" >&2
    kill "$program"
    return 1
  fi
  sleep 1  # let the window paint itself
  import -window "$window" "$output"
  kill "$program"
  wait "$program" || true
}

if [[ ${1:-} == --capture ]]; then
  build=$2
  capture
  exit
fi

if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset release -B "$build")
fi
cmake --build "$build" --target tablora
mkdir -p "$root/docs"
QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME="" \
  xvfb-run --auto-servernum --server-args="-screen 0 640x480x24" \
  "$0" --capture "$build"
echo "wrote $output"
