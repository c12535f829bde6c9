// Shared state of one sixmaze run: the record every stage takes, the cell
// values of the maze grid and the separator set the weaver skips.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/random.h"

namespace sixmaze {

// Cell values of the maze grid while the maze is generated.
constexpr uint8_t OPEN = 0;
constexpr uint8_t WALL = 1;
constexpr uint8_t REACHED = 2;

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
  uint8_t* text_grid = nullptr;       // cells + 1 bytes and a little slack: the maze text
  uint8_t* picture_buffer = nullptr;  // max_size * max_size bytes
  int32_t* index_buffer = nullptr;    // 2 * cells integers, for the weaver

  // Maze generator, one bit per cell (maze/cave_bits.h): a row of the cave is
  // cave_row_words 64-bit words, bit x % 64 of word x / 64 holding column x.
  int32_t cave_row_words = 0;         // (stride + 63) / 64
  uint64_t* cave_bits = nullptr;      // 2 * height rows: the cave at double height, then
                                      // the OPEN plane and the REACHED plane of height rows
  int32_t* flood_stack = nullptr;     // flood_stack_entries: tiles the flood has yet to visit
  uint64_t* flood_pending = nullptr;  // flood_stack_entries: each tile's rows waiting for it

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
