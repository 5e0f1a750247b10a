#!/usr/bin/env bash
# Runs a Windows program under Wine, in the Wine prefix PREFIX that the
# build keeps for its tests: run-under-wine.sh PREFIX PROGRAM [ARG...].
# The "wine.start" test fixture makes the prefix and starts a wineserver
# that stays up until "wine.stop", so that each program starts quickly.
set -euo pipefail
export WINEPREFIX=$1
shift
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko download prompts; the programs need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Wine's code page follows the locale: UTF-8, for file names beyond ASCII.
export LC_ALL=C.UTF-8
exec wine "$@"
