// Band text straight from the spans. Within one band, every pixel row is a
// sequence of path spans, and the last path drawn over a column decides its
// pixel: 1 for a solid path, (x + y) & 1 for a checkerboard one. Between two
// consecutive span ends, each of the six rows is therefore clear, solid or a
// checkerboard, and the band's characters alternate between at most two
// values, one for even and one for odd columns. A band is a few dozen such
// intervals, whatever the size, found by a sweep over the span ends.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "picture/internal.h"

namespace sixmaze::picture {

namespace {

// The regions of PictureBuffer, laid out once for the run's max_size (every
// size tried is smaller), so that each keeps its one type in every attempt:
// the band text, the band sweep's column tables, then the span tables, each
// used from its start, so that a small attempt touches little memory.
constexpr int64_t SPAN_BYTES = 2 * sizeof(int32_t);
// Behind a band's text: its zero bytes, and whole words for readers of eight.
constexpr int64_t BAND_SLACK = 64;
static_assert(BAND_TEXT_ZEROS + 8 <= BAND_SLACK);

// Span ends lie in columns 1 to size: a word for each column up to size,
// and a bit for each in the column set, 64 to a word.
int64_t column_count(int32_t size) {
  return size + 1;
}

int64_t set_words(int64_t columns) {
  return (columns + 63) / 64;
}

// A band's text has at most max_size characters and its "-"; the column
// tables start at the next multiple of eight bytes.
int64_t column_changes_offset(int32_t max_size) {
  return (max_size + 1 + BAND_SLACK + 7) / 8 * 8;
}

int64_t column_set_offset(int32_t max_size) {
  return column_changes_offset(max_size) + sizeof(uint64_t) * column_count(max_size);
}

int64_t spans_offset(int32_t max_size) {
  return column_set_offset(max_size) + sizeof(uint64_t) * set_words(column_count(max_size));
}

template <typename T>
T* region(const RunState& state, int64_t offset) {
  return static_cast<T*>(static_cast<void*>(state.picture_buffer + offset));
}

// A band's span ends, by column: bit 7 i + p of a column's change word is
// set when path p's span in row top + i starts or ends (one past its last
// pixel) there, and the column's bit in the column set is set with it. Both
// tables are clear between bands (the buffer starts clear and every sweep
// clears what it set), so the columns come out in order from the set, a
// word of 64 at a time, without sorting. Returns the range of set words.
constexpr int32_t PATH_BITS = 7;
static_assert(PATH_COUNT <= PATH_BITS && BAND_ROWS * PATH_BITS <= 64);

struct WordRange {
  int32_t first = INT32_MAX;
  int32_t last = -1;
};

void mark_column(uint64_t* changes, uint64_t* set, WordRange& words, int32_t column, uint64_t bit) {
  changes[column] ^= bit;
  set[column >> 6] |= uint64_t{1} << (column & 63);
  words.first = words.first < column >> 6 ? words.first : column >> 6;
  words.last = words.last > column >> 6 ? words.last : column >> 6;
}

WordRange mark_span_ends(const RunState& state, int32_t top) {
  uint64_t* changes = region<uint64_t>(state, column_changes_offset(state.max_size));
  uint64_t* set = region<uint64_t>(state, column_set_offset(state.max_size));
  const int32_t rows = state.size - top < BAND_ROWS ? state.size - top : BAND_ROWS;
  WordRange words;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* row = path_spans(state, 0) + SPAN_ROW_INTS * (top + i);
    for (int32_t p = 0; p < PATH_COUNT; ++p) {
      if (row[2 * p] == 0) continue;
      const uint64_t bit = uint64_t{1} << (PATH_BITS * i + p);
      mark_column(changes, set, words, row[2 * p], bit);
      mark_column(changes, set, words, row[2 * p + 1] + 1, bit);
    }
  }
  return words;
}

// The sixel bits a row adds to even and odd columns (bit 0 and bit 1), by
// the row's parity and the set of paths covering it (bit p: path p): the
// last path wins, solid in both, a checkerboard where (x + y) & 1 is set.
constexpr int32_t EVEN_BIT = 1;
constexpr int32_t ODD_BIT = 2;
constexpr std::array<std::array<uint8_t, 1 << PATH_COUNT>, 2> ROW_BITS = [] {
  std::array<std::array<uint8_t, 1 << PATH_COUNT>, 2> bits{};
  for (int32_t parity = 0; parity < 2; ++parity) {
    for (int32_t covering = 1; covering < 1 << PATH_COUNT; ++covering) {
      int32_t last_path = PATH_COUNT - 1;
      while (!(covering >> last_path & 1)) --last_path;
      const int32_t checker = parity ? EVEN_BIT : ODD_BIT;  // odd rows: even columns
      bits[parity][covering] =
          static_cast<uint8_t>(PATHS[last_path].checkerboard ? checker : EVEN_BIT | ODD_BIT);
    }
  }
  return bits;
}();

// The sixels of the columns from a sweep position on, from the paths that
// cover each of the band's rows (bit 7 i + p: path p covers row top + i).
BandInterval sixels_of(uint64_t covering, int32_t top) {
  int32_t even = 0;
  int32_t odd = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) {
    const auto paths = static_cast<int32_t>(covering >> (PATH_BITS * i) & 0x7F);
    const int32_t bits = ROW_BITS[(top + i) & 1][paths];
    even |= (bits & EVEN_BIT) << i;
    odd |= (bits >> 1) << i;
  }
  BandInterval sixels;
  sixels.even = static_cast<uint8_t>(SIXEL_BASE + even);
  sixels.odd = static_cast<uint8_t>(SIXEL_BASE + odd);
  return sixels;
}

