# The workbook's libraries for the builds for other systems (Windows, and
# WebAssembly for the page in the browser), made from Debian's source
# packages of the versions that the Linux build links: libxlsxwriter (with
# the minizip and tmpfileplus it carries) and expat, and for WebAssembly
# zlib too. They are fetched into the build folder when it is configured
# (scripts/fetch-debian-sources.sh; never into the repository), and each is
# built here as a static library with the build's toolchain. For Windows,
# libxlsxwriter-windows.patch is applied and zlib is libz-mingw-w64-dev's,
# so that the programs still need no DLL of their own.
#
# Targets, named as the Linux build's pkg-config ones are used:
#   Debian::xlsxwriter  libxlsxwriter, as Debian builds it but with its own
#                       minizip and without MD5 (used for images only)
#   Debian::minizip     minizip's zip and unzip (<unzip.h>), and on Windows
#                       iowin32.c for UTF-16 names (<iowin32.h>)
#   Debian::expat       expat, static (XML_STATIC)
#   ZLIB::ZLIB          zlib, for WebAssembly, as FindZLIB would name it
#
# TABLORA_DEBIAN_SOURCES is where the sources are. A build machine without
# APT (Windows itself) points it at a folder fetched on Debian.

set(TABLORA_DEBIAN_SOURCES "${PROJECT_BINARY_DIR}/debian-sources" CACHE PATH
  "Debian's sources of the libraries built for another system")

set(_lxw ${TABLORA_DEBIAN_SOURCES}/libxlsxwriter)
set(_expat ${TABLORA_DEBIAN_SOURCES}/expat/expat)
set(_zlib ${TABLORA_DEBIAN_SOURCES}/zlib)
set(_packages libxlsxwriter-dev libexpat1-dev)
set(_headers ${_lxw}/include/xlsxwriter.h ${_expat}/lib/expat.h)
if(EMSCRIPTEN)
  list(APPEND _packages zlib1g-dev)
  list(APPEND _headers ${_zlib}/zlib.h)
endif()
if(WIN32)
  set(_patch ${CMAKE_CURRENT_LIST_DIR}/windows/libxlsxwriter-windows.patch)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_patch})
  file(SHA256 ${_patch} _patch_hash)
endif()

function(_tablora_fetch_debian_sources)
  find_program(TABLORA_APT_GET apt-get)
  if(NOT TABLORA_APT_GET)
    return()
  endif()
  execute_process(
    COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/fetch-debian-sources.sh
      ${TABLORA_DEBIAN_SOURCES} ${_packages}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Debian's sources of ${_packages} could not be "
      "fetched into ${TABLORA_DEBIAN_SOURCES} (see above). This build "
      "makes its libraries from them.")
  endif()
endfunction()

# A tree patched with another version of the patch is fetched afresh.
if(WIN32 AND EXISTS ${_lxw}/.tablora-patch)
  file(READ ${_lxw}/.tablora-patch _applied)
  if(NOT _applied STREQUAL _patch_hash)
    file(REMOVE_RECURSE ${_lxw})
  endif()
endif()
_tablora_fetch_debian_sources()
foreach(_file ${_headers})
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "${_file} is missing: TABLORA_DEBIAN_SOURCES must hold "
      "Debian's sources of ${_packages}, as "
      "scripts/fetch-debian-sources.sh fetches them.")
  endif()
endforeach()
if(WIN32 AND NOT EXISTS ${_lxw}/.tablora-patch)
  find_program(TABLORA_PATCH patch REQUIRED)
  execute_process(COMMAND ${TABLORA_PATCH} -p1 --quiet --input ${_patch}
    WORKING_DIRECTORY ${_lxw} RESULT_VARIABLE _status)
  if(NOT _status EQUAL 0)
    message(FATAL_ERROR "${_patch} does not apply to ${_lxw}")
  endif()
  file(WRITE ${_lxw}/.tablora-patch ${_patch_hash})
