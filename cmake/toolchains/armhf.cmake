# 32-bit Arm Linux with hardware floating point (Debian armhf).
set(SIXMAZE_TRIPLET arm-linux-gnueabihf)
set(SIXMAZE_PROCESSOR armv7l)
set(SIXMAZE_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
