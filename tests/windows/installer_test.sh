#!/usr/bin/env bash
# The Windows Installer package as an administrator runs it with msiexec,
# silently, under Wine, in a fresh Wine prefix of its own:
#
#   1. installed into Program Files: the files (those the zip holds), the
#      Start menu shortcut, the file types .hdf and .idd, Tablora the
#      default of both, the Apps & features entry; Windows opens an .hdf
#      file with Tablora.exe; uninstalled by its product code, the user's
#      file in the folder kept;
#   2. an older build (with a file that this one lacks) updated by this
#      one: one entry, the old file gone, the folder kept; this one then
#      refuses to replace a newer build;
#   3. into another folder given as INSTALLDIR, and refused, with a failing
#      status and nothing written, where it is a bad one: relative, quoted,
#      a drive's root, ending in a dot, in \\?\ form, holding others'
#      files, one that users other than administrators may write to, a
#      link or within one, or holding one; an update refused where a link
#      was planted in the installed folder, the folder linked to untouched;
#   4. uninstalled and updated while Tablora.exe runs: the status is 0,
#      3010 or 1603, as Windows Installer defines them, and what is left
#      matches it;
#   5. beside another program's file types: the install keeps its
#      defaults and adds Tablora to Open with; the uninstall leaves them.
#
# After each step the registry keys that the package may write (in HKLM
# and HKCU) are dumped by reg query and compared with what is expected,
# every key and value; the files of the Wine drive C: (but its windows
# folder) are compared with those expected.
#
#   installer_test.sh CMAKE CPACK CPACK_CONFIG PACKAGE MSI_SCRIPT WORK_DIR SAMPLE_HDF PRIVATE_PREFIX
#
# MSI_SCRIPT is cmake/windows/msi.cmake, which makes the older and newer
# builds from the staged files; PRIVATE_PREFIX is
# cmake/windows/private-wine-prefix.sh.
set -euo pipefail
[ $# -eq 8 ] || {
  echo "Usage: $0 CMAKE CPACK CPACK_CONFIG PACKAGE MSI_SCRIPT WORK_DIR SAMPLE_HDF PRIVATE_PREFIX" >&2
  exit 2
}
cmake=$1
cpack=$2
cpack_config=$3
package=$4
msi_script=$5
work=$6
sample=$7
private_prefix=$8

# A Wine prefix of its own in WORK_DIR, ended and removed with the test.
. "$private_prefix" "$work"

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
"$cpack" --config "$cpack_config" -G External -B "$work/package" >"$work/cpack.log" 2>&1 ||
  die "cpack failed: $(cat "$work/cpack.log")"
[ -f "$work/package/$package.msi" ] || die "cpack made no $package.msi: $(cat "$work/cpack.log")"
cp "$work/package/$package.msi" "$work/tablora.msi"
# What the package holds, as CPack staged it.
staged=$(dirname "$(find "$work/package/_CPack_Packages" -name Tablora.exe -print -quit)")
for file in Tablora.exe tablora-export.exe tablora.html README.txt; do
  [ -f "$staged/$file" ] || die "no $file among the staged files in $staged"