endif()

# Their code is theirs: built without our warnings.
if(EMSCRIPTEN)
  # zlib as Debian builds it, from the files of its library.
  add_library(debian_zlib STATIC
    ${_zlib}/adler32.c ${_zlib}/compress.c ${_zlib}/crc32.c ${_zlib}/deflate.c
    ${_zlib}/gzclose.c ${_zlib}/gzlib.c ${_zlib}/gzread.c ${_zlib}/gzwrite.c
    ${_zlib}/infback.c ${_zlib}/inffast.c ${_zlib}/inflate.c ${_zlib}/inftrees.c
    ${_zlib}/trees.c ${_zlib}/uncompr.c ${_zlib}/zutil.c)
  target_include_directories(debian_zlib SYSTEM PUBLIC ${_zlib})
  # As Debian's zconf.h is configured; for its users too, so that z_off_t
  # is the same type on both sides.
  target_compile_definitions(debian_zlib PUBLIC HAVE_UNISTD_H HAVE_STDARG_H)
  target_compile_options(debian_zlib PRIVATE -w)
  add_library(ZLIB::ZLIB ALIAS debian_zlib)
else()
  find_package(ZLIB REQUIRED)
endif()

set(_minizip ${_lxw}/third_party/minizip)
add_library(debian_minizip STATIC
  ${_minizip}/ioapi.c ${_minizip}/zip.c ${_minizip}/unzip.c)
if(WIN32)
  target_sources(debian_minizip PRIVATE ${_minizip}/iowin32.c)
endif()
target_include_directories(debian_minizip SYSTEM PUBLIC ${_minizip})
target_compile_definitions(debian_minizip PUBLIC NOCRYPT NOUNCRYPT)
target_compile_options(debian_minizip PRIVATE -w)
target_link_libraries(debian_minizip PUBLIC ZLIB::ZLIB)
add_library(Debian::minizip ALIAS debian_minizip)

file(GLOB _lxw_sources CONFIGURE_DEPENDS ${_lxw}/src/*.c)
add_library(debian_xlsxwriter STATIC
  ${_lxw_sources} ${_lxw}/third_party/tmpfileplus/tmpfileplus.c)
target_include_directories(debian_xlsxwriter SYSTEM PUBLIC ${_lxw}/include)
target_compile_definitions(debian_xlsxwriter PRIVATE USE_NO_MD5)
target_compile_options(debian_xlsxwriter PRIVATE -w)
target_link_libraries(debian_xlsxwriter PRIVATE debian_minizip)
add_library(Debian::xlsxwriter ALIAS debian_xlsxwriter)

# expat's configuration as Debian's build has it (XML_DTD, XML_NS and 1024
# bytes of context), for little-endian Windows and WebAssembly.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/debian-expat/expat_config.h CONTENT [[
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1
#define BYTEORDER 1234
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_SYS_STAT_H 1
#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_NS 1
#endif
]])
add_library(debian_expat STATIC
  ${_expat}/lib/xmlparse.c ${_expat}/lib/xmlrole.c ${_expat}/lib/xmltok.c)
target_include_directories(debian_expat SYSTEM PUBLIC ${_expat}/lib
  PRIVATE ${PROJECT_BINARY_DIR}/debian-expat)
target_compile_definitions(debian_expat PUBLIC XML_STATIC)
if(EMSCRIPTEN)
  # Its hash salt from /dev/urandom, which the browser's crypto serves
  # (Windows has rand_s).
  target_compile_definitions(debian_expat PRIVATE XML_DEV_URANDOM)
endif()
target_compile_options(debian_expat PRIVATE -w)
add_library(Debian::expat ALIAS debian_expat)

# Their licences, for the zip and the installer.
set(TABLORA_DEBIAN_LICENSES
  ${_lxw}/License.txt
  ${TABLORA_DEBIAN_SOURCES}/expat/COPYING)
