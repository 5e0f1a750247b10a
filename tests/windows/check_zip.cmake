# The zip as a Windows user gets it: cpack makes it, it is unpacked into an
# empty folder, its files are exactly those expected (the window
# Tablora.exe beside tablora-export.exe and the page tablora.html), its
# texts have CR LF line ends, both programs are stripped, and the unpacked
# tablora-export.exe, run with nothing beside it, exports every sample
# exactly as its CSV file, to a file and to standard output (redirected by
# cmd).
#
#   cmake -DCPACK=... -DCPACK_CONFIG=.../CPackConfig.cmake -DPACKAGE=NAME
#         -DWORK_DIR=... -DEXAMPLES_DIR=... -DNM=... -DEMULATOR="run|args"
#         -DLICENSE=... -DNOTICES_DIR=... -P check_zip.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable CPACK CPACK_CONFIG PACKAGE WORK_DIR EXAMPLES_DIR NM EMULATOR
                 LICENSE NOTICES_DIR)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "check_zip.cmake needs -D${variable}=...")
  endif()
endforeach()

# The command that runs a Windows program, its words joined by "|".
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")

set(faults "")
macro(fault text)
  list(APPEND faults "${text}")
endmacro()

# The zip, made in a folder of its own.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/unpacked ${WORK_DIR}/out)
execute_process(COMMAND ${CPACK} --config ${CPACK_CONFIG} -G ZIP -B ${WORK_DIR}
  OUTPUT_VARIABLE cpack_output ERROR_VARIABLE cpack_output
  RESULT_VARIABLE status)
