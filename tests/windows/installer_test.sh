#!/usr/bin/env bash
# The installer as a Windows user's administrator runs it, silently, under
# Wine, in a fresh Wine prefix of its own:
#
#   1. installed into Program Files, then again into another folder, and
#      again into that folder, which now holds a file of the user's: the
#      files, the Start menu shortcut, the file types .hdf and .idd and the
#      Apps & features entry are there, for all users, once; Windows opens
#      an .hdf file with Tablora.exe; the uninstaller leaves nothing of
#      Tablora's, and the user's file;
#   2. into a folder that holds the user's README.txt and another
#      program's Uninstall.exe: refused with status 2, nothing changed;
#   3. over an install in a folder that others may write to, where someone
#      put a program as Uninstall.exe (PLANTED, which leaves a marker file
#      when it runs) and made the licenses folder a link to a folder of
#      another's: the program never runs, nothing is removed through the
#      link (the install is refused until the link is gone), and then the
#      old install goes and one entry remains;
#   4. with another program's file types set up beforehand (.hdf with its
#      default and its OpenWithProgids, .idd with its default alone): the
#      install keeps them, and so does the uninstall.
#
# After each step the registry keys that the installer may write (in
# HKLM and HKCU) are dumped by reg query and compared with what is
# expected, every key and value; the files of the Wine drive C: (but its
# windows folder) are compared with those before the install.
#
#   installer_test.sh CPACK CPACK_CONFIG PACKAGE WORK_DIR SAMPLE_HDF PRIVATE_PREFIX PLANTED
#
# PRIVATE_PREFIX is cmake/windows/private-wine-prefix.sh.
set -euo pipefail
[ $# -eq 7 ] || {
  echo "Usage: $0 CPACK CPACK_CONFIG PACKAGE WORK_DIR SAMPLE_HDF PRIVATE_PREFIX PLANTED" >&2
  exit 2
}
cpack=$1
cpack_config=$2
package=$3
work=$4
sample=$5
private_prefix=$6
planted=$7

# A Wine prefix of its own in WORK_DIR, ended and removed with the test.
. "$private_prefix" "$work"
mkdir "$work/files"

# Failures are told on the test's standard output (descriptor 3), also
# from within a command whose output goes elsewhere.
exec 3>&1
failures=0
fail() {
  echo "FAIL: $step: $*" >&3
  failures=$((failures + 1))
}
die() {
  echo "FAIL: $step: $*" >&3
  exit 1
}

step="cpack"
"$cpack" --config "$cpack_config" -G NSIS -B "$work/package" >"$work/cpack.log" 2>&1 ||
  die "cpack failed: $(cat "$work/cpack.log")"
[ -f "$work/package/$package.exe" ] || die "cpack made no $package.exe: $(cat "$work/cpack.log")"
cp "$work/package/$package.exe" "$work/setup.exe"
# What the installer holds, as CPack staged it.
staged=$work/package/_CPack_Packages/win64/NSIS/$package
for file in Tablora.exe tablora.html; do
  [ -f "$staged/$file" ] || die "no $file among the staged files in $staged"
done

step="Wine prefix"
SECONDS=0
# A server that stays up between programs (and ends 10 seconds after the
# last one, should this test be killed); the prefix made in it. The null
# display driver: windows are made, none is shown.
wineserver -p10 </dev/null >/dev/null 2>&1
timeout 120 wineboot -i </dev/null >/dev/null 2>&1 || die "wineboot failed or took over 2 minutes"
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 ||
  die "cannot choose Wine's null display driver"
# The programs that wineboot left running (the desktop's among them) came
# up without a display driver; a window made while they last fails, and
# the program that made it ends. They are ended here, so that every
# program starts anew with the null driver.
wineserver -k </dev/null >/dev/null 2>&1 || true
wineserver -w </dev/null >/dev/null 2>&1 || true
wineserver -p10 </dev/null >/dev/null 2>&1
echo "Wine prefix made in ${SECONDS}s"
SECONDS=0
drive_c=$prefix/drive_c

# run_in_cmd COMMAND: COMMAND run by Wine's cmd in $work, where the
# installer is. (wine PROGRAM ARG quotes an ARG that holds a blank, which
# /D= and _?= do not take.) A program that waits, say on a message box no
# one sees, ends the test at once, which then ends Wine.
run_in_cmd() {
  local status=0
  (cd "$work" && timeout 60 wine cmd /c "$1" </dev/null) || status=$?
  [ "$status" -ne 124 ] || die "$1 did not end within 60 seconds"
  return "$status"
}

