# 64-bit IBM Z Linux (Debian s390x): the big-endian target.
set(SIXMAZE_TRIPLET s390x-linux-gnu)
set(SIXMAZE_PROCESSOR s390x)
set(SIXMAZE_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
