# 32-bit WebAssembly with Debian's emscripten; node runs the built programs
# and tests on this machine.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
# emcc runs its JavaScript tools under the system node, which finds their
# modules (acorn) only in Debian's node module folder.
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# 128-bit SIMD (every current browser and node has it): the compiler
# vectorises the program's loops; IEEE double rounding is the same as scalar.
# Non-trapping truncation (as old as SIMD in every engine): a double to int
# conversion is one saturating instruction instead of a range test and a
# trapping one; the two agree wherever the conversion is defined.
set(CMAKE_CXX_FLAGS_INIT "-msimd128 -mnontrapping-fptoint")
