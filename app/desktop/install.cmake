# Installing Tablora on a desktop and packaging it for Debian.
set(TABLORA_APP_ID org.tablora.Tablora)
set(TABLORA_DESKTOP_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS tablora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TABLORA_DESKTOP_DIR}/${TABLORA_APP_ID}.desktop
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${TABLORA_DESKTOP_DIR}/${TABLORA_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size 32 48)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/tablora-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${TABLORA_APP_ID}.png)
endforeach()
# The About box points at this file (TABLORA_DOC_DIR).
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# cpack -G DEB. The package installs where the program was built to look
# for its documentation: configure with -DCMAKE_INSTALL_PREFIX=/usr.
set(CPACK_PACKAGE_NAME tablora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "Tablora developers <maintainers@users.noreply.c-seed-78da18c4.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
