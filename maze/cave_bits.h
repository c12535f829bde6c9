// Internal to the maze generator and its tests: the steps of its stages and
// the layout of the cave bits in RunState::cave_bits. A row is cave_row_words 64-bit words; bit
// x % 64 of word x / 64 is column x. Columns from `stride` on are padding.
//
// While build_cave runs, cave_bits holds the cave at double height: 2 * height
// rows, a set bit a wall. Frame cells and padding are always walls.
//
// From the fold on, it holds two planes of `height` rows: the OPEN plane
// (rows 0 to height - 1) and the REACHED plane after it. A cell is OPEN when
// its bit in the OPEN plane is set, REACHED when its bit in the REACHED plane
// is, and WALL when neither is; never both. Frame cells and padding are WALL.
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"
#include "maze/maze.h"

namespace sixmaze::maze {

// Cell values of the maze grid while the maze is generated.
constexpr uint8_t OPEN = 0;
constexpr uint8_t WALL = 1;
constexpr uint8_t REACHED = 2;

// The steps of build_cave: fill_noise, three smooth_pass, merge_row_pairs.
void fill_noise(RunState& state);

// The noise's two forms, which draw the same: each draw's decision as a byte,
// then packed into bits (every target), or straight into bits (where
// has_byte_lanes() of driver/byte_lanes.h says the build and processor have
// byte lanes: WebAssembly SIMD, and the AVX2 form on x86-64). fill_noise
// takes the fastest; an injected generator always draws one number at a
// time.
enum class NoiseForm : uint8_t { BYTES, BITS };
void fill_noise(RunState& state, NoiseForm form);
void smooth_pass(RunState& state);
void merge_row_pairs(RunState& state);

// The maze text's two forms, which write the same: eight characters a store
// from a table (every target), or sixteen with byte lanes (where
// has_byte_lanes() says so). write_text_lines takes the fastest.
enum class TextForm : uint8_t { TABLE, BYTE_LANES };
void write_text_lines(const RunState& state, int32_t first_row, int32_t rows, uint8_t* out,
                      TextForm form);

// The steps of link_regions. Cells are named by their index in the maze
// text, row * stride + column.
constexpr int32_t NO_OPEN_CELL = -1;
constexpr int32_t LINK_ITERATIONS = 4;

int32_t pick_open_cell(RunState& state);  // a cell index or NO_OPEN_CELL
int32_t carve_link(RunState& state, int32_t new_cell, int32_t anchor);
void flood_mark(RunState& state, int32_t start);

inline uint64_t column_bit(int32_t column) {
  return uint64_t{1} << (column % WORD_BITS);
}

// Row y of the double-height cave, or of the OPEN plane after the fold
// (rows 0 to height - 1; the REACHED plane follows it).
inline uint64_t* cave_row(const RunState& state, int32_t y) {
  return state.cave_bits + static_cast<int64_t>(y) * state.cave_row_words;
}

inline uint64_t* reached_row(const RunState& state, int32_t y) {
  return cave_row(state, state.height + y);
}

// A cell of the double-height cave while build_cave runs.
inline bool cave_wall(const RunState& state, int32_t y, int32_t x) {
  return (cave_row(state, y)[x / WORD_BITS] & column_bit(x)) != 0;
}

inline void set_cave_wall(const RunState& state, int32_t y, int32_t x, bool wall) {
  uint64_t& word = cave_row(state, y)[x / WORD_BITS];
  word = wall ? word | column_bit(x) : word & ~column_bit(x);
}

// OPEN, WALL or REACHED: a cell of the folded grid.
inline uint8_t cell_value(const RunState& state, int32_t row, int32_t column) {
  const uint64_t bit = column_bit(column);
  if (cave_row(state, row)[column / WORD_BITS] & bit) return OPEN;
  if (reached_row(state, row)[column / WORD_BITS] & bit) return REACHED;
  return WALL;
}

inline void set_cell_value(const RunState& state, int32_t row, int32_t column, uint8_t value) {
  const uint64_t bit = column_bit(column);
  uint64_t& open = cave_row(state, row)[column / WORD_BITS];
  uint64_t& reached = reached_row(state, row)[column / WORD_BITS];
  open = value == OPEN ? open | bit : open & ~bit;
  reached = value == REACHED ? reached | bit : reached & ~bit;
}

}  // namespace sixmaze::maze
