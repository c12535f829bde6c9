// Shared state of one sixmaze run: the record every stage takes, the cell
// values of the maze grid and the separator set the weaver skips.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/random.h"

namespace sixmaze {

// Cell values in TextGrid while the maze is generated. OPEN must stay the zero
// byte: the search for a floor cell is a string-length scan.
constexpr uint8_t OPEN = 0;
constexpr uint8_t WALL = 1;
constexpr uint8_t REACHED = 2;
constexpr uint8_t FRAME = 15;

// Byte of a wall position in the maze text, before the picture is woven in.
constexpr uint8_t WALL_MARK = 0x01;

// Bytes the weaver passes over and never writes: space and line feed, as a
// character set for strspn / strcspn (each byte once: a set of at most 16
// bytes takes the C library's vectorised path).
constexpr char SEPARATOR_SET[] = " \n";

// Limits of the command line.
constexpr int32_t MIN_WIDTH = 36;
constexpr int32_t MIN_HEIGHT = 12;
constexpr int32_t MAX_DIMENSION = 2047;

struct RunState {
  // Dimensions (set from the command line).
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;    // width + 1: a text line with its line-feed column
  int32_t cells = 0;     // stride * height: bytes of the maze text
  int32_t max_size = 0;  // side of PictureBuffer
  uint32_t seed = 0;

  // Size search.
  int32_t size = 0;
  double scale = 0.0;  // size / 90.0: outline units to pixels
  int32_t low_size = 0;
  int32_t high_size = 0;
  int32_t max_row = 0;  // lowest pixel row any outline sample reached

  int32_t wall_count = 0;  // entries of the wall table in IndexBuffer

  // Buffers, allocated once per run and never resized.
  uint8_t* text_grid = nullptr;       // 2 * cells bytes
  uint8_t* picture_buffer = nullptr;  // max_size * max_size bytes
  int32_t* index_buffer = nullptr;    // 2 * cells integers: flood stack, then wall table

  uint8_t* write_cursor = nullptr;

  rng::Generator random;
  std::FILE* out = stdout;  // where the finished text goes
};

// A broken invariant of the program itself (never a bad input): prints what
// broke to standard error and ends the run with EXIT_INTERNAL_ERROR, before
// anything is printed to standard output.
constexpr int EXIT_INTERNAL_ERROR = 70;
[[noreturn]] void invariant_failed(const char* what);
inline void check_invariant(bool holds, const char* what) {
  if (!holds) invariant_failed(what);
}

// Index of a write_cursor position in TextGrid.
inline int32_t grid_index(const RunState& state, const uint8_t* p) {
  return static_cast<int32_t>(p - state.text_grid);
}

}  // namespace sixmaze
