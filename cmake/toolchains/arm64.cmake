# 64-bit Arm Linux (Debian arm64).
set(SIXMAZE_TRIPLET aarch64-linux-gnu)
set(SIXMAZE_PROCESSOR aarch64)
set(SIXMAZE_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
