# The system a build is for, as the suffix of the files that hold its own
# calls: each concern that differs between systems lives in a file per
# system, NAME_posix.cpp and NAME_windows.cpp, and no other file asks which
# system it is on. TABLORA_PLATFORM is that suffix (also the name of a
# header folder per system, where a concern has one).
if(WIN32)
  set(TABLORA_PLATFORM windows)
else()
  set(TABLORA_PLATFORM posix)
endif()

# tablora_platform_sources(TARGET NAME...): adds to TARGET, privately, the
# file of each NAME (a path without its suffix, such as src/file_ops) for
# the system being built.
function(tablora_platform_sources target)
  foreach(name IN LISTS ARGN)
    set(file ${name}_${TABLORA_PLATFORM}.cpp)
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${file})
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}: no ${file} for ${name}")
    endif()
    target_sources(${target} PRIVATE ${file})
  endforeach()
endfunction()
