# Driving Tablora.exe under Wine as a user does, for the scenario scripts
# of this folder, which source this file after setting:
#   program   Tablora.exe
#   probe     window_probe.exe (window_probe.c): reads the window's state
#   prefix    the Wine prefix of the scenario's DPI (prefix.sh made it)
# session_start starts a private X server (Xvfb) and the prefix's
# wineserver; the EXIT trap ends the program, the wineserver and the X
# server and removes the work folder $work, however the script ends.
#
# Input goes through the X server as a user's does: clicks and keys by
# xdotool, drops by xdnd_drop.py. The state is read back with the probe,
# and what the program called by Wine's relay trace of two user32 calls
# (the prefix traces EnableWindow and MessageBeep only): each program
# run's standard error is its trace, $trace.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
xvfb_pid=
program_pid=
wineserver_up=no
failures=0

cleanup() {
  local status=$?
  trap - EXIT INT TERM
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ $wineserver_up = no ] || wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the script: 0 when no check failed.
finish() {
  if [ $failures -ne 0 ]; then
    echo "$failures failures"
    exit 1
  fi
  echo "All checks passed"
}

# A Linux name as Windows programs see it under Wine: on drive Z:.
win() { local name=${1//\//\\}; printf 'Z:%s' "$name"; }

# Text as the probe prints it: '\', CR and LF as \\, \r and \n.
escaped() {
  local text=${1//\\/\\\\}
  text=${text//$'\r'/\\r}
  printf '%s' "${text//$'\n'/\\n}"
}

session_start() {
  export WINEPREFIX=$prefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
  export LC_ALL=C.UTF-8
  # Only this script's clients may connect to its X server.
  export XAUTHORITY=$work/Xauthority
  local cookie
  cookie=$(mcookie)
  touch "$work/server-auth" "$XAUTHORITY"
  xauth -q -f "$work/server-auth" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
  Xvfb -displayfd 3 -nolisten tcp -auth "$work/server-auth" -screen 0 1280x1024x24 \
    3>"$work/display" </dev/null >/dev/null 2>"$work/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
  done
  [ -s "$work/display" ] || { echo "Xvfb told no display" >&2; exit 1; }
  DISPLAY=:$(head -n1 "$work/display")
  export DISPLAY
  xauth -q add "$DISPLAY" MIT-MAGIC-COOKIE-1 "$cookie"
  # A server left by a run that was killed would keep this one from
  # starting; the persistent server keeps Wine's services warm between
  # the program runs of the script.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wineserver_up=yes
  wineserver -p
}

# read_state wait|state ...: runs the probe; its output is $state.
read_state() {
  state=$(wine "$probe" "$@")
}

# The value of KEY in the last state the probe printed.
value() {
  awk -v key="$1=" 'index($0, key) == 1 { printf "%s", substr($0, length(key) + 1); exit }' <<<"$state"
}

# wait_for CONDITION [SECONDS]: the probe's conditions, its state in
# $state; a failure is reported with the state last seen.
wait_for() {
  if read_state wait "$1" "${2:-15}"; then return 0; fi
  # A box that shows while the X focus is being given to another window of
  # the program (its main window, at start) can be left without it, where
  # no window manager hands it on: it is given the focus, as a user clicks
  # it, and waited for again.
  if [[ $1 == box=* ]] && focus_x_window "^${1#box=}\$" && read_state wait "$1" "${2:-15}"; then
    return 0
  fi
  fail "$step: waited in vain for \"$1\"; the window's state was:"
  sed 's/^/  /' <<<"$state"
  return 1
}

# start_program [ARG...]: runs Tablora.exe with its relay trace in $trace
# and waits for its window; $xwindow is its X window.
run_count=0
start_program() {
  run_count=$((run_count + 1))
  trace=$work/trace-$run_count.log
  : >"$trace"
  WINEDEBUG=-all,+relay wine "$program" "$@" 2>>"$trace" &
  program_pid=$!
  step="start ($*)"
  mark
  read_state wait window 30 || { start_failure; return 1; }
  save_hwnd=$(value save.hwnd)
  poll 15 find_xwindow || { fail "$step: no X window is named \"Tablora 1.0\""; return 1; }
  # Keys go to the X window with the input focus; Wine hands them on to
  # the window active in Windows (a dialog box of the program too).
  # A box that the program shows at start keeps the focus from it, as a
  # modal box keeps it from its owner; wait_for gives it to the box.
  if ! timeout 15 xdotool windowfocus --sync "$xwindow"; then
    read_state state
    [ "$(value boxes)" != 0 ] || { fail "$step: the X window took no focus"; return 1; }
  fi
}

# focus_x_window PATTERN: gives the input focus to the program's visible X
# window whose name PATTERN matches, and waits until it has it.
focus_x_window() {
  local window
  window=$(xdotool search --onlyvisible --name "$1" | head -n1)
  [ -n "$window" ] && timeout 15 xdotool windowfocus --sync "$window"
}

# Why the window did not show: whether the program still runs or how it
# ended, what the probe saw, and the end of Wine's output for it, without
# its loading and unloading of DLLs (the test's folder goes with the
# test, so this is all that is left).
start_failure() {
  if kill -0 "$program_pid" 2>/dev/null; then
    fail "$step: the window did not show within 30 s; Tablora.exe still runs"
  else
    local status=0
    wait "$program_pid" || status=$?
    program_pid=
    fail "$step: Tablora.exe ended with status $status before its window showed"
  fi
  sed 's/^/  probe: /' <<<"$state"
  grep -v ' PE DLL ' "$trace" | tail -n 20 | sed 's/^/  wine: /'
}

# The program's X window, by its name (xdotool compares names without
# regard to case, hence the anchored pattern).
find_xwindow() {
  xwindow=$(xdotool search --onlyvisible --name '^Tablora 1\.0$' | head -n1)
  [ -n "$xwindow" ]
}

# stop_program: File > Exit with the keys, as a user does; the program
# must end with status 0.
stop_program() {
  step="File > Exit"
  wait_for idle || return 1
  xdotool key alt+f x
  local status=0 i
  for i in $(seq 150); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program_pid" 2>/dev/null; then
    fail "$step: the program is still running"
    kill "$program_pid"
  fi
  wait "$program_pid" || status=$?
  program_pid=
  [ $status -eq 0 ] || fail "$step: the program ended with status $status"
}

# The relay trace since the last mark: the calls made since then.
mark() { trace_mark=$(stat -c %s "$trace"); }
calls_since_mark() {
  tail -c +$((trace_mark + 1)) "$trace" | grep -a -o 'Call user32\.\(EnableWindow\|MessageBeep\)([0-9a-f,]*)' || true
}
# Save's EnableWindow calls since the mark, one 0 or 1 a line.
save_enables() {
  local hwnd=$((16#$save_hwnd)) line args
  calls_since_mark | grep 'EnableWindow' | while read -r line; do
    args=${line#*(}
    args=${args%)}
    [ $((16#${args%,*})) -eq "$hwnd" ] && echo $((16#${args#*,}))
  done || true
}
beeps() { calls_since_mark | grep -c 'MessageBeep' || true; }

# poll SECONDS COMMAND...: until COMMAND succeeds, or false when the time
# runs out.
poll() {
  local tenths=$(($1 * 10)) i
  shift
  for ((i = 0; i < tenths; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  "$@"
}
save_enabled_since_mark() { save_enables | grep -qx 1; }
save_disabled_since_mark() { save_enables | grep -qx 0; }

# Screen point of a button's centre: "X Y".
button_centre() {
  local origin rect
  origin=$(value screen)
  rect=$(value "$1.rect")
  IFS=, read -r ox oy _ _ <<<"$origin"
  IFS=, read -r bx by bw bh <<<"$rect"
  echo $((ox + bx + bw / 2)) $((oy + by + bh / 2))
}

# click BUTTON (open or save), once the window is idle. The pointer moves
# in from outside the window, as a hand's does.
click() {
  wait_for idle || return 1
  local point
  point=$(button_centre "$1")
  # shellcheck disable=SC2086
  xdotool mousemove 1 1 mousemove $point click 1
}

# in_dialog TITLE TEXT: types TEXT into the file dialog TITLE's name
# field, over the name it offers, and presses Enter.
in_dialog() {
  wait_for "box=$1" || return 1
  xdotool key Home shift+End
  xdotool type --delay 5 -- "$2"
  xdotool key Return
}

# offers TITLE TYPE: the file dialog TITLE shows, offering the type TYPE.
# (Wine 8's dialogs show no name in their name field for a name given
# with its folder, so the name offered again cannot be seen there.)
offers() {
  wait_for "box=$1" || return 1
  [ "$(value box.0.type)" = "$2" ] || fail "$step: the dialog offers the type \"$(value box.0.type)\", not \"$2\""
}

# Checks the topmost box shown: expect_box TITLE TEXT BUTTONS OWNER.
expect_box() {
  wait_for "box=$1" || return 1
  local last=$(($(value boxes) - 1))
  [ "$(value "box.$last.title")" = "$1" ] || fail "$step: the box is titled \"$(value "box.$last.title")\", not \"$1\""
  [ "$(value "box.$last.text")" = "$(escaped "$2")" ] ||
    fail "$step: the box says \"$(value "box.$last.text")\", not \"$(escaped "$2")\""
  [ "$(value "box.$last.buttons")" = "$3" ] || fail "$step: the box has the buttons \"$(value "box.$last.buttons")\", not \"$3\""
  [ "$(value "box.$last.owner")" = "$4" ] || fail "$step: the box's owner is \"$(value "box.$last.owner")\", not \"$4\""
}

# read_by SAVE ACTION... ; then expect_read table|no-table|error|refused:
# the read that ACTION starts, with Save's state before it (SAVE, 0 or 1)
# and after it, and the beep. "error" is a read that fails, "refused" a
# name refused before any read (an error box either way).
# The trace tells when the read has begun (Save disabled) or ended (Save
# enabled); WM_NULL, sent then, is handled once the program is back in its
# message loop, so every call of the read, the beep too, is in the trace
# by the time it returns.
read_by() {
  wait_for idle || return 1
  [ "$(value save.enabled)" = "$1" ] || fail "$step: Save's enabled state before the read is $(value save.enabled), not $1"
  shift
  save_hwnd=$(value save.hwnd)
  mark
  "$@"
}
expect_read() {
  case $1 in
    table)
      poll 15 save_enabled_since_mark || fail "$step: Save was not enabled"
      wine "$probe" sync
      wait_for save=1 || return 1
      ;;
    no-table)
      poll 15 save_disabled_since_mark || fail "$step: Save was not disabled for the read"
      wine "$probe" sync
      wait_for save=0 || return 1
      ;;
    error | refused)
      # The box shows after the command has returned.
      wait_for box=Tablora || return 1
      ;;
  esac
  local enables beeps_heard expected_beeps=0
  [ "$1" = table ] && expected_beeps=1
  beeps_heard=$(beeps)
  [ "$beeps_heard" -eq $expected_beeps ] || fail "$step: $beeps_heard beeps, not $expected_beeps"
  if calls_since_mark | grep 'MessageBeep' | grep -qv 'MessageBeep(00000000)'; then
    fail "$step: a beep other than MessageBeep(MB_OK)"
  fi
  enables=$(save_enables | tr '\n' ' ')
  # Save is disabled while the file is read, and enabled at its end only
  # when the file holds a table.
  case $1:$enables in
    table:"0 1 ") ;;
    no-table:"0 "* | error:"0 "*)
      [[ $enables != *1* ]] || fail "$step: Save was enabled during the read ($enables)" ;;
    refused:) ;;
    *) fail "$step: Save's EnableWindow calls were \"$enables\"" ;;
  esac
}

# expect_file FILE EXPECTED: FILE's bytes become those of EXPECTED (the
# program saves after its dialog has closed).
expect_file() {
  poll 15 cmp -s "$2" "$1" || fail "$step: $1 is not $(basename "$2")"
}

# drop FILE...: drops the files on the window's client area, in the gap
# below the buttons, as a file manager would.
drop() {
  local ox oy w h
  IFS=, read -r ox oy w h <<<"$(value screen)"
  /usr/bin/python3 "$here/xdnd_drop.py" "$xwindow" $((ox + w / 2)) $((oy + h - 3)) "$@" ||
    fail "$step: the window did not take the drop"
}
