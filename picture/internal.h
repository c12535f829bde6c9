// Internal to the picture renderer and its tests: the outline itself, the
// regions of PictureBuffer, and the stages of sampling a segment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/wide_vectors.h"
#include "picture/lanes.h"
#include "picture/picture.h"

namespace sixmaze::picture {

// Seven closed cubic Bezier paths in a 90 x 90 square. Each character is one
// coordinate (code - 39); "'" ends a path, a second "'" ends the outline.
constexpr std::string_view OutlineText =
    "6m2o1v7{;~E|DvCq:k6m'bhbkcqhsmurnnhkdbdbh'L/U/T)a+n-q7sFtM{NtVga;M8A55@/"
    "L/'DM>H:A?>D;LCRJWPWU`X`Y`[_]h`bj^mSuFt>j3ZDPDM':r;s<t>t?q@oEoFnElDk>k<n:r'"
    "bmdmelfkgkiminhpdrbraqanbm'bmcncqbr]r[oYlZj[i]i^k_mbm''";
static_assert(OutlineText.size() == 202);

constexpr char PATH_END = '\'';  // value 0: ends a path, and twice the outline
constexpr int32_t CHAR_ORIGIN = PATH_END;
constexpr int32_t POINT_CHARS = 2;  // x, y
constexpr int32_t SEGMENT_CHARS = 3 * POINT_CHARS;

// Paths whose final point starts before this offset are filled as a
// checkerboard, the rest solid.
constexpr int32_t CHECKER_END = 73;

constexpr int32_t SAMPLES_PER_PIXEL = 4;  // Bezier steps per segment per pixel of size

// A path of the outline: where it starts, how many cubic segments follow its
// start point, and whether it is filled as a checkerboard.
struct PathInfo {
  int32_t start = 0;
  int32_t segments = 0;
  bool checkerboard = false;
  int32_t top = 0;  // smallest y value of its points, control points included
};

// A path goes on while the character after a point is a coordinate.
constexpr int32_t segments_of(int32_t start) {
  int32_t count = 0;
  while (OutlineText[start + SEGMENT_CHARS * count + POINT_CHARS] > PATH_END) ++count;
  return count;
}

constexpr int32_t next_path(int32_t start) {
  return start + SEGMENT_CHARS * segments_of(start) + POINT_CHARS + 1;
}

// The smallest or the largest value of one coordinate (X_AXIS or Y_AXIS) of
// `points` points from `offset` on. A curve stays inside the hull
// of its points, so no sample of it lies above, below or left of them.
constexpr int32_t X_AXIS = 0;
constexpr int32_t Y_AXIS = 1;
enum class Extreme { SMALLEST, LARGEST };
constexpr int32_t extreme_of(int32_t offset, int32_t points, int32_t axis, Extreme which) {
  int32_t extreme = OutlineText[offset + axis] - CHAR_ORIGIN;
  for (int32_t i = 1; i < points; ++i) {
    const int32_t value = OutlineText[offset + POINT_CHARS * i + axis] - CHAR_ORIGIN;
    const bool beyond = which == Extreme::SMALLEST ? value < extreme : value > extreme;
    extreme = beyond ? value : extreme;
  }
  return extreme;
}

constexpr int32_t smallest_of(int32_t offset, int32_t points, int32_t axis) {
  return extreme_of(offset, points, axis, Extreme::SMALLEST);
}

constexpr int32_t top_of(int32_t start) {
  return smallest_of(start, 3 * segments_of(start) + 1, Y_AXIS);
}

// Sorts `items` by key(item), equal keys in their order (the arrays are short).
template <typename T, size_t N, typename Key>
constexpr void sort_by(std::array<T, N>& items, Key key) {
  for (size_t i = 1; i < N; ++i) {
    for (size_t j = i; j > 0 && key(items[j - 1]) > key(items[j]); --j) {
      const T swapped = items[j];
      items[j] = items[j - 1];
      items[j - 1] = swapped;
    }
  }
}

constexpr int32_t count_paths() {
  int32_t count = 0;
  for (int32_t at = 0; OutlineText[at] > PATH_END; at = next_path(at)) ++count;
  return count;
}
static_assert(count_paths() == PATH_COUNT);

// The range of the coordinate values of the whole outline, control points
// included: what bounds a sample's value and its travel per step.
struct ValueRange {
  int32_t smallest = 0;
  int32_t largest = 0;
};
constexpr ValueRange OUTLINE_VALUES = [] {
  ValueRange range{CHAR_ORIGIN + 128, 0};
  for (const char c : OutlineText) {
    if (c == PATH_END) continue;
    const int32_t value = c - CHAR_ORIGIN;
    range.smallest = value < range.smallest ? value : range.smallest;
    range.largest = value > range.largest ? value : range.largest;
  }
  return range;
}();
// Every sample lies inside the picture: the largest value falls short of
// the side of the square.
static_assert(OUTLINE_VALUES.smallest > 0 && OUTLINE_VALUES.largest < OUTLINE_UNITS);

constexpr std::array<PathInfo, PATH_COUNT> PATHS = [] {
  std::array<PathInfo, PATH_COUNT> paths{};
  int32_t at = 0;
  for (PathInfo& path : paths) {
    path.start = at;
    path.segments = segments_of(at);
    path.checkerboard = at + SEGMENT_CHARS * path.segments < CHECKER_END;
    path.top = top_of(at);
    at = next_path(at);
  }
  return paths;
}();

// The paths from the topmost down (by `top`).
constexpr std::array<int32_t, PATH_COUNT> PATHS_TOP_DOWN = [] {
  std::array<int32_t, PATH_COUNT> order{};
  for (int32_t p = 0; p < PATH_COUNT; ++p) order[p] = p;
  sort_by(order, [](int32_t p) { return PATHS[p].top; });
  return order;
}();

constexpr int32_t SEGMENT_COUNT = [] {
  int32_t count = 0;
  for (const PathInfo& path : PATHS) count += path.segments;
  return count;
}();

// A segment of the outline in the band reader's order of sampling: its path,
// where it starts in the outline text, the smallest y value it can reach (no
// sample of it lies above that), and the largest.
struct SegmentInfo {
  int32_t path = 0;
  int32_t offset = 0;
  int32_t top = 0;
  int32_t bottom = 0;
};
using SegmentOrder = std::array<SegmentInfo, SEGMENT_COUNT>;

// Whole paths, from the topmost down, each in its own order of segments, all
// due at the path's top: the order in which a sample in column 0 (which
// empties its row's span again) must be entered.
constexpr SegmentOrder SEGMENTS_BY_PATH = [] {
  SegmentOrder order{};
  int32_t n = 0;
  for (const int32_t p : PATHS_TOP_DOWN) {
    for (int32_t s = 0; s < PATHS[p].segments; ++s) {
      const int32_t offset = PATHS[p].start + SEGMENT_CHARS * s;
      order[n++] = {p, offset, PATHS[p].top, extreme_of(offset, 4, Y_AXIS, Extreme::LARGEST)};
    }
  }
  return order;
}();

// Every segment from the topmost down, each due at its own top: where no
// sample falls in column 0, the order of entering does not matter, and a
// band needs only the segments that reach it.
constexpr SegmentOrder SEGMENTS_BY_TOP = [] {
  SegmentOrder order = SEGMENTS_BY_PATH;
  for (SegmentInfo& segment : order) segment.top = smallest_of(segment.offset, 4, Y_AXIS);
  sort_by(order, [](const SegmentInfo& segment) { return segment.top; });
  return order;
}();

// The smallest x value of the outline, control points included.
constexpr int32_t OUTLINE_SMALLEST_X = [] {
  int32_t smallest = OUTLINE_VALUES.largest;
  for (const PathInfo& path : PATHS) {
    const int32_t x = smallest_of(path.start, 3 * path.segments + 1, X_AXIS);
    smallest = x < smallest ? x : smallest;
  }
  return smallest;
}();

// The knot sampler's working arrays (picture/knots.cpp), kept in
// PictureBuffer rather than on the stack.
struct KnotScratch;
int64_t knot_scratch_words();

// PictureBuffer, laid out once for the run's max_size (every size tried is
// smaller): each region keeps its one type in every attempt, and each is
// used from its start, so that a small attempt touches little memory. The span tables hold the
// PATH_COUNT paths row by row: row y holds each path's pair first_x, last_x in turn (first_x 0: no
// span in that row); path p's pair in row y is spans[SPAN_ROW_INTS * y + 2 * p]. They are laid
// out twice, one region after the other: the probes after a fit sample into the region that does
// not hold it, and state.span_region names the region in use.
constexpr int32_t SPAN_ROW_INTS = 2 * PATH_COUNT;
constexpr int32_t SPAN_REGIONS = 2;
// A span end is a column, 1 to size, or 0: every size stays below the
// largest maze's max_size, at most PICTURE_SIDE_PER_CELL * MAX_DIMENSION, so
// 16 bits hold it, and a span table takes half the pages of 32-bit ends.
using SpanEnd = int16_t;
static_assert(PICTURE_SIDE_PER_CELL * MAX_DIMENSION <= INT16_MAX);
struct PictureRegions {
  Band* band;                // the band the reader gives
  uint64_t* column_changes;  // the band sweep's change word per column
  uint64_t* column_set;      // the band sweep's bit per column
  SpanEnd* spans;            // the span region in use: SPAN_ROW_INTS ends per pixel row
  KnotScratch* knot_scratch;
};
PictureRegions picture_regions(const RunState& state);

// Neither span region holds spans of any size any more: the next attempt
// samples afresh.
void forget_spans(RunState& state);

// The band reader's sampling run to the bottom, afresh: every path of the
// outline at state.size in the span tables, state.max_row the lowest sampled
// row. For tests and benchmarks, which look at the spans of a whole picture.
void sample_outline(RunState& state);

// Samples every segment not yet sampled at state.size that can reach a row
// up to `row`, so that the spans of rows 0 to `row` are complete.
void sample_segments_through(RunState& state, int32_t row);

// Clears the span rows of the region in use from the first not yet cleared
// at state.size through `row` (at most the last row): before a sample or the
// band sweep first reaches them.
void clear_span_rows_through(RunState& state, int32_t row);

// The sixels of a band's columns from a sweep position on, from the paths
// that cover each of its rows there (bit 7 i + p: path p covers row top + i).
BandInterval sixels_of(uint64_t covering, int32_t top);

// One coordinate (x or y) of a segment's four points, scaled to pixels, with
// the first level's differences p[1] - p[0], p[2] - p[1], p[3] - p[2]: they
// do not depend on t, and computed once they are the same doubles.
struct Curve {
  double p[3];
  double d[3];
};

// A segment at the attempt's size: its two coordinates and its steps
// k = 0 .. steps - 1, sample k at t = k / divisor.
struct Segment {
  Curve x;
  Curve y;
  double divisor;  // size * 4.0
  int32_t steps;   // 4 * size
};
Segment segment_at(const RunState& state, int32_t offset);

// The parameter of sample k: k and size as doubles, size times 4.0, one
// division.
SIXMAZE_INLINE constexpr double parameter(int32_t k, double divisor) {
  return static_cast<double>(k) / divisor;
}

// Value is double, or DoubleLanes (picture/lanes.h) for four at a time: the
// same operations, each lane rounded as one double.
template <typename Value>
SIXMAZE_INLINE constexpr Value lerp_step(Value a, Value b, Value t) {
  return a + (b - a) * t;
}

// de Casteljau: three levels of lerp, each operation rounded on its own.
template <typename Value>
SIXMAZE_INLINE constexpr Value casteljau(const Curve& c, Value t) {
  const Value q0 = c.p[0] + c.d[0] * t;
  const Value q1 = c.p[1] + c.d[1] * t;
  const Value q2 = c.p[2] + c.d[2] * t;
  return lerp_step(lerp_step(q0, q1, t), lerp_step(q1, q2, t), t);
}

// a + (b - a) * t out of line, compiled as the sampler is, for the test
// that checks its rounding.
double lerp(double a, double b, double t);

// The knot sampler (picture/knots.cpp): whether it enters exactly what
// sampling every step would, and the sampling itself, with its working
// arrays in `scratch`, into one path's span pairs (`spans`: its pair in row
// 0). Returns the largest sampled row.
bool knots_apply(const Segment& segment);
int32_t sample_by_knots(KnotScratch& scratch, const Segment& segment, SpanEnd* spans);

// Whether no sample of any segment falls in column 0 at `scale` (from the
// knot sampler's premises), so that samples may be entered in any order.
bool outline_avoids_column_zero(double scale);

}  // namespace sixmaze::picture
