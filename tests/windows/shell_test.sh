#!/usr/bin/env bash
# tablora-export.exe under Wine, run from a Linux shell as a user runs it:
# standard output redirected by the shell and by Wine's cmd, and the
# output's folder swapped by a Linux program while the table is written.
# Each case starts in a folder of its own that holds in.idd; afterwards
# in.idd is compared byte for byte with the sample and the folder listed.
#   shell_test.sh PROGRAM SAMPLE SAMPLE_CSV MAKE_BENCH_FILE EMULATOR...
# EMULATOR... runs a Windows program (run-under-wine.sh and its prefix).
set -euo pipefail
[ $# -ge 5 ] || { echo "Usage: $0 PROGRAM SAMPLE SAMPLE_CSV MAKE_BENCH_FILE EMULATOR..." >&2; exit 2; }
program=$1
sample=$2
sample_csv=$3
make_bench_file=$4
shift 4
emulator=("$@")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case "$work$program" in
  *' '*) echo "A name has a blank, which cmd /c would split: $work $program" >&2; exit 1 ;;
esac

wine_run() { "${emulator[@]}" "$@"; }
# A Linux name as Windows programs under Wine see it: on drive Z:.
win() { local name=${1//\//\\}; printf 'Z:%s' "$name"; }

failures=0
fail() {
  echo "FAIL: $name: $*"
  failures=$((failures + 1))
}

# run CASE COMMAND: runs the shell COMMAND in a new folder that holds
# in.idd; $status is its exit status, $dir the folder, $dir.err its
# standard error.
run() {
  name=$1
  dir=$work/$name
  mkdir "$dir"
  cp "$sample" "$dir/in.idd"
  set +e
  (cd "$dir" && eval "$2") 2>"$dir.err"
  status=$?
  set -e
}

# expect STATUS LISTING [MESSAGE]: the status, in.idd as it was, the
# folder's listing ("./a ./b "), and a message on standard error.
expect() {
  [ "$status" -eq "$1" ] || fail "status $status, not $1: $(cat "$dir.err")"
  cmp -s "$sample" "$dir/in.idd" || fail "in.idd changed"
  local listing
  listing=$(cd "$dir" && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$listing" = "$2" ] || fail "the folder holds \"$listing\", not \"$2\""
  if [ -n "${3:-}" ]; then
    grep -qF -- "$3" "$dir.err" || fail "standard error is \"$(cat "$dir.err")\", without \"$3\""
  elif [ -s "$dir.err" ]; then
    fail "standard error is \"$(cat "$dir.err")\""
  fi
}

# A file that Linux opened for the program's standard output: Wine cannot
# say which file it is, so it could be the input and is refused, appended
# to the input or not.
run linux-shell-appends-to-the-input 'wine_run "$program" in.idd - >>in.idd'
expect 5 "./in.idd " "Cannot write standard output: Cannot tell whether it is the input file"
run linux-shell-redirects-to-a-file 'wine_run "$program" in.idd - >out.csv'
expect 5 "./in.idd ./out.csv " "Cannot tell whether it is the input file"
[ ! -s "$dir/out.csv" ] || fail "out.csv was written"
# A pipe is never the input.
run linux-shell-pipes 'wine_run "$program" in.idd - | cat >out.csv'
expect 0 "./in.idd ./out.csv "
cmp -s "$sample_csv" "$dir/out.csv" || fail "out.csv is not the sample's CSV"
# Files that cmd, a Windows program, opens: the input is told apart.
run cmd-appends-to-the-input 'wine_run cmd /c "$(win "$program") in.idd - >>in.idd"'
expect 5 "./in.idd " "Cannot write standard output: it is the input file"
run cmd-redirects-to-a-file 'wine_run cmd /c "$(win "$program") in.idd - >out.csv"'
expect 0 "./in.idd ./out.csv "
cmp -s "$sample_csv" "$dir/out.csv" || fail "out.csv is not the sample's CSV"

# The output's folder swapped by a Linux program while the table is
# written: out/ is moved away and in/, which holds the input under the
# output's name, takes its place. Wine does not keep a Linux program from
# moving the folder that the save holds; the save fails with status 5 and
# the input keeps its content. The temporary file may stay in the moved
# folder: Wine deletes it by the name it had.
name=linux-program-swaps-the-folder
dir=$work/$name
mkdir -p "$dir/in" "$dir/out"
# A table large enough to take a while to write.
(cd "$work" && wine_run "$make_bench_file" big.idd big.bin 2097152 >/dev/null)
rm "$work/big.bin"
cp "$work/big.idd" "$dir/in/data.idd"
printf 'old content\r\n' >"$dir/out/data.idd"
(
  cd "$dir"
  set +e
  wine_run "$program" in/data.idd out/data.idd 2>"$dir.err"
  echo $? >"$dir.status"
) &
swapped=no
while [ ! -e "$dir.status" ]; do
  if compgen -G "$dir/out/.data.idd.*" >/dev/null; then
    mv "$dir/out" "$dir/moved"
    mv "$dir/in" "$dir/out"
    swapped=yes
    break
  fi
done
wait
status=$(cat "$dir.status")
if [ $swapped = no ]; then
  fail "the program ended ($status) before its temporary file was seen"
else
  [ "$status" -eq 5 ] || fail "status $status, not 5: $(cat "$dir.err")"
  [ "$(wc -l <"$dir.err")" -eq 1 ] || fail "standard error is \"$(cat "$dir.err")\""
  cmp -s "$work/big.idd" "$dir/out/data.idd" || fail "the input changed"
  listing=$(cd "$dir" && find . -mindepth 1 | sed 's|^\./moved/\.data\.idd\.[A-Za-z0-9]\{6\}$|./moved/TEMPORARY|' | sort | tr '\n' ' ')
  case $listing in
    "./moved ./moved/data.idd ./out ./out/data.idd " | \
    "./moved ./moved/TEMPORARY ./moved/data.idd ./out ./out/data.idd ") ;;
    *) fail "the folder holds \"$listing\"" ;;
  esac
  [ "$(cat "$dir/moved/data.idd")" = $'old content\r' ] || fail "the old output changed"
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "All cases passed"