done
inputs=$(sed -n 's/^set(CPACK_TABLORA_MSI_INPUTS "\(.*\)")$/\1/p' "$cpack_config")
[ -f "$inputs" ] || die "$cpack_config names no msi inputs"
version=${package#tablora-}
version=${version%-win64}

# make_msi VERSION TREE NAME: the package of VERSION from the files of TREE.
make_msi() {
  "$cmake" -DSTAGED="$2" -DVERSION="$1" -DOUTPUT="$work/$3" -DINPUTS="$inputs" \
    -P "$msi_script" >"$work/msi.log" 2>&1 || die "msi.cmake failed: $(cat "$work/msi.log")"
}
# An older build holds a file that this one lacks; a newer one is this one.
cp -r "$staged" "$work/older-tree"
printf 'of the older build\r\n' >"$work/older-tree/older-only.txt"
make_msi 0.9.0 "$work/older-tree" older.msi
make_msi 99.0.0 "$staged" newer.msi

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
# Nothing of Linux's outside the prefix is Wine's to see: without its
# drive Z:, an install that goes astray stays on drive C:, where it shows.
# The packages, the logs and the test's files are in C:\test, which the
# comparisons of drive C: leave out.
rm -f "$prefix/dosdevices/z:"
[ ! -e "$prefix/dosdevices/z:" ] || die "cannot remove Wine's drive Z:"
test_dir=$drive_c/test
mkdir "$test_dir"
cp "$work/tablora.msi" "$work/older.msi" "$work/newer.msi" "$test_dir/"

# run_in_cmd COMMAND: COMMAND run by Wine's cmd in C:\test, where the
# packages are; its status is the command's. A program that waits, say on
# a message box no one sees, ends the test at once, which then ends Wine.
run_in_cmd() {
  local status=0
  (cd "$test_dir" && timeout 120 wine cmd /c "$1" </dev/null) || status=$?
  [ "$status" -ne 124 ] || die "$1 did not end within 120 seconds"
  return "$status"
}

# msiexec ARGUMENTS...: Windows Installer run silently (/qn) with a log;
# its status in $status, its log in $work/msi-run.log.
status=0
msiexec() {
  rm -f "$test_dir/msi-run.log"
  status=0
  run_in_cmd "msiexec $* /qn /l*v msi-run.log" >"$work/run.log" 2>&1 || status=$?
  touch "$test_dir/msi-run.log"
}
# expect_status STATUS: msiexec ended with STATUS, as Windows Installer
# numbers it (0 done, 1603 failed, 3010 done once Windows restarts). Under
# Wine a Linux shell sees its low 8 bits alone (1603 as 67, 3010 as 194).
expect_status() {
  [ "$status" -eq $(($1 % 256)) ] ||
    fail "msiexec ended with $status, not $1 (mod 256): $(tr -d '\r\0' <"$test_dir/msi-run.log" |
      grep -a -i -e 'error' -e 'cannot' -e 'return value 3' | tail -5)"
}

# The registry keys that the package writes or must leave alone, dumped
# with reg query, each value on a line with its key before it (KEY: VALUE),
# each key on a line of its own, sorted; blank lines and CRs dropped.
keys=(
  'HKLM\Software\Classes\.hdf'
  'HKLM\Software\Classes\.idd'
  'HKLM\Software\Classes\Tablora.hdf'
  'HKLM\Software\Classes\Tablora.idd'
  'HKLM\Software\Classes\Applications\Tablora.exe'
  'HKLM\Software\Classes\Other.hdf'
  'HKLM\Software\Tablora'
  'HKCU\Software\Classes\.hdf'
  'HKCU\Software\Classes\.idd'
  'HKCU\Software\Classes\Tablora.hdf'
  'HKCU\Software\Classes\Tablora.idd'
  'HKCU\Software\Classes\Applications\Tablora.exe'
  'HKCU\Software\Tablora'
)
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
{
  echo '@echo off'
  for key in "${keys[@]}"; do
    echo "reg query \"$key\" /s 2>nul"
  done
  echo "echo ## Apps and features"
  echo "reg query \"HKLM\\$uninstall_key\" /s 2>nul"
  echo "reg query \"HKCU\\$uninstall_key\" /s 2>nul"
} | sed 's/$/\r/' >"$test_dir/dump.bat"

