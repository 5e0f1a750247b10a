#!/usr/bin/env bash
# tablora-export run as a user runs it, making a new OUTPUT in a folder
# with a default ACL on a file system that makes no unnamed file (a bindfs
# mirror, through FUSE): the new file gets what any new file made there
# gets, the folder's default ACL and its permission bits, no more (an
# "other::---" stays so), and nothing else is left there.
#   new_file_acl_test.sh PROGRAM SAMPLE CSV
# Needs root, for a private mount namespace (unshare) where the mirror is
# mounted and which goes with the test, FUSE process and all. Exits 77
# (skipped), with the reason, where that cannot be had.
set -uo pipefail
[ $# -eq 3 ] || { echo "Usage: $0 PROGRAM SAMPLE CSV" >&2; exit 2; }
program=$(realpath "$1")
sample=$(realpath "$2")
csv=$(realpath "$3")

. "$(dirname "$0")/../support/mount_namespace.sh" "$@"

[ -c /dev/fuse ] || { echo "SKIPPED: no /dev/fuse"; exit 77; }
command -v bindfs >/dev/null || { echo "SKIPPED: bindfs is not installed"; exit 77; }
command -v setfacl >/dev/null || { echo "SKIPPED: setfacl is not installed"; exit 77; }

work=$(mktemp -d)
mounted=
finish() {
  local status=$?
  [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || umount -l "$mounted"
  rm -rf "$work"
  exit $status
}
trap finish EXIT

mkdir "$work/folder" "$work/mirror"
setfacl -d -m u:nobody:rw,g::r,o::- "$work/folder" || { echo "FAIL: setfacl"; exit 1; }
cp "$sample" "$work/in.idd"
if ! bindfs "$work/folder" "$work/mirror" 2>"$work/mount.log"; then
  echo "SKIPPED: cannot mount a mirror: $(head -c 200 "$work/mount.log")"
  exit 77
fi
mounted=$work/mirror
umask 022

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# access FILE: its permission bits and its ACL, as getfacl shows them.
access() { stat -c %a "$1" && getfacl -cp "$1" 2>/dev/null | sort; }

# What a file made there by another program gets.
: >"$work/mirror/made"
expected=$(access "$work/mirror/made")
rm "$work/mirror/made"
case $expected in
  *user:nobody:rw-*) ;;
  *) echo "SKIPPED: the mirror gives a new file no default ACL: $expected"; exit 77 ;;
esac

status=0
"$program" "$work/in.idd" "$work/mirror/out.csv" || status=$?
[ $status -eq 0 ] || fail "new file: status $status"
cmp -s "$csv" "$work/mirror/out.csv" || fail "new file: not the table's CSV"
actual=$(access "$work/mirror/out.csv")
[ "$actual" = "$expected" ] || fail "new file: access $(echo $actual), not $(echo $expected)"
[ "$(ls -A "$work/mirror")" = out.csv ] || fail "the folder holds $(ls -A "$work/mirror")"

if [ $failures -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "a new file through the mirror got $(echo $expected)"
