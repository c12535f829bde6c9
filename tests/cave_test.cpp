#include <gtest/gtest.h>

#include <vector>

#include "driver/byte_lanes.h"
#include "maze/cave_bits.h"
#include "maze/maze.h"
#include "tests/testkit.h"

namespace sixmaze::maze {
namespace {

using test::Grid;

// A cave one byte per cell (1 wall, 0 floor), `rows` rows of `stride` cells.
struct Cells {
  int32_t rows = 0;
  int32_t stride = 0;
  std::vector<uint8_t> cell;

  uint8_t at(int32_t y, int32_t x) const { return cell[static_cast<size_t>(y * stride + x)]; }
  uint8_t& at(int32_t y, int32_t x) { return cell[static_cast<size_t>(y * stride + x)]; }
  bool operator==(const Cells&) const = default;
};

bool is_frame(int32_t width, int32_t rows, int32_t y, int32_t x) {
  return y == 0 || y == rows - 1 || x == 0 || x >= width - 1;
}

// The cave built straight from its rules, a byte per cell: noise drawn one
// number at a time, passes from a copy, the fold row pair by row pair.
Cells reference_fill(int32_t width, int32_t height, rng::Generator& random) {
  Cells cave{2 * height, width + 1, {}};
  cave.cell.resize(static_cast<size_t>(cave.rows * cave.stride));
  for (int32_t y = 0; y < cave.rows; ++y) {
    for (int32_t x = 0; x < cave.stride; ++x) {
      cave.at(y, x) = is_frame(width, cave.rows, y, x) || rng::rand(random) <= 15400 ? 1 : 0;
    }
  }
  return cave;
}

Cells reference_smooth(const Cells& before, int32_t width) {
  Cells after = before;
  for (int32_t y = 1; y < before.rows - 1; ++y) {
    for (int32_t x = 1; x < width - 1; ++x) {
      int32_t walls = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) walls += before.at(y + dy, x + dx);
      }
      after.at(y, x) = walls >= 5 ? 1 : 0;
    }
  }
  return after;
}

Cells reference_fold(const Cells& cave) {
  Cells folded{cave.rows / 2, cave.stride, {}};
  folded.cell.resize(static_cast<size_t>(folded.rows * folded.stride));
  for (int32_t k = 0; k < folded.rows; ++k) {
    for (int32_t x = 0; x < cave.stride; ++x)
      folded.at(k, x) = cave.at(2 * k, x) | cave.at(2 * k + 1, x);
  }
  return folded;
}

Cells reference_cave(int32_t width, int32_t height, rng::Generator& random) {
  Cells cave = reference_fill(width, height, random);
  for (int pass = 0; pass < 3; ++pass) cave = reference_smooth(cave, width);
  return reference_fold(cave);
}

// The double-height cave of cave_bits as bytes, checking on the way that the
// padding bits after column `stride` are walls.
Cells cave_cells(const RunState& s) {
  Cells cave{2 * s.height, s.stride, {}};
  cave.cell.resize(static_cast<size_t>(cave.rows * cave.stride));
  for (int32_t y = 0; y < cave.rows; ++y) {
    for (int32_t x = 0; x < s.stride; ++x) cave.at(y, x) = cave_wall(s, y, x) ? 1 : 0;
    for (int32_t x = s.stride; x < s.cave_row_words * WORD_BITS; ++x) {
      EXPECT_TRUE(cave_wall(s, y, x)) << "padding at " << y << "," << x;
    }
  }
  return cave;
}

// The folded grid as bytes, 1 for WALL and 0 for OPEN; no cell is REACHED,
// and the padding is WALL.
Cells folded_cells(const RunState& s) {
  Cells folded{s.height, s.stride, {}};
  folded.cell.resize(static_cast<size_t>(folded.rows * folded.stride));
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.cave_row_words * WORD_BITS; ++x) {
      const uint8_t value = cell_value(s, y, x);
      EXPECT_NE(value, REACHED) << y << "," << x;
      if (x < s.stride) {
        folded.at(y, x) = value == WALL ? 1 : 0;
      } else {
        EXPECT_EQ(value, WALL) << "padding at " << y << "," << x;
      }
    }
  }
  return folded;
}

// The generator of a case: the default one seeded, or a constant script.
struct Source {
  bool scripted;
  uint32_t value;  // seed, or the constant draw
};

void use_source(Grid& run, Source source) {
  if (source.scripted) {
    run.use_script({static_cast<int32_t>(source.value)});
  } else {
    run.seed(source.value);
  }
}

