# CPack runs this on the staged files before it builds the package (the .deb),
# to make them as Debian's own packages have them (a plain `cmake --install`
# leaves them as built):
# - the program stripped as dh_strip does: besides the symbols, the .comment
#   and .note sections, which only name the tools that built it;
# - every folder rwxr-xr-x, whatever the umask of the build.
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
