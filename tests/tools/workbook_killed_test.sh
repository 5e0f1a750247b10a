#!/usr/bin/env bash
# tablora-export.exe writing a workbook under Wine leaves nothing behind,
# however it ends: not in the temporary folder (%TEMP%), where the
# workbook's scratch folder (with libxlsxwriter's scratch files) and the
# frame that libxlsxwriter makes lie, nor beside the target, where the
# save's hidden temporary file lies; and the old target keeps its content. Run in a fresh Wine prefix of its own, so that its
# temporary folder is known and empty at the start:
#
#   1. a table exported to out.xlsx, which holds an old workbook, to the
#      end: the new workbook replaces it, nothing else is left;
#   2. the same export ended from outside while it writes, at each point
#      of the table below (SIGKILL to the program's Unix process, or
#      taskkill /f), or interrupted (SIGINT, which Wine turns into Ctrl+C):
#      once Wine's server has ended, the folders hold only the old
#      out.xlsx, and an interrupted export ends with a failing status
#      (Windows' STATUS_CONTROL_C_EXIT), never 0. (Wine ends a program on
#      SIGQUIT itself, with status 0, without telling it: no handler of
#      the program's runs.)
#   3. %TEMP% (and %TMP%) set, in HKCU\Environment where Wine takes them
#      from, to a folder that is missing or to a file: the export to a
#      file and to standard output fails with status 5 and one line that
#      names that folder, and the old out.xlsx stays.
#
#   workbook_killed_test.sh PROGRAM MAKE_BENCH_FILE WORK_DIR PRIVATE_PREFIX
#
# PRIVATE_PREFIX is cmake/windows/private-wine-prefix.sh.
set -euo pipefail
[ $# -eq 4 ] || {
  echo "Usage: $0 PROGRAM MAKE_BENCH_FILE WORK_DIR PRIVATE_PREFIX" >&2
  exit 2
}
program=$1
make_bench_file=$2
work=$3
private_prefix=$4

# Large enough that each stage of the export lasts seconds under Wine
# (about a dozen in all), small enough to keep the test short.
records=300000
# Generous: Wine may be slow to start beside other tests.
timeout=120

# A Wine prefix of its own in WORK_DIR, ended and removed with the test,
# and with it the program started last ($program_pid).
. "$private_prefix" "$work"
mkdir "$work/in"

failures=0
fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}
die() {
  echo "FAIL: $name: $*"
  exit 1
}

name=prefix
wineboot --init </dev/null >"$work/wineboot.log" 2>&1 || die "wineboot failed: $(cat "$work/wineboot.log")"
windows_temp=$(wine cmd /c 'echo %TEMP%' </dev/null 2>/dev/null | tr -d '\r')
temp=$(winepath -u "$windows_temp" 2>/dev/null)
temp=${temp%/}
wineserver -w
[ -d "$temp" ] || die "%TEMP% is \"$windows_temp\", which is no folder here (\"$temp\")"
[ -z "$(ls -A "$temp")" ] || die "the new prefix's temporary folder holds $(ls -A "$temp")"

name=table
(cd "$work/in" && wine "$make_bench_file" big.hdf big.bin "$records" </dev/null >/dev/null) ||
  die "make-bench-file.exe failed"
rm "$work/in/big.bin"
wineserver -w
printf 'old workbook\r\n' >"$work/old.xlsx"

# listing FOLDER: its names, on one line.
listing() { (cd "$1" && ls -A | tr '\n' ' '); }

# start CASE: a new output folder $dir that holds the old out.xlsx, and the
# program started in it, in the background, as $program_pid.
start() {
  name=$1
  dir=$work/$name
  mkdir "$dir"
  cp "$work/old.xlsx" "$dir/out.xlsx"
  # What an earlier case left (and failed for) must not count here.
  find "$temp" -mindepth 1 -delete
  # exec: $program_pid is the Unix process of the Windows program itself.
  (cd "$dir" && exec wine "$program" ../in/big.hdf out.xlsx </dev/null >"$work/$name.out" 2>"$work/$name.err") &
  program_pid=$!
}

# finish: waits for the program and then for Wine's server, which ends
# with the prefix's last program (and with it every handle); $status is
# the program's exit status.
finish() {
  status=0
  { wait "$program_pid"; } 2>/dev/null || status=$?
  program_pid=
  if ! timeout "$timeout" wineserver -w; then
    fail "Wine's server did not end within $timeout seconds"
    wineserver -k
    wineserver -w
  fi
}

# wait_for_scratch COUNT: waits until the temporary folder holds COUNT
# files at once while the program runs; $seen is then the temporary
# folder's listing and the output folder's. Returns 1 when the program
# ends first or the time runs out.
wait_for_scratch() {
  local deadline=$((SECONDS + timeout)) names
  while kill -0 "$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    names=$(ls -A "$temp")
    if [ "$(printf '%s' "$names" | grep -c .)" -ge "$1" ]; then
      seen="$(printf '%s' "$names" | tr '\n' ' ')| $(listing "$dir")"
      return 0
    fi
    sleep 0.02
  done
  return 1
}