rng::Generator generator_of(Source source, test::Script& script) {
  rng::Generator random;
  if (source.scripted) {
    script = test::Script{{static_cast<int32_t>(source.value)}};
    random = test::scripted_generator(script);
  } else {
    rng::srand(random, source.value);
  }
  return random;
}

// Sizes around the word boundaries of the bit rows, and the extremes.
const std::pair<int32_t, int32_t> SIZES[] = {{36, 12},  {37, 13},   {62, 12},   {63, 12},
                                             {64, 15},  {65, 12},   {127, 14},  {128, 12},
                                             {200, 33}, {2047, 12}, {36, 2047}, {2047, 2047}};
const Source SOURCES[] = {{false, 1}, {false, 4000000000u}, {true, 0}, {true, 32767}};

TEST(FillNoise, DrawsOncePerInteriorCellWithTheWallThreshold) {
  Grid run(36, 12);
  run.use_script({15400, 15401, 0, 32767});
  fill_noise(run.state);
  const RunState& s = run.state;
  EXPECT_EQ(s.random.draws, 748);
  EXPECT_TRUE(cave_wall(s, 1, 1));   // 15400 / 32767 <= 0.47
  EXPECT_FALSE(cave_wall(s, 1, 2));  // 15401 is above it
  EXPECT_TRUE(cave_wall(s, 1, 3));   // 0
  EXPECT_FALSE(cave_wall(s, 1, 4));  // 32767, repeated from here on
  EXPECT_FALSE(cave_wall(s, 22, 34));
  for (int32_t x = 0; x <= 36; ++x) {
    EXPECT_TRUE(cave_wall(s, 0, x));
    EXPECT_TRUE(cave_wall(s, 23, x));
  }
  for (int32_t y = 0; y < 24; ++y) {
    EXPECT_TRUE(cave_wall(s, y, 0));
    EXPECT_TRUE(cave_wall(s, y, 35));
    EXPECT_TRUE(cave_wall(s, y, 36));
  }
}

// Runs `stage` on a fresh grid for every size and source, and compares what
// `cells` reads of it with what `reference` builds from a generator seeded
// the same way; the generators must then stand at the same number.
template <typename Stage, typename Reference, typename Read>
void expect_stage_equals_reference(Stage stage, Reference reference, Read cells) {
  for (auto [w, h] : SIZES) {
    for (Source source : SOURCES) {
      Grid run(w, h);
      use_source(run, source);
      test::Script script;
      rng::Generator expected = generator_of(source, script);
      const Cells built = reference(w, h, expected);
      stage(run.state);
      ASSERT_TRUE(cells(run.state) == built) << w << "x" << h << " " << source.value;
      EXPECT_EQ(run.state.random.draws, expected.draws);
      EXPECT_EQ(rng::rand(run.state.random), rng::rand(expected)) << w << "x" << h;
    }
  }
}

// The interleaved lanes give the cells, the draw count and the generator
// state of drawing one number at a time, so linking continues the sequence.
TEST(FillNoise, EqualsDrawingOneByOne) {
  std::vector<NoiseForm> forms = {NoiseForm::BYTES};
  if (has_byte_lanes()) forms.push_back(NoiseForm::BITS);
  for (NoiseForm form : forms) {
    SCOPED_TRACE(form == NoiseForm::BITS ? "bits" : "bytes");
    expect_stage_equals_reference([form](RunState& state) { fill_noise(state, form); },
                                  reference_fill, cave_cells);
  }
  for (auto [w, h] : SIZES) {
    Grid run(w, h);
    run.seed(1);
    fill_noise(run.state);
    EXPECT_EQ(run.state.random.draws, int64_t{2 * h - 2} * (w - 2)) << w << "x" << h;
  }
}

TEST(SmoothPass, EqualsTheMajorityOfEachBlockBeforeThePass) {
  for (auto [w, h] : {std::pair{41, 15}, {64, 20}, {130, 13}, {2047, 12}}) {
    for (uint32_t seed : {1u, 2u, 77u, 4000000000u}) {
      Grid run(w, h);
      run.seed(seed);
      fill_noise(run.state);
      for (int pass = 0; pass < 3; ++pass) {
        const Cells expected = reference_smooth(cave_cells(run.state), w);
        smooth_pass(run.state);
        ASSERT_TRUE(cave_cells(run.state) == expected)
            << w << "x" << h << " seed " << seed << " pass " << pass;
      }
    }
  }
}

