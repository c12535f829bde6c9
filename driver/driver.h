// Run driver: the whole program, from the command line to the exit status.
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::driver {

// The usage line after a bad command line is the program name, then this.
// Its length in characters is the exit status.
constexpr char USAGE_TAIL[] = " {36<=w<2048} {12<=h<2048} [seed]\n";
constexpr int32_t EXIT_ALLOCATION_FAILED = 1;  // a buffer could not be had; nothing printed
constexpr int32_t EXIT_WRITE_FAILED = 1;       // standard output could not be written
constexpr int32_t EXIT_USAGE_FALLBACK = 255;   // usage status whose count would read as 0
// The build rounds doubles otherwise than written (picture::arithmetic_as_written):
// reported on standard error, nothing printed. (sysexits' EX_CONFIG.)
constexpr int32_t EXIT_INEXACT_ARITHMETIC = 78;

// The whole program: checks the arguments, generates the maze, searches the
// picture size, prints the text; returns the exit status. state.random and
// state.out may be preset by the caller.
int run(RunState& state, int argc, char** argv);

}  // namespace sixmaze::driver