set(zip ${WORK_DIR}/${PACKAGE}.zip)
if(NOT status EQUAL 0 OR NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack made no ${PACKAGE}.zip (status ${status}):\n${cpack_output}")
endif()
file(SIZE ${zip} zip_size)
message(STATUS "${PACKAGE}.zip: ${zip_size} bytes")

file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${WORK_DIR}/unpacked)
file(GLOB_RECURSE unpacked LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/unpacked
  ${WORK_DIR}/unpacked/*)
list(SORT unpacked)
set(expected
  ${PACKAGE}/LICENSE.txt
  ${PACKAGE}/README.txt
  ${PACKAGE}/Tablora.exe
  ${PACKAGE}/licenses/expat.txt
  ${PACKAGE}/licenses/mingw-w64.txt
  ${PACKAGE}/licenses/minizip.txt
  ${PACKAGE}/licenses/zlib.txt
  ${PACKAGE}/tablora-export.exe
  ${PACKAGE}/tablora.html)
if(NOT unpacked STREQUAL expected)
  list(JOIN unpacked "\n    " unpacked_text)
  list(JOIN expected "\n    " expected_text)
  message(FATAL_ERROR
    "The zip holds\n    ${unpacked_text}\n  instead of\n    ${expected_text}")
endif()
set(top ${WORK_DIR}/unpacked/${PACKAGE})

# The texts: CR LF only, and the same bytes as their sources otherwise.
# Compared as bytes in hexadecimal, one "xx " per byte, since file(READ)
# of text does not keep every CR.
function(spaced_hex file result)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "(..)" "\\1 " hex "${hex}")
  set(${result} "${hex}" PARENT_SCOPE)
endfunction()
set(texts
  "README.txt|"
  "LICENSE.txt|${LICENSE}"
  "licenses/zlib.txt|${NOTICES_DIR}/zlib.txt"
  "licenses/mingw-w64.txt|${NOTICES_DIR}/mingw-w64.txt"
  "licenses/minizip.txt|${NOTICES_DIR}/minizip.txt"
  "licenses/expat.txt|${NOTICES_DIR}/expat.txt")
foreach(row IN LISTS texts)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 source)
  spaced_hex(${top}/${name} bytes)
  string(REPLACE "0d 0a " "0a " lf_bytes "${bytes}")
  if(lf_bytes STREQUAL bytes)
    fault("${name} has no CR LF line end")
  endif()
  string(REPLACE "0d 0a " "" other_bytes "${bytes}")
  if(other_bytes MATCHES "0a ")
    fault("${name} has a line end without CR")
  endif()
  if(other_bytes MATCHES "0d ")
    fault("${name} has a CR without LF")
  endif()
  if(source)
    spaced_hex(${source} source_bytes)
    if(NOT lf_bytes STREQUAL source_bytes)
      fault("${name} differs from ${source} beyond its line ends")
    endif()
  endif()
endforeach()
file(READ ${top}/README.txt readme)
if(readme MATCHES "@[A-Za-z_]+@")
  fault("README.txt holds an unreplaced ${CMAKE_MATCH_0}")
endif()
# Both programs, how the window starts, and the installer by its name.
foreach(words "Tablora.exe" "tablora-export.exe" "Exit status" ".xlsx"
              "the Tablora developers" "Double-click Tablora.exe" "${PACKAGE}.msi"
              "msiexec /i" "/qn" "INSTALLDIR=" "msiexec /x")
  string(FIND "${readme}" "${words}" at)
  if(at EQUAL -1)
    fault("README.txt does not mention ${words}")
  endif()
endforeach()

# Stripped: no symbol table left.
foreach(name Tablora.exe tablora-export.exe)
  execute_process(COMMAND ${NM} ${top}/${name}
    OUTPUT_VARIABLE symbols ERROR_VARIABLE nm_errors RESULT_VARIABLE status)
  if(NOT nm_errors MATCHES "no symbols" OR NOT symbols STREQUAL "")
    string(REGEX MATCHALL "\n" lines "${symbols}")
    list(LENGTH lines count)
    fault("${name} is not stripped: nm lists ${count} symbols")
  endif()
endforeach()
set(program ${top}/tablora-export.exe)

# A Linux path as Windows programs under Wine name it: on drive Z:, which
# is Linux's root.
function(wine_path path result)
  string(REPLACE "/" "\\" path "${path}")
  set(${result} "Z:${path}" PARENT_SCOPE)
endfunction()

# Every sample with a CSV file, exported by the unpacked program. The
# output goes to a relative name in the folder the program runs in.
# Standard output goes to a file through cmd's redirection: Wine cannot
# tell which file a redirection made by Linux (OUTPUT_FILE) is, and the
# program refuses such a standard output when it reads a file.
file(GLOB samples_csv ${EXAMPLES_DIR}/*.csv)
if(NOT samples_csv)
  message(FATAL_ERROR "No sample CSV files in ${EXAMPLES_DIR}")
endif()
foreach(csv IN LISTS samples_csv)
  get_filename_component(stem ${csv} NAME_WE)
  file(GLOB inputs ${EXAMPLES_DIR}/${stem}.hdf ${EXAMPLES_DIR}/${stem}.idd)
  list(LENGTH inputs count)
  if(NOT count EQUAL 1)
    fault("${stem}.csv: expected one ${stem}.hdf or ${stem}.idd beside it, found ${count}")
    continue()
  endif()
  foreach(output ${stem}.csv -)
    if(output STREQUAL "-")
      set(result ${WORK_DIR}/out/${stem}.stdout)
      # The names go to cmd unquoted: Wine passes quotes on escaped.
      if("${program};${inputs};${result}" MATCHES " ")
        message(FATAL_ERROR "A name has a blank, which cmd /c would split: ${program} ${inputs} ${result}")
      endif()
      wine_path(${program} program_name)
      wine_path(${inputs} input_name)
      wine_path(${result} result_name)
      set(command cmd /c "${program_name} ${input_name} - > ${result_name}")
      set(where "standard output")
    else()
      set(result ${WORK_DIR}/out/${output})
      set(command ${program} ${inputs} ${output})
      set(where "a file")
    endif()
    execute_process(COMMAND ${EMULATOR} ${command}
      WORKING_DIRECTORY ${WORK_DIR}/out
      OUTPUT_VARIABLE ignored ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      fault("${stem}: export to ${where} ended with ${status}: ${errors}")
      continue()
    endif()
    if(NOT errors STREQUAL "")
      fault("${stem}: export to ${where} printed on standard error: ${errors}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${result} ${csv}
      RESULT_VARIABLE different OUTPUT_QUIET ERROR_QUIET)
    if(different)
      spaced_hex(${result} got)
      if(got MATCHES "0d 0d 0a ")
        fault("${stem}: export to ${where} has CR CR LF line ends (text mode)")
      else()
        fault("${stem}: export to ${where} differs from ${csv}")
      endif()
    else()
      message(STATUS "${stem}: export to ${where} is byte for byte ${stem}.csv")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " faults)
  message(FATAL_ERROR "The zip:\n  ${faults}")
endif()
