// Cave grid: random noise at 2 * height rows, three 3x3 majority passes, and a
// fold of each row pair into one. Everything works in place in TextGrid.
#include "maze/maze.h"

namespace sixmaze::maze {

namespace {

// A draw r makes a wall when r / 32767.0 <= 0.47, which holds exactly for the
// draws 0 to 15400: the integer test is the same decision without a division.
constexpr double WALL_CHANCE = 0.47;
constexpr int32_t LAST_WALL_DRAW = 15400;
static_assert(LAST_WALL_DRAW / 32767.0 <= WALL_CHANCE);
static_assert(!((LAST_WALL_DRAW + 1) / 32767.0 <= WALL_CHANCE));

constexpr int32_t MAJORITY = 5;  // walls among the 9 cells that make a wall
constexpr int32_t SMOOTH_PASSES = 3;
constexpr int32_t MAX_STRIDE = MAX_DIMENSION + 1;

void fill_frame_row(uint8_t* row, int32_t stride) {
  for (int32_t x = 0; x < stride; ++x) row[x] = FRAME;
}

template <typename Draw>
void fill_interior(uint8_t* row, int32_t width, Draw draw) {
  for (int32_t x = 1; x < width - 1; ++x) row[x] = draw() <= LAST_WALL_DRAW ? WALL : OPEN;
}

// Columns 0, width - 1 and width are frame; the rest draw one number each,
// left to right. The default generator runs on a local copy of its state,
// which the row writes cannot alias.
void fill_noise_row(RunState& state, uint8_t* row) {
  const int32_t width = state.width;
  rng::Generator& random = state.random;
  row[0] = FRAME;
  if (random.draw == nullptr) {
    uint32_t seed_state = random.state;
    fill_interior(row, width, [&seed_state] { return rng::lcg_next(seed_state); });
    random.state = seed_state;
    random.draw_count += width - 2;
  } else {
    fill_interior(row, width, [&random] { return rng::rand(random); });
  }
  row[width - 1] = FRAME;
  row[width] = FRAME;
}

}  // namespace

void fill_noise(RunState& state) {
  const int32_t rows = 2 * state.height;
  uint8_t* row = state.text_grid;
  fill_frame_row(row, state.stride);
  for (int32_t y = 1; y < rows - 1; ++y) fill_noise_row(state, row + y * state.stride);
  fill_frame_row(row + (rows - 1) * state.stride, state.stride);
}

// Every interior cell whose 3x3 block holds at least MAJORITY walls (bit 0)
// gets bit 1, the state after the pass; then every byte, frame cells included,
// is halved (15 -> 7 -> 3 -> 1 for the frame). Only bit 1 is written while bit
// 0 is read, so rows are done in place from the wall counts of each column of
// three cells.
void smooth_pass(RunState& state) {
  uint8_t* grid = state.text_grid;
  const int32_t stride = state.stride;
  const int32_t width = state.width;
  const int32_t last_row = 2 * state.height - 2;
  uint8_t column_walls[MAX_STRIDE];
  for (int32_t y = 1; y <= last_row; ++y) {
    const uint8_t* above = grid + (y - 1) * stride;
    uint8_t* row = grid + y * stride;
    const uint8_t* below = row + stride;
    for (int32_t x = 0; x < width; ++x) {
      column_walls[x] = static_cast<uint8_t>((above[x] & 1) + (row[x] & 1) + (below[x] & 1));
    }
    for (int32_t x = 1; x <= width - 2; ++x) {
      const int32_t walls = column_walls[x - 1] + column_walls[x] + column_walls[x + 1];
      row[x] = static_cast<uint8_t>(row[x] | (walls >= MAJORITY ? 2 : 0));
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
  const int32_t height = state.height;
  for (int32_t k = 0; k < height; ++k) {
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
