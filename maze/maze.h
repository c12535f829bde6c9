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

// The three stages, in this order: the cave grid (noise, three smoothing
// passes, the fold of row pairs); the linking of up to four floor regions
// by corridors, flood-marked; the maze text in TextGrid.
void build_cave(RunState& state);
void link_regions(RunState& state);
void write_maze_text(RunState& state);

}  // namespace sixmaze::maze
