# CPack runs this on the staged files before it builds the package (the .deb),
# to make them as Debian's own packages have them (a plain `cmake --install`
# leaves them as built):
# - the program stripped as dh_strip does: besides the symbols, the .comment
#   and .note sections, which only name the tools that built it;
# - every folder rwxr-xr-x, whatever the umask of the build;
# - Depends from dpkg-shlibdeps (Debian package dpkg-dev), which is required:
#   a package without it would install without its C library. For a cross
#   build it reads the target's libraries beside the cross compiler, whose
#   packages name them for the build machine: libc6:armhf (a foreign
#   architecture) and libgcc-s1-armhf-cross (the cross package); in a
#   package of that architecture they are libc6 and libgcc-s1. A program
#   linked statically (cmake/StaticPie.cmake) loads no library and depends
#   on no package.
set(root ${CPACK_TEMPORARY_DIRECTORY})
set(program ${root}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_SIXMAZE_BINDIR}/sixmaze)
if(NOT EXISTS ${program})
  message(FATAL_ERROR "DebianStage.cmake: no program at ${program}")
endif()
execute_process(
  COMMAND ${CPACK_SIXMAZE_STRIP} --remove-section=.comment --remove-section=.note ${program}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "DebianStage.cmake: ${CPACK_SIXMAZE_STRIP} failed on ${program}")
endif()
file(CHMOD_RECURSE ${root}${CPACK_PACKAGING_INSTALL_PREFIX}
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)

if(CPACK_SIXMAZE_CROSS_TARGET AND NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
  message(FATAL_ERROR "DebianStage.cmake: no Debian architecture for the cross target "
                      "${CPACK_SIXMAZE_CROSS_TARGET} (dpkg-architecture, of dpkg-dev, names it)")
endif()
# Depends is set here, never by CPack's own call of dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
if(CPACK_SIXMAZE_STATIC)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  return()
endif()
find_program(shlibdeps dpkg-shlibdeps)
if(NOT shlibdeps)
  message(FATAL_ERROR "DebianStage.cmake: dpkg-shlibdeps (Debian package dpkg-dev) is needed "
                      "for the package's Depends")
endif()
# dpkg-shlibdeps wants to run in a source package: an empty debian/control.
set(scratch ${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps)
file(REMOVE_RECURSE ${scratch})
file(WRITE ${scratch}/debian/control "")
set(library_dirs)
foreach(dir IN LISTS CPACK_SIXMAZE_LIBRARY_DIRS)
  list(APPEND library_dirs -l${dir})
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${shlibdeps} ${library_dirs} -O ${program}
  WORKING_DIRECTORY ${scratch}
  OUTPUT_VARIABLE shlibs
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
file(REMOVE_RECURSE ${scratch})
if(NOT status EQUAL 0 OR NOT shlibs MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "DebianStage.cmake: dpkg-shlibdeps failed on ${program}: ${messages}")
endif()
# An architecture qualifier follows a package name and starts with a letter
# (an epoch is digits before the colon of a version).
string(REGEX REPLACE "([a-z0-9][a-z0-9+.-]*):[a-z][a-z0-9]*" "\\1" depends "${CMAKE_MATCH_1}")
if(CPACK_SIXMAZE_CROSS_TARGET)
  string(REGEX REPLACE "([a-z0-9][a-z0-9+.-]*)-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross( |,|$)"
                       "\\1\\2" depends "${depends}")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
