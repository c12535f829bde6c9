// Band text straight from the spans. Within one band, every pixel row is a
// sequence of path spans, and the last path drawn over a column decides its
// pixel: 1 for a solid path, (x + y) & 1 for a checkerboard one. Between two
// consecutive span ends, each of the six rows is therefore clear, solid or a
// checkerboard, and the band's characters alternate between at most two
// values, one for even and one for odd columns. A band is a few dozen such
// intervals, whatever the size, found by a sweep over the span ends.
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "picture/internal.h"

namespace sixmaze::picture {

namespace {

// Words of path bits: bit 7 i + p stands for path p in row top + i of a band.
constexpr int32_t PATH_BITS = 7;
static_assert(PATH_COUNT <= PATH_BITS && BAND_ROWS * PATH_BITS <= 64);

// The last path drawn over a pixel decides it, and the checkerboard paths
// come first: a row is solid where any solid path covers it, else a
// checkerboard where any path does, set in even columns on odd rows and in
// odd columns on even rows. All six rows are worked out at once: each row's
// seven bits fold into one bit per kind, and a multiplication gathers the
// six folded bits of a kind into six consecutive bits (the partial products
// land on distinct bits, so that nothing carries).
constexpr uint64_t every_row(uint64_t path_bits) {
  uint64_t mask = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) mask |= path_bits << (PATH_BITS * i);
  return mask;
}
constexpr uint64_t CHECKER_PATHS = [] {
  uint64_t bits = 0;
  for (int32_t p = 0; p < PATH_COUNT; ++p) bits |= uint64_t{PATHS[p].checkerboard} << p;
  return bits;
}();
static_assert(CHECKER_PATHS == 0x07, "the three checkerboard paths are drawn first");
constexpr uint64_t SOLID_PATHS = 0x7F & ~CHECKER_PATHS;
// Row i's solid bit folds onto its bit 3 (bit 7 i + 3), its checkerboard
// bit onto its bit 0 (7 i); times GATHER, they land on bits 33 + i and 30 + i.
constexpr uint64_t SOLID_FOLDED = every_row(uint64_t{1} << 3);
constexpr uint64_t CHECKER_FOLDED = every_row(1);
constexpr uint64_t GATHER = [] {
  uint64_t factor = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) factor |= uint64_t{1} << (30 - (PATH_BITS - 1) * i);
  return factor;
}();
constexpr int32_t ODD_ROWS_OF_EVEN_TOP = 0x2A;  // rows top + 1, + 3, + 5
constexpr int32_t ALL_ROWS = 0x3F;

}  // namespace

BandInterval sixels_of(uint64_t covering, int32_t top) {
  const uint64_t solid = covering & every_row(SOLID_PATHS);
  const uint64_t checker = covering & every_row(CHECKER_PATHS);
  const uint64_t solid_folded = (solid | solid >> 1 | solid >> 2 | solid >> 3) & SOLID_FOLDED;
  const uint64_t checker_folded = (checker | checker >> 1 | checker >> 2) & CHECKER_FOLDED;
  const auto solid_rows = static_cast<int32_t>((solid_folded * GATHER) >> 33 & ALL_ROWS);
  const auto checker_rows =
      static_cast<int32_t>((checker_folded * GATHER) >> 30 & ALL_ROWS) & ~solid_rows;
  const int32_t odd_rows = top & 1 ? ALL_ROWS & ~ODD_ROWS_OF_EVEN_TOP : ODD_ROWS_OF_EVEN_TOP;
  BandInterval sixels;
  sixels.even = static_cast<uint8_t>(SIXEL_BASE + (solid_rows | (checker_rows & odd_rows)));
  sixels.odd = static_cast<uint8_t>(SIXEL_BASE + (solid_rows | (checker_rows & ~odd_rows)));
  return sixels;
}