# expect_nothing_left: the temporary folder is empty, the output folder
# holds out.xlsx alone.
expect_nothing_left() {
  [ -z "$(ls -A "$temp")" ] || fail "the temporary folder holds $(listing "$temp")"
  [ "$(listing "$dir")" = "out.xlsx " ] || fail "the output folder holds $(listing "$dir")"
}

# 1. To the end. The scratch files must have been seen where the test
# looks for them, or their absence afterwards would prove nothing.
start finishes
wait_for_scratch 2 || fail "no two scratch files seen in $windows_temp while the program ran"
finish
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/$name.err")"
[ ! -s "$work/$name.err" ] || fail "standard error is \"$(cat "$work/$name.err")\""
[ "$(head -c 4 "$dir/out.xlsx")" = $'PK\x03\x04' ] || fail "out.xlsx is no workbook"
expect_nothing_left

# 2. Ended from outside. Each row: the case, how the program is ended,
# and how many names the temporary folder holds when it is: two while the
# rows are written (the scratch folder and the frame beside it).
while read -r case how count; do
  start "$case"
  if ! wait_for_scratch "$count"; then
    fail "the program ended, or the time ran out, before $count scratch files were seen"
    kill -KILL "$program_pid" 2>/dev/null || true
    finish
    continue
  fi
  # Only the program itself is ended, by its own process id: Wine shows
  # the Windows program's name as the process's command line.
  tr '\0' ' ' <"/proc/$program_pid/cmdline" | grep -q 'tablora-export\.exe' ||
    die "process $program_pid is not tablora-export.exe: $(tr '\0' ' ' <"/proc/$program_pid/cmdline")"
  # Either way the program must have been running when it was ended: a
  # program that ended by itself has no status 137 (SIGKILL), and taskkill
  # fails to find it. (Wine's taskkill /f gives it the exit code 0.)
  case $how in
    sigkill)
      kill -KILL "$program_pid"
      finish
      [ "$status" -eq 137 ] || fail "status $status, not 137: the program ended by itself" ;;
    taskkill)
      wine taskkill /f /im tablora-export.exe </dev/null >"$work/$case.taskkill" 2>&1 ||
        fail "taskkill failed: $(cat "$work/$case.taskkill")"
      finish ;;
    sigint)
      kill -INT "$program_pid"
      finish
      # STATUS_CONTROL_C_EXIT (0xC000013A), as far as a Unix status holds it.
      [ "$status" -eq $((0x3A)) ] || fail "status $status after the interrupt, not 58" ;;
  esac
  case $seen in
    *"| "*".out.xlsx."*) ;;
    *) fail "no temporary file was seen beside the target: $seen" ;;
  esac
  expect_nothing_left
  cmp -s "$work/old.xlsx" "$dir/out.xlsx" || fail "out.xlsx lost its old content"
  echo "$case: ended when the folders held $seen"
done <<'EOF'
sigkill-while-the-rows-are-written sigkill 2
taskkill-while-the-rows-are-written taskkill 2
sigint-while-the-rows-are-written sigint 2
EOF

# 3. A temporary folder that cannot be used.
touch "$WINEPREFIX/drive_c/a-file"
while read -r case folder reason; do
  name=$case
  wine reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d "$folder" /f </dev/null >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /t REG_SZ /d "$folder" /f </dev/null >/dev/null 2>&1
  wineserver -w
  for output in out.xlsx -; do
    dir=$work/$case-${output/-/stdout}
    mkdir "$dir"
    cp "$work/old.xlsx" "$dir/out.xlsx"
    status=0
    # Standard output through a pipe, which Wine hands over as it is.
    (cd "$dir" && wine "$program" --format xlsx ../in/big.hdf "$output" </dev/null \
      2>"$dir/err" | cat >"$dir/stdout"; exit "${PIPESTATUS[0]}") || status=$?
    wineserver -w
    expected="tablora-export: Cannot use the scratch folder \"$folder\": $reason"
    [ "$status" -eq 5 ] || fail "$output: status $status, not 5"
    [ "$(tr -d '\r' <"$dir/err")" = "$expected" ] ||
      fail "$output: standard error is \"$(cat "$dir/err")\", not \"$expected\""
    cmp -s "$work/old.xlsx" "$dir/out.xlsx" || fail "$output: out.xlsx lost its old content"
    [ ! -s "$dir/stdout" ] || fail "$output: something went to standard output"
  done
done <<'EOF'
temp-missing C:\missing Path not found
temp-a-file C:\a-file Path not found
EOF

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "All cases passed"
