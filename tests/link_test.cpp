#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "driver/internal.h"
#include "maze/maze.h"
#include "tests/testkit.h"

namespace sixmaze::maze {
namespace {

using test::Grid;

// Loads a folded grid: '#' WALL, '.' OPEN, 'R' REACHED; the line-feed column
// is WALL and index `cells` is zero, as build_cave leaves it.
void load_grid(Grid& run, const std::vector<std::string>& rows) {
  ASSERT_EQ(static_cast<int32_t>(rows.size()), run.state.height);
  for (int32_t y = 0; y < run.state.height; ++y) {
    ASSERT_EQ(static_cast<int32_t>(rows[y].size()), run.state.width);
    for (int32_t x = 0; x < run.state.width; ++x) {
      const char c = rows[y][x];
      run.at(y, x) = c == '.' ? OPEN : c == 'R' ? REACHED : WALL;
    }
    run.at(y, run.state.width) = WALL;
  }
  run.state.text_grid[run.state.cells] = 0;
}

// A 36 x 12 grid of walls with the given cells open.
std::vector<std::string> walls_with(std::initializer_list<std::pair<int, int>> open) {
  std::vector<std::string> rows(12, std::string(36, '#'));
  for (auto [y, x] : open) rows[y][x] = '.';
  return rows;
}

// The smallest draw whose start index reaches `index`.
int32_t draw_for(const RunState& s, int32_t index) {
  for (int32_t r = 0; r <= 32767; ++r) {
    if (static_cast<int32_t>(r / 32767.0 * s.cells) >= index) return r;
  }
  return 32767;
}

int32_t cell(const RunState& s, int32_t y, int32_t x) {
  return y * s.stride + x;
}

// Cells of the grid (before index `cells`) that hold `value`.
int32_t count_cells(const RunState& s, uint8_t value) {
  return static_cast<int32_t>(std::count(s.text_grid, s.text_grid + s.cells, value));
}

TEST(PickOpenCell, ScansForwardThenWrapsToTheFirstOpenCell) {
  Grid run(36, 12);
  load_grid(run, walls_with({{2, 3}, {5, 10}}));
  const RunState& s = run.state;
  const struct {
    int32_t draw;
    int32_t picked;
  } cases[] = {
      {0, cell(s, 2, 3)},
      {draw_for(s, cell(s, 2, 4)), cell(s, 5, 10)},
      {draw_for(s, cell(s, 5, 10)), cell(s, 5, 10)},
      {draw_for(s, cell(s, 5, 11)), cell(s, 2, 3)},  // past the last open cell
      {32767, cell(s, 2, 3)},                        // index `cells`, the zero byte
  };
  for (const auto& c : cases) {
    run.use_script({c.draw});
    EXPECT_EQ(pick_open_cell(run.state), c.picked) << "draw " << c.draw;
    EXPECT_EQ(run.state.random.draw_count, 1);
  }
  load_grid(run, walls_with({}));
  EXPECT_EQ(pick_open_cell(run.state), NO_OPEN_CELL);
}

TEST(CarveLink, CorridorShapes) {
  const struct {
    const char* name;
    std::pair<int, int> anchor, start, stop;
    std::vector<std::pair<int, int>> reached;  // besides the anchor
    std::vector<std::pair<int, int>> opened;   // the corridor, stop cell included
  } cases[] = {
      {"same row, nothing between",
       {5, 20},
       {5, 10},
       {5, 20},
       {},
       {{5, 10}, {5, 15}, {5, 19}, {5, 20}}},
      {"same column, upward", {2, 20}, {9, 20}, {2, 20}, {}, {{9, 20}, {5, 20}, {3, 20}, {2, 20}}},
      {"L, row then column",
       {2, 30},
       {8, 10},
       {2, 30},
       {},
       {{8, 10}, {8, 29}, {8, 30}, {5, 30}, {3, 30}}},
      {"stops on a reached cell in the row",
       {2, 30},
       {8, 10},
       {8, 14},
       {{8, 14}},
       {{8, 10}, {8, 13}, {8, 14}}},
      {"stops on a reached cell in the column",
       {2, 30},
       {8, 33},
       {6, 30},
       {{6, 30}},
       {{8, 33}, {8, 31}, {8, 30}, {7, 30}, {6, 30}}},
      {"first step is reached", {2, 30}, {8, 20}, {8, 21}, {{8, 21}}, {{8, 20}, {8, 21}}},
  };
  for (const auto& c : cases) {
    Grid run(36, 12);
    load_grid(run, walls_with({c.start}));
    const RunState& s = run.state;
    run.at(c.anchor.first, c.anchor.second) = REACHED;
    for (auto [y, x] : c.reached) run.at(y, x) = REACHED;
    const int32_t stop = carve_link(run.state, cell(s, c.start.first, c.start.second),
                                    cell(s, c.anchor.first, c.anchor.second));
    EXPECT_EQ(stop, cell(s, c.stop.first, c.stop.second)) << c.name;
    for (auto [y, x] : c.opened) EXPECT_EQ(run.at(y, x), OPEN) << c.name << " " << y << "," << x;
    const int32_t open_cells = count_cells(s, OPEN);
    const int32_t rows = std::abs(c.start.first - c.stop.first);
    const int32_t columns = std::abs(c.start.second - c.stop.second);
    EXPECT_EQ(open_cells, rows + columns + 1) << c.name;  // nothing else was opened
  }
}

// The 4-connected OPEN region of `start`, found breadth first from a copy.
std::vector<bool> reference_region(const RunState& s, int32_t start) {
  std::vector<bool> in(static_cast<size_t>(s.cells), false);
  std::queue<int32_t> todo;
  todo.push(start);
  in[start] = s.text_grid[start] == OPEN;
  if (!in[start]) return in;
  while (!todo.empty()) {
    const int32_t c = todo.front();
    todo.pop();
    for (int32_t n : {c - s.stride, c - 1, c + s.stride, c + 1}) {
      if (s.text_grid[n] == OPEN && !in[n]) {
        in[n] = true;
        todo.push(n);
      }
    }
  }
  return in;
}

TEST(FloodMark, MarksExactlyTheConnectedRegion) {
  for (uint32_t seed : {3u, 9u, 1234u}) {
    Grid run(60, 30);
    run.seed(seed);
    build_cave(run.state);
    const RunState& s = run.state;
    const int32_t start = static_cast<int32_t>(std::strlen(reinterpret_cast<char*>(s.text_grid)));
    ASSERT_LT(start, s.cells);
    const std::vector<bool> expected = reference_region(s, start);
    flood_mark(run.state, start);
    for (int32_t i = 0; i < s.cells; ++i) {
      ASSERT_EQ(s.text_grid[i] == REACHED, expected[i]) << "seed " << seed << " index " << i;
    }
  }
  Grid walled(36, 12);
  load_grid(walled, walls_with({{4, 4}, {4, 6}}));
  flood_mark(walled.state, cell(walled.state, 4, 4));
  EXPECT_EQ(walled.at(4, 4), REACHED);
  EXPECT_EQ(walled.at(4, 6), OPEN);
}

// Worst cases for the stack: every interior cell floor, and a pattern of
// floor broken by diagonal walls, on the largest grid: the stack must stay
// inside IndexBuffer (checked by the sanitizer build) and mark every cell.
TEST(FloodMark, StackStaysInsideIndexBufferOnTheWorstGrids) {
  Grid run(2047, 2047);
  const RunState& s = run.state;
  for (int pattern = 0; pattern < 2; ++pattern) {
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.stride; ++x) {
        const bool frame = y == 0 || y == s.height - 1 || x == 0 || x >= s.width - 1;
        const bool wall = frame || (pattern == 1 && (x + 2 * y) % 5 == 0);
        run.at(y, x) = wall ? WALL : OPEN;
      }
    }
    s.text_grid[s.cells] = 0;
    flood_mark(run.state, cell(s, 1, 2));
    EXPECT_EQ(count_cells(s, OPEN), 0) << "pattern " << pattern;
  }
}

