# The page in the browser, tablora.html, goes into the packages beside the
# programs: the wasm preset builds it (web/), into the folder that
# TABLORA_PAGE names. Installing (and so cpack, and the tests that install)
# makes it there first, with the wasm preset, when it is missing, whichever
# preset runs first; a package is never made without it, and where it
# cannot be made the install fails and says what to run.
set(TABLORA_PAGE "${PROJECT_SOURCE_DIR}/build/wasm/web/tablora.html" CACHE FILEPATH
  "The page in the browser as the wasm preset builds it, for the packages")

# Installs the page into destination.
function(tablora_install_page destination)
  set(build_page "cmake --preset wasm && cmake --build --preset wasm --target tablora_page")
  install(CODE "
    if(NOT EXISTS \"${TABLORA_PAGE}\" AND
       \"${TABLORA_PAGE}\" STREQUAL \"${PROJECT_SOURCE_DIR}/build/wasm/web/tablora.html\")
      # One build of the page at a time, whatever installs at once.
      file(MAKE_DIRECTORY \"${PROJECT_SOURCE_DIR}/build\")
      file(LOCK \"${PROJECT_SOURCE_DIR}/build/wasm-page.lock\" GUARD PROCESS TIMEOUT 3600)
      if(NOT EXISTS \"${TABLORA_PAGE}\")
        message(STATUS \"Making the page in the browser for the package: ${build_page}\")
        execute_process(COMMAND \"${CMAKE_COMMAND}\" --preset wasm
          WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\" RESULT_VARIABLE configured)
        if(configured EQUAL 0)
          execute_process(
            COMMAND \"${CMAKE_COMMAND}\" --build --preset wasm --target tablora_page
            WORKING_DIRECTORY \"${PROJECT_SOURCE_DIR}\")
        endif()
      endif()
      file(LOCK \"${PROJECT_SOURCE_DIR}/build/wasm-page.lock\" RELEASE)
    endif()
    if(NOT EXISTS \"${TABLORA_PAGE}\")
      message(FATAL_ERROR \"${TABLORA_PAGE} is missing: the packages hold the page in the \"
        \"browser, which the wasm preset builds (in ${PROJECT_SOURCE_DIR}: ${build_page}), \"
        \"or set TABLORA_PAGE to it.\")
    endif()")
  install(FILES ${TABLORA_PAGE} DESTINATION ${destination})
endfunction()