# The registry keys that the installer writes or must leave alone, dumped
# with reg query, one "## KEY" line before each key's dump (nothing after
# it when the key does not exist), blank lines and CRs dropped. Last come
# the Apps & features entries named Tablora: the key of each.
keys=(
  'HKLM\Software\Classes\.hdf'
  'HKLM\Software\Classes\.idd'
  'HKLM\Software\Classes\Tablora.hdf'
  'HKLM\Software\Classes\Tablora.idd'
  'HKLM\Software\Classes\Applications\Tablora.exe'
  'HKLM\Software\Classes\Other.hdf'
  'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tablora'
  'HKCU\Software\Classes\.hdf'
  'HKCU\Software\Classes\.idd'
  'HKCU\Software\Classes\Tablora.hdf'
  'HKCU\Software\Classes\Tablora.idd'
  'HKCU\Software\Classes\Applications\Tablora.exe'
  'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tablora'
)
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
{
  echo '@echo off'
  for key in "${keys[@]}"; do
    echo "echo ## $key"
    echo "reg query \"$key\" /s 2>nul"
  done
  echo "echo ## Apps and features entries named Tablora"
  echo "reg query \"HKLM\\$uninstall_key\" /s 2>nul"
  echo "reg query \"HKCU\\$uninstall_key\" /s 2>nul"
} | sed 's/$/\r/' >"$work/dump.bat"

registry() {
  # (Wine's reg tells on standard output that a key does not exist.)
  run_in_cmd dump.bat | tr -d '\r' | sed 's/[[:space:]]*$//' |
    grep -v -e '^$' -e '^reg: Unable to find the specified registry key$' |
    awk '/^## Apps/ { entries = 1; print; next }
         !entries { print; next }
         /^HKEY_/ { key = $0; next }
         /^ +DisplayName +REG_SZ +Tablora$/ { print key }'
}

# The registry as expected: expected_registry OTHER FOLDER, where OTHER is
# "other" when another program's file types were set up, and FOLDER the
# folder Tablora is installed in ("" when it is not).
expected_registry() {
  local other=$1 folder=$2
  local hklm=HKEY_LOCAL_MACHINE\\Software\\Classes
  local exe="$folder\\Tablora.exe"
  local command="\"$exe\" \"%1\""
  local t=$'    ' # between the name, the type and the data of a value
  echo '## HKLM\Software\Classes\.hdf'
  if [ "$other" = other ]; then
    printf '%s\n' "$hklm\\.hdf" "$t(Default)${t}REG_SZ${t}Other.hdf" \
      "$hklm\\.hdf\\OpenWithProgids" "${t}Other.hdf${t}REG_SZ"
    [ -z "$folder" ] || printf '%s\n' "${t}Tablora.hdf${t}REG_SZ"
  elif [ -n "$folder" ]; then
    printf '%s\n' "$hklm\\.hdf" "$t(Default)${t}REG_SZ${t}Tablora.hdf" \
      "$hklm\\.hdf\\OpenWithProgids" "${t}Tablora.hdf${t}REG_SZ"
  fi
  echo '## HKLM\Software\Classes\.idd'
  if [ "$other" = other ]; then
    printf '%s\n' "$hklm\\.idd" "$t(Default)${t}REG_SZ${t}Other.idd"
    [ -z "$folder" ] || printf '%s\n' "$hklm\\.idd\\OpenWithProgids" "${t}Tablora.idd${t}REG_SZ"
  elif [ -n "$folder" ]; then
    printf '%s\n' "$hklm\\.idd" "$t(Default)${t}REG_SZ${t}Tablora.idd" \
      "$hklm\\.idd\\OpenWithProgids" "${t}Tablora.idd${t}REG_SZ"
  fi
  local type name
  for type in hdf idd; do
    echo "## HKLM\\Software\\Classes\\Tablora.$type"
    [ -n "$folder" ] || continue
    name=$(echo "$type" | tr a-z A-Z)
    printf '%s\n' "$hklm\\Tablora.$type" "$t(Default)${t}REG_SZ$t$name File" \
      "$hklm\\Tablora.$type\\DefaultIcon" "$t(Default)${t}REG_SZ$t$exe,0" \
      "$hklm\\Tablora.$type\\shell" "$hklm\\Tablora.$type\\shell\\open" \
      "$hklm\\Tablora.$type\\shell\\open\\command" "$t(Default)${t}REG_SZ$t$command"
  done
  echo '## HKLM\Software\Classes\Applications\Tablora.exe'
  if [ -n "$folder" ]; then
    local app=$hklm\\Applications\\Tablora.exe
    printf '%s\n' "$app" "${t}FriendlyAppName${t}REG_SZ${t}Tablora" \
      "$app\\DefaultIcon" "$t(Default)${t}REG_SZ$t$exe,0" \
      "$app\\shell" "$app\\shell\\open" \
      "$app\\shell\\open\\command" "$t(Default)${t}REG_SZ$t$command" \
      "$app\\SupportedTypes" "$t.hdf${t}REG_SZ" "$t.idd${t}REG_SZ"
  fi
  echo '## HKLM\Software\Classes\Other.hdf'
  if [ "$other" = other ]; then
    printf '%s\n' "$hklm\\Other.hdf" "$t(Default)${t}REG_SZ${t}Other HDF" \
      "$hklm\\Other.hdf\\shell" "$hklm\\Other.hdf\\shell\\open" \
      "$hklm\\Other.hdf\\shell\\open\\command" "$t(Default)${t}REG_SZ${t}C:\\Other\\other.exe %1"
  fi
  echo "## HKLM\\$uninstall_key\\Tablora"
  if [ -n "$folder" ]; then
    local uninstaller="\"$folder\\Uninstall.exe\""
    printf '%s\n' "HKEY_LOCAL_MACHINE\\$uninstall_key\\Tablora" \
      "${t}DisplayIcon${t}REG_SZ$t$exe,0" \
      "${t}DisplayName${t}REG_SZ${t}Tablora" \
      "${t}DisplayVersion${t}REG_SZ$t$version" \
      "${t}EstimatedSize${t}REG_DWORD${t}$(estimated_size)" \
      "${t}InstallLocation${t}REG_SZ$t$folder" \
      "${t}NoModify${t}REG_DWORD${t}0x1" \
      "${t}NoRepair${t}REG_DWORD${t}0x1" \
      "${t}Publisher${t}REG_SZ${t}the Tablora developers" \
      "${t}QuietUninstallString${t}REG_SZ$t$uninstaller /S" \
      "${t}UninstallString${t}REG_SZ$t$uninstaller"
  fi
  local key
  for key in "${keys[@]}"; do
    case $key in HKCU*) echo "## $key" ;; esac
  done
  echo "## Apps and features entries named Tablora"
  [ -z "$folder" ] || echo "HKEY_LOCAL_MACHINE\\$uninstall_key\\Tablora"
}