// Centre (5, 5) of an all-floor interior, with k of its neighbours walls;
// and the same at the ends of a word (columns 63 and 64).
TEST(SmoothPass, RuleAtTheThresholds) {
  const struct {
    bool centre_wall;
    int32_t wall_neighbours;
    bool expected;
  } cases[] = {{false, 5, true}, {false, 4, false}, {true, 4, true}, {true, 3, false}};
  const int32_t offsets[8][2] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},
                                 {0, 1},   {1, -1}, {1, 0},  {1, 1}};
  for (int32_t x : {5, 63, 64}) {
    for (const auto& c : cases) {
      Grid run(100, 12);
      run.use_script({32767});
      fill_noise(run.state);
      set_cave_wall(run.state, 5, x, c.centre_wall);
      for (int32_t i = 0; i < c.wall_neighbours; ++i) {
        set_cave_wall(run.state, 5 + offsets[i][0], x + offsets[i][1], true);
      }
      smooth_pass(run.state);
      EXPECT_EQ(cave_wall(run.state, 5, x), c.expected)
          << "column " << x << ": " << c.centre_wall << " with " << c.wall_neighbours;
    }
  }
}

TEST(SmoothPass, FrameStaysWallAndCornersBecomeWalls) {
  Grid run(36, 12);
  run.use_script({32767});
  fill_noise(run.state);
  for (int pass = 0; pass < 3; ++pass) {
    smooth_pass(run.state);
    const Cells cave = cave_cells(run.state);
    for (int32_t y = 0; y < cave.rows; ++y) {
      for (int32_t x = 0; x < cave.stride; ++x) {
        if (is_frame(36, cave.rows, y, x)) {
          ASSERT_EQ(cave.at(y, x), 1) << pass << ":" << y << "," << x;
        }
      }
    }
  }
  for (auto [y, x] : {std::pair{1, 1}, {1, 34}, {22, 1}, {22, 34}}) {
    EXPECT_TRUE(cave_wall(run.state, y, x));
  }
  EXPECT_FALSE(cave_wall(run.state, 1, 2));
  EXPECT_FALSE(cave_wall(run.state, 2, 2));
}

TEST(MergeRowPairs, OrsEachPairIntoTheOpenPlane) {
  for (auto [w, h] : {std::pair{37, 13}, {64, 12}, {300, 21}}) {
    Grid run(w, h);
    run.seed(5);
    fill_noise(run.state);
    for (int pass = 0; pass < 3; ++pass) smooth_pass(run.state);
    const Cells expected = reference_fold(cave_cells(run.state));
    merge_row_pairs(run.state);
    ASSERT_TRUE(folded_cells(run.state) == expected) << w << "x" << h;
  }
}

TEST(BuildCave, EqualsTheCaveBuiltByteByByte) {
  expect_stage_equals_reference(build_cave, reference_cave, folded_cells);
}

// After build_cave: frame walls, an interior of OPEN and WALL only.
void expect_cave_invariants(const RunState& s) {
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.stride; ++x) {
      const uint8_t cell = cell_value(s, y, x);
      if (y == 0 || y == s.height - 1 || x == 0 || x >= s.width - 1) {
        ASSERT_EQ(cell, WALL) << y << "," << x;
      } else {
        ASSERT_TRUE(cell == OPEN || cell == WALL) << y << "," << x;
      }
    }
  }
}

TEST(BuildCave, FrameInvariantsHoldForManySeeds) {
  for (auto [w, h] : {std::pair{36, 12}, {37, 40}, {120, 13}}) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
      Grid run(w, h);
      run.seed(seed * 2654435761u);
      build_cave(run.state);
      EXPECT_EQ(run.state.random.draws, int64_t{2 * h - 2} * (w - 2));
      expect_cave_invariants(run.state);
    }
  }
}

TEST(BuildCave, ConstantGeneratorsGiveAllFloorOrAllWall) {
  for (int32_t value : {0, 32767}) {
    Grid run(36, 12);
    run.use_script({value});
    build_cave(run.state);
    expect_cave_invariants(run.state);
    const uint8_t expected = value == 0 ? WALL : OPEN;
    for (int32_t y = 1; y < 11; ++y) {
      for (int32_t x = 1; x < 35; ++x)
        ASSERT_EQ(cell_value(run.state, y, x), expected) << y << "," << x;
    }
  }
}

}  // namespace
}  // namespace sixmaze::maze