namespace {

// Span ends lie in columns 1 to size: a word for each column up to size,
// and a bit for each in the column set, 64 to a word.
int64_t column_count(int32_t size) {
  return size + 1;
}

int64_t set_words(int64_t columns) {
  return (columns + 63) / 64;
}

// The size of each region in words, in the order they are laid out; the
// span tables twice (SPAN_REGIONS), from the first page boundary after the
// column set, each in whole pages.
struct RegionWords {
  int64_t band;
  int64_t column_changes;
  int64_t column_set;
  int64_t spans;  // one region's
};

// A small picture uses only the start of each span region and of the knot
// scratch: each starts on a page of 4 KB, since a start in mid-page would
// fault one page more. The span regions take whole pages, so that the knot
// scratch after them starts on one too.
constexpr uintptr_t PAGE_BYTES = 4096;
constexpr int64_t PAGE_WORDS = PAGE_BYTES / sizeof(uint64_t);

uint64_t* page_start_from(uint64_t* words) {
  const uintptr_t past = reinterpret_cast<uintptr_t>(words) % PAGE_BYTES;
  const uintptr_t skip = past == 0 ? 0 : PAGE_BYTES - past;
  return words + skip / sizeof(uint64_t);
}

RegionWords region_words(int32_t max_size) {
  const int64_t columns = column_count(max_size);
  const int64_t span_bytes = SPAN_ROW_INTS * int64_t{max_size} * int64_t{sizeof(SpanEnd)};
  const int64_t span_words = (span_bytes + 7) / 8;
  return {(sizeof(Band) + 7) / 8, columns, set_words(columns),
          (span_words + PAGE_WORDS - 1) / PAGE_WORDS * PAGE_WORDS};
}

}  // namespace

int64_t outline_store_words(int32_t max_size) {
  const RegionWords words = region_words(max_size);
  return words.band + words.column_changes + words.column_set + (PAGE_WORDS - 1) +
         SPAN_REGIONS * words.spans + knot_scratch_words();
}

PictureRegions picture_regions(const RunState& state) {
  const RegionWords words = region_words(state.max_size);
  uint64_t* const column_changes = state.picture_buffer + words.band;
  uint64_t* const column_set = column_changes + words.column_changes;
  uint64_t* const first_spans = page_start_from(column_set + words.column_set);
  uint64_t* const knot_scratch = first_spans + SPAN_REGIONS * words.spans;
  uint64_t* const spans = first_spans + state.span_region * words.spans;
  // Every region starts on a word; the narrower types alias no other.
  return {reinterpret_cast<Band*>(state.picture_buffer), column_changes, column_set,
          reinterpret_cast<SpanEnd*>(spans), reinterpret_cast<KnotScratch*>(knot_scratch)};
}

namespace {

struct WordRange {
  int32_t first = INT32_MAX;
  int32_t last = -1;
};

// The band sweep's column tables: a change word per column, and the column
// set, a bit per column.
struct ColumnTables {
  uint64_t* changes;
  uint64_t* set;
  WordRange words;

