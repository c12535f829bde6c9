# Links the C library into the program, as a position-independent executable
# (so it still loads at a random address): a small maze is mostly process
# start-up, and mapping and relocating the shared C library took a fifth of
# a whole 80x24 process. The program calls only a few functions of it
# (allocation, writing, the processor's features); its bytes are the same
# either way.
# Sanitizer and fuzzer builds stay dynamic (their runtimes need the dynamic
# loader), and so does a toolchain without static PIE support (no rcrt1.o)
# or a build configured with -DSIXMAZE_STATIC_PIE=OFF, as a distribution
# that wants every program on its shared C library would.
set(SIXMAZE_PROGRAM_IS_STATIC OFF)
if(SIXMAZE_STATIC_PIE AND NOT SIXMAZE_SANITIZE AND NOT SIXMAZE_BUILD_FUZZERS)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-static-pie" SIXMAZE_LINKER_HAS_STATIC_PIE)
  if(SIXMAZE_LINKER_HAS_STATIC_PIE)
    set(SIXMAZE_PROGRAM_IS_STATIC ON)
    # Position-independent code, where the compiler does not default to it.
    target_compile_options(sixmaze_core PRIVATE -fPIE)
    target_compile_options(sixmaze PRIVATE -fPIE)
    target_link_options(sixmaze PRIVATE -static-pie)
  endif()
endif()
