#!/usr/bin/env bash
# The manual pages render without a warning, as lintian renders them, and
# give man's index (whatis) a usable NAME line.
# Usage: manual_test.sh PAGE.1.gz...
set -uo pipefail
failures=0
for page in "$@"; do
  name=$(basename "$page" .1.gz)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
    echo "FAIL: $name(1) renders with status $status:"
    printf '%s\n' "$warnings" | sed 's/^/  /'
    failures=$((failures + 1))
  fi
  whatis=$(lexgrog "$page" 2>&1)
  if [ $? -ne 0 ] || [[ $whatis != *": \"$name - "* ]]; then
    echo "FAIL: $name(1) has no NAME line for whatis: $whatis"
    failures=$((failures + 1))
  fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "SEE ALSO"; do
    if ! grep -qx "$section" <<<"$text"; then
      echo "FAIL: $name(1) has no $section section"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ] && echo "all passed ($# pages)"
exit $((failures > 0))
