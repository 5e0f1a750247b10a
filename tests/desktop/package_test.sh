#!/usr/bin/env bash
# The Debian package as lintian sees it: a Release build of the programs
# (the release preset) installed under /usr, packaged stripped by cpack, then
# checked by lintian. Every error and warning fails the test, but for the
# one about lintian running as root. The package's changelog must name the
# package's version and maintainer.
# Usage: package_test.sh SOURCE_DIR WORK_DIR LINTIAN
# Exits 77 (skipped) when lintian is not installed.
set -uo pipefail
source_dir=$(realpath "$1") work=$(realpath -m "$2") lintian=$3
if [ ! -x "$lintian" ]; then
  echo "lintian is not installed: skipped (scripts/install-deps.sh --tests installs it)"
  exit 77
fi

build=$work/build
mkdir -p "$work"
# The tests' environment must not leak into the package's build.
unset QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME ASAN_OPTIONS UBSAN_OPTIONS
(cd "$source_dir" && cmake --preset release -B "$build" \
  -DCMAKE_INSTALL_PREFIX=/usr -DTABLORA_BUILD_FUZZERS=OFF >"$work/configure.log") ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; exit 1; }
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; exit 1; }
debs=("$build"/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: no single .deb in $build"; exit 1; }
deb=${debs[0]}
echo "package: $deb"
failures=0

# lintian, all of whose errors and warnings count.
report=$("$lintian" --display-level ">=warning" "$deb" 2>&1)
printf '%s\n' "$report"
problems=$(grep -E '^(E|W): ' <<<"$report" | grep -v 'running with root privileges')
if [ -n "$problems" ]; then
  echo "FAIL: lintian finds errors or warnings"
  failures=$((failures + 1))
fi

# The changelog's latest entry is this package's.
changelog=$(mktemp -d)
trap 'rm -rf "$changelog"' EXIT
dpkg-deb -x "$deb" "$changelog" &&
  gzip -dc "$changelog/usr/share/doc/tablora/changelog.gz" >"$changelog/changelog" || exit 1
for field in Version Maintainer; do
  in_package=$(dpkg-deb -f "$deb" "$field")
  in_changelog=$(dpkg-parsechangelog -l "$changelog/changelog" -S "$field")
  if [ "$in_package" != "$in_changelog" ]; then
    echo "FAIL: $field: '$in_package' in the package, '$in_changelog' in its changelog"
    failures=$((failures + 1))
  fi
done

# What the package holds: both programs with their manual pages, the
# desktop files, the completion, the page in the browser, the copyright
# file; nothing outside /usr.
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/tablora ./usr/bin/tablora-export \
    ./usr/share/man/man1/tablora.1.gz ./usr/share/man/man1/tablora-export.1.gz \
    ./usr/share/applications/org.tablora.Tablora.desktop \
    ./usr/share/metainfo/org.tablora.Tablora.metainfo.xml \
    ./usr/share/mime/packages/org.tablora.Tablora.xml \
    ./usr/share/bash-completion/completions/tablora-export \
    ./usr/share/tablora/tablora.html \
    ./usr/share/doc/tablora/copyright ./usr/share/doc/tablora/changelog.gz; do
  if ! grep -qxF "$path" <<<"$contents"; then
    echo "FAIL: the package has no $path"
    failures=$((failures + 1))
  fi
done
outside=$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./')
if [ -n "$outside" ]; then
  echo "FAIL: the package installs outside /usr:"; printf '  %s\n' $outside
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
