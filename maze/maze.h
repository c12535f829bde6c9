// Maze generator: a smoothed random cave at twice the final rows, folded to
// `height` rows, its floor pockets linked by corridors and flood-marked, then
// written as maze text (spaces for passages, WALL_MARK for walls) in TextGrid.
// The cave lives in RunState::cave_bits, one bit per cell (maze/cave_bits.h).
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::maze {

// Cells per word of the cave bits, and the words of one row.
constexpr int32_t WORD_BITS = 64;

inline int32_t row_words_for(int32_t stride) {
  return (stride + WORD_BITS - 1) / WORD_BITS;
}

// Buffer sizes, from stride and height: TextGrid in bytes (the maze text, its
// zero byte and slack for eight-byte writes), cave_bits in 64-bit words, and
// the entries of flood_stack and flood_pending.
int64_t text_grid_bytes(const RunState& state);
int64_t cave_bit_words(const RunState& state);
int64_t flood_stack_entries(const RunState& state);

// Cave grid: fill_noise, three smooth_pass, merge_row_pairs.
void build_cave(RunState& state);
void fill_noise(RunState& state);
void smooth_pass(RunState& state);
void merge_row_pairs(RunState& state);

// Region linking and maze text. Cells are named by their index in the maze
// text, row * stride + column.
constexpr int32_t NO_OPEN_CELL = -1;
constexpr int32_t LINK_ITERATIONS = 4;

void link_regions(RunState& state);
int32_t pick_open_cell(RunState& state);  // a cell index or NO_OPEN_CELL
int32_t carve_link(RunState& state, int32_t new_cell, int32_t anchor);
void flood_mark(RunState& state, int32_t start);
void write_maze_text(RunState& state);

}  // namespace sixmaze::maze
