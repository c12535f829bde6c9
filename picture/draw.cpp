// Outline rasteriser. Each path is sampled at 4 * size steps per segment with
// de Casteljau's construction, every double operation rounded on its own; the
// samples of one path become one span per pixel row (SpanTable), which is
// then filled solid or as a checkerboard into the bitmap.
#include <cfloat>
#include <cstring>

#include "driver/bytes.h"
#include "picture/picture.h"

namespace sixmaze::picture {

static_assert(OutlineText.size() == 202);

// Truncated samples pick pixels, so every double operation must round to
// double on its own. Where the compiler evaluates double expressions in a
// wider format (the x87 unit of 32-bit x86 without SSE2 math), the pixels
// would differ from every other machine: refuse to build.
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use wider intermediates");

namespace {

constexpr int32_t CHAR_ORIGIN = 39;  // "'": value 0, the path separator
constexpr int32_t POINT_CHARS = 2;
constexpr int32_t SEGMENT_CHARS = 3 * POINT_CHARS;

const uint8_t* outline_at(int32_t offset) {
  return reinterpret_cast<const uint8_t*>(OutlineText.data()) + offset;
}

// A character continues the outline when its scaled value is positive.
bool is_coordinate(RunState& state, int32_t offset) {
  state.read_cursor = outline_at(offset);
  return outline_value(state, 0) > 0.0;
}

// The four scaled control values of one coordinate (x or y) of a segment.
struct Controls {
  double p[4];
};

// Read from read_cursor, which stands on the start point's coordinate.
Controls controls_at(RunState& state) {
  return {{outline_value(state, 0), outline_value(state, 2), outline_value(state, 4),
           outline_value(state, 6)}};
}

Controls load_controls(RunState& state, int32_t offset) {
  state.read_cursor = outline_at(offset);
  return controls_at(state);
}

double lerp_at(double a, double b, double t) {
  return a + (b - a) * t;
}

// de Casteljau: three levels of lerp, each operation rounded on its own.
double casteljau(const Controls& c, double t) {
  const double q0 = lerp_at(c.p[0], c.p[1], t);
  const double q1 = lerp_at(c.p[1], c.p[2], t);
  const double q2 = lerp_at(c.p[2], c.p[3], t);
  return lerp_at(lerp_at(q0, q1, t), lerp_at(q1, q2, t), t);
}

// The same construction for many t of one segment: the first level's
// differences p[1] - p[0], p[2] - p[1], p[3] - p[2] do not depend on t, and
// computed once they are the same doubles.
struct Segment {
  double p[3];
  double d[3];
};

Segment segment_of(const Controls& c) {
  return {{c.p[0], c.p[1], c.p[2]}, {c.p[1] - c.p[0], c.p[2] - c.p[1], c.p[3] - c.p[2]}};
}

double casteljau(const Segment& s, double t) {
  const double q0 = s.p[0] + s.d[0] * t;
  const double q1 = s.p[1] + s.d[1] * t;
  const double q2 = s.p[2] + s.d[2] * t;
  return lerp_at(lerp_at(q0, q1, t), lerp_at(q1, q2, t), t);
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

// SpanTable pair y: first_x at 2y, last_x at 2y + 1. first_x 0 means no span,
// so a sample in column 0 empties its row again until a later one: samples
// are entered in order. The pair of the current row stays in registers and
// is stored when the row changes.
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

constexpr int32_t SAMPLE_BATCH = 256;

// The truncated coordinates of `count` samples at the parameters `t`.
void sample_batch(const Segment& xs, const Segment& ys, const double* t, int32_t count, int32_t* x,
                  int32_t* y) {
  for (int32_t i = 0; i < count; ++i) {
    x[i] = static_cast<int32_t>(casteljau(xs, t[i]));
    y[i] = static_cast<int32_t>(casteljau(ys, t[i]));
  }
}

// Samples k = 0 .. 4 * size - 1 at t = k / (size * 4.0), taken from the
// parameter table, into one path's SpanTable. The coordinates are computed a
// batch at a time (a loop without stores to shared memory, which the compiler
// can vectorise), then entered in the SpanTable in sample order.
SIXMAZE_WIDER_VECTORS
void sample_segment(RunState& state, int32_t segment, const double* parameters, int32_t* spans) {
  const Segment xs = segment_of(load_controls(state, segment));
  const Segment ys = segment_of(load_controls(state, segment + 1));
  const int32_t steps = SAMPLES_PER_PIXEL * state.size;
  int32_t max_row = state.max_row;
  int32_t x[SAMPLE_BATCH];
  int32_t y[SAMPLE_BATCH];
  for (int32_t base = 0; base < steps; base += SAMPLE_BATCH) {
    const int32_t count = steps - base < SAMPLE_BATCH ? steps - base : SAMPLE_BATCH;
    sample_batch(xs, ys, parameters + base, count, x, y);
    for (int32_t i = 0; i < count; ++i) max_row = y[i] > max_row ? y[i] : max_row;
    add_samples(spans, x, y, count);
  }
  state.max_row = max_row;
}

// Clears `spans` and samples every segment of the path that starts at
// `path` into it; returns the offset of the path's final point.
int32_t sample_path(RunState& state, int32_t path, const double* parameters, int32_t* spans) {
  std::memset(spans, 0, sizeof(int32_t) * 2 * static_cast<size_t>(state.size));
  if (!is_coordinate(state, path + POINT_CHARS)) return path;
  int32_t segment = path;
  for (;;) {
    sample_segment(state, segment, parameters, spans);
    if (!is_coordinate(state, segment + SEGMENT_CHARS + POINT_CHARS)) break;
    segment += SEGMENT_CHARS;
  }
  return segment + SEGMENT_CHARS;
}

// Assigns the pixels first..last of one bitmap row, a 64-bit word at a time:
// all ones for a solid path; for a checkerboard path (x + y) & 1, which
// clears even pixels that an earlier path set.
void fill_row_span(uint8_t* row, int32_t y, int32_t first, int32_t last, bool checkerboard) {
  constexpr uint64_t EVEN_COLUMNS = 0x5555555555555555u;  // x even: bits 0, 2, 4, ...
  const uint64_t pattern = !checkerboard ? ~uint64_t{0} : (y & 1) ? EVEN_COLUMNS : ~EVEN_COLUMNS;
  const int32_t first_word = first / 64;
  const int32_t last_word = last / 64;
  const uint64_t from_first = ~uint64_t{0} << (first % 64);
  const uint64_t to_last = ~uint64_t{0} >> (63 - last % 64);
  const auto assign = [&](int32_t w, uint64_t mask) {
    uint8_t* word = row + 8 * w;
    store_le64(word, (load_le64(word) & ~mask) | (pattern & mask));
  };
  if (first_word == last_word) return assign(first_word, from_first & to_last);
  assign(first_word, from_first);
  for (int32_t w = first_word + 1; w < last_word; ++w) store_le64(row + 8 * w, pattern);
  assign(last_word, to_last);
}

void fill_spans(RunState& state, bool checkerboard) {
  const int32_t size = state.size;
  const int32_t* spans = span_table(state);
  uint8_t* bitmap = picture_bitmap(state);
  const int32_t row_bytes = picture_row_bytes(size);
  for (int32_t y = 0; y < size; ++y) {
    const int32_t first_x = spans[2 * y];
    if (first_x == 0) continue;
    uint8_t* row = bitmap + static_cast<int64_t>(y) * row_bytes;
    fill_row_span(row, y, first_x, spans[2 * y + 1], checkerboard);
  }
}

// t = k / (size * 4.0): k and size as doubles, size times 4.0, one division.
void fill_parameters(const RunState& state, double* parameters) {
  const double steps_per_segment = static_cast<double>(state.size) * 4.0;
  const int32_t steps = SAMPLES_PER_PIXEL * state.size;
  for (int32_t k = 0; k < steps; ++k) parameters[k] = static_cast<double>(k) / steps_per_segment;
}

}  // namespace

double outline_value(RunState& state, int32_t offset) {
  const int32_t value = static_cast<int32_t>(state.read_cursor[offset]) - CHAR_ORIGIN;
  return static_cast<double>(value) * state.scale;
}

double lerp(RunState& state, double a, double b) {
  return lerp_at(a, b, state.t);
}

double bezier_coord(RunState& state) {
  return casteljau(controls_at(state), state.t);
}

void draw_outline(RunState& state) {
  double* parameters = parameter_table(state);
  fill_parameters(state, parameters);
  int32_t path = 0;
  while (is_coordinate(state, path)) {
    const int32_t final_point = sample_path(state, path, parameters, span_table(state));
    fill_spans(state, final_point < CHECKER_END);
    path = final_point + POINT_CHARS + 1;
  }
}

void sample_outline(RunState& state) {
  double* parameters = outline_parameters(state);
  fill_parameters(state, parameters);
  for (int32_t p = 0; p < PATH_COUNT; ++p) {
    sample_path(state, PATHS[p].start, parameters, path_spans(state, p));
  }
}

}  // namespace sixmaze::picture
