#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "driver/internal.h"
#include "maze/cave_bits.h"
#include "maze/maze.h"
#include "tests/testkit.h"

namespace sixmaze::maze {
namespace {

using test::Grid;

// The folded grid one byte per cell (OPEN, WALL, REACHED), index row *
// stride + column as in the maze text, and a zero byte at index cells;
// checking on the way that no cell is both OPEN and REACHED.
std::vector<uint8_t> grid_bytes(const RunState& s) {
  for (int32_t i = 0; i < s.height * s.cave_row_words; ++i) {
    if (cave_row(s, 0)[i] & reached_row(s, 0)[i]) ADD_FAILURE() << "OPEN and REACHED in word " << i;
  }
  std::vector<uint8_t> grid(static_cast<size_t>(s.cells) + 1, 0);
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.stride; ++x)
      grid[static_cast<size_t>(y * s.stride + x)] = cell_value(s, y, x);
  }
  return grid;
}

// Loads a folded grid from bytes; the padding stays WALL.
void load_bytes(RunState& s, const std::vector<uint8_t>& grid) {
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.cave_row_words * WORD_BITS; ++x) {
      set_cell_value(s, y, x, x < s.stride ? grid[static_cast<size_t>(y * s.stride + x)] : WALL);
    }
  }
}

// Loads a folded grid: '#' WALL, '.' OPEN, 'R' REACHED; the line-feed column
// is WALL, as build_cave leaves it.
void load_grid(Grid& run, const std::vector<std::string>& rows) {
  RunState& s = run.state;
  ASSERT_EQ(static_cast<int32_t>(rows.size()), s.height);
  std::vector<uint8_t> grid(static_cast<size_t>(s.cells) + 1, WALL);
  for (int32_t y = 0; y < s.height; ++y) {
    ASSERT_EQ(static_cast<int32_t>(rows[y].size()), s.width);
    for (int32_t x = 0; x < s.width; ++x) {
      const char c = rows[y][x];
      grid[static_cast<size_t>(y * s.stride + x)] = c == '.' ? OPEN : c == 'R' ? REACHED : WALL;
    }
  }
  load_bytes(s, grid);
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

// Cells of the grid that hold `value`.
int32_t count_cells(const RunState& s, uint8_t value) {
  const std::vector<uint8_t> grid = grid_bytes(s);
  return static_cast<int32_t>(std::count(grid.begin(), grid.end() - 1, value));
}

// The linking stages written plainly on the byte grid: the string-length
// scan for an OPEN cell, the corridor walk and a breadth-first flood.
int32_t reference_pick(const std::vector<uint8_t>& grid, int32_t cells, int32_t r) {
  const auto scan = [&grid](int32_t from) {
    return from +
           static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(grid.data()) + from));
  };
  int32_t found = scan(static_cast<int32_t>(r / 32767.0 * cells));
  if (found < cells) return found;
  found = scan(0);
  return found < cells ? found : NO_OPEN_CELL;
}

int32_t reference_carve(std::vector<uint8_t>& grid, int32_t stride, int32_t c, int32_t anchor) {
  const int32_t column = anchor % stride;
  while (c % stride != column && grid[c] != REACHED) {
    grid[c] = OPEN;
    c += c % stride > column ? -1 : 1;
  }
  while (c % stride == column && c != anchor && grid[c] != REACHED) {
    grid[c] = OPEN;
    c += c > anchor ? -stride : stride;
  }
  grid[c] = OPEN;
  return c;
}

void reference_flood(std::vector<uint8_t>& grid, int32_t stride, int32_t start) {
  if (grid[start] != OPEN) return;
  std::queue<int32_t> todo;
  grid[start] = REACHED;
  todo.push(start);
  while (!todo.empty()) {
    const int32_t c = todo.front();
    todo.pop();
    for (int32_t n : {c - stride, c - 1, c + stride, c + 1}) {
      if (grid[n] == OPEN) {
        grid[n] = REACHED;
        todo.push(n);
      }
    }
  }
}

