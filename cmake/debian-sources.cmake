# The workbook's libraries for the builds for other systems (Windows, and
# WebAssembly for the page in the browser), made from Debian's source
# packages of the versions that the Linux build links: minizip and expat,
# and for WebAssembly zlib too. They are fetched into the build folder when
# it is configured (scripts/fetch-debian-sources.sh; never into the
# repository), and each is built here as a static library with the build's
# toolchain. For Windows, zlib is libz-mingw-w64-dev's, so that the
# programs still need no DLL of their own.
#
# Targets, named as the Linux build's pkg-config ones are used:
#   Debian::minizip     minizip's zip and unzip (<zip.h>, <unzip.h>), whose
#                       I/O the workbook gives it
#   Debian::expat       expat, static (XML_STATIC)
#   ZLIB::ZLIB          zlib, for WebAssembly, as FindZLIB would name it
#
# TABLORA_DEBIAN_SOURCES is where the sources are. A build machine without
# APT (Windows itself) points it at a folder fetched on Debian.

set(TABLORA_DEBIAN_SOURCES "${PROJECT_BINARY_DIR}/debian-sources" CACHE PATH
  "Debian's sources of the libraries built for another system")

set(_minizip ${TABLORA_DEBIAN_SOURCES}/minizip)
set(_expat ${TABLORA_DEBIAN_SOURCES}/expat/expat)
set(_zlib ${TABLORA_DEBIAN_SOURCES}/zlib)
set(_packages libminizip-dev libexpat1-dev)
set(_headers ${_minizip}/zip.h ${_expat}/lib/expat.h)
if(EMSCRIPTEN)
  list(APPEND _packages zlib1g-dev)
  list(APPEND _headers ${_zlib}/zlib.h)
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

_tablora_fetch_debian_sources()
foreach(_file ${_headers})
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "${_file} is missing: TABLORA_DEBIAN_SOURCES must hold "
      "Debian's sources of ${_packages}, as "
      "scripts/fetch-debian-sources.sh fetches them.")
  endif()
endforeach()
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

add_library(debian_minizip STATIC
  ${_minizip}/ioapi.c ${_minizip}/zip.c ${_minizip}/unzip.c)
target_include_directories(debian_minizip SYSTEM PUBLIC ${_minizip})
target_compile_definitions(debian_minizip PUBLIC NOCRYPT NOUNCRYPT)
target_compile_options(debian_minizip PRIVATE -w)
target_link_libraries(debian_minizip PUBLIC ZLIB::ZLIB)
add_library(Debian::minizip ALIAS debian_minizip)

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
  ${_minizip}/debian/copyright
  ${TABLORA_DEBIAN_SOURCES}/expat/COPYING)
