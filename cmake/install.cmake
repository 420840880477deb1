# Installation and packages. POSIX build: the programs to bin, the man page to share/man/man1,
# and `cpack -G DEB` makes a Debian package. Windows build: velmora.exe at the top of a zip
# (`cpack -G ZIP`).
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the velmora authors")
set(CPACK_PACKAGE_CONTACT "velmora authors <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts dBase tables into SQL scripts and dumps for MySQL")
set(CPACK_PACKAGE_DESCRIPTION
    "velmora reads dBase tables (.dbf files with their .dbt memo files) and writes for each a SQL script that creates and fills a MySQL or MariaDB table, or a tab-separated dump with a script that loads it.")

if(WIN32)
  install(TARGETS velmora RUNTIME DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "velmora-${PROJECT_VERSION}-win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(VELMORA_INSTALL_TARGETS velmora)
  if(TARGET velmora-os2)
    list(APPEND VELMORA_INSTALL_TARGETS velmora-os2)
  endif()
  install(TARGETS ${VELMORA_INSTALL_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Debian keeps its man pages compressed.
  find_program(VELMORA_GZIP gzip)
  set(VELMORA_MAN_PAGE ${CMAKE_SOURCE_DIR}/docs/velmora.1)
  if(VELMORA_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/velmora.1.gz
                       COMMAND ${VELMORA_GZIP} -9 -n -c ${VELMORA_MAN_PAGE} > velmora.1.gz
                       DEPENDS ${VELMORA_MAN_PAGE}
                       WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                       COMMENT "Compressing the man page")
    add_custom_target(velmora_man ALL DEPENDS ${CMAKE_BINARY_DIR}/velmora.1.gz)
    set(VELMORA_MAN_PAGE ${CMAKE_BINARY_DIR}/velmora.1.gz)
  endif()
  install(FILES ${VELMORA_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "velmora authors <velmora@example.org>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  find_program(VELMORA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VELMORA_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mariadb-client | default-mysql-client")
endif()

include(CPack)
