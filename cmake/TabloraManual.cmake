# Manual pages written by help2man from a program's own --help and
# --version, so that the page says what the program says, with the sections
# that --help has no room for taken from an include file. They are installed
# gzipped, as Debian wants them.
include_guard(GLOBAL)
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)

# tablora_manual(<program target> NAME <what it does, one line>
#                INCLUDE <file.h2m>)
# makes <target>.1.gz in the current build folder, with every build, and
# installs it to section 1. The program is run without a display: its
# --help and --version must not need one.
function(tablora_manual target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME;INCLUDE" "")
  set(page ${CMAKE_CURRENT_BINARY_DIR}/${target}.1)
  add_custom_command(OUTPUT ${page} ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            --unset=QT_QPA_PLATFORM
            ${HELP2MAN} --no-info --section=1 --name=${arg_NAME}
            --include=${arg_INCLUDE} --output=${page} $<TARGET_FILE:${target}>
    COMMAND ${GZIP} -9nkf ${page}
    DEPENDS ${target} ${arg_INCLUDE}
    COMMENT "Writing the manual page ${target}(1)"
    VERBATIM)
  add_custom_target(${target}-manual ALL DEPENDS ${page}.gz)
  set_property(TARGET ${target} PROPERTY TABLORA_MANUAL ${page})
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
