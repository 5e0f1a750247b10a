#!/usr/bin/env bash
# Usage: fetch-debian-sources.sh DEST PACKAGE...
#
# Unpacks into DEST/SOURCE Debian's source package SOURCE of the installed
# PACKAGE, of the version installed here (libminizip-dev: minizip
# 1.1-8+deb12u1), for a build of the same code for another system. Where the
# archive no longer has that version (a security update replaced it), the
# archive's newest that can be fetched is taken, and said. Where DEST/SOURCE
# already holds what stands for the installed version, it is kept.
# DEST/SOURCE/.debian-version names the version fetched.
#
# The sources come from the archives that this machine's APT sources name
# (sources.list and sources.list.d), read with deb-src added, through a
# private APT configuration under DEST: the system's own configuration and
# lists stay untouched, and no root is needed. APT checks what it fetches
# against the archive's signed Release file, with the system's keys.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "Usage: $0 DEST PACKAGE..." >&2
  exit 2
fi
mkdir -p "$1"
dest=$(cd "$1" && pwd)
shift

etc=$(apt-config shell dir Dir::Etc/d | sed -e "s/^dir='//" -e "s/'$//")
sourcelist=$(apt-config shell f Dir::Etc::sourcelist/f | sed -e "s/^f='//" -e "s/'$//")
sourceparts=$(apt-config shell d Dir::Etc::sourceparts/d | sed -e "s/^d='//" -e "s/'$//")
[ -n "$etc" ] || etc=/etc/apt/

apt_dir="$dest/.apt"
work=
trap 'rm -rf "$apt_dir" ${work:+"$work"}' EXIT
rm -rf "$apt_dir"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"

# deb-src beside every deb entry: one-line lists and deb822 .sources files.
if [ -f "$sourcelist" ]; then
  sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$sourcelist" \
    > "$apt_dir/sources.list.d/system.list"
fi
if [ -d "$sourceparts" ]; then
  for file in "$sourceparts"/*.list; do
    [ -f "$file" ] || continue
    sed -n -e 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" \
      > "$apt_dir/sources.list.d/$(basename "$file")"
  done
  for file in "$sourceparts"/*.sources; do
    [ -f "$file" ] || continue
    sed -e 's/^Types:.*/Types: deb-src/' "$file" \
      > "$apt_dir/sources.list.d/$(basename "$file")"
  done
fi

cat > "$apt_dir/apt.conf" <<EOF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$apt_dir/sources.list.d";
Dir::State::Lists "$apt_dir/lists";
Dir::Cache "$apt_dir/cache";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
EOF
export APT_CONFIG="$apt_dir/apt.conf"

updated=false
for package in "$@"; do
  source=$(dpkg-query -W -f='${source:Package}' "$package")
  version=$(dpkg-query -W -f='${source:Version}' "$package")
  [ -n "$source" ] && [ -n "$version" ] || {
    echo "$0: $package is not installed" >&2
    exit 1
  }
  target="$dest/$source"
  if [ -f "$target/.debian-installed" ] && [ "$(cat "$target/.debian-installed")" = "$version" ]; then
    continue
  fi
  if ! $updated; then
    apt-get update -qq
    updated=true
  fi
  work=$(mktemp -d "$dest/.fetch.XXXXXX")
  # The installed version first, then the archive's, newest first: a mirror
  # may list a version whose files it does not have.
  fetched=
  for candidate in "$version" $(apt-cache showsrc --only-source "$source" 2>/dev/null |
                                sed -n 's/^Version: //p' | sort -V -r -u); do
    if (cd "$work" && apt-get source -qq --only-source "$source=$candidate" >/dev/null 2>&1); then
      fetched=$candidate
      break
    fi
    rm -rf "${work:?}"/*
  done
  [ -n "$fetched" ] || {
    echo "$0: no source of $source could be fetched from the archive" >&2
    exit 1
  }
  [ "$fetched" = "$version" ] ||
    echo "$0: $source $version is not in the archive; $fetched is taken instead" >&2
  unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$source-*" | head -n 1)
  [ -n "$unpacked" ] || {
    echo "$0: apt-get source $source=$version unpacked nothing" >&2
    exit 1
  }
  # The version fetched, and the installed one it stands for.
  printf '%s\n' "$fetched" > "$unpacked/.debian-version"
  printf '%s\n' "$version" > "$unpacked/.debian-installed"
  rm -rf "$target"
  mv "$unpacked" "$target"
  rm -rf "$work"
  work=
done
