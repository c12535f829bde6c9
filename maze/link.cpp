// Region linking: up to four random floor cells are joined to one passage
// system by L-shaped corridors and flood-marked REACHED, on the OPEN and
// REACHED planes (maze/cave_bits.h); then the REACHED plane is written out
// as the maze text.

// Before any other header: strict double arithmetic for all that follows.
#include "driver/strict_fp.h"

#include <array>
#include <bit>
#include <cstring>

#include "driver/byte_lanes.h"
#include "driver/bytes.h"
#include "maze/cave_bits.h"
#include "maze/maze.h"

namespace sixmaze::maze {

namespace {

// The flood visits tiles of one word by TILE_ROWS rows, their waiting rows
// held as the bits of a word.
constexpr int32_t TILE_ROWS = 64;
static_assert(TILE_ROWS == WORD_BITS);

// Cells below a seed that the flood's first fill steps reach within a word.
constexpr int32_t SHORT_REACH = 8;

int32_t column_of(const RunState& state, int32_t cell) {
  return cell % state.stride;
}

// Word of the OPEN (or REACHED) plane that holds cell `cell`.
int32_t word_of(const RunState& state, int32_t cell) {
  return cell / state.stride * state.cave_row_words + column_of(state, cell) / WORD_BITS;
}

uint64_t bit_of(const RunState& state, int32_t cell) {
  return column_bit(column_of(state, cell));
}

// First OPEN cell at or after index `from`, in index order (row by row, left
// to right); index `cells` when there is none.
int32_t scan_open(const RunState& state, int32_t from) {
  if (from >= state.cells) return state.cells;
  const uint64_t* open = cave_row(state, 0);
  const int32_t words = state.height * state.cave_row_words;
  int32_t word = word_of(state, from);
  uint64_t bits = open[word] & ~(bit_of(state, from) - 1);
  while (bits == 0) {
    if (++word == words) return state.cells;
    bits = open[word];
  }
  const int32_t row = word / state.cave_row_words;
  const int32_t column = word % state.cave_row_words * WORD_BITS + std::countr_zero(bits);
  return row * state.stride + column;
}

}  // namespace

// The stores of a line run up to 62 bytes past its line feed.
static_assert(TEXT_LINES_SLACK >= 62);

int64_t text_lines_bytes(const RunState& state) {
  const int64_t noise_row = int64_t{state.cave_row_words} * WORD_BITS;
  return (state.stride > noise_row ? state.stride : noise_row) + TEXT_LINES_SLACK;
}

int64_t text_chunk_bytes(const RunState& state) {
  return int64_t{state.chunk_lines} * state.stride + TEXT_LINES_SLACK;
}

int64_t maze_bit_words(const RunState& state) {
  return int64_t{state.height} * state.cave_row_words;
}

int64_t flood_stack_entries(const RunState& state) {
  return int64_t{(state.height + TILE_ROWS - 1) / TILE_ROWS} * state.cave_row_words;
}

int32_t pick_open_cell(RunState& state) {
  const int32_t r = rng::rand(state.random);
  const int32_t from = static_cast<int32_t>(r / rng::UNIT_DIVISOR * state.cells);
  int32_t cell = scan_open(state, from);
  if (cell < state.cells) return cell;
  cell = scan_open(state, 0);
  return cell < state.cells ? cell : NO_OPEN_CELL;
}

// Walks from new_cell along its row to the anchor's column, then along that
// column to the anchor, opening every cell until it meets a REACHED one (at the
// latest the anchor). That stop cell is reopened so the next flood starts on it.
int32_t carve_link(RunState& state, int32_t new_cell, int32_t anchor) {
  uint64_t* open = cave_row(state, 0);
  uint64_t* reached = reached_row(state, 0);
  const auto is_reached = [&](int32_t cell) {
    return (reached[word_of(state, cell)] & bit_of(state, cell)) != 0;
  };
  const auto set_open = [&](int32_t cell) {
    reached[word_of(state, cell)] &= ~bit_of(state, cell);
    open[word_of(state, cell)] |= bit_of(state, cell);
  };
  const int32_t anchor_column = column_of(state, anchor);
  int32_t cell = new_cell;
  while (column_of(state, cell) != anchor_column) {
    if (is_reached(cell)) break;
    set_open(cell);
    cell += column_of(state, cell) > anchor_column ? -1 : 1;
  }
  if (column_of(state, cell) == anchor_column) {
    while (cell != anchor) {
      if (is_reached(cell)) break;
      set_open(cell);
      cell += cell > anchor ? -state.stride : state.stride;
    }
  }
  set_open(cell);
  return cell;
}

namespace {

// The runs of set bits of `open` that hold a bit of `seeds` (seeds within
// open). Upward from each seed by the carry of an addition: adding a seed to
// its run clears the run from the seed up and stops at the wall above it.
// Downward by shifts of 1, 2, 4, ... 32 through ever longer open stretches;
// as most runs reach fewer than SHORT_REACH cells below their lowest seed, the
// shifts stop there when nothing OPEN lies right below the filled bits.
uint64_t runs_through(uint64_t open, uint64_t seeds) {
  const uint64_t up = seeds | (open & ~(open + seeds));
  uint64_t down = seeds;
  uint64_t stretch = open;
  int32_t shift = 1;
  for (; shift < SHORT_REACH; shift *= 2) {
    down |= stretch & (down >> shift);
    stretch &= stretch >> shift;
  }
  if ((open & down >> 1 & ~down) == 0) return up | down;  // no OPEN cell right below
  for (; shift < WORD_BITS; shift *= 2) {
    down |= stretch & (down >> shift);
    stretch &= stretch >> shift;
  }
  return up | down;
}

// The flood's view of the planes and its stack of tiles.
struct Flood {
  uint64_t* open;
  uint64_t* reached;
  int32_t* stack;
  uint64_t* pending;  // per tile: its rows waiting for a visit
  int32_t words;      // per row
  int32_t depth;
  int32_t seed_word;  // the start cell's word and bit
  uint64_t seed;
};

// Adds rows (bit r for the tile's row r) to the tile's waiting rows, and the
// tile to the stack unless it is there already.
void queue_rows(Flood& flood, int32_t tile, uint64_t rows) {
  if (flood.pending[tile] == 0) flood.stack[flood.depth++] = tile;
  flood.pending[tile] |= rows;
}

// What a tile's visit marked next to its neighbours: the rows whose marks
// touch the word to the left or right, and the marks of its top and bottom
// rows.
struct TileEdges {
  uint64_t left_rows = 0;
  uint64_t right_rows = 0;
  uint64_t top_marks = 0;
  uint64_t bottom_marks = 0;
};

// One sweep over a tile's rows in one direction (step +1 downwards, -1
// upwards), starting at the waiting row furthest back.
struct Sweep {
  int32_t column;  // the tile's word within a row
  int32_t top;     // grid row of the tile's row 0
  int32_t step;
};

// Marks the OPEN cells of the word that touch a REACHED cell (in `behind`,
// the row just swept; below or above it; across the word's ends; or the
// start cell), with their whole runs within the word; returns them. Only
// interior rows hold OPEN cells, so the rows above and below exist, and the
// words before and after a row's words hold frame or padding (never OPEN or
// REACHED) in the bits read across them.
uint64_t mark_word(Flood& flood, int32_t word, int32_t ahead, uint64_t behind) {
  uint64_t* const open = flood.open;
  uint64_t* const reached = flood.reached;
  const uint64_t touching = behind | reached[ahead] | reached[word - 1] >> 63 |
                            reached[word + 1] << 63 | (word == flood.seed_word ? flood.seed : 0);
  const uint64_t marked = runs_through(open[word], open[word] & touching);
  open[word] &= ~marked;
  reached[word] |= marked;
  return marked;
}

// Visits rows in the sweep's direction from the first waiting one on, while
// the last row's marks touch OPEN cells of the next; clears the rows it
// passes from `rows`, and returns the rows behind that new marks make wait,
// for the sweep back.
uint64_t walk_rows(Flood& flood, const Sweep& sweep, uint64_t& rows, TileEdges& edges) {
  const uint64_t* const open = flood.open;
  const int32_t w = flood.words;
  int32_t r = sweep.step > 0 ? std::countr_zero(rows) : TILE_ROWS - 1 - std::countl_zero(rows);
  int32_t word = (sweep.top + r) * w + sweep.column;
  uint64_t behind = flood.reached[word - sweep.step * w];
  uint64_t back_rows = 0;
  for (;;) {
    rows &= ~(uint64_t{1} << r);
    const int32_t ahead = word + sweep.step * w;
    const uint64_t marked = mark_word(flood, word, ahead, behind);
    behind = flood.reached[word];
    const uint64_t back = (open[word - sweep.step * w] & marked) != 0 ? uint64_t{1} << r : 0;
    back_rows |= sweep.step > 0 ? back >> 1 : back << 1;
    edges.left_rows |= (marked & open[word - 1] >> 63) << r;
    edges.right_rows |= (marked >> 63 & open[word + 1]) << r;
    edges.top_marks |= r == 0 ? marked : 0;
    edges.bottom_marks |= r == TILE_ROWS - 1 ? marked : 0;
    r += sweep.step;
    if (r < 0 || r >= TILE_ROWS || (open[ahead] & marked) == 0) return back_rows;
    word = ahead;
  }
}

// One sweep: a walk from each waiting row not passed yet. A row the walks
// skip has no new mark next to it.
uint64_t sweep_tile(Flood& flood, const Sweep& sweep, uint64_t rows, TileEdges& edges) {
  uint64_t back_rows = 0;
  while (rows != 0) back_rows |= walk_rows(flood, sweep, rows, edges);
  return back_rows;
}

// Visits the waiting rows of a tile, and the rows of the tile that their new
// marks make wait in turn, sweeping down and up until none is left.
TileEdges mark_tile(Flood& flood, int32_t tile, uint64_t rows) {
  const int32_t w = flood.words;
  Sweep sweep{.column = tile % w, .top = tile / w * TILE_ROWS, .step = 1};
  TileEdges edges;
  while (rows != 0) {
    rows = sweep_tile(flood, sweep, rows, edges);
    sweep.step = -sweep.step;
  }
  return edges;
}

// Visits a tile, then queues the rows of the neighbouring tiles that have
// OPEN cells next to its new marks.
void visit_tile(Flood& flood, int32_t tile, uint64_t rows) {
  const TileEdges edges = mark_tile(flood, tile, rows);
  const uint64_t* const open = flood.open;
  const int32_t w = flood.words;
  const int32_t top = tile / w * TILE_ROWS;
  const int32_t bottom = top + TILE_ROWS - 1;
  // Marks exist only in interior rows, so a marked top or bottom row has a
  // row beyond it, and a word holding a marked end has a neighbour word.
  const uint64_t last_row = uint64_t{1} << (TILE_ROWS - 1);
  if (edges.top_marks != 0 && (open[(top - 1) * w + tile % w] & edges.top_marks) != 0) {
    queue_rows(flood, tile - w, last_row);
  }
  if (edges.bottom_marks != 0 && (open[(bottom + 1) * w + tile % w] & edges.bottom_marks) != 0) {
    queue_rows(flood, tile + w, 1);
  }
  if (edges.left_rows != 0) queue_rows(flood, tile - 1, edges.left_rows);
  if (edges.right_rows != 0) queue_rows(flood, tile + 1, edges.right_rows);
}

}  // namespace

// Marks the 4-connected OPEN region of `start` REACHED, 64 cells of a row at
// a time, on tiles of one word by TILE_ROWS rows. A tile is on the stack
// exactly while it has waiting rows, so the stack never holds more than the
// flood_stack_entries tiles, whatever the shape of the region; every flood
// leaves no row waiting.
void flood_mark(RunState& state, int32_t start) {
  Flood flood{.open = cave_row(state, 0),
              .reached = reached_row(state, 0),
              .stack = state.flood_stack,
              .pending = state.flood_pending,
              .words = state.cave_row_words,
              .depth = 0,
              .seed_word = word_of(state, start),
              .seed = bit_of(state, start)};
  if ((flood.open[flood.seed_word] & flood.seed) == 0) return;
  const int32_t row = start / state.stride;
  const int32_t tile = row / TILE_ROWS * flood.words + flood.seed_word % flood.words;
  visit_tile(flood, tile, uint64_t{1} << (row % TILE_ROWS));
  while (flood.depth > 0) {
    const int32_t next = flood.stack[--flood.depth];
    const uint64_t rows = flood.pending[next];
    flood.pending[next] = 0;
    visit_tile(flood, next, rows);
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

namespace {

// Text of eight cells from their eight REACHED bits, bit k for byte k: a
// space for a REACHED cell, WALL_MARK for any other.
constexpr std::array<uint64_t, 256> TEXT_OF_BITS = [] {
  std::array<uint64_t, 256> text{};
  for (uint32_t bits = 0; bits < 256; ++bits) {
    for (uint32_t k = 0; k < 8; ++k) {
      const uint64_t byte = (bits >> k & 1) ? uint64_t{' '} : uint64_t{WALL_MARK};
      text[bits] |= byte << (8 * k);
    }
  }
  return text;
}();

}  // namespace

// The maze text is the REACHED plane, copied to maze_bits (where a run puts
// it: over the OPEN plane, no longer needed), since the rest of the cave's
// memory goes to the picture once the maze is done.
void write_maze_text(RunState& state) {
  const size_t bytes = static_cast<size_t>(maze_bit_words(state)) * sizeof(uint64_t);
  std::memcpy(state.maze_bits, reached_row(state, 0), bytes);
}

namespace {

// Each line: its width characters eight at a time (the last store runs into
// the next line, which is written after it), then the line feed.
void write_lines_by_table(const RunState& state, int32_t first_row, int32_t rows, uint8_t* out) {
  const int32_t width = state.width;
  for (int32_t y = first_row; y < first_row + rows; ++y) {
    const uint64_t* passages = passage_row(state, y);
    for (int32_t x = 0; x < width; x += 8) {
      const uint32_t bits =
          static_cast<uint32_t>(passages[x / WORD_BITS] >> (x % WORD_BITS)) & 0xFF;
      store_le64(out + x, TEXT_OF_BITS[bits]);
    }
    out[width] = '\n';
    out += state.stride;
  }
}

#ifdef SIXMAZE_BYTE_LANES
// As the table form, a word of 64 characters at a time (the stores run up
// to 63 bytes past the line's last character): a space or WALL_MARK by each
// cell's passage bit.
SIXMAZE_BYTE_LANES_TARGET void write_lines_by_lanes(const RunState& state, int32_t first_row,
                                                    int32_t rows, uint8_t* out) {
  const int32_t width = state.width;
  for (int32_t y = first_row; y < first_row + rows; ++y) {
    const uint64_t* passages = passage_row(state, y);
    for (int32_t x = 0; x < width; x += WORD_BITS) {
      const ByteLanes word = byte_lanes_of(passages[x / WORD_BITS], 0);
      for (int32_t group = 0; group < 4; ++group) {
        const ByteLanes passage = lanes_of_bits(word, group);
        store_byte_lanes(out + x + 16 * group, (passage & (' ' ^ WALL_MARK)) ^ WALL_MARK);
      }
    }
    out[width] = '\n';
    out += state.stride;
  }
}
#endif

}  // namespace

int32_t passages_in_line(const RunState& state, int32_t row) {
  const uint64_t* passages = passage_row(state, row);
  int32_t count = 0;
  for (int32_t word = 0; word < state.cave_row_words; ++word)
    count += std::popcount(passages[word]);
  return count;
}

void write_text_lines(const RunState& state, int32_t first_row, int32_t rows, uint8_t* out,
                      TextForm form) {
  check_invariant(form == TextForm::TABLE || has_byte_lanes(), "no byte lanes here");
#ifdef SIXMAZE_BYTE_LANES
  if (form == TextForm::BYTE_LANES) return write_lines_by_lanes(state, first_row, rows, out);
#endif
  write_lines_by_table(state, first_row, rows, out);
}

void write_text_lines(const RunState& state, int32_t first_row, int32_t rows, uint8_t* out) {
  write_text_lines(state, first_row, rows, out,
                   has_byte_lanes() ? TextForm::BYTE_LANES : TextForm::TABLE);
}

}  // namespace sixmaze::maze
