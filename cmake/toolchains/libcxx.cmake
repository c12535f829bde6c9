# Native build with clang and LLVM's libc++ instead of libstdc++, the standard
# library that macOS ships.
set(CMAKE_C_COMPILER clang)  # GoogleTest's project also enables C
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT -stdlib=libc++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
