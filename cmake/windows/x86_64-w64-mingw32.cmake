# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX
# threads flavour, which std::thread needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TABLORA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TABLORA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TABLORA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TABLORA_MINGW_TRIPLE}-windres)

# Libraries and headers come from the MinGW-w64 tree only; programs that
# run during the build come from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TABLORA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs link everything in (zlib's libz.a, not its DLL), so that
# they run with no DLL beside them.
set(ZLIB_USE_STATIC_LIBS ON)
