# A fresh Wine prefix of a test's own, for tests that cannot share the
# build's (an installer, a program killed on purpose). Sourced:
#
#   . private-wine-prefix.sh WORK_DIR
#
# The prefix is WORK_DIR/wine-prefix ($prefix, WINEPREFIX) and the home
# WORK_DIR/home: nothing of Wine's goes to the user's home, no window to
# the user's screen, no menu entries, no Mono or Gecko downloads. A server
# left by an earlier run is ended and WORK_DIR emptied first. Everything
# the test starts ends with it: the program $program_pid, if the test set
# one, the Wine server and every program of the prefix, then WORK_DIR. (A
# run killed outright leaves its server to end by itself; the next run
# removes the folder.) end_wine ends them at any time.
work=$1
prefix=$work/wine-prefix
export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree,mshtml='
export LC_ALL=C.UTF-8
export HOME=$work/home
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

program_pid=
end_wine() {
  if [ -n "$program_pid" ]; then kill -KILL "$program_pid" 2>/dev/null || true; fi
  if [ -d "$prefix" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
}
cleanup() {
  end_wine
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

end_wine
rm -rf "$work"
mkdir -p "$work/home" "$prefix"
