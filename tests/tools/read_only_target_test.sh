#!/usr/bin/env bash
# tablora-export.exe under Wine, run by a user for whom the system checks
# permissions, on targets that user may not write: a read-only file
# (FILE_ATTRIBUTE_READONLY) in a folder the user may write, and a new file
# in a folder the user may not write. Root ignores the read-only bit, and
# Wine refuses a prefix that another user owns: when run as root, the test
# runs the program as nobody, in a Wine prefix of its own that nobody owns,
# with a wineserver of its own that it ends.
#   read_only_target_test.sh PROGRAM SAMPLE
# Exits 77 (skipped) when no unprivileged user can be used.
set -Eeuo pipefail
[ $# -eq 2 ] || { echo "Usage: $0 PROGRAM SAMPLE" >&2; exit 2; }
program=$1
sample=$2

work=$(mktemp -d)
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  if ! "${as_user[@]}" true 2>/dev/null; then
    rm -rf "$work"
    echo "SKIPPED: cannot run a program as nobody (setpriv)"
    exit 77
  fi
fi
# Everything as that user, in a fresh environment: its own home, its own
# prefix, UTF-8, no Mono or Gecko prompts, no Wine debug output.
run_as_user() {
  "${as_user[@]}" env -i PATH="$PATH" HOME="$work/home" WINEPREFIX="$work/prefix" \
    WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8 "$@"
}
finish() {
  local status=$?
  if [ "$status" -ne 0 ] && [ -s "$work/setup.log" ]; then
    echo "What Wine's set-up said:"
    cat "$work/setup.log"
  fi
  run_as_user wineserver --kill >/dev/null 2>&1 || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND exited with status $?"' ERR

cp "$program" "$work/tablora-export.exe"
mkdir "$work/home" "$work/prefix" "$work/data" "$work/locked"
cp "$sample" "$work/data/in.idd"
cp "$sample" "$work/locked/in.idd"
printf 'old content\r\nwith two lines\r\n' >"$work/data/out.csv"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody:nogroup "$work"
chmod 755 "$work"

run_as_user wineserver --persistent </dev/null >>"$work/setup.log" 2>&1
run_as_user wineboot --init </dev/null >>"$work/setup.log" 2>&1
# Made read-only as a Windows user makes it.
(cd "$work/data" && run_as_user wine attrib +r out.csv </dev/null >>"$work/setup.log" 2>&1)
chmod a-w "$work/locked"

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# check FOLDER OUTPUT: the program refuses OUTPUT in FOLDER, and every file
# there is as it was.
check() {
  local folder=$work/$1 output=$2
  local before after status=0
  if run_as_user test -w "$folder/$output" || { [ ! -e "$folder/$output" ] && run_as_user test -w "$folder"; }; then
    fail "$1/$output: the user may write it, the case tests nothing"
    return
  fi
  before=$(cd "$folder" && ls -A && sha256sum -- *)
  (cd "$folder" && run_as_user wine "$work/tablora-export.exe" in.idd "$output" \
    </dev/null >"$work/stdout" 2>"$work/stderr") || status=$?
  after=$(cd "$folder" && ls -A && sha256sum -- *)
  [ "$status" -eq 5 ] || fail "$1/$output: exit status $status, not 5"
  local expected="tablora-export: Cannot write \"$output\": File access denied"
  [ "$(cat "$work/stderr")" = "$expected" ] ||
    fail "$1/$output: standard error is \"$(cat "$work/stderr")\", not \"$expected\""
  [ ! -s "$work/stdout" ] || fail "$1/$output: standard output is not empty"
  [ "$after" = "$before" ] || fail "$1/$output: the folder changed:"$'\n'"$before"$'\n'"--"$'\n'"$after"
}

check data out.csv
cmp -s "$work/data/out.csv" <(printf 'old content\r\nwith two lines\r\n') ||
  fail "data/out.csv: the old content is gone"
check locked new.csv
cmp -s "$work/data/in.idd" "$sample" || fail "data/in.idd changed"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "read-only targets refused, every file kept"
