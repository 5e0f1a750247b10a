# The system a build is for, as the suffix of the files that hold its own
# calls: each concern that differs between systems lives in a file per
# system, NAME_posix.cpp, NAME_windows.cpp, and NAME_wasm.cpp for the page
# in the browser (WebAssembly) where it differs from POSIX's: Emscripten's C
# library is a POSIX one, so elsewhere the page takes NAME_posix.cpp. No
# other file asks which system it is on. TABLORA_PLATFORM is that suffix
# (also the name of a header folder per system, where a concern has one).
if(WIN32)
  set(TABLORA_PLATFORM windows)
elseif(EMSCRIPTEN)
  set(TABLORA_PLATFORM wasm)
else()
  set(TABLORA_PLATFORM posix)
endif()

# tablora_platform_sources(TARGET NAME...): adds to TARGET, privately, the
# file of each NAME (a path without its suffix, such as src/file_ops) for
# the system being built.
function(tablora_platform_sources target)
  foreach(name IN LISTS ARGN)
    set(file ${name}_${TABLORA_PLATFORM}.cpp)
    if(TABLORA_PLATFORM STREQUAL "wasm" AND NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      set(file ${name}_posix.cpp)
    endif()
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no ${file} for ${name}")
    endif()
    target_sources(${target} PRIVATE ${file})
  endforeach()
endfunction()