TEST(LinkRegions, NoOpenCellDrawsOnceAndMarksNothing) {
  Grid run(36, 12);
  run.use_script({0});
  build_cave(run.state);
  const int64_t before = run.state.random.draw_count;
  link_regions(run.state);
  EXPECT_EQ(run.state.random.draw_count - before, 1);
  write_maze_text(run.state);
  for (int32_t y = 0; y < 12; ++y) {
    EXPECT_EQ(run.text().substr(y * 37, 37), std::string(36, '\x01') + "\n");
  }
}

TEST(LinkRegions, AllFloorIsOneRegionFoundInTwoDraws) {
  Grid run(36, 12);
  run.use_script({32767});
  build_cave(run.state);
  const int64_t before = run.state.random.draw_count;
  link_regions(run.state);
  EXPECT_EQ(run.state.random.draw_count - before, 2);
  EXPECT_EQ(pick_open_cell(run.state), NO_OPEN_CELL);
  EXPECT_EQ(count_cells(run.state, REACHED), 340);
  EXPECT_EQ(run.at(1, 1), REACHED);  // the wrapped pick, index 38
}

TEST(LinkRegions, CorridorsJoinPickedPocketsIntoOneArea) {
  Grid run(36, 12);
  // Three pockets; iteration 0 picks (2, 3), iteration 1 (9, 30), iteration 2
  // finds nothing open, since the corridor crossed the pocket at (9, 12).
  load_grid(run, walls_with({{2, 3}, {2, 4}, {9, 30}, {9, 12}}));
  const RunState& s = run.state;
  run.use_script({0, draw_for(s, cell(s, 9, 13)), 0});
  link_regions(run.state);
  EXPECT_EQ(run.state.random.draw_count, 3);
  for (auto [y, x] : {std::pair{2, 3}, {2, 4}, {9, 30}, {9, 12}, {9, 3}, {5, 3}, {3, 3}}) {
    EXPECT_EQ(run.at(y, x), REACHED) << y << "," << x;
  }
  EXPECT_EQ(count_cells(s, REACHED),
            2 + 27 + 7);  // pocket, row 9 from column 30 to 4, column 3 from row 9 to 3
}