// The maze text of the byte grid after reference linking.
std::string reference_maze(std::vector<uint8_t> grid, const RunState& s, rng::Generator& random) {
  int32_t anchor = 0;
  for (int32_t k = 0; k < LINK_ITERATIONS; ++k) {
    int32_t c = reference_pick(grid, s.cells, rng::rand(random));
    if (c == NO_OPEN_CELL) break;
    if (k > 0) c = reference_carve(grid, s.stride, c, anchor);
    anchor = c;
    reference_flood(grid, s.stride, anchor);
  }
  std::string text(static_cast<size_t>(s.cells), '\n');
  for (int32_t i = 0; i < s.cells; ++i) {
    if (i % s.stride != s.width) text[i] = grid[i] == REACHED ? ' ' : '\x01';
  }
  return text;
}

// First index at which two byte grids differ, or -1.
int32_t first_difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const auto [at, unused] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return at == a.end() ? -1 : static_cast<int32_t>(at - a.begin());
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
      {32767, cell(s, 2, 3)},                        // index `cells`
  };
  for (const auto& c : cases) {
    run.use_script({c.draw});
    EXPECT_EQ(pick_open_cell(run.state), c.picked) << "draw " << c.draw;
    EXPECT_EQ(run.state.random.draws, 1);
  }
  load_grid(run, walls_with({}));
  EXPECT_EQ(pick_open_cell(run.state), NO_OPEN_CELL);
}

// Every draw on caves whose rows end inside, at and across word ends, with
// REACHED cells passed over like walls.
TEST(PickOpenCell, EqualsTheStringLengthScan) {
  for (auto [w, h] : {std::pair{36, 12}, {63, 14}, {64, 13}, {127, 20}, {200, 30}}) {
    Grid run(w, h);
    run.seed(static_cast<uint32_t>(w * h));
    build_cave(run.state);
    const RunState& s = run.state;
    flood_mark(run.state, reference_pick(grid_bytes(s), s.cells, 0));
    const std::vector<uint8_t> grid = grid_bytes(s);
    for (int32_t r = 0; r <= 32767; r += 7) {
      run.use_script({r});
      ASSERT_EQ(pick_open_cell(run.state), reference_pick(grid, s.cells, r))
          << w << "x" << h << " draw " << r;
    }
  }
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
    set_cell_value(s, c.anchor.first, c.anchor.second, REACHED);
    for (auto [y, x] : c.reached) set_cell_value(s, y, x, REACHED);
    const int32_t stop = carve_link(run.state, cell(s, c.start.first, c.start.second),
                                    cell(s, c.anchor.first, c.anchor.second));
    EXPECT_EQ(stop, cell(s, c.stop.first, c.stop.second)) << c.name;
    for (auto [y, x] : c.opened)
      EXPECT_EQ(cell_value(s, y, x), OPEN) << c.name << " " << y << "," << x;
    const int32_t open_cells = count_cells(s, OPEN);
    const int32_t rows = std::abs(c.start.first - c.stop.first);
    const int32_t columns = std::abs(c.start.second - c.stop.second);
    EXPECT_EQ(open_cells, rows + columns + 1) << c.name;  // nothing else was opened
  }
}

// Walks from OPEN cells to REACHED anchors of a partly flooded cave, across
// word ends and in every direction.
TEST(CarveLink, EqualsTheWalkOnBytes) {
  Grid run(300, 40);
  run.seed(17);
  build_cave(run.state);
  RunState& s = run.state;
  flood_mark(s, reference_pick(grid_bytes(s), s.cells, 12345));
  std::vector<uint8_t> grid = grid_bytes(s);
  std::vector<int32_t> reached;
  for (int32_t i = 0; i < s.cells; ++i) {
    if (grid[i] == REACHED) reached.push_back(i);
  }
  ASSERT_GT(reached.size(), 100u);
  uint32_t pick = 99;
  for (int walk = 0; walk < 200; ++walk) {
    pick = pick * 1103515245u + 12345u;
    const int32_t from = reference_pick(grid, s.cells, static_cast<int32_t>(pick >> 17));
    pick = pick * 1103515245u + 12345u;
    const int32_t anchor = reached[(pick >> 8) % reached.size()];
    ASSERT_NE(from, NO_OPEN_CELL);
    const std::vector<uint8_t> saved = grid;
    const int32_t expected = reference_carve(grid, s.stride, from, anchor);
    ASSERT_EQ(carve_link(s, from, anchor), expected) << "walk " << walk;
    ASSERT_EQ(first_difference(grid_bytes(s), grid), -1) << "walk " << walk;
    grid = saved;
    load_bytes(s, grid);
  }
}

