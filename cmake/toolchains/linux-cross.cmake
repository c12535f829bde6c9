# Shared part of the Linux cross toolchains: Debian's cross compiler for
# SIXMAZE_TRIPLET, its target libraries under /usr/<triplet>, and qemu-user
# (SIXMAZE_QEMU) to run the built programs and tests on this machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${SIXMAZE_PROCESSOR})
set(CMAKE_C_COMPILER ${SIXMAZE_TRIPLET}-gcc)  # GoogleTest's project also enables C
set(CMAKE_CXX_COMPILER ${SIXMAZE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${SIXMAZE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SIXMAZE_QEMU} -L /usr/${SIXMAZE_TRIPLET})
