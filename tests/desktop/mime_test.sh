#!/usr/bin/env bash
# The file types as the desktop sees them: Tablora installed into a
# temporary prefix, its MIME and desktop databases updated, then GLib's
# "gio" asked for the type of each sample, with and without its extension,
# and for the type of HDF4 and HDF5 files named .hdf, which must keep theirs.
# Usage: mime_test.sh BUILD_DIR EXAMPLES_DIR
set -uo pipefail
build=$1 examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# Only the temporary prefix and the system's own data; no user's settings.
# The desktop takes an entry only when its program is found on PATH.
export XDG_DATA_DIRS=$prefix/share:/usr/share
export XDG_DATA_HOME=$work/home XDG_CONFIG_HOME=$work/config
export XDG_CONFIG_DIRS=$work/config-dirs
export PATH=$prefix/bin:$PATH
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CONFIG_DIRS"

cmake --install "$build" --prefix "$prefix" >/dev/null || exit 1
update-mime-database "$prefix/share/mime" || exit 1
update-desktop-database "$prefix/share/applications" || exit 1
failures=0

# check FILE TYPE: gio gives TYPE for FILE.
check() {
  local type
  type=$(gio info -a standard::content-type "$1" 2>&1 | sed -n 's/^ *standard::content-type: //p')
  if [ "$type" != "$2" ]; then
    echo "FAIL: ${1#"$work"/}: type '$type', expected '$2'"
    failures=$((failures + 1))
  fi
}

files=$work/files
mkdir -p "$files/plain"
samples=0
for sample in "$examples"/*.hdf "$examples"/*.idd; do
  name=$(basename "$sample")
  case $name in
    *.hdf) type=application/x-tablora-hdf ;;
    *.idd) type=application/x-tablora-idd ;;
  esac
  cp "$sample" "$files/$name"
  cp "$sample" "$files/plain/${name%.*}"  # the same content, no extension
  cp "$sample" "$files/plain/${name%.*}.DAT"  # an extension no type claims
  check "$files/$name" "$type"
  check "$files/plain/${name%.*}" "$type"
  check "$files/plain/${name%.*}.DAT" "$type"
  samples=$((samples + 1))
done
[ "$samples" -ge 2 ] || { echo "FAIL: no samples in $examples"; exit 1; }

# Other programs' HDF files keep their type, by content, named .hdf or not.
printf '\x89HDF\r\n\x1a\n\x00\x08\x08\x00\x00\x00\x00\x00' >"$files/hdf5.hdf"
printf '\x0e\x03\x13\x01\x00\x00\x00\x00\x00\x00\x00\x00' >"$files/hdf4.hdf"
cp "$files/hdf5.hdf" "$files/plain/hdf5"
for file in hdf5.hdf hdf4.hdf plain/hdf5; do
  check "$files/$file" application/x-hdf
done
# A .hdf file that no magic recognises stays what the name alone said.
printf 'some text\n' >"$files/unknown.hdf"
check "$files/unknown.hdf" application/x-hdf

# Tablora is the registered application of both types ("Open With").
for type in application/x-tablora-hdf application/x-tablora-idd; do
  apps=$(gio mime "$type" 2>&1)
  if ! grep -q "^Registered applications:" <<<"$apps" ||
     ! grep -q "org\.tablora\.Tablora\.desktop" <<<"$apps"; then
    echo "FAIL: Tablora is not registered for $type:"
    sed 's/^/  /' <<<"$apps"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] && echo "all passed ($samples samples)"
exit $((failures > 0))
