// Outline sampler. Each path is sampled at 4 * size steps per segment with de
// Casteljau's construction, every double operation rounded on its own; the
// samples of one path become one span per pixel row, its span table. Most
// segments are sampled by their knots (picture/knots.cpp), which enter the
// same spans; the rest step by step, as the rule is written.

// Before any other header: strict double arithmetic for all that follows.
#include "driver/strict_fp.h"

#include "picture/internal.h"

namespace sixmaze::picture {

// cppcheck-suppress unusedFunction
double lerp(double a, double b, double t) {
  return lerp_step(a, b, t);
}

namespace {

// Units to pixels at `size`.
constexpr double scale_at(int32_t size) {
  return size / OUTLINE_UNITS;
}

// The segment at `offset` of the outline text at `size`, whose scale
// (scale_at) is `scale`.
constexpr Segment segment_of(int32_t size, double scale, int32_t offset) {
  Segment segment{};
  Curve* const curves[2] = {&segment.x, &segment.y};
  for (int32_t axis = 0; axis < 2; ++axis) {
    double p[4];
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t value = OutlineText[offset + axis + POINT_CHARS * i] - CHAR_ORIGIN;
      p[i] = static_cast<double>(value) * scale;
    }
    *curves[axis] = {{p[0], p[1], p[2]}, {p[1] - p[0], p[2] - p[1], p[3] - p[2]}};
  }
  segment.divisor = static_cast<double>(size) * 4.0;
  segment.steps = SAMPLES_PER_PIXEL * size;
  return segment;
}

// The start-up check's digest: the bits of every step's sample of the first
// segment of every path at `size`, as the sampler computes them before it
// truncates them, folded by FNV-1a. Fused multiply-add moves about one value
// in ten of these, a reciprocal most of them; the other segments would add
// only time to a short run's start.
constexpr uint64_t FOLD_OFFSET = 0xcbf29ce484222325;
constexpr uint64_t FOLD_PRIME = 0x100000001b3;
constexpr uint64_t fold(uint64_t digest, double value) {
  return (digest ^ __builtin_bit_cast(uint64_t, value)) * FOLD_PRIME;
}

constexpr uint64_t samples_digest(int32_t size) {
  uint64_t digest = FOLD_OFFSET;
  const double scale = scale_at(size);
  for (const PathInfo& path : PATHS) {
    const Segment segment = segment_of(size, scale, path.start);
    for (int32_t k = 0; k < segment.steps; ++k) {
      const double t = parameter(k, segment.divisor);
      digest = fold(fold(digest, casteljau(segment.x, t)), casteljau(segment.y, t));
    }
  }
  return digest;
}

// Small, so that the check takes a few microseconds, and a size whose scale
// and parameters reciprocals move (13 / 90.0 is not 13 * (1 / 90.0)); fused
// multiply-add moves some of its samples too.
constexpr int32_t CHECK_SIZE = 13;
// Constant evaluation rounds every operation as written, whatever the flags.
constexpr uint64_t CHECK_DIGEST = samples_digest(CHECK_SIZE);

}  // namespace

bool arithmetic_as_written() {
  // Read at run time, so that the optimiser evaluates nothing in advance.
  volatile int32_t size = CHECK_SIZE;
  return samples_digest(size) == CHECK_DIGEST;
}

Segment segment_at(const RunState& state, int32_t offset) {
  return segment_of(state.size, state.scale, offset);
}

namespace {

// The rule itself: samples k = 0 .. steps - 1 in order, each entered into its
// row's pair. first_x 0 means no span, so a sample in column 0 empties its
// row again until a later one. Returns the largest sampled row.
int32_t sample_every_step(const Segment& segment, SpanEnd* spans) {
  int32_t max_row = 0;
  for (int32_t k = 0; k < segment.steps; ++k) {
    const double t = parameter(k, segment.divisor);
    const auto x = static_cast<int32_t>(casteljau(segment.x, t));
    const auto y = static_cast<int32_t>(casteljau(segment.y, t));
    max_row = y > max_row ? y : max_row;
    SpanEnd* const pair = spans + SPAN_ROW_INTS * y;
    pair[0] = static_cast<SpanEnd>(pair[0] != 0 && pair[0] < x ? pair[0] : x);
    pair[1] = static_cast<SpanEnd>(pair[1] > x ? pair[1] : x);
  }
  return max_row;
}

// No sample of a segment lies below this row: the bottom value scaled,
// truncated, plus one for the rounding of the construction.
int32_t last_row_of(const RunState& state, const SegmentInfo& info) {
  return static_cast<int32_t>(static_cast<double>(info.bottom) * state.scale) + 1;
}

void sample_segment(RunState& state, const SegmentInfo& info) {
  clear_span_rows_through(state, last_row_of(state, info));
  const PictureRegions regions = picture_regions(state);
  SpanEnd* const spans = regions.spans + 2 * info.path;
  const Segment segment = segment_at(state, info.offset);
  const int32_t row = knots_apply(segment) ? sample_by_knots(*regions.knot_scratch, segment, spans)
                                           : sample_every_step(segment, spans);
  state.max_row = row > state.max_row ? row : state.max_row;
}

// No sample of a segment lies above this row: the top value that it is due
// at, scaled as the sampler scales values, truncated, less one for the
// rounding of the construction (a few units in the last place of values
// below 2^15).
int32_t first_row_of(const RunState& state, const SegmentInfo& info) {
  return static_cast<int32_t>(static_cast<double>(info.top) * state.scale) - 1;
}

// Segments by their own tops where their order does not matter, else whole
// paths in order.
const SegmentOrder& segment_order(const RunState& state) {
  return outline_avoids_column_zero(state.scale) ? SEGMENTS_BY_TOP : SEGMENTS_BY_PATH;
}

}  // namespace

void prepare_attempt(RunState& state, int32_t size) {
  state.size = size;
  state.scale = scale_at(size);
}

void sample_segments_through(RunState& state, int32_t row) {
  const SegmentOrder& order = segment_order(state);
  while (state.segments_sampled < SEGMENT_COUNT) {
    const SegmentInfo& info = order[state.segments_sampled];
    if (first_row_of(state, info) > row) return;
    sample_segment(state, info);
    ++state.segments_sampled;
  }
}

// cppcheck-suppress unusedFunction
void sample_outline(RunState& state) {
  forget_spans(state);  // afresh, whatever the buffer holds
  begin_bands(state);
  sample_segments_through(state, state.size);
  clear_span_rows_through(state, state.size - 1);
}

}  // namespace sixmaze::picture
