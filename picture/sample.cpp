// Outline sampler. Each path is sampled at 4 * size steps per segment with de
// Casteljau's construction, every double operation rounded on its own; the
// samples of one path become one span per pixel row, its span table.
#include <cfloat>
#include <cstring>

#include "picture/internal.h"

namespace sixmaze::picture {

// Truncated samples pick pixels, so every double operation must round to
// double on its own. Where the compiler evaluates double expressions in a
// wider format (the x87 unit of 32-bit x86 without SSE2 math), the pixels
// would differ from every other machine: refuse to build.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use wider intermediates");

double lerp(double a, double b, double t) {
  return a + (b - a) * t;
}

namespace {

// One coordinate (x or y) of a segment's four points, scaled to pixels, with
// the first level's differences p[1] - p[0], p[2] - p[1], p[3] - p[2]: they
// do not depend on t, and computed once they are the same doubles.
struct Segment {
  double p[3];
  double d[3];
};

Segment segment_at(int32_t offset, double scale) {
  double p[4];
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t value = OutlineText[offset + POINT_CHARS * i] - CHAR_ORIGIN;
    p[i] = static_cast<double>(value) * scale;
  }
  return {{p[0], p[1], p[2]}, {p[1] - p[0], p[2] - p[1], p[3] - p[2]}};
}

// de Casteljau: three levels of lerp, each operation rounded on its own.
double casteljau(const Segment& s, double t) {
  const double q0 = s.p[0] + s.d[0] * t;
  const double q1 = s.p[1] + s.d[1] * t;
  const double q2 = s.p[2] + s.d[2] * t;
  return lerp(lerp(q0, q1, t), lerp(q1, q2, t), t);
}

// Where the platform can pick a function's code at load time (ELF on x86-64),
// the sampling of a segment and the entering of its samples are also
// compiled for AVX2: four doubles per instruction instead of two, each
// operation rounded exactly as in the default code.
#if defined(__x86_64__) && defined(__ELF__) && defined(__GNUC__) && !defined(__clang__)
#define SIXMAZE_WIDER_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define SIXMAZE_WIDER_VECTORS
#endif

// Span table pair y: first_x at 2y, last_x at 2y + 1. first_x 0 means no
// span, so a sample in column 0 empties its row again until a later one:
// samples are entered in order. The pair of the current row stays in
// registers and is stored when the row changes.
struct RowSpan {
  int32_t* spans;
  int32_t row;
  int32_t first;
  int32_t last;

