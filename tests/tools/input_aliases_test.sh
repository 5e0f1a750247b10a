#!/usr/bin/env bash
# tablora-export run as a user runs it, saving over its INPUT by a name that
# the file's identity (device and number) does not show to be the same
# file: a name in another case on exFAT through FUSE (exfat-fuse, as many
# desktops mount a USB stick), the file through a bindfs mirror of its
# folder and the other way round, and an overlay's merged view saved to its
# lower folder. Each is refused (status 5, nothing written) and the input
# keeps its bytes; on the same file systems, another name is saved to.
#   input_aliases_test.sh PROGRAM SAMPLE CSV
# Needs root, for a private mount namespace (unshare) where the file
# systems are mounted and which goes with the test, FUSE processes and all.
# Exits 77 (skipped), with the reason, where that cannot be had; where only
# FUSE cannot be had, the overlay is still tested and the test then skips.
set -uo pipefail
[ $# -eq 3 ] || { echo "Usage: $0 PROGRAM SAMPLE CSV" >&2; exit 2; }
program=$(realpath "$1")
sample=$(realpath "$2")
csv=$(realpath "$3")

. "$(dirname "$0")/../support/mount_namespace.sh" "$@"

work=$(mktemp -d)
mount -t tmpfs tmpfs "$work" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }
mounted=()
finish() {
  local status=$? point
  for point in "${mounted[@]}"; do umount "$point" 2>/dev/null || umount -l "$point"; done
  umount "$work"
  rm -rf "$work"
  exit $status
}
trap finish EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# refused FOLDER INPUT OUTPUT [OPTION...]: tablora-export run in FOLDER on
# INPUT to OUTPUT refuses, and INPUT and the folder are as they were.
# (OUTPUT is INPUT by another name: where it was replaced, it is put back.)
refused() {
  local folder=$1 input=$2 output=$3
  shift 3
  local before after error status=0
  before=$(ls -A "$folder" "$(dirname "$folder/$output")")
  error=$(cd "$folder" && "$program" "$@" "$input" "$output" 2>&1 >/dev/null) || status=$?
  local case="$* $input $output, in $folder"
  [ $status -eq 5 ] || fail "$case: status $status, not 5"
  local expected="tablora-export: Cannot write \"$output\": it is the input file \"$input\"; nothing written"
  [ "$error" = "$expected" ] || fail "$case: said \"$error\", not \"$expected\""
  if ! cmp -s "$sample" "$folder/$input"; then
    fail "$case: the input changed"
    cp "$sample" "$folder/$output"  # for the cases that follow
  fi
  after=$(ls -A "$folder" "$(dirname "$folder/$output")")
  [ "$before" = "$after" ] || fail "$case: the folder changed: $after"
}

# saved FOLDER INPUT OUTPUT: another name is saved to, there too.
saved() {
  local folder=$1 input=$2 output=$3 status=0
  (cd "$folder" && "$program" "$input" "$output") || status=$?
  [ $status -eq 0 ] || fail "$input $output, in $folder: status $status"
  cmp -s "$csv" "$folder/$output" || fail "$input $output, in $folder: not the table's CSV"
}

# An overlay: the file read through the merged view, saved to the lower
# folder that the view shows it from.
mkdir "$work/lower" "$work/upper" "$work/overlay-work" "$work/merged"
cp "$sample" "$work/lower/in.idd"
if mount -t overlay overlay \
  -o "lowerdir=$work/lower,upperdir=$work/upper,workdir=$work/overlay-work" "$work/merged"; then
  mounted=("$work/merged" "${mounted[@]}")
  refused "$work" merged/in.idd lower/in.idd
  refused "$work" merged/in.idd lower/in.idd --format xlsx
  saved "$work" merged/in.idd lower/out.csv
else
  fail "cannot mount an overlay"
fi

skipped=()
fuse_missing=
[ -c /dev/fuse ] || fuse_missing="no /dev/fuse"

# exFAT through FUSE, on a loop device that goes with the mount: IN.IDD
# and in.idd are one file, with two numbers.
if [ -n "$fuse_missing" ]; then
  skipped+=("exFAT: $fuse_missing")
elif ! command -v mkfs.exfat >/dev/null || ! command -v mount.exfat-fuse >/dev/null; then
  skipped+=("exFAT: exfatprogs or exfat-fuse is not installed")
else
  truncate -s 8M "$work/exfat.img"
  mkfs.exfat "$work/exfat.img" >/dev/null
  mkdir "$work/stick"
  if mount -t exfat-fuse -o loop "$work/exfat.img" "$work/stick" 2>"$work/mount.log"; then
    mounted=("$work/stick" "${mounted[@]}")
    cp "$sample" "$work/stick/in.idd"
    [ "$(stat -c %i "$work/stick/IN.IDD")" != "$(stat -c %i "$work/stick/in.idd")" ] ||
      echo "note: exfat-fuse gave both spellings one number here"
    refused "$work/stick" IN.IDD in.idd
    refused "$work/stick" IN.IDD in.idd --format xlsx
    refused "$work/stick" in.idd IN.IDD
    saved "$work/stick" IN.IDD out.csv
  else
    skipped+=("exFAT: cannot mount it through FUSE: $(head -c 200 "$work/mount.log")")
  fi
fi

# A bindfs mirror of a folder: the file read through the mirror and saved
# through the folder, and the other way round.
if [ -n "$fuse_missing" ]; then
  skipped+=("bindfs: $fuse_missing")
elif ! command -v bindfs >/dev/null; then
  skipped+=("bindfs: bindfs is not installed")
else
  mkdir "$work/folder" "$work/mirror"
  cp "$sample" "$work/folder/in.idd"
  if bindfs "$work/folder" "$work/mirror" 2>"$work/mount.log"; then
    mounted=("$work/mirror" "${mounted[@]}")
    refused "$work" mirror/in.idd folder/in.idd
    refused "$work" folder/in.idd mirror/in.idd
    refused "$work" mirror/in.idd folder/in.idd --format xlsx
    saved "$work" mirror/in.idd folder/out.csv
  else
    skipped+=("bindfs: cannot mount a mirror: $(head -c 200 "$work/mount.log")")
  fi
fi

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
if [ ${#skipped[@]} -ne 0 ]; then
  printf 'SKIPPED: %s\n' "${skipped[@]}"
  exit 77
fi
echo "All checks passed"
