# 64-bit RISC-V Linux (Debian riscv64).
set(SIXMAZE_TRIPLET riscv64-linux-gnu)
set(SIXMAZE_PROCESSOR riscv64)
set(SIXMAZE_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
