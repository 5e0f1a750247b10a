#!/usr/bin/env bash
# The Wine prefix of a build's tests: wine-prefix.sh start|stop PREFIX.
# start makes the prefix on first use (wineboot), starts a wineserver that
# stays up between programs and runs one program to warm it; stop ends
# that wineserver. Without a persistent, warm server every test program
# would start Wine's services anew, which is slow and, run in parallel,
# unreliable.
set -euo pipefail
[ $# -eq 2 ] || { echo "Usage: $0 start|stop PREFIX" >&2; exit 2; }
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES=mscoree,mshtml=
export LC_ALL=C.UTF-8
case $1 in
  start)
    mkdir -p "$WINEPREFIX"
    # The server and the services Wine starts outlive this script: they
    # must not hold its output open, or the test would wait for them.
    # The server first: wineboot would start a passing one of its own. A
    # server left over from an earlier run (interrupted, or started by
    # hand) would refuse to make way, so it is ended first.
    wineserver --kill >/dev/null 2>&1 || true
    wineserver --wait >/dev/null 2>&1 || true
    wineserver --persistent </dev/null >/dev/null 2>&1
    [ -f "$WINEPREFIX/system.reg" ] || wineboot --init </dev/null >/dev/null 2>&1
    wine cmd /c exit </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver --kill || true
    ;;
  *) echo "Usage: $0 start|stop PREFIX" >&2; exit 2 ;;
esac
