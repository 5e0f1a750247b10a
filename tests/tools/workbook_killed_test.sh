#!/usr/bin/env bash
# tablora-export.exe writing a workbook under Wine makes nothing in the
# temporary folder (%TEMP%) at any moment, and leaves nothing beside the
# target, where the save's hidden temporary file lies, however it ends;
# the old target keeps its content. Run in a fresh Wine prefix of its own,
# so that its temporary folder is known and empty at the start:
#
#   1. a table exported to out.xlsx, which holds an old workbook, to the
#      end: the new workbook replaces it, nothing else is left, and
#      %TEMP% stayed empty while it ran;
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
#      file and to standard output makes the workbook all the same.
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

# wait_for_temporary: waits until the save's temporary file shows beside
# the target while the program runs, and checks at every look that the
# temporary folder holds nothing; $seen is then the output folder's
# listing. Returns 1 when the program ends first or the time runs out.
wait_for_temporary() {
  local deadline=$((SECONDS + timeout))
  while kill -0 "$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
    [ -z "$(ls -A "$temp")" ] || fail "the temporary folder holds $(listing "$temp") while the program runs"
    seen=$(listing "$dir")
    case $seen in
      *".out.xlsx."*) return 0 ;;
    esac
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

# 1. To the end. The temporary file must have been seen where the test
# looks for it, or the watch on %TEMP% would prove nothing.
start finishes
wait_for_temporary || fail "no temporary file seen beside the target while the program ran"
finish
[ "$status" -eq 0 ] || fail "status $status: $(cat "$work/$name.err")"
[ ! -s "$work/$name.err" ] || fail "standard error is \"$(cat "$work/$name.err")\""
[ "$(head -c 4 "$dir/out.xlsx")" = $'PK\x03\x04' ] || fail "out.xlsx is no workbook"
expect_nothing_left

# 2. Ended from outside, once the temporary file shows. Each row: the
# case and how the program is ended.
while read -r case how; do
  start "$case"
  if ! wait_for_temporary; then
    fail "the program ended, or the time ran out, before its temporary file was seen"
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
  expect_nothing_left
  cmp -s "$work/old.xlsx" "$dir/out.xlsx" || fail "out.xlsx lost its old content"
  echo "$case: ended when the folders held $seen"
done <<'EOF'
sigkill-while-the-workbook-is-written sigkill
taskkill-while-the-workbook-is-written taskkill
sigint-while-the-workbook-is-written sigint
EOF

# 3. A temporary folder that cannot be used, which nothing needs.
touch "$WINEPREFIX/drive_c/a-file"
while read -r case folder; do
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
    [ "$status" -eq 0 ] || fail "$output: status $status: $(cat "$dir/err")"
    [ ! -s "$dir/err" ] || fail "$output: standard error is \"$(cat "$dir/err")\""
    if [ "$output" = - ]; then
      written=$dir/stdout
      cmp -s "$work/old.xlsx" "$dir/out.xlsx" || fail "$output: out.xlsx was changed"
    else
      written=$dir/out.xlsx
      [ ! -s "$dir/stdout" ] || fail "$output: something went to standard output"
    fi
    [ "$(head -c 4 "$written")" = $'PK\x03\x04' ] || fail "$output: no workbook was written"
  done
done <<'EOF'
temp-missing C:\missing
temp-a-file C:\a-file
EOF

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "All cases passed"