# The dump, and the Apps & features entries named Tablora apart: each
# entry's key, and its values DisplayName, DisplayVersion, Publisher and
# InstallLocation, in that order. (Windows Installer adds DisplayIcon, from
# the package's ARPPRODUCTICON; Wine's does not.)
registry_dump() {
  # (Wine's reg tells on standard output that a key does not exist.)
  run_in_cmd dump.bat | tr -d '\r' | sed 's/[[:space:]]*$//' |
    grep -v -e '^$' -e '^reg: Unable to find the specified registry key$'
}
registry() {
  registry_dump | awk '/^## Apps/ { exit } /^HKEY_/ { key = $0; print; next } { print key ":" $0 }' |
    sort
}
entries() {
  registry_dump | awk '
    /^## Apps/ { apps = 1; next }
    !apps { next }
    /^HKEY_/ { flush(); key = $0; delete v; next }
    { name = $1; sub(/^ +[^ ]+ +REG_[A-Z_]+ */, ""); v[name] = $0 }
    function flush() {
      if (v["DisplayName"] != "Tablora") return
      printf "%s\n%s\n%s\n%s\n%s\n", key, v["DisplayName"], v["DisplayVersion"],
        v["Publisher"], v["InstallLocation"]
    }
    END { flush() }'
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
  local type name key
  for type in hdf idd; do
    key=$hklm\\.$type
    if [ "$other" = other ]; then
      name=$(echo "$type" | sed 's/^./\U&/')
      printf '%s\n' "$key" "$key:$t(Default)${t}REG_SZ${t}Other.$type"
      if [ "$type" = hdf ]; then
        printf '%s\n' "$key\\OpenWithProgids" "$key\\OpenWithProgids:${t}Other.hdf${t}REG_SZ"
      fi
    elif [ -n "$folder" ]; then
      printf '%s\n' "$key" "$key:$t(Default)${t}REG_SZ${t}Tablora.$type"
    fi
    if [ -n "$folder" ]; then
      printf '%s\n' "$key\\OpenWithProgids" "$key\\OpenWithProgids:${t}Tablora.$type${t}REG_SZ"
    fi
  done
  if [ -n "$folder" ]; then
    for type in hdf idd; do
      key=$hklm\\Tablora.$type
      name=$(echo "$type" | tr a-z A-Z)
      printf '%s\n' "$key" "$key:$t(Default)${t}REG_SZ$t$name File" \
        "$key\\DefaultIcon" "$key\\DefaultIcon:$t(Default)${t}REG_SZ$t$exe,0" \
        "$key\\shell" "$key\\shell\\open" \
        "$key\\shell\\open\\command" "$key\\shell\\open\\command:$t(Default)${t}REG_SZ$t$command"
    done
    key=$hklm\\Applications\\Tablora.exe
    printf '%s\n' "$key" "$key:${t}FriendlyAppName${t}REG_SZ${t}Tablora" \
      "$key\\DefaultIcon" "$key\\DefaultIcon:$t(Default)${t}REG_SZ$t$exe,0" \
      "$key\\shell" "$key\\shell\\open" \
      "$key\\shell\\open\\command" "$key\\shell\\open\\command:$t(Default)${t}REG_SZ$t$command" \
      "$key\\SupportedTypes" "$key\\SupportedTypes:$t.hdf${t}REG_SZ" \
      "$key\\SupportedTypes:$t.idd${t}REG_SZ"
    key=HKEY_LOCAL_MACHINE\\Software\\Tablora
    printf '%s\n' "$key" "$key:${t}InstallDir${t}REG_SZ$t$folder\\" \
      "$key:${t}StartMenuShortcut${t}REG_DWORD${t}0x1"
  fi
  if [ "$other" = other ]; then
    key=$hklm\\Other.hdf
    printf '%s\n' "$key" "$key:$t(Default)${t}REG_SZ${t}Other HDF" \
      "$key\\shell" "$key\\shell\\open" \
      "$key\\shell\\open\\command" "$key\\shell\\open\\command:$t(Default)${t}REG_SZ${t}C:\\Other\\other.exe %1"
  fi
}