  void mark(int32_t column, uint64_t bit) {
    changes[column] ^= bit;
    set[column >> 6] |= uint64_t{1} << (column & 63);
  }
};

// A band's span ends, by column: bit 7 i + p of a column's change word is
// set when path p's span in row top + i starts or ends (one past its last
// pixel) there, and the column's bit in the column set is set with it. Both
// tables are clear between bands (cleared before an attempt first reaches
// their columns, and every sweep clears what it set), so the columns come
// out in order from the set, a word of 64 at a time, without sorting.
ColumnTables mark_span_ends(const PictureRegions& regions, int32_t size, int32_t top) {
  ColumnTables tables{regions.column_changes, regions.column_set, {}};
  const int32_t rows = size - top < BAND_ROWS ? size - top : BAND_ROWS;
  // A span starts before it ends: the first column is a start, the last an end.
  int32_t first = INT32_MAX;
  int32_t last = -1;
  // Path by path: a path mostly spans all of a band's rows or none of them,
  // so the test for a span goes the same way six times in a row.
  for (int32_t p = 0; p < PATH_COUNT; ++p) {
    const SpanEnd* pair = regions.spans + SPAN_ROW_INTS * top + 2 * p;
    for (int32_t i = 0; i < rows; ++i, pair += SPAN_ROW_INTS) {
      if (pair[0] == 0) continue;
      const uint64_t bit = uint64_t{1} << (PATH_BITS * i + p);
      tables.mark(pair[0], bit);
      tables.mark(pair[1] + 1, bit);
      first = pair[0] < first ? pair[0] : first;
      last = pair[1] + 1 > last ? pair[1] + 1 : last;
    }
  }
  tables.words = {first >> 6, last >> 6};  // none marked: first > last
  return tables;
}

// One past the last column of [begin, end) whose sixel has a pixel set, or 0.
// Both tests are evaluated and combined by masks, without a branch: which
// way they go depends on the picture, not on a pattern (a conditional
// expression here, GCC makes a jump).
int32_t end_of_pixels(const BandInterval& interval) {
  const int32_t last = interval.end - 1;
  const int32_t flip = interval.even ^ interval.odd;
  const int32_t at_last = interval.even ^ (flip & -(last & 1));
  const auto last_set = static_cast<int32_t>(at_last != SIXEL_BASE);
  const auto before_set = static_cast<int32_t>((at_last ^ flip) != SIXEL_BASE);
  const int32_t before_last = last & -(before_set & static_cast<int32_t>(last > interval.begin));
  return (interval.end & -last_set) | (before_last & (last_set - 1));
}

// The intervals of a band as the sweep closes them, up to the last one with
// a set pixel.
struct IntervalList {
  BandInterval* intervals;
  int32_t count = 0;
  int32_t kept = 0;

  // Closes `current` at `column`, ending it at its last set pixel.
  void close(BandInterval current, int32_t column) {
    current.end = column;
    const int32_t end = end_of_pixels(current);
    current.end = end != 0 ? end : column;
    intervals[count++] = current;
    kept = end != 0 ? count : kept;
  }
  // Restores the full end of intervals that a later set pixel keeps whole.
  int32_t finish() {
    for (int32_t i = 0; i + 1 < kept; ++i) intervals[i].end = intervals[i + 1].begin;
    return kept;
  }
};

// The sweep's progress: the paths covering the columns since the last span
// end, and the interval they make, still open.
struct Sweep {
  IntervalList list;
  int32_t top;
  uint64_t covering = 0;
  BandInterval current;  // from column 0: no path yet
};

// Each column of set word w, from the left, closes one interval and opens
// the next; clears what it reads.
void sweep_word(Sweep& sweep, const ColumnTables& tables, int32_t w) {
  for (uint64_t bits = tables.set[w]; bits != 0; bits &= bits - 1) {
    const int32_t column = 64 * w + std::countr_zero(bits);
    sweep.list.close(sweep.current, column);
    sweep.covering ^= tables.changes[column];
    tables.changes[column] = 0;
    sweep.current = sixels_of(sweep.covering, sweep.top);
    sweep.current.begin = column;
  }
  tables.set[w] = 0;
}

// The set words from `first` up to `end` (at most WORD_BATCH), the empty
// ones passed over without a branch: most are empty, in no pattern.
constexpr int32_t WORD_BATCH = 64;
void sweep_words(Sweep& sweep, const ColumnTables& tables, int32_t first, int32_t end) {
  int32_t marked[WORD_BATCH];
  int32_t count = 0;
  for (int32_t w = first; w < end; ++w) {
    marked[count] = w;
    count += tables.set[w] != 0 ? 1 : 0;
  }
  for (int32_t i = 0; i < count; ++i) sweep_word(sweep, tables, marked[i]);
}

// Sweeps the band's span ends from left to right; each column where spans
// start or end closes one interval. Intervals after the last set pixel are
// dropped and the one holding it ends there. Clears what it marked.
int32_t sweep_band(const PictureRegions& regions, int32_t size, int32_t top,
                   BandInterval* intervals) {
  const ColumnTables tables = mark_span_ends(regions, size, top);
  Sweep sweep{{intervals}, top, 0, {}};
  const int32_t end = tables.words.last + 1;
  for (int32_t w = tables.words.first; w < end; w += WORD_BATCH)
    sweep_words(sweep, tables, w, end - w < WORD_BATCH ? end : w + WORD_BATCH);
  return sweep.list.finish();
}

// Clears the column tables for the columns of state.size that no earlier
// attempt has cleared (clear_columns counts those that are), so that the
// buffer need not start clear and memory no attempt reaches stays untouched.
void clear_column_tables(RunState& state) {
  const int64_t clear = state.clear_columns;
  const int64_t needed = column_count(state.size);
  if (clear >= needed) return;
  const PictureRegions regions = picture_regions(state);
  std::memset(regions.column_changes + clear, 0,
              sizeof(uint64_t) * static_cast<size_t>(needed - clear));
  std::memset(regions.column_set + set_words(clear), 0,
              sizeof(uint64_t) * static_cast<size_t>(set_words(needed) - set_words(clear)));
  state.clear_columns = static_cast<int32_t>(needed);
}

// The other span region becomes the one in use; no span moves.
void swap_span_regions(RunState& state) {
  state.span_region ^= 1;
  std::swap(state.spans_size, state.other_spans_size);
  std::swap(state.segments_sampled, state.other_segments_sampled);
  std::swap(state.max_row, state.other_max_row);
  std::swap(state.cleared_rows, state.other_cleared_rows);
}

// Whether the other region holds the spans of the largest size known to
// fit, which the final weave reads again.
bool other_holds_fitting_size(const RunState& state) {
  return state.other_spans_size != 0 && state.other_spans_size == state.low_size;
}

}  // namespace

