// Outline sampler. Each path is sampled at 4 * size steps per segment with de
// Casteljau's construction, every double operation rounded on its own; the
// samples of one path become one span per pixel row, its span table.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "picture/internal.h"

// Where the platform says at no cost whether the processor has AVX2 (glibc
// on x86-64 keeps what it found at start-up), the sampling of a segment is
// compiled twice, for AVX2 (four doubles per instruction) and for the
// baseline, and each segment takes the one the processor has. Each double
// operation rounds the same in both forms: AVX2 brings no fused multiply-add.
// (glibc's <sys/platform/x86.h> declares C's _Bool, which GCC's C++ takes
// and clang's does not: clang builds keep the baseline form only.)
#if defined(__x86_64__) && defined(__GLIBC__) && defined(__GNUC__) && !defined(__clang__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define SIXMAZE_WIDE_VECTORS 1
#include <sys/platform/x86.h>
#define SIXMAZE_AVX2 __attribute__((target("avx2")))
#endif

// The helpers of a twice-compiled loop are inlined into both forms.
#if defined(__GNUC__)
#define SIXMAZE_INLINE [[gnu::always_inline]] inline
#else
#define SIXMAZE_INLINE inline
#endif

namespace sixmaze::picture {

// Truncated samples pick pixels, so every double operation must round to
// double on its own. Where the compiler evaluates double expressions in a
// wider format (the x87 unit of 32-bit x86 without SSE2 math), the pixels
// would differ from every other machine: refuse to build.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use wider intermediates");

namespace {

SIXMAZE_INLINE double lerp_step(double a, double b, double t) {
  return a + (b - a) * t;
}

}  // namespace

// The sampler's step out of line, compiled as the sampler is, for the test
// that checks its rounding.
// cppcheck-suppress unusedFunction
double lerp(double a, double b, double t) {
  return lerp_step(a, b, t);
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
SIXMAZE_INLINE double casteljau(const Segment& s, double t) {
  const double q0 = s.p[0] + s.d[0] * t;
  const double q1 = s.p[1] + s.d[1] * t;
  const double q2 = s.p[2] + s.d[2] * t;
  return lerp_step(lerp_step(q0, q1, t), lerp_step(q1, q2, t), t);
}

// Span table pair y: first_x at SPAN_ROW_INTS * y, last_x after it. first_x 0 means no
// span, so a sample in column 0 empties its row again until a later one:
// samples are entered in order. The pair of the current row stays in
// registers and is stored when the row changes.
struct RowSpan {
  int32_t* spans;
  int32_t row;
  int32_t first;
  int32_t last;

  void move_to(int32_t y) {
    spans[SPAN_ROW_INTS * row] = first;
    spans[SPAN_ROW_INTS * row + 1] = last;
    row = y;
    first = spans[SPAN_ROW_INTS * row];
    last = spans[SPAN_ROW_INTS * row + 1];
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

SIXMAZE_INLINE void add_samples(int32_t* spans, const int32_t* x, const int32_t* y, int32_t count) {
  RowSpan span{spans, y[0], spans[SPAN_ROW_INTS * y[0]], spans[SPAN_ROW_INTS * y[0] + 1]};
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

constexpr int32_t SAMPLE_BATCH = 512;

// The parameter of sample k: t = k / (size * 4.0), k and size as doubles,
// size times 4.0, one division. `divisor` is size * 4.0.
SIXMAZE_INLINE double parameter(int32_t k, double divisor) {
  return static_cast<double>(k) / divisor;
}

// Samples k = 0 .. 4 * size - 1 of the segment into one path's span table
// one by one, a batch at a time: the coordinates in a loop without stores to
// shared memory, which the compiler can vectorise, then entered in sample
// order. Returns the largest sampled row.
SIXMAZE_INLINE int32_t sample_every_step(const Segment& xs, const Segment& ys, double divisor,
                                         int32_t steps, int32_t* spans) {
  int32_t max_row = 0;
  int32_t x[SAMPLE_BATCH];
  int32_t y[SAMPLE_BATCH];
  for (int32_t base = 0; base < steps; base += SAMPLE_BATCH) {
    const int32_t count = steps - base < SAMPLE_BATCH ? steps - base : SAMPLE_BATCH;
    for (int32_t i = 0; i < count; ++i) {
      const double t = parameter(base + i, divisor);
      x[i] = static_cast<int32_t>(casteljau(xs, t));
      y[i] = static_cast<int32_t>(casteljau(ys, t));
    }
    for (int32_t i = 0; i < count; ++i) max_row = y[i] > max_row ? y[i] : max_row;
    add_samples(spans, x, y, count);
  }
  return max_row;
}

// Where no sample of a segment can fall in column 0, entering a sample only
// lowers first_x and raises last_x of its row, so the order of entering no
// longer matters, and neither does entering a sample twice. Most samples then
// need not be computed at all: a row's span is settled by the samples where
// the curve enters and leaves it.
//
// The sampler computes every spacing-th sample (a knot) and the last.
// Between two knots, every sample lies within a bound of the range of the
// knots' own values: the curve bows away from its chord by at most
// max|f''| h^2 / 8 over a parameter step h, and a computed sample is within
// ROUNDING_ALLOWANCE / 2 of the exact curve at its t. When these bounds keep
// all samples between two knots in the knots' rows and columns, and the
// knots share a row (so the knots hold its smallest and largest column) or a
// column (which every row between them then holds, since samples move by
// less than a pixel a step), the knots alone enter what those samples would.
// Only the other intervals are sampled step by step.
constexpr int32_t KNOT_BATCH = 128;  // intervals between knots per batch
constexpr int32_t MAX_KNOT_SPACING = 64;

// Values are below 2^15 pixels, and each computed sample carries a few
// roundings of 2^-53 of that: under 1e-10 in all, far inside this.
constexpr double ROUNDING_ALLOWANCE = 1e-6;

// A sample moves by at most 3 max|p[i+1] - p[i]| / (4 size) pixels a step,
// and outline values span 2 to 87 units of 90: under a pixel.
static_assert(3 * (87 - 2) < SAMPLES_PER_PIXEL * 90);

// The most a sample between two knots a parameter step h apart can stray
// beyond the knots' values: 6 max|second difference| h^2 / 8, enlarged a
// little for the rounding of this estimate, plus the rounding allowance.
double stray_between_knots(const Segment& s, double h) {
  const double first = std::fabs(s.d[1] - s.d[0]);
  const double second = std::fabs(s.d[2] - s.d[1]);
  const double curvature = 6.0 * (first > second ? first : second);
  return curvature * h * h / 8.0 * (1.0 + 1e-9) + ROUNDING_ALLOWANCE;
}

// Whether the smallest value of the segment, less the allowance, is at
// least 1: the curve stays inside the hull of its points.
bool avoids_column_zero(const Segment& xs) {
  const double p3 = xs.p[2] + xs.d[2];
  double smallest = xs.p[0];
  for (const double p : {xs.p[1], xs.p[2], p3}) smallest = p < smallest ? p : smallest;
  return smallest - ROUNDING_ALLOWANCE >= 1.0;
}

// What the samples strictly between two knots need.
constexpr int32_t KNOTS_SUFFICE = 0;  // nothing: the knots enter all they would
constexpr int32_t COLUMN_RUN = 1;     // the knots' column in every row between theirs
constexpr int32_t EVERY_STEP = 2;     // the samples themselves

// A batch of knots: knot i is sample first + i * spacing, or the segment's
// last sample.
// Loops over knots run in whole groups of KNOT_LANES (a vector's worth and
// more), so that they need no remainder code with branches of its own: the
// knots past `count` repeat the last one, whose pixel it already enters.
constexpr int32_t KNOT_LANES = 8;
constexpr int32_t KNOT_ROOM = KNOT_BATCH + 1 + 2 * KNOT_LANES;

struct Knots {
  int32_t spacing = 0;
  int32_t first = 0;
  int32_t count = 0;
  int32_t lanes = 0;  // count rounded up to whole groups
  int32_t k[KNOT_ROOM];
  double x[KNOT_ROOM];
  double y[KNOT_ROOM];
  int32_t ix[KNOT_ROOM];
  int32_t iy[KNOT_ROOM];
  int32_t between[KNOT_ROOM];  // KNOTS_SUFFICE, COLUMN_RUN or EVERY_STEP
};

// Whether every value within `stray` of the range of a and b truncates to
// a value between their truncations ia and ib. Written without branches, so
// that the loop below can be vectorised.
SIXMAZE_INLINE int32_t within(double a, double b, int32_t ia, int32_t ib, double stray) {
  const double low = (a < b ? a : b) - stray;
  const double high = (a > b ? a : b) + stray;
  return (static_cast<int32_t>(low) == (ia < ib ? ia : ib)) &
         (static_cast<int32_t>(high) == (ia > ib ? ia : ib));
}

// Computes the knots of the batch and classifies the intervals between them.
SIXMAZE_INLINE void compute_knots(const Segment& xs, const Segment& ys, double divisor,
                                  double stray_x, double stray_y, Knots& knots) {
  for (int32_t group = 0; group < knots.lanes + KNOT_LANES; group += KNOT_LANES) {
    for (int32_t i = group; i < group + KNOT_LANES; ++i) {
      const double t = parameter(knots.k[i], divisor);
      knots.x[i] = casteljau(xs, t);
      knots.y[i] = casteljau(ys, t);
      knots.ix[i] = static_cast<int32_t>(knots.x[i]);
      knots.iy[i] = static_cast<int32_t>(knots.y[i]);
    }
  }
  for (int32_t i = 0; i < knots.lanes; ++i) {
    const int32_t sure = within(knots.x[i], knots.x[i + 1], knots.ix[i], knots.ix[i + 1], stray_x) &
                         within(knots.y[i], knots.y[i + 1], knots.iy[i], knots.iy[i + 1], stray_y);
    const int32_t one_column = knots.ix[i] == knots.ix[i + 1];
    const int32_t rows_apart = knots.iy[i] > knots.iy[i + 1] ? knots.iy[i] - knots.iy[i + 1]
                                                             : knots.iy[i + 1] - knots.iy[i];
    const int32_t suffices = sure & (rows_apart <= 1) & (one_column | (rows_apart == 0));
    const int32_t column_run = sure & (rows_apart > 1) & one_column;
    knots.between[i] = suffices ? KNOTS_SUFFICE : column_run ? COLUMN_RUN : EVERY_STEP;
  }
}

// Enters samples in any order: first_x the smallest, last_x the largest x of
// the row (every x at least 1). Less one and unsigned, a first_x of 0 (no
// span) is the largest value, so that one minimum replaces the test for it.
// Neighbouring samples mostly share a row, whose pair is kept in registers
// until the row changes.
SIXMAZE_INLINE void enter_unordered(int32_t* spans, const int32_t* x, const int32_t* y,
                                    int32_t count) {
  if (count == 0) return;
  int32_t row = y[0];
  uint32_t first = static_cast<uint32_t>(spans[SPAN_ROW_INTS * row]) - 1;
  int32_t last = spans[SPAN_ROW_INTS * row + 1];
  for (int32_t i = 0; i < count; ++i) {
    if (y[i] != row) {
      spans[SPAN_ROW_INTS * row] = static_cast<int32_t>(first + 1);
      spans[SPAN_ROW_INTS * row + 1] = last;
      row = y[i];
      first = static_cast<uint32_t>(spans[SPAN_ROW_INTS * row]) - 1;
      last = spans[SPAN_ROW_INTS * row + 1];
    }
    const uint32_t column = static_cast<uint32_t>(x[i]) - 1;
    first = first < column ? first : column;
    last = last > x[i] ? last : x[i];
  }
  spans[SPAN_ROW_INTS * row] = static_cast<int32_t>(first + 1);
  spans[SPAN_ROW_INTS * row + 1] = last;
}

void add_column_run(int32_t* spans, int32_t x, int32_t row_a, int32_t row_b) {
  const int32_t low = row_a < row_b ? row_a : row_b;
  const int32_t high = row_a > row_b ? row_a : row_b;
  for (int32_t row = low + 1; row < high; ++row) enter_unordered(spans, &x, &row, 1);
}

// Samples waiting to be computed one by one, by their numbers k.
struct StepQueue {
  int32_t k[SAMPLE_BATCH + MAX_KNOT_SPACING];
  int32_t count = 0;
};

SIXMAZE_INLINE int32_t sample_queue(const Segment& xs, const Segment& ys, double divisor,
                                    StepQueue& queue, int32_t* spans) {
  int32_t x[SAMPLE_BATCH];
  int32_t y[SAMPLE_BATCH];
  int32_t max_row = 0;
  for (int32_t i = 0; i < queue.count; ++i) {
    const double t = parameter(queue.k[i], divisor);
    x[i] = static_cast<int32_t>(casteljau(xs, t));
    y[i] = static_cast<int32_t>(casteljau(ys, t));
    max_row = y[i] > max_row ? y[i] : max_row;
  }
  enter_unordered(spans, x, y, queue.count);
  queue.count = 0;
  return max_row;
}

// Enters the knots and what lies between them; returns the largest row.
SIXMAZE_INLINE int32_t enter_knots(const Knots& knots, const Segment& xs, const Segment& ys,
                                   double divisor, int32_t* spans, StepQueue& queue) {
  int32_t max_row = 0;
  for (int32_t i = 0; i < knots.lanes; ++i) max_row = knots.iy[i] > max_row ? knots.iy[i] : max_row;
  enter_unordered(spans, knots.ix, knots.iy, knots.count);
  // The few intervals that need more, listed without a branch per interval.
  int32_t more[KNOT_BATCH];
  int32_t count = 0;
  for (int32_t i = 0; i + 1 < knots.count; ++i) {
    more[count] = i;
    count += knots.between[i] != KNOTS_SUFFICE ? 1 : 0;
  }
  for (int32_t m = 0; m < count; ++m) {
    const int32_t i = more[m];
    if (knots.between[i] == COLUMN_RUN) {
      add_column_run(spans, knots.ix[i], knots.iy[i], knots.iy[i + 1]);
      continue;
    }
    if (queue.count + knots.spacing > SAMPLE_BATCH) {
      const int32_t row = sample_queue(xs, ys, divisor, queue, spans);
      max_row = row > max_row ? row : max_row;
    }
    // A whole block of numbers, of which the first `between` count.
    const int32_t from = knots.k[i] + 1;
    for (int32_t j = 0; j < MAX_KNOT_SPACING; ++j) queue.k[queue.count + j] = from + j;
    queue.count += knots.k[i + 1] - from;
  }
  return max_row;
}

SIXMAZE_INLINE int32_t sample_between_knots(const Segment& xs, const Segment& ys, double divisor,
                                            int32_t steps, int32_t spacing, int32_t* spans) {
  const double h = static_cast<double>(spacing) / static_cast<double>(steps);
  const double stray_x = stray_between_knots(xs, h);
  const double stray_y = stray_between_knots(ys, h);
  const int32_t last = steps - 1;
  Knots knots;
  knots.spacing = spacing;
  StepQueue queue;
  int32_t max_row = 0;
  for (knots.first = 0; knots.first < last; knots.first += spacing * KNOT_BATCH) {
    const int32_t remaining = (last - knots.first + spacing - 1) / spacing;
    knots.count = (remaining < KNOT_BATCH ? remaining : KNOT_BATCH) + 1;
    knots.lanes = (knots.count + KNOT_LANES - 1) / KNOT_LANES * KNOT_LANES;
    const int32_t end = knots.first + (knots.count - 1) * spacing;
    const int32_t final_knot = end < last ? end : last;
    for (int32_t i = 0; i < knots.lanes + KNOT_LANES; ++i) {
      const int32_t k = knots.first + i * spacing;
      knots.k[i] = k < final_knot ? k : final_knot;
    }
    compute_knots(xs, ys, divisor, stray_x, stray_y, knots);
    const int32_t row = enter_knots(knots, xs, ys, divisor, spans, queue);
    max_row = row > max_row ? row : max_row;
  }
  const int32_t row = sample_queue(xs, ys, divisor, queue, spans);
  return row > max_row ? row : max_row;
}

// Knots are spaced by how far the segment travels: the length of its
// control polygon in x plus that in y bounds the pixel edges the curve
// crosses, so at least steps / travel samples come to a crossing. Knots
// closer than that leave few intervals with crossings in both x and y.
// The spacing is a property of the outline alone, the same at every size.
constexpr double KNOT_SHARE_OF_CROSSING = 0.7;

int32_t knot_spacing(const Segment& xs, const Segment& ys, int32_t steps) {
  double travel = 0.0;
  for (const double d : {xs.d[0], xs.d[1], xs.d[2], ys.d[0], ys.d[1], ys.d[2]}) {
    travel += std::fabs(d);
  }
  const double spacing = KNOT_SHARE_OF_CROSSING * static_cast<double>(steps) / travel;
  return spacing < MAX_KNOT_SPACING ? static_cast<int32_t>(spacing) : MAX_KNOT_SPACING;
}

// Samples k = 0 .. 4 * size - 1 of the segment into one path's span table.
// Returns the largest sampled row.
SIXMAZE_INLINE int32_t sample_segment_in(const Segment& xs, const Segment& ys, double divisor,
                                         int32_t steps, int32_t* spans) {
  const int32_t spacing = knot_spacing(xs, ys, steps);
  if (spacing < 2 || !avoids_column_zero(xs)) {
    return sample_every_step(xs, ys, divisor, steps, spans);
  }
  return sample_between_knots(xs, ys, divisor, steps, spacing, spans);
}

int32_t sample_segment_baseline(const Segment& xs, const Segment& ys, double divisor, int32_t steps,
                                int32_t* spans) {
  return sample_segment_in(xs, ys, divisor, steps, spans);
}

#ifdef SIXMAZE_WIDE_VECTORS
SIXMAZE_AVX2 int32_t sample_segment_avx2(const Segment& xs, const Segment& ys, double divisor,
                                         int32_t steps, int32_t* spans) {
  return sample_segment_in(xs, ys, divisor, steps, spans);
}
#endif

int32_t sample_segment(const RunState& state, int32_t offset, int32_t* spans) {
  const Segment xs = segment_at(offset, state.scale);
  const Segment ys = segment_at(offset + 1, state.scale);
  const double divisor = static_cast<double>(state.size) * 4.0;
  const int32_t steps = SAMPLES_PER_PIXEL * state.size;
#ifdef SIXMAZE_WIDE_VECTORS
  if (CPU_FEATURE_ACTIVE(AVX2)) return sample_segment_avx2(xs, ys, divisor, steps, spans);
#endif
  return sample_segment_baseline(xs, ys, divisor, steps, spans);
}

}  // namespace

void prepare_attempt(RunState& state, int32_t size) {
  state.size = size;
  state.scale = size / OUTLINE_UNITS;
  state.paths_sampled = 0;  // nothing sampled at this size yet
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
  clear_column_tables(state);
  std::memset(path_spans(state, 0), 0,
              sizeof(int32_t) * SPAN_ROW_INTS * static_cast<size_t>(state.size));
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