  void move_to(int32_t y) {
    spans[2 * row] = first;
    spans[2 * row + 1] = last;
    row = y;
    first = spans[2 * row];
    last = spans[2 * row + 1];
  }
  void add(int32_t x) {
    first = first != 0 && first < x ? first : x;
    last = last > x ? last : x;
  }
};

// Rows change about once in thirty samples, so samples are taken eight at a
// time: eight in the current row, none in column 0, change first_x to the
// smallest of them (or to their minimum where first_x was 0) and last_x to
// the largest, as entering them one by one would.
constexpr int32_t SAMPLE_GROUP = 8;

SIXMAZE_WIDER_VECTORS
void add_samples(int32_t* spans, const int32_t* x, const int32_t* y, int32_t count) {
  RowSpan span{spans, y[0], spans[2 * y[0]], spans[2 * y[0] + 1]};
  int32_t i = 0;
  for (; i + SAMPLE_GROUP <= count; i += SAMPLE_GROUP) {
    int32_t other_rows = 0;
    int32_t smallest = x[i];
    int32_t largest = x[i];
    for (int32_t k = 0; k < SAMPLE_GROUP; ++k) {
      other_rows |= y[i + k] ^ span.row;
      smallest = smallest < x[i + k] ? smallest : x[i + k];
      largest = largest > x[i + k] ? largest : x[i + k];
    }
    if (other_rows == 0 && smallest > 0) {
      span.first = span.first != 0 && span.first < smallest ? span.first : smallest;
      span.last = span.last > largest ? span.last : largest;
      continue;
    }
    for (int32_t k = i; k < i + SAMPLE_GROUP; ++k) {
      if (y[k] != span.row) span.move_to(y[k]);
      span.add(x[k]);
    }
  }
  for (; i < count; ++i) {
    if (y[i] != span.row) span.move_to(y[i]);
    span.add(x[i]);
  }
  span.move_to(span.row);
}

constexpr int32_t SAMPLE_BATCH = 1024;

// The truncated coordinates of `count` samples at the parameters `t`.
void sample_batch(const Segment& xs, const Segment& ys, const double* t, int32_t count, int32_t* x,
                  int32_t* y) {
  for (int32_t i = 0; i < count; ++i) {
    x[i] = static_cast<int32_t>(casteljau(xs, t[i]));
    y[i] = static_cast<int32_t>(casteljau(ys, t[i]));
  }
}

// Samples k = 0 .. 4 * size - 1 of the segment at `offset` into one path's
// span table, a batch at a time: the coordinates in a loop without stores to
// shared memory, which the compiler can vectorise, then entered in sample
// order. Returns the largest sampled row.
SIXMAZE_WIDER_VECTORS
int32_t sample_segment(const RunState& state, int32_t offset, int32_t* spans) {
  const Segment xs = segment_at(offset, state.scale);
  const Segment ys = segment_at(offset + 1, state.scale);
  const double* parameters = outline_parameters(state);
  const int32_t steps = SAMPLES_PER_PIXEL * state.size;
  int32_t max_row = 0;
  int32_t x[SAMPLE_BATCH];
  int32_t y[SAMPLE_BATCH];
  for (int32_t base = 0; base < steps; base += SAMPLE_BATCH) {
    const int32_t count = steps - base < SAMPLE_BATCH ? steps - base : SAMPLE_BATCH;
    sample_batch(xs, ys, parameters + base, count, x, y);
    for (int32_t i = 0; i < count; ++i) max_row = y[i] > max_row ? y[i] : max_row;
    add_samples(spans, x, y, count);
  }
  return max_row;
}

// t = k / (size * 4.0): k and size as doubles, size times 4.0, one division.
void fill_parameters(const RunState& state) {
  double* parameters = outline_parameters(state);
  const double steps_per_segment = static_cast<double>(state.size) * 4.0;
  const int32_t steps = SAMPLES_PER_PIXEL * state.size;
  for (int32_t k = 0; k < steps; ++k) parameters[k] = static_cast<double>(k) / steps_per_segment;
}

}  // namespace

void prepare_attempt(RunState& state, int32_t size) {
  state.size = size;
  state.scale = size / OUTLINE_UNITS;
}

namespace {

void sample_path(RunState& state, int32_t p) {
  const PathInfo& path = PATHS[p];
  int32_t* spans = path_spans(state, p);
  for (int32_t s = 0; s < path.segments; ++s) {
    const int32_t row = sample_segment(state, path.start + SEGMENT_CHARS * s, spans);
    state.max_row = row > state.max_row ? row : state.max_row;
  }
}

// No sample of path p lies above this row: its top value scaled as the
// sampler scales values, truncated, less one for the rounding of the
// construction (a few units in the last place of values below 25000).
int32_t first_row_of(const RunState& state, int32_t p) {
  return static_cast<int32_t>(static_cast<double>(PATHS[p].top) * state.scale) - 1;
}

}  // namespace

void start_sampling(RunState& state) {
  fill_parameters(state);
  std::memset(path_spans(state, 0), 0,
              sizeof(int32_t) * 2 * static_cast<size_t>(state.max_size) * PATH_COUNT);
  state.paths_sampled = 0;
  state.max_row = 0;
}

void sample_paths_through(RunState& state, int32_t row) {
  while (state.paths_sampled < PATH_COUNT) {
    const int32_t p = PATHS_TOP_DOWN[state.paths_sampled];
    if (first_row_of(state, p) > row) return;
    sample_path(state, p);
    ++state.paths_sampled;
  }
}

// A path still to be sampled starts below `top` (else it would have been
// sampled), so its first sample's row raises max_row past `top`.
bool band_exists(const RunState& state, int32_t top) {
  return top <= state.max_row || state.paths_sampled < PATH_COUNT;
}

void sample_outline(RunState& state) {
  start_sampling(state);
  sample_paths_through(state, state.size);
}

}  // namespace sixmaze::picture