// Floods from up to `max_floods` cells of `grid` that are still OPEN, one
// region after another, checking each against the breadth-first reference.
// The flood's stack is exactly flood_stack_entries long here, with as many
// guard entries behind it.
void expect_floods_match(Grid& run, std::vector<uint8_t> grid, int32_t max_floods) {
  RunState& s = run.state;
  load_bytes(s, grid);
  constexpr int32_t GUARD = -7;
  const size_t entries = static_cast<size_t>(flood_stack_entries(s));
  std::vector<int32_t> stack(2 * entries, GUARD);
  int32_t* const own_stack = s.flood_stack;
  s.flood_stack = stack.data();
  int32_t floods = 0;
  int32_t failed_start = -1;
  int32_t difference = -1;
  for (int32_t start = 0; start < s.cells && floods < max_floods && difference < 0; ++start) {
    if (grid[start] != OPEN) continue;
    reference_flood(grid, s.stride, start);
    flood_mark(s, start);
    ++floods;
    difference = first_difference(grid_bytes(s), grid);
    failed_start = start;
  }
  s.flood_stack = own_stack;
  ASSERT_EQ(difference, -1) << "flood from " << failed_start;
  for (size_t i = entries; i < stack.size(); ++i) ASSERT_EQ(stack[i], GUARD) << "past the stack";
  for (int64_t t = 0; t < flood_stack_entries(s); ++t) ASSERT_EQ(s.flood_pending[t], 0u) << t;
}

TEST(FloodMark, MarksExactlyTheConnectedRegion) {
  for (auto [w, h] : {std::pair{60, 30}, {64, 70}, {130, 140}, {2047, 12}, {36, 2047}}) {
    for (uint32_t seed : {3u, 9u, 1234u}) {
      Grid run(w, h);
      run.seed(seed);
      build_cave(run.state);
      expect_floods_match(run, grid_bytes(run.state), 40);
    }
  }
  Grid walled(36, 12);
  load_grid(walled, walls_with({{4, 4}, {4, 6}}));
  flood_mark(walled.state, cell(walled.state, 4, 4));
  EXPECT_EQ(cell_value(walled.state, 4, 4), REACHED);
  EXPECT_EQ(cell_value(walled.state, 4, 6), OPEN);
  flood_mark(walled.state, cell(walled.state, 5, 5));  // a wall: nothing
  EXPECT_EQ(count_cells(walled.state, REACHED), 1);
}

// Shapes that are hard on a flood's stack or its visits, on the largest
// grid: all floor; floor broken by diagonal walls; open rows joined by
// alternate cells of the rows between them (a scan-line flood's stack grows
// with the area there); one serpentine passage; random floor without
// smoothing. The stack stays within its entries and the marks are exact.
TEST(FloodMark, StackStaysWithinItsBoundOnTheWorstGrids) {
  Grid run(2047, 2047);
  const RunState& s = run.state;
  for (int pattern = 0; pattern < 5; ++pattern) {
    std::vector<uint8_t> grid(static_cast<size_t>(s.cells) + 1, 0);
    uint32_t noise = 5;
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t x = 0; x < s.stride; ++x) {
        noise = noise * 1664525u + 1013904223u;
        const bool frame = y == 0 || y == s.height - 1 || x == 0 || x >= s.width - 1;
        const bool wall = pattern == 1   ? (x + 2 * y) % 5 == 0
                          : pattern == 2 ? y % 2 == 0 && x % 2 == 0
                          : pattern == 3 ? x % 2 == 0 && y != (x % 4 == 0 ? 1 : s.height - 2)
                          : pattern == 4 ? noise >> 31 == 0 && (noise >> 20 & 7) < 3
                                         : false;
        grid[static_cast<size_t>(y * s.stride + x)] = frame || wall ? WALL : OPEN;
      }
    }
    expect_floods_match(run, grid, pattern == 4 ? 10 : 1);
    if (pattern < 4) {
      EXPECT_EQ(count_cells(s, OPEN), 0) << "pattern " << pattern;
    }
  }
}

