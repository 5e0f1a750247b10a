# Installing Tablora on a desktop and packaging it for Debian.
set(TABLORA_APP_ID org.tablora.Tablora)
set(TABLORA_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})
include(${PROJECT_SOURCE_DIR}/cmake/TabloraManual.cmake)

install(TARGETS tablora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TABLORA_DESKTOP_DIR}/${TABLORA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${TABLORA_DESKTOP_DIR}/${TABLORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
# The file types of the desktop entry's MimeType: .hdf and .idd files open
# in Tablora from the file manager.
install(FILES ${TABLORA_DESKTOP_DIR}/${TABLORA_APP_ID}.mime.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/mime/packages
  RENAME ${TABLORA_APP_ID}.xml)
foreach(size 32 48)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/tablora-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${TABLORA_APP_ID}.png)
endforeach()
tablora_manual(tablora
  NAME "save the provider table of an HDF or IDD file as CSV, in a window"
  INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/man/tablora.h2m)

# The page in the browser, for whoever may not install Tablora: opened
# from there or copied anywhere.
include(${PROJECT_SOURCE_DIR}/cmake/page.cmake)
tablora_install_page(${CMAKE_INSTALL_DATADIR}/tablora)

# The documentation folder: the README (the About box points at it,
# TABLORA_DOC_DIR), the licence as Debian's copyright file and the changelog,
# gzipped as Debian wants it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md
  ${TABLORA_DESKTOP_DIR}/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
add_custom_command(OUTPUT ${changelog}.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${TABLORA_DESKTOP_DIR}/debian/changelog ${changelog}
  COMMAND ${GZIP} -9nf ${changelog}
  DEPENDS ${TABLORA_DESKTOP_DIR}/debian/changelog
  VERBATIM)
add_custom_target(tablora-changelog ALL DEPENDS ${changelog}.gz)
install(FILES ${changelog}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB. The package installs where the program was built to look
# for its documentation: configure with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME tablora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The extended description; an empty line starts a new paragraph.
set(CPACK_PACKAGE_DESCRIPTION [[
Tablora opens an HDF or IDD file, finds the block that holds its provider
table and saves that table as a CSV file that any spreadsheet reads: one
line per 16-byte provider record, its eight 16-bit words in hexadecimal.

The package holds the desktop program, tablora, which also opens the
files from the file manager, and the command-line exporter, tablora-export,
for scripts.
]])
set(CPACK_PACKAGE_CONTACT "Tablora developers <developers@tablora.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Its trigger makes the desktop learn the file types of mime/packages.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS shared-mime-info)
include(CPack)