// Properties of the maze text for many seeds and sizes.
TEST(WriteMazeText, FrameAndByteSetForManySeeds) {
  for (auto [w, h] : {std::pair{36, 12}, {50, 30}, {133, 17}}) {
    for (uint32_t seed = 100; seed < 130; ++seed) {
      Grid run(w, h);
      run.seed(seed);
      driver::generate_maze(run.state);
      const std::string text = run.text();
      for (int32_t y = 0; y < h; ++y) {
        const std::string line = text.substr(y * (w + 1), w + 1);
        ASSERT_EQ(line.back(), '\n');
        ASSERT_EQ(line[0], '\x01');
        ASSERT_EQ(line[w - 1], '\x01');
        if (y == 0 || y == h - 1) {
          ASSERT_EQ(line, std::string(w, '\x01') + "\n");
        }
        for (int32_t x = 0; x < w; ++x) ASSERT_TRUE(line[x] == ' ' || line[x] == '\x01');
      }
      ASSERT_EQ(run.state.text_grid[run.state.cells], 0);
      ASSERT_NE(text.find(' '), std::string::npos) << "seed " << seed;
    }
  }
}

TEST(GenerateMaze, SameSeedSameMaze) {
  Grid a(90, 40);
  Grid b(90, 40);
  a.seed(42);
  b.seed(42);
  driver::generate_maze(a.state);
  driver::generate_maze(b.state);
  EXPECT_EQ(a.text(), b.text());
  EXPECT_EQ(a.state.random.draw_count, b.state.random.draw_count);
}

}  // namespace
}  // namespace sixmaze::maze
