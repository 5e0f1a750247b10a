#!/bin/sh
# Checks the layout of every C and C++ file that git tracks in the working
# folder: check_layout.sh GIT CLANG-FORMAT. Exits 77 (skipped) outside a
# git checkout.
set -eu
git=$1
clang_format=$2
if ! "$git" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "not a git checkout: no list of the project's files to check" >&2
  exit 77
fi
files=$("$git" ls-files '*.c' '*.cpp' '*.h' | wc -l)
if [ "$files" -eq 0 ]; then
  echo "git lists no C or C++ file" >&2
  exit 1
fi
"$git" ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 "$clang_format" --dry-run --Werror --style=file
echo "$files files laid out as .clang-format says"
