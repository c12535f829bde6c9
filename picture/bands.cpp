// Band text straight from the spans. Within one band, every pixel row is a
// sequence of path spans, and the last path drawn over a column decides its
// pixel: 1 for a solid path, (x + y) & 1 for a checkerboard one. Between two
// consecutive span ends, each of the six rows is therefore clear, solid or a
// checkerboard, and the band's characters alternate between at most two
// values, one for even and one for odd columns. A band is a few dozen such
// intervals, whatever the size, found by a sweep over the span ends.
#include <array>
#include <cstdint>
#include <cstring>

#include "picture/internal.h"
#include "picture/vectors.h"

namespace sixmaze::picture {

namespace {

// The regions of PictureBuffer, laid out once for the run's max_size (every
// size tried is smaller), so that each keeps its one type in every attempt:
// the band text first, then the span tables, so that a small attempt
// touches one stretch of memory from the start.
constexpr int64_t SPAN_BYTES = 2 * sizeof(int32_t);
// Behind a band's text: its zero bytes, and whole words for readers of eight.
constexpr int64_t BAND_SLACK = 64;
static_assert(BAND_TEXT_ZEROS + 8 <= BAND_SLACK);

// A band's text has at most max_size characters and its "-"; the span
// tables start at the next multiple of eight bytes.
int64_t spans_offset(int32_t max_size) {
  return (max_size + 1 + BAND_SLACK + 7) / 8 * 8;
}

template <typename T>
T* region(const RunState& state, int64_t offset) {
  return static_cast<T*>(static_cast<void*>(state.picture_buffer + offset));
}

// Span ends of one band, sorted by column: column << 6 | row << 3 | path.
// Every span is entered twice, at first_x and at last_x + 1.
constexpr int32_t ROW_SHIFT = 3;
constexpr int32_t COLUMN_SHIFT = 6;
constexpr int32_t MAX_EVENTS = 2 * BAND_ROWS * PATH_COUNT;
static_assert(PATH_COUNT <= 1 << ROW_SHIFT && BAND_ROWS <= 1 << (COLUMN_SHIFT - ROW_SHIFT));
// Columns stay below 2^15 (sizes below 24565), so every key is a positive
// int32_t, which compares in vector registers without a sign trick.
static_assert((int64_t{1} << 15 << COLUMN_SHIFT) <= INT32_MAX);

// Every span end once, as column << 6 | row << 3 | path: all different,
// since a path has one span a row and ends it after it starts.
SIXMAZE_INLINE int32_t collect_span_ends(const RunState& state, int32_t top, int32_t* ends) {
  const int32_t rows = state.size - top < BAND_ROWS ? state.size - top : BAND_ROWS;
  int32_t count = 0;
  for (int32_t i = 0; i < rows; ++i) {
    const int32_t* row = path_spans(state, 0) + SPAN_ROW_INTS * (top + i);
    for (int32_t p = 0; p < PATH_COUNT; ++p) {
      const int32_t key = i << ROW_SHIFT | p;
      ends[count] = row[2 * p] << COLUMN_SHIFT | key;
      ends[count + 1] = (row[2 * p + 1] + 1) << COLUMN_SHIFT | key;
      count += row[2 * p] != 0 ? 2 : 0;
    }
  }
  return count;
}

// Sorts distinct values by rank: each goes where the number of smaller ones
// says. The comparisons do not branch, so the few dozen ends of a band sort
// without the mispredictions that an insertion sort pays on them.
SIXMAZE_INLINE void sort_by_rank(const int32_t* values, int32_t count, int32_t* sorted) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t rank = 0;
    for (int32_t j = 0; j < count; ++j) rank += values[j] < values[i] ? 1 : 0;
    sorted[rank] = values[i];
  }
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

// The sixels of the columns from a sweep position on: which paths cover
// each of the band's rows, and the even and odd sixel bits they give.
struct Coverage {
  uint8_t covering[BAND_ROWS] = {};
  int32_t even = 0;
  int32_t odd = 0;

