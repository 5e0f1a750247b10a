# Registering tests, natively or, for a Windows build, under Wine.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND WIN32)
  # The Wine set-up runs as test fixtures, so that ctest alone is enough:
  # "wine.start" makes the prefix and starts a persistent wineserver,
  # "wine.stop" ends it.
  set(TABLORA_WINE_PREFIX ${PROJECT_BINARY_DIR}/wine-prefix)
  set(wine_prefix_script ${PROJECT_SOURCE_DIR}/cmake/windows/wine-prefix.sh)
  add_test(NAME wine.start COMMAND bash ${wine_prefix_script} start ${TABLORA_WINE_PREFIX})
  add_test(NAME wine.stop COMMAND bash ${wine_prefix_script} stop ${TABLORA_WINE_PREFIX})
  set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# Marks tests that run a Windows program: they need the Wine fixture.
function(tablora_needs_wine)
  if(CMAKE_CROSSCOMPILING AND WIN32)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()

# The tests of the GoogleTest program target, named PREFIX and the test's
# name. Natively every case is a CTest test of its own. Under Wine the
# program is one test: each start of a program costs Wine far more than a
# case does, and listing the cases at build time would start Wine then.
function(tablora_gtest target prefix)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${prefix}${target} COMMAND ${target})
    tablora_needs_wine(${prefix}${target})
  else()
    gtest_discover_tests(${target} TEST_PREFIX ${prefix} ${ARGN})
  endif()
endfunction()