void forget_spans(RunState& state) {
  state.spans_size = 0;
  state.other_spans_size = 0;
}

void forget_buffer(RunState& state) {
  forget_spans(state);
  state.clear_columns = 0;
}

// An attempt at a size that either region holds goes on from what it holds.
// A new size is sampled into the region in use while that holds nothing,
// else into the other one unless that holds the largest size known to fit,
// so that the final weave finds that size's spans still there. The first
// probe, the largest while it fails, thus lies in region 0, whose pages the
// cave has touched; the smaller probes alternate until one fits, and each
// region then takes sizes close to the ones it already reached, so that
// region 1 touches few pages past the probes' final size.
void begin_bands(RunState& state) {
  state.band_top = 0;
  if (state.spans_size == state.size) return;
  if (state.other_spans_size == state.size ||
      (state.spans_size != 0 && !other_holds_fitting_size(state))) {
    swap_span_regions(state);
  }
  if (state.spans_size == state.size) return;
  clear_column_tables(state);
  state.spans_size = state.size;
  state.segments_sampled = 0;
  state.max_row = 0;
  state.cleared_rows = 0;
}

// Span rows are cleared as samples or the sweep first reach them, not all at
// the start of a size: a probe that runs out of room near the top never
// touches the pages of the rows below.
void clear_span_rows_through(RunState& state, int32_t row) {
  const int32_t end = row < state.size ? row + 1 : state.size;
  if (end <= state.cleared_rows) return;
  std::memset(picture_regions(state).spans + SPAN_ROW_INTS * state.cleared_rows, 0,
              sizeof(SpanEnd) * SPAN_ROW_INTS * static_cast<size_t>(end - state.cleared_rows));
  state.cleared_rows = end;
}

// A segment still to be sampled starts below the rows sampled through (else
// it would have been sampled), so its first sample will raise max_row past
// `top`: the band exists.
const Band* next_band(RunState& state) {
  check_invariant(state.spans_size == state.size, "bands are read after begin_bands at the size");
  const int32_t top = state.band_top;
  sample_segments_through(state, top + BAND_ROWS - 1);
  if (top > state.max_row && state.segments_sampled == SEGMENT_COUNT) return nullptr;
  clear_span_rows_through(state, top + BAND_ROWS - 1);
  const PictureRegions regions = picture_regions(state);
  Band* const band = regions.band;
  band->top = top;
  band->count = sweep_band(regions, state.size, top, band->intervals);
  state.band_top = top + BAND_ROWS;
  return band;
}

}  // namespace sixmaze::picture
