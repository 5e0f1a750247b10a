#!/usr/bin/env bash
# The Wine prefix of the window's tests at one DPI: prefix.sh PREFIX DPI.
# Made once (wineboot, about half a minute) and kept in the build folder;
# every run sets what the tests need: the screen's DPI (Wine 8 takes it
# from the registry when a program starts, one DPI for every monitor),
# Wine's relay trace of the two user32 calls that the tests watch
# (EnableWindow, MessageBeep), and no crash dialog, which would wait for a
# click that never comes. Wine's windows are not left to a window
# manager: the tests' X server has none, and Wine would wait two seconds
# for one whenever it hides a window (each dialog closed). A prefix of its
# own, not the build's shared one, so that the DPI does not reach other
# tests.
set -euo pipefail
[ $# -eq 2 ] || { echo "Usage: $0 PREFIX DPI" >&2; exit 2; }
prefix=$1
dpi=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export LC_ALL=C.UTF-8
unset DISPLAY

new=
cleanup() {
  local status=$?
  wineserver -k 2>/dev/null || true
  [ -z "$new" ] || rm -rf "$new"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ ! -f "$prefix/system.reg" ]; then
  # Made under another name and renamed when whole, so that an
  # interrupted run leaves no half-made prefix to be taken for one.
  mkdir -p "$(dirname "$prefix")"
  new=$(mktemp -d "$prefix.new.XXXXXX")
  export WINEPREFIX=$new
  wineserver -p
  wineboot --init </dev/null >/dev/null 2>&1
  wineserver -k
  wineserver -w
  rm -rf "$prefix"
  mv "$new" "$prefix"
  new=
fi

export WINEPREFIX=$prefix
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
settings=$(mktemp "$prefix/drive_c/settings.XXXXXX.reg")
printf '%s\r\n' 'REGEDIT4' '' \
  '[HKEY_CURRENT_USER\Control Panel\Desktop]' \
  "\"LogPixels\"=dword:$(printf '%08x' "$dpi")" '' \
  '[HKEY_CURRENT_USER\Software\Wine\Debug]' \
  '"RelayInclude"="user32.MessageBeep;user32.EnableWindow"' '' \
  '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' \
  '"Managed"="N"' '' \
  '[HKEY_CURRENT_USER\Software\Wine\WineDbg]' \
  '"ShowCrashDialog"=dword:00000000' '' >"$settings"
wine regedit /S "C:\\$(basename "$settings")" </dev/null >/dev/null 2>&1
rm -f "$settings"
