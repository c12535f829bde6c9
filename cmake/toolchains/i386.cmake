# 32-bit x86 Linux with the i686 cross compiler's defaults (x87 floating point unless the project asks for SSE2).
set(SIXMAZE_TRIPLET i686-linux-gnu)
set(SIXMAZE_PROCESSOR i686)
set(SIXMAZE_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
