#include <gtest/gtest.h>

#include <vector>

#include "maze/maze.h"
#include "tests/testkit.h"

namespace sixmaze::maze {
namespace {

using test::Grid;

bool is_frame_cell(const RunState& s, int32_t rows, int32_t y, int32_t x) {
  return y == 0 || y == rows - 1 || x == 0 || x >= s.width - 1;
}

// One smoothing pass computed from a copy: the meaning of the in-place rule.
std::vector<uint8_t> reference_smooth(const RunState& s) {
  const int32_t rows = 2 * s.height;
  std::vector<uint8_t> before(s.text_grid, s.text_grid + 2 * s.cells);
  std::vector<uint8_t> after(before.size());
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < s.stride; ++x) {
      const int32_t at = y * s.stride + x;
      if (is_frame_cell(s, rows, y, x)) {
        after[at] = static_cast<uint8_t>(before[at] >> 1);
        continue;
      }
      int32_t walls = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) walls += before[at + dy * s.stride + dx] & 1;
      }
      after[at] = walls >= 5 ? WALL : OPEN;
    }
  }
  return after;
}

TEST(FillNoise, DrawsOncePerInteriorCellWithTheWallThreshold) {
  Grid run(36, 12);
  run.use_script({15400, 15401, 0, 32767});
  fill_noise(run.state);
  EXPECT_EQ(run.state.random.draw_count, 748);
  EXPECT_EQ(run.at(1, 1), WALL);  // 15400 / 32767 <= 0.47
  EXPECT_EQ(run.at(1, 2), OPEN);  // 15401 is above it
  EXPECT_EQ(run.at(1, 3), WALL);  // 0
  EXPECT_EQ(run.at(1, 4), OPEN);  // 32767, repeated from here on
  EXPECT_EQ(run.at(22, 34), OPEN);
  for (int32_t x = 0; x <= 36; ++x) EXPECT_EQ(run.at(0, x), FRAME);
  for (int32_t x = 0; x <= 36; ++x) EXPECT_EQ(run.at(23, x), FRAME);
  for (int32_t y = 0; y < 24; ++y) {
    EXPECT_EQ(run.at(y, 0), FRAME);
    EXPECT_EQ(run.at(y, 35), FRAME);
    EXPECT_EQ(run.at(y, 36), FRAME);
  }
}

TEST(SmoothPass, EqualsTheMajorityOfEachBlockBeforeThePass) {
  for (uint32_t seed : {1u, 2u, 77u, 4000000000u}) {
    Grid run(41, 15);
    run.seed(seed);
    fill_noise(run.state);
    for (int pass = 0; pass < 3; ++pass) {
      const std::vector<uint8_t> expected = reference_smooth(run.state);
      smooth_pass(run.state);
      ASSERT_EQ(
          std::vector<uint8_t>(run.state.text_grid, run.state.text_grid + 2 * run.state.cells),
          expected)
          << "seed " << seed << " pass " << pass;
    }
  }
}

TEST(SmoothPass, RuleAtTheThresholds) {
  // Centre (5, 5) of an all-floor interior, with k of its neighbours walls.
  const struct {
    uint8_t centre;
    int32_t wall_neighbours;
    uint8_t expected;
  } cases[] = {{OPEN, 5, WALL}, {OPEN, 4, OPEN}, {WALL, 4, WALL}, {WALL, 3, OPEN}};
  const int32_t offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                 {0, 1},   {1, -1}, {1, 0},  {1, 1}};
  for (const auto& c : cases) {
    Grid run(36, 12);
    run.use_script({32767});
    fill_noise(run.state);
    run.at(5, 5) = c.centre;
    for (int32_t i = 0; i < c.wall_neighbours; ++i)
      run.at(5 + offsets[i][0], 5 + offsets[i][1]) = WALL;
    smooth_pass(run.state);
    EXPECT_EQ(run.at(5, 5), c.expected) << int(c.centre) << " with " << c.wall_neighbours;
  }
}

TEST(SmoothPass, FrameCountsDownAndCornersBecomeWalls) {
  Grid run(36, 12);
  run.use_script({32767});
  fill_noise(run.state);
  for (uint8_t expected : {7, 3, 1}) {
    smooth_pass(run.state);
    EXPECT_EQ(run.at(0, 0), expected);
    EXPECT_EQ(run.at(10, 36), expected);
  }
  for (auto [y, x] : {std::pair{1, 1}, {1, 34}, {22, 1}, {22, 34}}) EXPECT_EQ(run.at(y, x), WALL);
  EXPECT_EQ(run.at(1, 2), OPEN);
  EXPECT_EQ(run.at(2, 2), OPEN);
}

TEST(MergeRowPairs, OrsEachPairInPlace) {
  Grid run(37, 13);
  run.seed(5);
  fill_noise(run.state);
  for (int pass = 0; pass < 3; ++pass) smooth_pass(run.state);
  std::vector<uint8_t> before(run.state.text_grid, run.state.text_grid + 2 * run.state.cells);
  merge_row_pairs(run.state);
  for (int32_t k = 0; k < run.state.height; ++k) {
    for (int32_t x = 0; x < run.state.stride; ++x) {
      const uint8_t expected =
          before[2 * k * run.state.stride + x] | before[(2 * k + 1) * run.state.stride + x];
      ASSERT_EQ(run.at(k, x), expected) << k << "," << x;
    }
  }
  EXPECT_EQ(run.state.text_grid[run.state.cells], 0);
}

// After build_cave: frame walls, an interior of OPEN and WALL only, zero end.
void expect_cave_invariants(Grid& run) {
  const RunState& s = run.state;
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.stride; ++x) {
      const uint8_t cell = run.at(y, x);
      if (y == 0 || y == s.height - 1 || x == 0 || x >= s.width - 1) {
        ASSERT_EQ(cell, WALL) << y << "," << x;
      } else {
        ASSERT_TRUE(cell == OPEN || cell == WALL) << y << "," << x;
      }
    }
  }
  ASSERT_EQ(s.text_grid[s.cells], 0);
}

TEST(BuildCave, FrameInvariantsHoldForManySeeds) {
  for (auto [w, h] : {std::pair{36, 12}, {37, 40}, {120, 13}}) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
      Grid run(w, h);
      run.seed(seed * 2654435761u);
      build_cave(run.state);
      EXPECT_EQ(run.state.random.draw_count, int64_t{2 * h - 2} * (w - 2));
      expect_cave_invariants(run);
    }
  }
}

TEST(BuildCave, ConstantGeneratorsGiveAllFloorOrAllWall) {
  for (int32_t value : {0, 32767}) {
    Grid run(36, 12);
    run.use_script({value});
    build_cave(run.state);
    expect_cave_invariants(run);
    const uint8_t expected = value == 0 ? WALL : OPEN;
    for (int32_t y = 1; y < 11; ++y) {
      for (int32_t x = 1; x < 35; ++x) ASSERT_EQ(run.at(y, x), expected) << y << "," << x;
    }
  }
}

}  // namespace
}  // namespace sixmaze::maze
