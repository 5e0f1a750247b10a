# The page in the browser, tablora.html, goes into the packages beside the
# programs: the wasm preset builds it (web/), into the folder that
# TABLORA_PAGE names. A package without it is not made: installing fails
# and says how to build it.
set(TABLORA_PAGE "${PROJECT_SOURCE_DIR}/build/wasm/web/tablora.html" CACHE FILEPATH
  "The page in the browser as the wasm preset builds it, for the packages")

# Installs the page into destination.
function(tablora_install_page destination)
  install(CODE "
    if(NOT EXISTS \"${TABLORA_PAGE}\")
      message(FATAL_ERROR \"${TABLORA_PAGE} is missing: the packages hold the page in the \"
        \"browser, which the wasm preset builds (cmake --preset wasm && \"
        \"cmake --build --preset wasm), or set TABLORA_PAGE to it.\")
    endif()")
  install(FILES ${TABLORA_PAGE} DESTINATION ${destination})
endfunction()
