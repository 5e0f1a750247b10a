# Checks that Windows programs need no DLL beyond Windows' own, so that
# they run from any folder with nothing beside them:
#
#   cmake -DOBJDUMP=... -DPROGRAMS="a.exe|b.exe" -P check_dlls.cmake
#
# The DLLs a program imports are the "DLL Name:" lines of objdump -p.
# Fails naming each program and each DLL that is not of Windows.
cmake_minimum_required(VERSION 3.25)

# DLLs that every 64-bit Windows has in System32 (names compared in lower
# case): the kernel and the C runtime (msvcrt, or the Universal C Runtime
# through its api-ms-win-* sets), the system libraries a program may call
# directly, and those of a window: its drawing (gdi32), common controls
# (comctl32), the Open and Save dialogs (comdlg32), files dropped on it
# and the shell (shell32, ole32) and visual styles (uxtheme).
set(windows_dlls
  "kernel32\\.dll"
  "ntdll\\.dll"
  "kernelbase\\.dll"
  "msvcrt\\.dll"
  "ucrtbase\\.dll"
  "api-ms-win-[a-z0-9-]+\\.dll"
  "advapi32\\.dll"
  "bcrypt\\.dll"
  "user32\\.dll"
  "gdi32\\.dll"
  "comctl32\\.dll"
  "comdlg32\\.dll"
  "shell32\\.dll"
  "ole32\\.dll"
  "uxtheme\\.dll"
  "ws2_32\\.dll")
list(JOIN windows_dlls "|" windows_dll_pattern)
set(windows_dll_pattern "^(${windows_dll_pattern})$")

if(NOT OBJDUMP OR NOT PROGRAMS)
  message(FATAL_ERROR "Usage: cmake -DOBJDUMP=objdump -DPROGRAMS=a.exe|... -P check_dlls.cmake")
endif()
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")

set(faults "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program}
    OUTPUT_VARIABLE headers ERROR_VARIABLE errors RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(STRIP "${errors}" errors)
    list(APPEND faults "${program}: objdump failed (${status}): ${errors}")
    continue()
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  # Every Windows program imports at least kernel32.dll: none found means
  # the headers were not read as this check expects.
  if(NOT imports)
    list(APPEND faults "${program}: objdump -p shows no imported DLL")
    continue()
  endif()
  set(names "")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    list(APPEND names ${dll})
    if(NOT lower MATCHES "${windows_dll_pattern}")
      list(APPEND faults "${program} needs ${dll}, which is not part of Windows")
    endif()
  endforeach()
  list(JOIN names ", " names)
  message(STATUS "${program}: ${names}")
endforeach()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "Programs need DLLs beyond Windows' own:\n  ${faults}")
endif()