TEST(LinkRegions, NoOpenCellDrawsOnceAndMarksNothing) {
  Grid run(36, 12);
  run.use_script({0});
  build_cave(run.state);
  const int64_t before = run.state.random.draws;
  link_regions(run.state);
  EXPECT_EQ(run.state.random.draws - before, 1);
  write_maze_text(run.state);
  for (int32_t y = 0; y < 12; ++y) {
    EXPECT_EQ(run.text().substr(y * 37, 37), std::string(36, '\x01') + "\n");
  }
}

TEST(LinkRegions, AllFloorIsOneRegionFoundInTwoDraws) {
  Grid run(36, 12);
  run.use_script({32767});
  build_cave(run.state);
  const int64_t before = run.state.random.draws;
  link_regions(run.state);
  EXPECT_EQ(run.state.random.draws - before, 2);
  EXPECT_EQ(pick_open_cell(run.state), NO_OPEN_CELL);
  EXPECT_EQ(count_cells(run.state, REACHED), 340);
  EXPECT_EQ(cell_value(run.state, 1, 1), REACHED);  // the wrapped pick, index 38
}

TEST(LinkRegions, CorridorsJoinPickedPocketsIntoOneArea) {
  Grid run(36, 12);
  // Three pockets; iteration 0 picks (2, 3), iteration 1 (9, 30), iteration 2
  // finds nothing open, since the corridor crossed the pocket at (9, 12).
  load_grid(run, walls_with({{2, 3}, {2, 4}, {9, 30}, {9, 12}}));
  const RunState& s = run.state;
  run.use_script({0, draw_for(s, cell(s, 9, 13)), 0});
  link_regions(run.state);
  EXPECT_EQ(run.state.random.draws, 3);
  for (auto [y, x] : {std::pair{2, 3}, {2, 4}, {9, 30}, {9, 12}, {9, 3}, {5, 3}, {3, 3}}) {
    EXPECT_EQ(cell_value(s, y, x), REACHED) << y << "," << x;
  }
  EXPECT_EQ(count_cells(s, REACHED),
            2 + 27 + 7);  // pocket, row 9 from column 30 to 4, column 3 from row 9 to 3
}

// Linking and maze text from the cave that build_cave leaves, against the
// same stages written plainly on bytes, drawing the same numbers.
TEST(WriteMazeText, EqualsTheReferenceLinkingOnBytes) {
  const std::pair<int32_t, int32_t> sizes[] = {{36, 12},  {37, 13},   {63, 20},   {64, 12},
                                               {200, 33}, {2047, 12}, {36, 2047}, {2047, 2047}};
  for (auto [w, h] : sizes) {
    for (int32_t source : {-1, 1, 2, 3, 4000, 32767}) {
      Grid run(w, h);
      if (source < 0) {
        run.use_script({0});
      } else if (source == 32767) {
        run.use_script({32767});
      } else {
        run.seed(static_cast<uint32_t>(source));
      }
      build_cave(run.state);
      rng::Generator random = run.state.random;
      const std::string expected = reference_maze(grid_bytes(run.state), run.state, random);
      link_regions(run.state);
      write_maze_text(run.state);
      ASSERT_EQ(run.text(), expected) << w << "x" << h << " source " << source;
      EXPECT_EQ(run.state.random.draws, random.draws);
    }
  }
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
  EXPECT_EQ(a.state.random.draws, b.state.random.draws);
}

}  // namespace
}  // namespace sixmaze::maze
