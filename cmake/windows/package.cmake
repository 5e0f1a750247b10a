# The packages for Windows users, both made by `cpack` in a Windows build:
#
#   tablora-VERSION-win64.zip  unpacks into a folder of that name (so
#                              "Extract here" leaves no loose files and two
#                              versions sit side by side)
#   tablora-VERSION-win64.msi  the Windows Installer package, made by
#                              msi.cmake beside this file with Debian's wixl
#                              from packaging/windows/tablora.wxs.in (CPack's
#                              External generator stages the files and runs
#                              it; CPack's WIX generator would need the WiX
#                              toolset itself)
#
# Both hold what the install rules give:
#
#   Tablora.exe            the window (win32/), stripped
#   tablora-export.exe     the command-line exporter, stripped
#   tablora.html           the page in the browser (the wasm preset's)
#   README.txt             what the programs do, for Windows users
#   LICENSE.txt            Tablora's licence
#   licenses/zlib.txt      the notices of the libraries linked in
#   licenses/mingw-w64.txt
#   licenses/minizip.txt
#   licenses/expat.txt
#
# The programs are linked statically: no DLL beside them.
#
# The notices are exact copies, kept in packaging/windows/licenses/:
# zlib.txt is the licence at the head of zlib.h (zlib 1.2.13, Debian's
# libz-mingw-w64-dev), mingw-w64.txt Debian 12's copyright file of
# mingw-w64-x86-64-dev 10.0.0, which covers the MinGW-w64 runtime and its
# winpthreads library. minizip.txt is the copyright file of Debian's source
# of minizip 1.1 (the zlib licence); expat.txt is COPYING of Debian's
# source of expat 2.5.0. libstdc++ and libgcc come under the GCC Runtime
# Library Exception, which asks for no notice; README.txt says so.
#
# The text files get CR LF line ends, as Windows' own editors expect.
set(TABLORA_WINDOWS_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging/windows)
set(windows_texts ${PROJECT_BINARY_DIR}/windows-texts)

configure_file(${TABLORA_WINDOWS_PACKAGING_DIR}/README.txt
  ${windows_texts}/README.txt @ONLY NEWLINE_STYLE CRLF)

# Copies SOURCE to DESTINATION with CR LF line ends and nothing else
# changed (configure_file would replace any @NAME@ in a licence).
function(tablora_crlf_copy source destination)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${destination}.new "${text}")
  file(COPY_FILE ${destination}.new ${destination} ONLY_IF_DIFFERENT)
  file(REMOVE ${destination}.new)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY
    CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

tablora_crlf_copy(${PROJECT_SOURCE_DIR}/LICENSE ${windows_texts}/LICENSE.txt)
set(TABLORA_WINDOWS_NOTICES zlib mingw-w64 minizip expat)
foreach(notice IN LISTS TABLORA_WINDOWS_NOTICES)
  tablora_crlf_copy(${TABLORA_WINDOWS_PACKAGING_DIR}/licenses/${notice}.txt
    ${windows_texts}/licenses/${notice}.txt)
endforeach()

install(FILES ${windows_texts}/README.txt ${windows_texts}/LICENSE.txt
  DESTINATION .)
include(${PROJECT_SOURCE_DIR}/cmake/page.cmake)
tablora_install_page(.)
list(TRANSFORM TABLORA_WINDOWS_NOTICES PREPEND ${windows_texts}/licenses/
  OUTPUT_VARIABLE notice_files)
list(TRANSFORM notice_files APPEND .txt)
install(FILES ${notice_files} DESTINATION licenses)

set(CPACK_PACKAGE_NAME tablora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Tablora developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_SYSTEM_NAME win64)
# The packages' name, without .zip or .msi, and the name of the zip's top
# folder. (CPack leaves CPACK_PACKAGE_FILE_NAME set to the source
# package's name.)
set(TABLORA_WINDOWS_PACKAGE
  ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
set(CPACK_PACKAGE_FILE_NAME ${TABLORA_WINDOWS_PACKAGE})
set(CPACK_GENERATOR "ZIP;External")
set(CPACK_STRIP_FILES ON)

# The .msi: what msi.cmake needs besides the staged files, named in a file
# of the build's (the custom actions' DLL is known by its target). The
# upgrade code is Tablora's for good: every version's package carries it,
# so that each finds and replaces the others.
find_program(TABLORA_WIXL NAMES wixl HINTS /usr/bin NO_CMAKE_FIND_ROOT_PATH)
if(NOT TABLORA_WIXL)
  message(WARNING "wixl is missing (Debian's package wixl): cpack cannot make the .msi")
endif()
set(TABLORA_MSI_INPUTS ${PROJECT_BINARY_DIR}/msi-inputs.cmake)
file(GENERATE OUTPUT ${TABLORA_MSI_INPUTS} CONTENT "\
set(TABLORA_WIXL \"${TABLORA_WIXL}\")
set(TABLORA_MSI_SOURCE \"${TABLORA_WINDOWS_PACKAGING_DIR}/tablora.wxs.in\")
set(TABLORA_MSI_ACTIONS \"$<TARGET_FILE:tablora_msi_actions>\")
set(TABLORA_MSI_ICON \"$<TARGET_PROPERTY:Tablora,TABLORA_ICON_FILE>\")
set(TABLORA_MSI_UPGRADE_CODE 205A1212-0BBE-4830-AF81-E704613A5BCF)
")
set(CPACK_TABLORA_MSI_INPUTS ${TABLORA_MSI_INPUTS})
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/msi.cmake)
include(CPack)
