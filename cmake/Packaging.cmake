# Install rules and the Debian package.
#
# `cmake --install BUILD` puts the program in bin/ and its manual page, gzipped
# as Debian ships manual pages, in share/man/man1/; `cpack -G DEB` in the build
# folder packages exactly those files under /usr. scripts/check-package checks
# that both agree.
include(GNUInstallDirs)

install(TARGETS sixmaze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# gzip -n leaves out the name and the time stamp, so the same page gives the
# same archive and the package is reproducible.
find_program(SIXMAZE_GZIP gzip REQUIRED)
set(SIXMAZE_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/man/sixmaze.1)
set(SIXMAZE_MAN_PAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/man/sixmaze.1.gz)
add_custom_command(
  OUTPUT ${SIXMAZE_MAN_PAGE_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${SIXMAZE_MAN_PAGE} ${CMAKE_CURRENT_BINARY_DIR}/man/sixmaze.1
  COMMAND ${SIXMAZE_GZIP} -9 -n -f ${CMAKE_CURRENT_BINARY_DIR}/man/sixmaze.1
  DEPENDS ${SIXMAZE_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(sixmaze_man ALL DEPENDS ${SIXMAZE_MAN_PAGE_GZ})
install(FILES ${SIXMAZE_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME sixmaze)
set(CPACK_PACKAGE_VENDOR "sixmaze developers")
set(CPACK_PACKAGE_CONTACT "sixmaze developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random maze whose walls carry a sixel picture")
set(CPACK_PACKAGE_DESCRIPTION
  "sixmaze WIDTH HEIGHT [SEED] prints one block of text with two readings: as plain text a random cave-like maze, and in a terminal that decodes DEC sixel graphics a white picture drawn by the wall characters.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is computed by dpkg-shlibdeps from the libraries the program links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_GENERATOR DEB)
include(CPack)
