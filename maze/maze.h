// Maze generator: a smoothed random cave at twice the final rows, folded to
// `height` rows, its floor pockets linked by corridors and flood-marked, then
// kept as the maze text in RunState::maze_bits, a bit per position, and
// written out as text (spaces for passages, WALL_MARK for walls, a line feed
// ending each line) a few lines at a time where a stage reads them. The cave
// lives in RunState::cave_bits, one bit per cell (maze/cave_bits.h).
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::maze {

// Cells per word of the cave bits, and the words of one row.
constexpr int32_t WORD_BITS = 64;

inline int32_t row_words_for(int32_t stride) {
  return (stride + WORD_BITS - 1) / WORD_BITS;
}
constexpr int32_t MAX_ROW_WORDS = (MAX_DIMENSION + 1 + WORD_BITS - 1) / WORD_BITS;

// Line y of the maze text in maze_bits: cave_row_words words, bit x % 64 of
// word x / 64 set where column x is a passage.
inline const uint64_t* passage_row(const RunState& state, int32_t y) {
  return state.maze_bits + static_cast<int64_t>(y) * state.cave_row_words;
}

// Buffer sizes, from stride, height and chunk_lines: text_lines in bytes (a
// line of the text or a row of noise bytes, and TEXT_LINES_SLACK), a chunk
// of the printed text in bytes (chunk_lines lines and TEXT_LINES_SLACK),
// cave_bits and maze_bits in 64-bit words, and the entries of flood_stack and
// flood_pending.
constexpr int32_t TEXT_LINES_SLACK = 64;
int64_t text_lines_bytes(const RunState& state);
int64_t text_chunk_bytes(const RunState& state);
int64_t cave_bit_words(const RunState& state);
int64_t maze_bit_words(const RunState& state);
int64_t flood_stack_entries(const RunState& state);

// The three stages, in this order: the cave grid (noise, three smoothing
// passes, the fold of row pairs); the linking of up to four floor regions
// by corridors, flood-marked; the maze text in maze_bits.
void build_cave(RunState& state);
void link_regions(RunState& state);
void write_maze_text(RunState& state);

// Lines first_row to first_row + rows - 1 of the maze text into `out`,
// `stride` bytes each; the stores run up to 62 bytes past the last line
// feed.
void write_text_lines(const RunState& state, int32_t first_row, int32_t rows, uint8_t* out);

// The passages of line `row` of the maze text.
int32_t passages_in_line(const RunState& state, int32_t row);

}  // namespace sixmaze::maze
