# Install rules and the packages: a Debian package, and a zip for Windows.
#
# On Linux `cmake --install BUILD` puts the program in bin/ and its manual
# page, gzipped as Debian ships manual pages, in share/man/man1/; `cpack` in
# the build folder packages those files under /usr as a .deb, with the
# package's own files (install component "debian"): the copyright file and the
# gzipped Debian changelog in share/doc/sixmaze/, and the lintian overrides in
# share/lintian/overrides/.
#
# For Windows (the mingw-w64 cross build) it puts sixmaze.exe, the manual
# rendered as plain text, sixmaze.txt, the licence, LICENSE.txt, and the
# notices of the runtime code in the exe, NOTICES.txt, at the top of the
# install folder, and `cpack` zips the four.
#
# scripts/check-package checks both packages.
include(GNUInstallDirs)

set(CPACK_PACKAGE_NAME sixmaze)
set(CPACK_PACKAGE_VENDOR "sixmaze developers")
set(CPACK_PACKAGE_CONTACT "sixmaze developers <sixmaze@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "random maze whose walls carry a sixel picture")
# Debian shows the lines after the first as they are: keep them within 80
# columns.
set(CPACK_PACKAGE_DESCRIPTION [=[
sixmaze WIDTH HEIGHT [SEED] prints one block of text with two readings.
As plain text it is a random cave-like maze of HEIGHT lines of WIDTH
characters, in which every space is passage and every other character wall.
In a terminal that decodes DEC sixel graphics the wall characters form one
sixel image, a white picture drawn as large as the maze can carry.
The same seed gives the same maze and picture.]=])
set(SIXMAZE_MAN_PAGE ${CMAKE_CURRENT_SOURCE_DIR}/man/sixmaze.1)

if(WIN32)
  install(TARGETS sixmaze RUNTIME DESTINATION .)
  # The linker map shows which runtime code is in the exe, and so which
  # notices the zip must carry (scripts/check-package checks it).
  target_link_options(sixmaze PRIVATE "LINKER:-Map=${CMAKE_CURRENT_BINARY_DIR}/sixmaze.map")

  # Windows has no man(1): the zip carries the page as text. Groff runs on the
  # build machine.
  find_program(SIXMAZE_GROFF groff REQUIRED)
  set(SIXMAZE_MAN_TEXT ${CMAKE_CURRENT_BINARY_DIR}/man/sixmaze.txt)
  add_custom_command(
    OUTPUT ${SIXMAZE_MAN_TEXT}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${SIXMAZE_GROFF} -DPAGE=${SIXMAZE_MAN_PAGE}
            -DOUTPUT=${SIXMAZE_MAN_TEXT} -P ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
    DEPENDS ${SIXMAZE_MAN_PAGE} ${CMAKE_CURRENT_LIST_DIR}/ManualText.cmake
    COMMENT "Rendering the manual page as text"
    VERBATIM)
  add_custom_target(sixmaze_man ALL DEPENDS ${SIXMAZE_MAN_TEXT})
  install(FILES ${SIXMAZE_MAN_TEXT} DESTINATION .)

  # The licence, and the notices of the runtime code linked into the exe
  # (what the linker map of a static mingw-w64 build shows: the mingw-w64
  # runtime with libmingwex's printf formatter and gdtoa, and two libgcc
  # helpers), as Windows text files.
  foreach(pair "LICENSE;LICENSE.txt" "packaging/windows-notices.txt;NOTICES.txt")
    list(GET pair 0 source)
    list(GET pair 1 name)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${source} text)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/doc/${name} "${text}")
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/${name} DESTINATION .)
  endforeach()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)
  # sixmaze-VERSION-win64.zip holds the files themselves, no folder.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  # Resolve every symbol at start-up, so that the dynamic linker can make the
  # whole global offset table read-only (Debian's "bindnow" hardening). It
  # changes only how the program is linked, not its code.
  include(CheckLinkerFlag)
  check_linker_flag(CXX "LINKER:-z,now" SIXMAZE_LINKER_HAS_Z_NOW)
  if(SIXMAZE_LINKER_HAS_Z_NOW)
    target_link_options(sixmaze PRIVATE "LINKER:-z,now")
  endif()

  install(TARGETS sixmaze RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT sixmaze)

  # gzip -n leaves out the name and the time stamp, so the same file gives the
  # same archive and the package is reproducible.
  find_program(SIXMAZE_GZIP gzip REQUIRED)
  function(sixmaze_gzip source output target)
    get_filename_component(name ${output} NAME_WLE)
    get_filename_component(folder ${output} DIRECTORY)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
      COMMAND ${SIXMAZE_GZIP} -9 -n -f ${folder}/${name}
      DEPENDS ${source}
      COMMENT "Compressing ${name}"
      VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
  endfunction()

  set(SIXMAZE_MAN_PAGE_GZ ${CMAKE_CURRENT_BINARY_DIR}/man/sixmaze.1.gz)
  sixmaze_gzip(${SIXMAZE_MAN_PAGE} ${SIXMAZE_MAN_PAGE_GZ} sixmaze_man)
  install(FILES ${SIXMAZE_MAN_PAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT sixmaze)

  # Debian wants both in /usr/share/doc/PACKAGE: the copyright file (in the
  # machine-readable format) and the changelog of the package, whose top entry
  # names the package's version. scripts/check-package checks that they agree.
  set(SIXMAZE_CHANGELOG_GZ ${CMAKE_CURRENT_BINARY_DIR}/doc/changelog.Debian.gz)
  sixmaze_gzip(${CMAKE_CURRENT_SOURCE_DIR}/packaging/changelog ${SIXMAZE_CHANGELOG_GZ} sixmaze_changelog)
  # They belong to the package only: the component "debian" is left out of a
  # plain `cmake --install`.
  install(FILES ${SIXMAZE_CHANGELOG_GZ} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/copyright
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)
  # What lintian is told to let pass, each with the reason.
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME sixmaze
          COMPONENT debian EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  # The package holds both components, installed into one tree.
  set(CPACK_INSTALL_CMAKE_PROJECTS
      "${CMAKE_BINARY_DIR};sixmaze;sixmaze;/" "${CMAKE_BINARY_DIR};sixmaze;debian;/")
  # A cross build is packaged for its target: Debian's name of the compiler's
  # target (dpkg-architecture, of dpkg-dev), and the target's C library
  # beside the cross compiler for its dependencies. Without dpkg-architecture
  # cmake/DebianStage.cmake refuses to package it.
  if(CMAKE_CROSSCOMPILING)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
                    OUTPUT_VARIABLE SIXMAZE_TARGET_TRIPLET OUTPUT_STRIP_TRAILING_WHITESPACE)
    find_program(SIXMAZE_DPKG_ARCHITECTURE dpkg-architecture)
    if(SIXMAZE_DPKG_ARCHITECTURE)
      execute_process(COMMAND ${SIXMAZE_DPKG_ARCHITECTURE} -t${SIXMAZE_TARGET_TRIPLET} -qDEB_HOST_ARCH
                      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    set(CPACK_SIXMAZE_CROSS_TARGET ${SIXMAZE_TARGET_TRIPLET})
    set(CPACK_SIXMAZE_LIBRARY_DIRS)
    foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
      list(APPEND CPACK_SIXMAZE_LIBRARY_DIRS ${root}/lib)
    endforeach()
  endif()
  # The Debian revision: the package's version is VERSION-1, as the top entry
  # of packaging/changelog says, and a version with a revision names its
  # changelog changelog.Debian.gz.
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Depends is computed by dpkg-shlibdeps from the libraries the program
  # links, in cmake/DebianStage.cmake (CPack's own call would quietly leave
  # Depends out without dpkg-shlibdeps, and name a cross target's C library
  # by its foreign-architecture name).
  # Not CPACK_STRIP_FILES: cmake/DebianStage.cmake strips the packaged
  # program as Debian does, and sets the folders' permissions.
  set(CPACK_SIXMAZE_STRIP ${CMAKE_STRIP})
  set(CPACK_SIXMAZE_STATIC ${SIXMAZE_PROGRAM_IS_STATIC})
  set(CPACK_SIXMAZE_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/DebianStage.cmake)
endif()
# How scripts/check-package runs the packaged program on this machine.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " CPACK_SIXMAZE_EMULATOR)
include(CPack)
