// Cave grid: random noise at 2 * height rows, three 3x3 majority passes, and a
// fold of each row pair into one. Everything works in place in TextGrid.
#include <cstring>

#include "maze/maze.h"

namespace sixmaze::maze {

namespace {

constexpr double WALL_CHANCE = 0.47;
constexpr int32_t MAJORITY = 5;  // walls among the 9 cells that make a wall
constexpr int32_t SMOOTH_PASSES = 3;

bool is_frame(const RunState& state, int32_t y, int32_t x) {
  return y == 0 || y >= 2 * state.height - 1 || x == 0 || x >= state.width - 1;
}

// Walls (bit 0) in the 3x3 block centred on `at`.
int32_t walls_around(const uint8_t* grid, int32_t at, int32_t stride) {
  int32_t count = 0;
  for (int32_t row = at - stride; row <= at + stride; row += stride) {
    count += (grid[row - 1] & 1) + (grid[row] & 1) + (grid[row + 1] & 1);
  }
  return count;
}

}  // namespace

void fill_noise(RunState& state) {
  uint8_t* cell = state.text_grid;
  for (int32_t y = 0; y < 2 * state.height; ++y) {
    for (int32_t x = 0; x < state.stride; ++x) {
      if (is_frame(state, y, x)) {
        *cell++ = FRAME;
        continue;
      }
      const int32_t r = rng::rand(state.random);
      *cell++ = r / 32767.0 <= WALL_CHANCE ? WALL : OPEN;
    }
  }
}

// The rule reads bit 0 (the state before the pass) and writes bit 1 (the
// state after it), so the visit order does not matter; the halving then moves
// bit 1 down for every byte, frame cells included (15 -> 7 -> 3 -> 1).
void smooth_pass(RunState& state) {
  uint8_t* grid = state.text_grid;
  const int32_t stride = state.stride;
  for (int32_t y = 1; y <= 2 * state.height - 2; ++y) {
    for (int32_t x = 1; x <= state.width - 2; ++x) {
      const int32_t at = y * stride + x;
      if (walls_around(grid, at, stride) >= MAJORITY) grid[at] |= 2;
    }
  }
  const int32_t bytes = 2 * state.cells;
  for (int32_t i = 0; i < bytes; ++i) grid[i] = static_cast<uint8_t>(grid[i] >> 1);
}

// Row k becomes rows 2k and 2k + 1 ORed: a wall in either makes a wall. Every
// target lies at or before both of its sources, so this runs in place.
void merge_row_pairs(RunState& state) {
  uint8_t* grid = state.text_grid;
  const int32_t stride = state.stride;
  for (int32_t k = 0; k < state.height; ++k) {
    const uint8_t* upper = grid + 2 * k * stride;
    const uint8_t* lower = upper + stride;
    uint8_t* target = grid + k * stride;
    for (int32_t x = 0; x < stride; ++x) target[x] = upper[x] | lower[x];
  }
  grid[state.cells] = 0;
}

void build_cave(RunState& state) {
  fill_noise(state);
  for (int32_t pass = 0; pass < SMOOTH_PASSES; ++pass) smooth_pass(state);
  merge_row_pairs(state);
}

}  // namespace sixmaze::maze
