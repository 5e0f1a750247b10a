# Installs the Node.js packages of a test folder into DEST with
# `npm ci`, from the package.json and package-lock.json in SOURCE, unless
# DEST already holds what that lock file pins.
#
#   cmake -DNPM=... -DSOURCE=... -DDEST=... -P npm_ci.cmake
foreach(variable NPM SOURCE DEST)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "npm_ci.cmake needs -D${variable}=...")
  endif()
endforeach()

set(stamp "${DEST}/node_modules/.tablora-package-lock.json")
file(SHA256 "${SOURCE}/package-lock.json" wanted)
if(EXISTS "${stamp}" AND EXISTS "${DEST}/package.json")
  file(SHA256 "${stamp}" installed)
  file(SHA256 "${SOURCE}/package.json" wanted_manifest)
  file(SHA256 "${DEST}/package.json" installed_manifest)
  if(installed STREQUAL wanted AND installed_manifest STREQUAL wanted_manifest)
    message(STATUS "The Node.js packages in ${DEST} are up to date")
    return()
  endif()
endif()

file(MAKE_DIRECTORY "${DEST}")
file(COPY_FILE "${SOURCE}/package.json" "${DEST}/package.json")
file(COPY_FILE "${SOURCE}/package-lock.json" "${DEST}/package-lock.json")
execute_process(
  COMMAND "${NPM}" ci --no-audit --no-fund --no-update-notifier
  WORKING_DIRECTORY "${DEST}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci in ${DEST} failed (${result}): the tests need the npm registry "
                      "for the packages of ${SOURCE}/package.json")
endif()
file(COPY_FILE "${SOURCE}/package-lock.json" "${stamp}")