// One past the last column of [begin, end) whose sixel has a pixel set, or 0.
int32_t end_of_pixels(const BandInterval& interval) {
  const int32_t last = interval.end - 1;
  const uint8_t sixels[2] = {interval.even, interval.odd};  // by column parity
  const int32_t before_last =
      sixels[(last & 1) ^ 1] != SIXEL_BASE && last > interval.begin ? last : 0;
  return sixels[last & 1] != SIXEL_BASE ? interval.end : before_last;
}

// Sweeps the band's span ends from left to right; each column where spans
// start or end closes one interval. Intervals after the last set pixel are
// dropped and the one holding it ends there.
int32_t sweep_band(const RunState& state, int32_t top, BandInterval* intervals) {
  uint64_t* changes = region<uint64_t>(state, column_changes_offset(state.max_size));
  uint64_t* set = region<uint64_t>(state, column_set_offset(state.max_size));
  const WordRange words = mark_span_ends(state, top);
  uint64_t covering = 0;
  BandInterval current;  // from column 0: no path yet
  int32_t count = 0;
  int32_t kept = 0;  // intervals up to the last one with a set pixel
  for (int32_t w = words.first; w <= words.last; ++w) {
    for (uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
      const int32_t column = 64 * w + std::countr_zero(bits);
      current.end = column;
      const int32_t end = end_of_pixels(current);
      intervals[count] = current;
      intervals[count].end = end != 0 ? end : column;
      ++count;
      kept = end != 0 ? count : kept;
      covering ^= changes[column];
      changes[column] = 0;
      const int32_t begin = column;
      current = sixels_of(covering, top);
      current.begin = begin;
    }
    set[w] = 0;
  }
  // Restore the full end of intervals that a later set pixel keeps whole.
  for (int32_t i = 0; i + 1 < kept; ++i) intervals[i].end = intervals[i + 1].begin;
  return kept;
}

}  // namespace

int64_t outline_store_bytes(int32_t max_size) {
  return spans_offset(max_size) + SPAN_BYTES * PATH_COUNT * max_size;
}

void clear_column_tables(RunState& state) {
  const int64_t clear = state.clear_columns;
  const int64_t needed = column_count(state.size);
  if (clear >= needed) return;
  uint64_t* changes = region<uint64_t>(state, column_changes_offset(state.max_size));
  uint64_t* set = region<uint64_t>(state, column_set_offset(state.max_size));
  std::memset(changes + clear, 0, sizeof(uint64_t) * static_cast<size_t>(needed - clear));
  std::memset(set + set_words(clear), 0,
              sizeof(uint64_t) * static_cast<size_t>(set_words(needed) - set_words(clear)));
  state.clear_columns = static_cast<int32_t>(needed);
}

int32_t* path_spans(const RunState& state, int32_t path) {
  return region<int32_t>(state, spans_offset(state.max_size)) + 2 * path;
}

uint8_t* band_buffer(const RunState& state) {
  return state.picture_buffer;
}

int32_t band_intervals(const RunState& state, int32_t top, BandInterval* intervals) {
  return sweep_band(state, top, intervals);
}

int32_t write_band(const RunState& state, int32_t top, uint8_t* out) {
  BandInterval intervals[MAX_BAND_INTERVALS];
  const int32_t count = band_intervals(state, top, intervals);
  int32_t length = 0;
  for (int32_t i = 0; i < count; ++i) {
    const BandInterval& interval = intervals[i];
    for (int32_t x = interval.begin; x < interval.end; ++x) {
      out[length++] = x & 1 ? interval.odd : interval.even;
    }
  }
  out[length++] = GRAPHICS_NEW_LINE;
  return length;
}

}  // namespace sixmaze::picture
