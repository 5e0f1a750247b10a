#!/usr/bin/env bash
# The bash completion of tablora-export, called as bash calls it when Tab is
# pressed at the end of a command line.
# Usage: completion_test.sh COMPLETION_FILE EXPORTER
set -o pipefail  # not -u: bash-completion's own functions are not written for it
completion=$1 exporter=$2
source /usr/share/bash-completion/bash_completion || exit 1
source "$completion" || exit 1
PATH=$(cd "$(dirname "$exporter")" && pwd):$PATH  # _parse_help runs tablora-export --help

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
touch a.hdf b.IDD c.csv notes.txt
mkdir sub
failures=0

# check LINE EXPECTED...: the completions offered at the end of LINE.
check() {
  local line=$1; shift
  read -ra COMP_WORDS <<<"$line"
  [[ $line == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line COMP_POINT=${#line}
  COMPREPLY=()
  _tablora_export tablora-export "${COMP_WORDS[COMP_CWORD]}" \
    "${COMP_WORDS[COMP_CWORD - 1]}"
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ')
  want=$(printf '%s\n' "$@" | sed '/^$/d' | sort | tr '\n' ' ')
  if [ "$got" != "$want" ]; then
    echo "FAIL: '$line': offered [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

# Options come from --help.
check "tablora-export --" --format --help --list --version --
check "tablora-export --l" --list
check "tablora-export a.hdf --v" --version
# INPUT: .hdf and .idd files, in any case, and folders to look in.
check "tablora-export " a.hdf b.IDD sub
check "tablora-export --list " a.hdf b.IDD sub
check "tablora-export -- " a.hdf b.IDD sub
check "tablora-export a" a.hdf
# OUTPUT: any file.
check "tablora-export a.hdf " a.hdf b.IDD c.csv notes.txt sub
check "tablora-export - -- a.hdf " 
check "tablora-export -- a.hdf c" c.csv
# --format takes csv or xlsx, and its value is no file name.
check "tablora-export --format " csv xlsx
check "tablora-export --format x" xlsx
check "tablora-export --format=c" csv
check "tablora-export --format xlsx " a.hdf b.IDD sub
check "tablora-export --format xlsx a.hdf " a.hdf b.IDD c.csv notes.txt sub
check "tablora-export a.hdf --format csv " a.hdf b.IDD c.csv notes.txt sub
# Nothing after the last file, after --list INPUT, or after --help.
check "tablora-export a.hdf c.csv "
check "tablora-export --list a.hdf "
check "tablora-export --help "
check "tablora-export --version "

[ "$failures" -eq 0 ] && echo "all passed"
exit $((failures > 0))