  SIXMAZE_INLINE void toggle(int32_t row, int32_t path, int32_t top) {
    covering[row] ^= static_cast<uint8_t>(1 << path);
    const int32_t bits = ROW_BITS[(top + row) & 1][covering[row]];
    even = (even & ~(1 << row)) | (bits & EVEN_BIT) << row;
    odd = (odd & ~(1 << row)) | (bits >> 1) << row;
  }
};

// One past the last column of [begin, end) whose sixel has a pixel set, or 0.
SIXMAZE_INLINE int32_t end_of_pixels(const BandInterval& interval) {
  const int32_t last = interval.end - 1;
  const uint8_t sixels[2] = {interval.even, interval.odd};  // by column parity
  const int32_t before_last =
      sixels[(last & 1) ^ 1] != SIXEL_BASE && last > interval.begin ? last : 0;
  return sixels[last & 1] != SIXEL_BASE ? interval.end : before_last;
}

// Sweeps the band's span ends from left to right; each column where spans
// start or end closes one interval. Intervals after the last set pixel are
// dropped and the one holding it ends there.
SIXMAZE_INLINE int32_t sweep_band(const RunState& state, int32_t top, BandInterval* intervals) {
  int32_t ends[MAX_EVENTS + 2];
  int32_t events[MAX_EVENTS];
  const int32_t event_count = collect_span_ends(state, top, ends);
  sort_by_rank(ends, event_count, events);
  // One step per end, without branches: an end at a new column closes the
  // interval before it (written always, kept when it is not empty); ends at
  // the same column only change the coverage.
  Coverage coverage;
  BandInterval current;  // from column 0: no path yet
  int32_t count = 0;
  int32_t kept = 0;  // intervals up to the last one with a set pixel
  for (int32_t e = 0; e < event_count; ++e) {
    const int32_t column = events[e] >> COLUMN_SHIFT;
    const bool closes = column > current.begin;
    current.end = column;
    const int32_t end = end_of_pixels(current);
    intervals[count] = current;
    intervals[count].end = end != 0 ? end : column;
    count += closes ? 1 : 0;
    kept = closes && end != 0 ? count : kept;
    coverage.toggle(events[e] >> ROW_SHIFT & 7, events[e] & 7, top);
    current.begin = column;
    current.even = static_cast<uint8_t>(SIXEL_BASE + coverage.even);
    current.odd = static_cast<uint8_t>(SIXEL_BASE + coverage.odd);
  }
  // Restore the full end of intervals that a later set pixel keeps whole.
  for (int32_t i = 0; i + 1 < kept; ++i) intervals[i].end = intervals[i + 1].begin;
  return kept;
}

int32_t sweep_band_baseline(const RunState& state, int32_t top, BandInterval* intervals) {
  return sweep_band(state, top, intervals);
}

#ifdef SIXMAZE_WIDE_VECTORS
SIXMAZE_AVX2 int32_t sweep_band_avx2(const RunState& state, int32_t top, BandInterval* intervals) {
  return sweep_band(state, top, intervals);
}
#endif

}  // namespace

int64_t outline_store_bytes(int32_t max_size) {
  return spans_offset(max_size) + SPAN_BYTES * PATH_COUNT * max_size;
}

int32_t* path_spans(const RunState& state, int32_t path) {
  return region<int32_t>(state, spans_offset(state.max_size)) + 2 * path;
}

uint8_t* band_buffer(const RunState& state) {
  return state.picture_buffer;
}

int32_t band_intervals(const RunState& state, int32_t top, BandInterval* intervals) {
#ifdef SIXMAZE_WIDE_VECTORS
  if (has_wide_vectors()) return sweep_band_avx2(state, top, intervals);
#endif
  return sweep_band_baseline(state, top, intervals);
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
