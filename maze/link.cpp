// Region linking: up to four random floor cells are joined to one passage
// system by L-shaped corridors and flood-marked REACHED; then the grid is
// rewritten in place as the maze text.
#include <cstring>

#include "maze/maze.h"

namespace sixmaze::maze {

namespace {

// First OPEN cell at or after `from`; index `cells` (the zero byte that ends
// the grid) when there is none.
int32_t scan_open(const RunState& state, int32_t from) {
  const char* start = reinterpret_cast<const char*>(state.text_grid) + from;
  return from + static_cast<int32_t>(std::strlen(start));
}

int32_t column_of(const RunState& state, int32_t cell) {
  return cell % state.stride;
}

}  // namespace

int32_t pick_open_cell(RunState& state) {
  const int32_t r = rng::rand(state.random);
  const int32_t from = static_cast<int32_t>(r / 32767.0 * state.cells);
  int32_t cell = scan_open(state, from);
  if (cell < state.cells) return cell;
  cell = scan_open(state, 0);
  return cell < state.cells ? cell : NO_OPEN_CELL;
}

// Walks from new_cell along its row to the anchor's column, then along that
// column to the anchor, opening every cell until it meets a REACHED one (at the
// latest the anchor). That stop cell is reopened so the next flood starts on it.
int32_t carve_link(RunState& state, int32_t new_cell, int32_t anchor) {
  uint8_t* grid = state.text_grid;
  const int32_t anchor_column = column_of(state, anchor);
  int32_t cell = new_cell;
  while (column_of(state, cell) != anchor_column) {
    if (grid[cell] == REACHED) break;
    grid[cell] = OPEN;
    cell += column_of(state, cell) > anchor_column ? -1 : 1;
  }
  if (column_of(state, cell) == anchor_column) {
    while (cell != anchor) {
      if (grid[cell] == REACHED) break;
      grid[cell] = OPEN;
      cell += cell > anchor ? -state.stride : state.stride;
    }
  }
  grid[cell] = OPEN;
  return cell;
}

namespace {

// Pushes the first cell of every OPEN run among cells first..last of a row.
// Branch-free: every cell is stored at the top, and kept only where a run
// starts (the store one past the kept entries stays within the bound below).
int32_t push_runs(const uint8_t* grid, int32_t first, int32_t last, int32_t* stack, int32_t depth) {
  bool previous_open = false;
  for (int32_t cell = first; cell <= last; ++cell) {
    const bool open = grid[cell] == OPEN;
    stack[depth] = cell;
    depth += open && !previous_open ? 1 : 0;
    previous_open = open;
  }
  return depth;
}

}  // namespace

// Marks the 4-connected OPEN region of `start`, a row span at a time: a cell
// taken from the stack is widened to the whole OPEN run of its row, which is
// marked, and the first cell of each OPEN run next to it in the rows above
// and below goes on the stack. A span of n cells has at most (n + 1) / 2 runs
// next to it in each of those rows, so the stack never holds more than
// 2 * (cells marked) + 1 entries, within IndexBuffer's 2 * cells. The frame
// is wall, so no span leaves the grid.
void flood_mark(RunState& state, int32_t start) {
  uint8_t* grid = state.text_grid;
  int32_t* stack = state.index_buffer;
  const int32_t stride = state.stride;
  int32_t depth = 0;
  stack[depth++] = start;
  while (depth > 0) {
    const int32_t cell = stack[--depth];
    if (grid[cell] != OPEN) continue;
    int32_t first = cell;
    int32_t last = cell;
    while (grid[first - 1] == OPEN) --first;
    while (grid[last + 1] == OPEN) ++last;
    for (int32_t i = first; i <= last; ++i) grid[i] = REACHED;
    depth = push_runs(grid, first - stride, last - stride, stack, depth);
    depth = push_runs(grid, first + stride, last + stride, stack, depth);
  }
}

void link_regions(RunState& state) {
  int32_t anchor = 0;
  for (int32_t k = 0; k < LINK_ITERATIONS; ++k) {
    int32_t cell = pick_open_cell(state);
    if (cell == NO_OPEN_CELL) return;
    if (k > 0) cell = carve_link(state, cell, anchor);
    anchor = cell;
    flood_mark(state, anchor);
  }
}

void write_maze_text(RunState& state) {
  const int32_t width = state.width;
  uint8_t* line = state.text_grid;
  for (int32_t y = 0; y < state.height; ++y, line += state.stride) {
    for (int32_t x = 0; x < width; ++x) line[x] = line[x] == REACHED ? ' ' : WALL_MARK;
    line[width] = '\n';
  }
}

}  // namespace sixmaze::maze
