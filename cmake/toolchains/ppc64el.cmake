# 64-bit little-endian POWER Linux (Debian ppc64el).
set(SIXMAZE_TRIPLET powerpc64le-linux-gnu)
set(SIXMAZE_PROCESSOR ppc64le)
set(SIXMAZE_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
