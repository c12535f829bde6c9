// Band text straight from the spans. Within one band, every pixel row is a
// sequence of path spans, and the last path drawn over a column decides its
// pixel: 1 for a solid path, (x + y) & 1 for a checkerboard one. Between two
// consecutive span ends, each of the six rows is therefore clear, solid or a
// checkerboard, and the band's characters alternate between at most two
// values, one for even and one for odd columns. A band is a few dozen such
// intervals, whatever the size, found by a sweep over the span ends.
#include <cstring>

#include "picture/internal.h"

namespace sixmaze::picture {

namespace {

// The regions of PictureBuffer, laid out once for the run's max_size (every
// size tried is smaller), so that each keeps its one type in every attempt.
constexpr int64_t PARAMETER_BYTES = SAMPLES_PER_PIXEL * sizeof(double);
constexpr int64_t SPAN_BYTES = 2 * sizeof(int32_t);
// Behind a band's text: its zero bytes, and whole words for readers of eight.
constexpr int64_t BAND_SLACK = 64;
static_assert(BAND_TEXT_ZEROS + 8 <= BAND_SLACK);

int64_t spans_offset(int32_t max_size) {
  return PARAMETER_BYTES * max_size;
}

int64_t band_offset(int32_t max_size) {
  return spans_offset(max_size) + SPAN_BYTES * PATH_COUNT * max_size;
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

int32_t collect_span_ends(const RunState& state, int32_t top, uint32_t* events) {
  const int32_t rows = state.size - top < BAND_ROWS ? state.size - top : BAND_ROWS;
  int32_t count = 0;
  for (int32_t p = 0; p < PATH_COUNT; ++p) {
    const int32_t* spans = path_spans(state, p);
    for (int32_t i = 0; i < rows; ++i) {
      const int32_t first = spans[2 * (top + i)];
      if (first == 0) continue;
      const uint32_t key = static_cast<uint32_t>(i << ROW_SHIFT | p);
      events[count++] = static_cast<uint32_t>(first) << COLUMN_SHIFT | key;
      events[count++] = static_cast<uint32_t>(spans[2 * (top + i) + 1] + 1) << COLUMN_SHIFT | key;
    }
  }
  return count;
}

void sort_events(uint32_t* events, int32_t count) {
  for (int32_t i = 1; i < count; ++i) {
    const uint32_t event = events[i];
    int32_t j = i;
    for (; j > 0 && events[j - 1] > event; --j) events[j] = events[j - 1];
    events[j] = event;
  }
}

// The even and odd column sixels of the rows' covering paths (bit p of
// covering[i]: path p covers row top + i); the last path wins.
BandInterval interval_sixels(const uint8_t* covering, int32_t top) {
  uint8_t even = 0;
  uint8_t odd = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) {
    if (covering[i] == 0) continue;
    int32_t last_path = PATH_COUNT - 1;
    while (!(covering[i] >> last_path & 1)) --last_path;
    const auto bit = static_cast<uint8_t>(1 << i);
    if (!PATHS[last_path].checkerboard) {
      even |= bit;
      odd |= bit;
    } else if ((top + i) & 1) {
      even |= bit;  // (x + y) & 1 is set for even x on odd rows
    } else {
      odd |= bit;
    }
  }
  BandInterval sixels;
  sixels.even = static_cast<uint8_t>(SIXEL_BASE + even);
  sixels.odd = static_cast<uint8_t>(SIXEL_BASE + odd);
  return sixels;
}

// One past the last column of [begin, end) whose sixel has a pixel set, or 0.
int32_t end_of_pixels(const BandInterval& interval) {
  const int32_t last = interval.end - 1;
  const uint8_t last_sixel = last & 1 ? interval.odd : interval.even;
  if (last_sixel != SIXEL_BASE) return interval.end;
  const uint8_t other = last & 1 ? interval.even : interval.odd;
  return other != SIXEL_BASE && last > interval.begin ? last : 0;
}

}  // namespace

int64_t outline_store_bytes(int32_t max_size) {
  return band_offset(max_size) + max_size + 1 + BAND_SLACK;
}

double* outline_parameters(const RunState& state) {
  return region<double>(state, 0);
}

int32_t* path_spans(const RunState& state, int32_t path) {
  return region<int32_t>(state, spans_offset(state.max_size)) + 2 * path * state.max_size;
}

uint8_t* band_buffer(const RunState& state) {
  return state.picture_buffer + band_offset(state.max_size);
}

// Sweeps the band's span ends from left to right; each column where spans
// start or end closes one interval. Intervals after the last set pixel are
// dropped and the one holding it ends there.
int32_t band_intervals(const RunState& state, int32_t top, BandInterval* intervals) {
  uint32_t events[MAX_EVENTS];
  const int32_t event_count = collect_span_ends(state, top, events);
  sort_events(events, event_count);
  uint8_t covering[BAND_ROWS] = {};
  BandInterval current;  // from column 0: no path yet
  int32_t count = 0;
  int32_t kept = 0;  // intervals up to the last one with a set pixel
  for (int32_t e = 0; e < event_count;) {
    const auto column = static_cast<int32_t>(events[e] >> COLUMN_SHIFT);
    if (column > current.begin) {
      current.end = column;
      intervals[count++] = current;
      const int32_t end = end_of_pixels(current);
      if (end != 0) {
        kept = count;
        intervals[count - 1].end = end;
      }
    }
    for (; e < event_count && static_cast<int32_t>(events[e] >> COLUMN_SHIFT) == column; ++e) {
      covering[events[e] >> ROW_SHIFT & 7] ^= static_cast<uint8_t>(1 << (events[e] & 7));
    }
    current = interval_sixels(covering, top);
    current.begin = column;
  }
  // Restore the full end of intervals that a later set pixel keeps whole.
  for (int32_t i = 0; i + 1 < kept; ++i) intervals[i].end = intervals[i + 1].begin;
  return kept;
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
