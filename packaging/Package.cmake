# The Debian package: what `cmake --install` adds for it, and CPack's DEB settings.
# Build it with scripts/build-package.sh (`make package`), which sets the
# Release type, the /usr prefix and Debian's hardening flags.

set(CINESTRIP_APPSTREAM_ID org.example.cinestrip)
set(CINESTRIP_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/cinestrip)

# Debian wants the changelog and the manual pages gzipped, without a name or a
# time stamp in the gzip header so that the package is reproducible.
find_program(GZIP_EXECUTABLE gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
foreach(source changelog cinestrip.1 cinestrip-cli.1)
  execute_process(COMMAND ${GZIP_EXECUTABLE} -9 -n -c
                  INPUT_FILE ${PROJECT_SOURCE_DIR}/packaging/${source}
                  OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/${source}.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/${source})
endforeach()

install(FILES packaging/${CINESTRIP_APPSTREAM_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/cinestrip.1.gz ${CMAKE_CURRENT_BINARY_DIR}/packaging/cinestrip-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Where bash-completion looks for a command's completion by its name.
install(FILES packaging/cinestrip-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME cinestrip-cli)
install(FILES packaging/copyright ${CMAKE_CURRENT_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CINESTRIP_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cinestrip)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Cinestrip developers <cinestrip@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract still images from AVI videos")
# Read here rather than named as CPACK_PACKAGE_DESCRIPTION_FILE, which CPack
# escapes for XML ("file's" would become "file&apos;s").
file(READ packaging/description.txt CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/description.txt)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# No library links the window-system plugin, Qt's own Spanish texts or the
# font contact sheets are drawn in, so dpkg-shlibdeps cannot find them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-translations-l10n, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package check builds its own optimized tree, so it runs alone.
if(CINESTRIP_TESTS)
  set(package_tools dpkg-deb dpkg-shlibdeps file lintian appstreamcli desktop-file-validate)
  set(missing_tools)
  foreach(tool ${package_tools})
    find_program(tool_path_${tool} ${tool})
    if(NOT tool_path_${tool})
      list(APPEND missing_tools ${tool})
    endif()
  endforeach()
  if(missing_tools)
    message(STATUS "Package check skipped; missing: ${missing_tools}")
  else()
    add_test(NAME package_deb
      COMMAND ${PROJECT_SOURCE_DIR}/tests/package/check-deb.sh
              ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/package ${CINESTRIP_APPSTREAM_ID})
    set_tests_properties(package_deb PROPERTIES RUN_SERIAL TRUE TIMEOUT 1200 LABELS package)
  endif()
endif()