# The size of Tablora's own files in KiB, as Apps & features shows it: the
# staged files', each rounded up to whole KiB, as NSIS counts them.
estimated_size() {
  find "$staged" -type f -printf '%s\n' | awk '{ s += int(($1 + 1023) / 1024) } END { printf "0x%x", s }'
}

# A path on Wine's drive C: as Linux names it.
linux_path() {
  local path=${1#C:}
  printf '%s%s' "$drive_c" "${path//\\//}"
}

# The files of drive C: but those of Windows itself (Wine's), one a line.
files() {
  (cd "$drive_c" && find . -path ./windows -prune -o -print | sort)
}

# The same with each file's MD5 sum: their content too.
contents() {
  (cd "$drive_c" && find . -path ./windows -prune -o -type f -print0 | sort -z | xargs -0 md5sum)
}

# user_files NAME...: files made by the user (or another program) on drive
# C:, which every install and uninstall must leave as they are; expected
# from now on, each with its folders.
user_files() {
  local name
  for name in "$@"; do
    while [ "$name" != . ] && ! grep -qxF "./$name" "$work/files.before"; do
      echo "./$name" >>"$work/files.before"
      name=$(dirname "$name")
    done
  done
}

check_registry() {
  diff -u <(expected_registry "$1" "$2") <(registry) >"$work/registry.diff" ||
    fail "the registry differs from what is expected (- expected, + found):
$(cat "$work/registry.diff")"
}

# check_files FOLDER: drive C: holds the files it held before the install
# and the user's, and, when FOLDER is given, the installed files in FOLDER
# (as staged by CPack, and the uninstaller) and the Start menu shortcut to
# Tablora.exe. No planted program has run.
check_files() {
  local folder=$1 expected
  expected=$(
    cat "$work/files.before"
    if [ -n "$folder" ]; then
      local relative=./${folder#C:\\}
      relative=${relative//\\//}
      echo "$relative"
      (cd "$staged" && find . -mindepth 1) | sed "s|^\\.|$relative|"
      echo "$relative/Uninstall.exe"
      echo "./ProgramData/Microsoft/Windows/Start Menu/Programs/Tablora.lnk"
    fi
  )
  diff -u <(sort -u <<<"$expected") <(files) >"$work/files.diff" ||
    fail "drive C: differs from what is expected (- expected, + found):
$(cat "$work/files.diff")"
  [ ! -e "$drive_c/planted-program-ran.txt" ] || fail "the program planted as Uninstall.exe ran"
  [ -n "$folder" ] || return 0
  local file
  while read -r file; do
    cmp -s "$staged/$file" "$(linux_path "$folder")/$file" ||
      fail "the installed $file differs from the staged one"
  done < <(cd "$staged" && find . -type f)
  local shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Tablora.lnk"
  # The shortcut holds its target's path in ANSI among binary data.
  if [ -f "$shortcut" ] &&
     ! tr -c '[:print:]' '\n' <"$shortcut" | grep -xF "$folder\\Tablora.exe" >/dev/null; then
    fail "the shortcut does not lead to $folder\\Tablora.exe: its paths are $(
      tr -c '[:print:]' '\n' <"$shortcut" | grep -F ':\\' | paste -sd ' ')"
  fi
}

# install [FOLDER]: the installer, silent, into FOLDER or its default.
install() {
  local command='setup.exe /S'
  [ -z "${1:-}" ] || command="$command /D=$1"
  run_in_cmd "$command" >"$work/run.log" 2>&1 || fail "$command ended with $?: $(cat "$work/run.log")"
}

# refused FOLDER: the installer, silent, into FOLDER, ends with status 2
# (a script's abort) and changes nothing on drive C:: the same files with
# the same content. (The registry is checked after it, as after any step.)
refused() {
  local command="setup.exe /S /D=$1" status=0
  contents >"$work/contents.before"
  run_in_cmd "$command" >"$work/run.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "$command ended with $status, not 2: $(cat "$work/run.log")"
  diff -u "$work/contents.before" <(contents) >"$work/contents.diff" ||
    fail "drive C: changed (- before, + after):
$(cat "$work/contents.diff")"
}

# uninstall FOLDER: the uninstaller of FOLDER, silent, run from a copy
# with _?=, so that it returns once it has finished, with its status.
uninstall() {
  cp "$(linux_path "$1")/Uninstall.exe" "$work/uninstall.exe" ||
    die "no Uninstall.exe in $1"
  run_in_cmd "uninstall.exe /S _?=$1" >"$work/run.log" 2>&1 ||
    fail "the uninstaller ended with $?: $(cat "$work/run.log")"
  rm -f "$work/uninstall.exe"
}

# The programs that run in the prefix, one a line, their arguments
# separated by |.
prefix_processes() {
  local pid
  for pid in $(ps -eo pid=); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null |
      grep -xF "WINEPREFIX=$prefix" >/dev/null || continue
    { tr '\0' '\n' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -v '^$' | paste -sd '|'
  done
}

# opens_with FILE FOLDER: Windows opens FILE (a Linux path) with
# FOLDER\Tablora.exe, given FILE's Windows name as its one argument.
opens_with() {
  local file=$1 folder=$2 pid="" line args
  local windows_name="Z:${file//\//\\}"
  # (Without a program for the file, start shows a message box and waits.)
  local status=0
  timeout 30 wine start /unix "$file" </dev/null >"$work/run.log" 2>&1 || status=$?
  [ "$status" -ne 124 ] || die "wine start $file did not end within 30 seconds"
  [ "$status" -eq 0 ] ||
    { fail "wine start $file ended with $status: $(cat "$work/run.log")"; return; }
  # The process is known by its arguments: the file's name, up to its
  # blank (which a missing quote would split at), is this test's own. (A
  # process that has ended but not been reaped has no arguments.)
  local expected="$folder\\Tablora.exe|$windows_name"
  for _ in $(seq 1 300); do
    while read -r line; do
      args=$({ tr '\0' '\n' <"/proc/$line/cmdline"; } 2>/dev/null |
        grep -v '^$' | paste -sd '|') || continue
      case $args in *"|${windows_name%% *}"*) pid=$line; break ;; esac
    done < <(ps -eo pid=,args= | awk '/Tablora\.exe/ { print $1 }')
    [ -z "$pid" ] || break
    sleep 0.1
  done
  [ -n "$pid" ] || {
    fail "no Tablora.exe runs after wine start $file; the prefix runs:
$(prefix_processes)"
    return
  }
  [ "$args" = "$expected" ] ||
    fail "Tablora.exe runs with the arguments \"$args\", not \"$expected\" (| between them)"
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    [ -d "/proc/$pid" ] || break
    sleep 0.1
  done
}

version=${package#tablora-}
version=${version%-win64}
files >"$work/files.before"

step="nothing installed"
check_registry none ""

step="install into Program Files"
default_folder='C:\Program Files\Tablora'
install
check_registry none "$default_folder"
check_files "$default_folder"

# A folder of the user's, which holds the user's README.txt and another
# program's uninstaller: the install would replace them, and its
# uninstaller delete them.
step="install into a folder of the user's and another program's"
mkdir -p "$drive_c/Shared"
printf 'The read-me of the user'"'"'s own\r\n' >"$drive_c/Shared/README.txt"
cp "$planted" "$drive_c/Shared/Uninstall.exe"
user_files Shared/README.txt Shared/Uninstall.exe
refused 'C:\Shared'
check_registry none "$default_folder"
check_files "$default_folder"

# Installed again, into a folder of the user's: the first install goes.
step="install again into another folder"
mkdir -p "$drive_c/Tools Folder"
user_files "Tools Folder"
folder='C:\Tools Folder\Tablora'
install "$folder"
check_registry none "$folder"
check_files "$folder"

# Installed again into its own folder, where the user keeps a file of
# theirs: the file stays, through the install and the uninstall.
step="install again into the installed folder"
printf 'notes\r\n' >"$(linux_path "$folder")/my notes.txt"
user_files "Tools Folder/Tablora/my notes.txt"
install "$folder"
check_registry none "$folder"
check_files "$folder"

step="an .hdf file opened by Windows"
cp "$sample" "$work/files/a table.hdf"
opens_with "$work/files/a table.hdf" "$folder"

step="uninstall"
uninstall "$folder"
check_registry none ""
check_files ""
[ "$(cat "$(linux_path "$folder")/my notes.txt" 2>/dev/null)" = $'notes\r' ] ||
  fail "the user's file in $folder is gone or changed"

# An install in a folder that every user may write to: someone puts a
# program there as Uninstall.exe and makes the licenses folder a link to
# a folder of another's. Installing elsewhere neither runs the program
# (it would leave C:\planted-program-ran.txt) nor deletes through the
# link: it is refused until the link is gone, then removes the old
# install's files itself.
step="install into a folder that others may write to"
public='C:\users\Public\Tablora'
install "$public"
check_registry none "$public"
check_files "$public"

step="install elsewhere, over a planted program and a link"
public_files=$(linux_path "$public")
cp "$planted" "$public_files/Uninstall.exe"
mkdir -p "$drive_c/Victim"
printf 'the other'"'"'s file\r\n' >"$drive_c/Victim/zlib.txt"
user_files Victim/zlib.txt
mv "$public_files/licenses" "$work/licenses"
ln -s "$drive_c/Victim" "$public_files/licenses"
refused "$default_folder"
check_registry none "$public"

step="install elsewhere, over a planted program"
rm "$public_files/licenses"
mv "$work/licenses" "$public_files/licenses"
install "$default_folder"
check_registry none "$default_folder"
check_files "$default_folder"

[ "$(cat "$drive_c/Victim/zlib.txt")" = "the other's file"$'\r' ] ||
  fail "the file in the folder that licenses linked to changed"

step="uninstall after the planted program"
uninstall "$default_folder"
check_registry none ""
check_files ""

step="another program's file types"
# A batch file's lines, with cmd's CR LF line ends: %% is a % there.
printf '%s\r\n' '@echo off' \
  'reg add HKLM\Software\Classes\Other.hdf /ve /d "Other HDF" /f' \
  'reg add HKLM\Software\Classes\Other.hdf\shell\open\command /ve /d "C:\Other\other.exe %%1" /f' \
  'reg add HKLM\Software\Classes\.hdf /ve /d Other.hdf /f' \
  'reg add HKLM\Software\Classes\.hdf\OpenWithProgids /v Other.hdf /d "" /f' \
  'reg add HKLM\Software\Classes\.idd /ve /d Other.idd /f' >"$work/other.bat"
run_in_cmd other.bat >"$work/run.log" 2>&1 ||
  die "cannot set up the other program's file types: $(cat "$work/run.log")"
check_registry other ""

step="install beside another program's file types"
install
check_registry other "$default_folder"
check_files "$default_folder"

step="uninstall beside another program's file types"
uninstall "$default_folder"
check_registry other ""
check_files ""

echo "The installer test took ${SECONDS}s after the Wine prefix was made"
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "The installer installs, opens .hdf files with Tablora and uninstalls as expected"
