// Maze generator: a smoothed random cave at twice the final rows, folded to
// `height` rows, its floor pockets linked by corridors and flood-marked, then
// written as maze text (spaces for passages, WALL_MARK for walls) in TextGrid.
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::maze {

// Cave grid: fill_noise, three smooth_pass, merge_row_pairs.
void build_cave(RunState& state);
void fill_noise(RunState& state);
void smooth_pass(RunState& state);
void merge_row_pairs(RunState& state);

// Region linking and maze text.
constexpr int32_t NO_OPEN_CELL = -1;
constexpr int32_t LINK_ITERATIONS = 4;

void link_regions(RunState& state);
int32_t pick_open_cell(RunState& state);  // a cell index or NO_OPEN_CELL
int32_t carve_link(RunState& state, int32_t new_cell, int32_t anchor);
void flood_mark(RunState& state, int32_t start);
void write_maze_text(RunState& state);

}  // namespace sixmaze::maze