# The product code of a package, from its Property table (msitools'
# msiinfo).
product_code() {
  local code
  code=$(msiinfo export "$work/$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
  [ -n "$code" ] || die "no product code found in $1"
  echo "$code"
}

# The Apps & features entry expected: expected_entry PACKAGE VERSION FOLDER.
expected_entry() {
  [ -n "$3" ] || return 0
  printf '%s\n' "HKEY_LOCAL_MACHINE\\$uninstall_key\\$product" Tablora "$2" \
    "the Tablora developers" "$3\\"
}

check_registry() {
  diff -u <(expected_registry "$1" "$2" | sort -u) <(registry) >"$work/registry.diff" ||
    fail "the registry differs from what is expected (- expected, + found):
$(cat "$work/registry.diff")"
  diff -u <(expected_entry "$product" "${3:-$version}" "$2") <(entries) >"$work/entries.diff" ||
    fail "the Apps & features entries differ from what is expected (- expected, + found):
$(cat "$work/entries.diff")"
}

# A path on Wine's drive C: as Linux names it.
linux_path() {
  local path=${1#C:}
  printf '%s%s' "$drive_c" "${path//\\//}"
}

# The files of drive C: but those of Windows itself (Wine's) and the
# test's, one a line.
files() {
  (cd "$drive_c" && find . \( -path ./windows -o -path ./test \) -prune -o -print | sort)
}

# The same with each file's MD5 sum, and the links: their content too.
contents() {
  (cd "$drive_c" && find . \( -path ./windows -o -path ./test \) -prune -o -type f -print0 |
    sort -z | xargs -0 md5sum &&
    find . \( -path ./windows -o -path ./test \) -prune -o -type l -printf '%p -> %l\n' | sort)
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

# The Start menu's shortcut, where Wine puts it: in the installing user's
# menu (Windows puts a per-machine package's in every user's).
shortcut=$(cd "$drive_c" && find . -path ./windows -prune -o -type d -path '*/Start Menu/Programs' -print |
  grep -v '^./ProgramData' | head -1)
[ -n "$shortcut" ] || die "the prefix has no user's Start menu"
shortcut="$shortcut/Tablora.lnk"

# check_files FOLDER [TREE]: drive C: holds the files it held before the
# install and the user's, and, when FOLDER is given, the files of TREE
# (the staged ones unless given) in FOLDER and the Start menu shortcut to
# Tablora.exe.
check_files() {
  local folder=$1 tree=${2:-$staged} expected
  expected=$(
    cat "$work/files.before"
    if [ -n "$folder" ]; then
      local relative=./${folder#C:\\}
      relative=${relative//\\//}
      echo "$relative"
      (cd "$tree" && find . -mindepth 1) | sed "s|^\\.|$relative|"
      echo "$shortcut"
    fi
  )
  diff -u <(sort -u <<<"$expected") <(files) >"$work/files.diff" ||
    fail "drive C: differs from what is expected (- expected, + found):
$(cat "$work/files.diff")"
  [ -n "$folder" ] || return 0
  local file
  while read -r file; do
    cmp -s "$tree/$file" "$(linux_path "$folder")/$file" ||
      fail "the installed $file differs from the staged one"
  done < <(cd "$tree" && find . -type f)
  # The shortcut holds its target's path in ANSI among binary data.
  if [ -f "$drive_c/$shortcut" ] &&
     ! tr -c '[:print:]' '\n' <"$drive_c/$shortcut" | grep -xF "$folder\\Tablora.exe" >/dev/null; then
    fail "the shortcut does not lead to $folder\\Tablora.exe: its paths are $(
      tr -c '[:print:]' '\n' <"$drive_c/$shortcut" | grep -F ':\\' | paste -sd ' ')"
  fi
}

# refused ARGUMENTS...: msiexec /i with ARGUMENTS ends with 1603 (a fatal
# error) and changes nothing on drive C: (the same files with the same
# content; the registry is checked after it, as after any step). (Why it
# refuses is not looked for in the log: under load, Wine's msiexec was seen
# to lose the custom action's message from it, though not the refusal.)
refused() {
  contents >"$work/contents.before"
  msiexec /i "$@"
  expect_status 1603
  diff -u "$work/contents.before" <(contents) >"$work/contents.diff" ||
    fail "drive C: changed (- before, + after):
$(cat "$work/contents.diff")"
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

# tablora_pid TEXT: the process id of a Tablora.exe whose arguments
# (separated by |) hold TEXT, and the arguments, waited for up to 30
# seconds; "" if none.
tablora_pid() {
  local line args
  for _ in $(seq 1 300); do
    while read -r line; do
      args=$({ tr '\0' '\n' <"/proc/$line/cmdline"; } 2>/dev/null |
        grep -v '^$' | paste -sd '|') || continue
      if [[ $args == *"$1"* ]]; then
        echo "$line $args"
        return
      fi
    done < <(ps -eo pid=,args= | awk '/Tablora\.exe/ { print $1 }')
    sleep 0.1
  done
}

end_program() {
  [ -n "$program_pid" ] || return 0
  kill "$program_pid" 2>/dev/null || true
  for _ in $(seq 1 50); do
    [ -d "/proc/$program_pid" ] || break
    sleep 0.1
  done
  program_pid=
}

# opens_with FILE FOLDER: Windows opens FILE (a Linux path in C:\test)
# with FOLDER\Tablora.exe, given FILE's Windows name as its one argument.
opens_with() {
  local file=$1 folder=$2 found
  local windows_name="C:\\test${file#"$test_dir"}"
  windows_name=${windows_name//\//\\}
  # (Without a program for the file, start shows a message box and waits.)
  local status=0
  timeout 30 wine start /unix "$file" </dev/null >"$work/run.log" 2>&1 || status=$?
  [ "$status" -ne 124 ] || die "wine start $file did not end within 30 seconds"
  [ "$status" -eq 0 ] ||
    { fail "wine start $file ended with $status: $(cat "$work/run.log")"; return; }
  # The process is known by its arguments: the file's name, up to its
  # blank (which a missing quote would split at), is this test's own.
  found=$(tablora_pid "|${windows_name%% *}")
  [ -n "$found" ] || {
    fail "no Tablora.exe runs after wine start $file; the prefix runs:
$(prefix_processes)"
    return
  }
  program_pid=${found%% *}
  local expected="$folder\\Tablora.exe|$windows_name"
  [ "${found#* }" = "$expected" ] ||
    fail "Tablora.exe runs with the arguments \"${found#* }\", not \"$expected\" (| between them)"
  end_program
}

# run_tablora FOLDER: FOLDER\Tablora.exe started, and left running.
run_tablora() {
  (cd "$test_dir" && exec wine "$1\\Tablora.exe" </dev/null >/dev/null 2>&1) &
  disown
  local found
  found=$(tablora_pid "$1\\Tablora.exe")
  [ -n "$found" ] || die "Tablora.exe does not run; the prefix runs:
$(prefix_processes)"
  program_pid=${found%% *}
}

files >"$work/files.before"
# The entry's icon, which Windows Installer shows (and Wine's does not).
msiinfo export "$work/tablora.msi" Property | tr -d '\r' | grep -qx $'ARPPRODUCTICON\ttablora.ico' &&
  msiinfo export "$work/tablora.msi" Icon | tr -d '\r' | grep -q '^tablora\.ico' ||
  fail "the package names no icon for its Apps & features entry"
product=$(product_code tablora.msi)
older_product=$(product_code older.msi)
newer_product=$(product_code newer.msi)
[ "$product" != "$older_product" ] && [ "$product" != "$newer_product" ] ||
  die "the versions' packages share a product code"
default_folder='C:\Program Files\Tablora'

step="nothing installed"
check_registry none ""

step="install into Program Files"
msiexec /i tablora.msi
expect_status 0
check_registry none "$default_folder"
check_files "$default_folder"

step="an .hdf file opened by Windows"
mkdir "$test_dir/files"
cp "$sample" "$test_dir/files/a table.hdf"
opens_with "$test_dir/files/a table.hdf" "$default_folder"

# A file of the user's in Tablora's folder stays, and so does the folder.
step="uninstall by the product code"
printf 'notes\r\n' >"$(linux_path "$default_folder")/my notes.txt"
user_files "Program Files/Tablora/my notes.txt"
msiexec /x "$product"
expect_status 0
check_registry none ""
check_files ""
[ "$(cat "$(linux_path "$default_folder")/my notes.txt" 2>/dev/null)" = $'notes\r' ] ||
  fail "the user's file in $default_folder is gone or changed"
rm -r "$(linux_path "$default_folder")"
files >"$work/files.before"

step="install an older build"
msiexec /i older.msi
expect_status 0
product_of_this=$product
product=$older_product
check_registry none "$default_folder" 0.9.0
check_files "$default_folder" "$work/older-tree"
product=$product_of_this

step="update the older build"
msiexec /i tablora.msi
expect_status 0
check_registry none "$default_folder"
check_files "$default_folder"

step="refuse to replace a newer build by an older one"
contents >"$work/contents.before"
msiexec /i older.msi
expect_status 1603
# (Windows Installer shows the launch condition's message; Wine's logs
# none.)
msiinfo export "$work/older.msi" LaunchCondition | tr -d '\r' |
  grep -qx $'NOT WIX_DOWNGRADE_DETECTED\tA newer version of Tablora is already installed: .*' ||
  fail "the package says nothing when a newer version is installed"
check_registry none "$default_folder"
check_files "$default_folder"

step="uninstall after the update"
msiexec /x "$product"
expect_status 0
check_registry none ""
check_files ""

# Another folder. (Not one with a blank: Wine's msiexec makes
# \C:\...\ of INSTALLDIR="C:\A B", which is refused, and ignores
# "INSTALLDIR=C:\A B", installing into the default folder.)
step="install into another folder"
mkdir -p "$drive_c/Apps"
user_files Apps
folder='C:\Apps\Tablora'
msiexec /i tablora.msi "INSTALLDIR=$folder"
expect_status 0
check_registry none "$folder"
check_files "$folder"

# Someone plants a link in the installed folder, to a folder of another's:
# an update is refused, and writes nothing through it.
step="update over a link planted in the installed folder"
mkdir -p "$drive_c/Victim"
printf 'the other'"'"'s file\r\n' >"$drive_c/Victim/zlib.txt"
user_files Victim/zlib.txt
folder_files=$(linux_path "$folder")
mv "$folder_files/licenses" "$work/licenses"
ln -s "$drive_c/Victim" "$folder_files/licenses"
refused newer.msi
check_registry none "$folder"
rm "$folder_files/licenses"
mv "$work/licenses" "$folder_files/licenses"
[ "$(cat "$drive_c/Victim/zlib.txt")" = "the other's file"$'\r' ] ||
  fail "the file in the folder that licenses linked to changed"

step="uninstall from another folder"
msiexec /x "$product"
expect_status 0
check_registry none ""
check_files ""

# Folders that are refused: each with msiexec's quotes around the value.
step="refuse bad folders"
mkdir -p "$drive_c/Shared" "$drive_c/Public" "$drive_c/Holder/Tablora"
printf 'The read-me of the user'"'"'s own\r\n' >"$drive_c/Shared/README.txt"
chmod 0777 "$drive_c/Public"
ln -s "$drive_c/Victim" "$drive_c/Linked"
ln -s "$drive_c/Victim" "$drive_c/Holder/Tablora/licenses"
user_files Shared/README.txt Public Linked Holder/Tablora/licenses
for bad in 'Tools\Tablora' '\Tools\Tablora' 'C:Tools\Tablora' 'C:\' 'C:\Tools\Tablora.' \
  '\\?\C:\Tools\Tablora' 'C:\Shared' 'C:\Public\Tablora' 'C:\Linked' 'C:\Linked\Tablora' \
  'C:\Holder\Tablora' 'C:\Tools\Tab|lora'; do
  step="refuse INSTALLDIR=$bad"
  # (Unquoted: Wine's msiexec ignores a quoted "PROPERTY=VALUE", and a
  # quote after a backslash would be taken as the value's; cmd takes ^| as
  # a |.)
  refused tablora.msi "INSTALLDIR=${bad//|/^|}"
  check_registry none ""
done
# A value with quotes of its own, as a script that quotes twice passes it.
step="refuse a quoted INSTALLDIR"
refused tablora.msi 'INSTALLDIR="""C:\My Tools\Tablora"""'
check_registry none ""

# Tablora.exe runs while it is uninstalled, or updated: Windows Installer
# either finishes (0), finishes after a restart (3010: only the files in
# use are left, to be replaced or removed then) or leaves everything as it
# was (1603). (Wine's lets the program be replaced, and its uninstall
# leaves it, which the package's last action has deleted at the restart.)
step="install before Tablora.exe runs"
msiexec /i older.msi
expect_status 0
product=$older_product
check_registry none "$default_folder" 0.9.0
check_files "$default_folder" "$work/older-tree"

# after_in_use VERSION TREE: what is left after msiexec ended with $status
# while Tablora.exe ran, where VERSION from TREE is installed when it
# succeeds ("" for none).
after_in_use() {
  case $status in
  0 | $((3010 % 256)))
    check_registry none "${1:+$default_folder}" "$1"
    if [ "$status" -ne 0 ]; then
      # What is left goes when Windows restarts.
      timeout 120 wineboot -r </dev/null >/dev/null 2>&1 || fail "wineboot -r failed"
    fi
    check_files "${1:+$default_folder}" "$2"
    ;;
  $((1603 % 256)))
    check_registry none "$default_folder" 0.9.0
    check_files "$default_folder" "$work/older-tree"
    ;;
  *) fail "msiexec ended with $status, not 0, 3010 or 1603 (mod 256)" ;;
  esac
  echo "($step: Windows Installer ended with $status)"
}

step="update while Tablora.exe runs"
run_tablora "$default_folder"
msiexec /i tablora.msi
end_program
[ "$status" -eq $((1603 % 256)) ] || product=$(product_code tablora.msi)
after_in_use "$version" "$staged"

step="uninstall while Tablora.exe runs"
run_tablora "$default_folder"
msiexec /x "$product"
end_program
after_in_use "" ""

step="another program's file types"
# A batch file's lines, with cmd's CR LF line ends: %% is a % there.
printf '%s\r\n' '@echo off' \
  'reg add HKLM\Software\Classes\Other.hdf /ve /d "Other HDF" /f' \
  'reg add HKLM\Software\Classes\Other.hdf\shell\open\command /ve /d "C:\Other\other.exe %%1" /f' \
  'reg add HKLM\Software\Classes\.hdf /ve /d Other.hdf /f' \
  'reg add HKLM\Software\Classes\.hdf\OpenWithProgids /v Other.hdf /d "" /f' \
  'reg add HKLM\Software\Classes\.idd /ve /d Other.idd /f' >"$test_dir/other.bat"
run_in_cmd other.bat >"$work/run.log" 2>&1 ||
  die "cannot set up the other program's file types: $(cat "$work/run.log")"
rm -rf "$(linux_path "$default_folder")"
files >"$work/files.before"
product=$(product_code tablora.msi)
check_registry other ""

step="install beside another program's file types"
msiexec /i tablora.msi
expect_status 0
check_registry other "$default_folder"
check_files "$default_folder"

step="uninstall beside another program's file types"
msiexec /x "$product"
expect_status 0
check_registry other ""
check_files ""

echo "The installer test took ${SECONDS}s after the Wine prefix was made"
if [ "$failures" -ne 0 ]; then
  exit 1
fi
echo "The package installs, updates, opens .hdf files with Tablora and uninstalls as expected"
