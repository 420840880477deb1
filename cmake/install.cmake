# Installation and packages. POSIX build: the programs to bin, their man pages to
# share/man/man1, the copyright file and changelog to share/doc/velmora, and `cpack -G DEB` makes
# a Debian package of stripped programs. Windows build: velmora.exe at the top of a zip with the
# README and the licence beside it as CR LF text (`cpack -G ZIP`).
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the velmora authors")
set(CPACK_PACKAGE_CONTACT "velmora authors <velmora@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert dBase tables into SQL scripts and dumps for MySQL")
# Debian shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
  "velmora reads dBase tables (.dbf files with their .dbt memo files) and writes
for each a SQL script that creates and fills a MySQL or MariaDB table, or a
tab-separated dump with a script that loads it. velmora-os2 is the same
converter with the OS/2 program's code-page handling.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  install(TARGETS velmora RUNTIME DESTINATION .)
  # Text files for Windows users: CR LF line ends, names that open in a text editor.
  foreach(text README.md:README.txt LICENSE:LICENSE.txt)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 source)
    list(GET text 1 target)
    file(READ ${CMAKE_SOURCE_DIR}/${source} content)
    string(REPLACE "\r\n" "\n" content "${content}")
    string(REPLACE "\n" "\r\n" content "${content}")
    file(WRITE ${CMAKE_BINARY_DIR}/${target} "${content}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${source})
    install(FILES ${CMAKE_BINARY_DIR}/${target} DESTINATION .)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "velmora-${PROJECT_VERSION}-win32")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(VELMORA_INSTALL_TARGETS velmora)
  if(TARGET velmora-os2)
    list(APPEND VELMORA_INSTALL_TARGETS velmora-os2)
  endif()
  install(TARGETS ${VELMORA_INSTALL_TARGETS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The man pages name the project version; the changelog's first entry must be that version.
  file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog VELMORA_CHANGELOG_TOP LIMIT_COUNT 1)
  if(NOT VELMORA_CHANGELOG_TOP MATCHES "^velmora \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/debian/changelog begins with another version than "
      "${PROJECT_VERSION}: ${VELMORA_CHANGELOG_TOP}")
  endif()

  # Debian keeps its man pages and changelogs compressed.
  find_program(VELMORA_GZIP gzip)
  set(VELMORA_DOCS docs/velmora.1 man1)
  if(TARGET velmora-os2)
    list(APPEND VELMORA_DOCS docs/velmora-os2.1 man1)
  endif()
  list(APPEND VELMORA_DOCS packaging/debian/changelog doc)
  set(VELMORA_COMPRESSED)
  while(VELMORA_DOCS)
    list(POP_FRONT VELMORA_DOCS source place)
    get_filename_component(name ${source} NAME)
    set(file ${CMAKE_SOURCE_DIR}/${source})
    if(place STREQUAL "man1")
      configure_file(${file} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
      set(file ${CMAKE_BINARY_DIR}/man/${name})
    endif()
    if(VELMORA_GZIP)
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${name}.gz
        COMMAND ${VELMORA_GZIP} -9 -n -c ${file} > ${name}.gz
        DEPENDS ${file}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        COMMENT "Compressing ${name}")
      list(APPEND VELMORA_COMPRESSED ${CMAKE_BINARY_DIR}/${name}.gz)
      set(file ${CMAKE_BINARY_DIR}/${name}.gz)
    endif()
    if(place STREQUAL "man1")
      install(FILES ${file} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DOCDIR})
    endif()
  endwhile()
  if(VELMORA_COMPRESSED)
    add_custom_target(velmora_docs ALL DEPENDS ${VELMORA_COMPRESSED})
  endif()
  install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
