// Outline rasteriser. Each path is sampled at 4 * size steps per segment with
// de Casteljau's construction, every double operation rounded on its own; the
// samples of one path become one span per pixel row (SpanTable, in
// IndexBuffer), which is then filled solid or as a checkerboard.
#include <cstring>

#include "picture/picture.h"

namespace sixmaze::picture {

static_assert(OutlineText.size() == 202);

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

// SpanTable pair y: first_x at 2y, last_x at 2y + 1. first_x 0 means no span.
void add_sample(RunState& state, int32_t x, int32_t y) {
  if (y > state.max_row) state.max_row = y;
  int32_t* span = state.index_buffer + 2 * y;
  if (span[0] != 0) {
    if (x < span[0]) span[0] = x;
  } else {
    span[0] = x;
  }
  if (x > span[1]) span[1] = x;
}

void sample_segment(RunState& state, int32_t segment) {
  const int32_t steps = SAMPLES_PER_PIXEL * state.size;
  for (int32_t k = 0; k < steps; ++k) {
    state.t = static_cast<double>(k) / (static_cast<double>(state.size) * 4.0);
    state.read_cursor = outline_at(segment);
    const int32_t x = static_cast<int32_t>(bezier_coord(state));
    state.read_cursor = outline_at(segment + 1);
    const int32_t y = static_cast<int32_t>(bezier_coord(state));
    add_sample(state, x, y);
  }
}

// Samples every segment of the path that starts at `path`; returns the offset
// of its final point.
int32_t sample_path(RunState& state, int32_t path) {
  if (!is_coordinate(state, path + POINT_CHARS)) return path;
  int32_t segment = path;
  for (;;) {
    sample_segment(state, segment);
    if (!is_coordinate(state, segment + SEGMENT_CHARS + POINT_CHARS)) break;
    segment += SEGMENT_CHARS;
  }
  return segment + SEGMENT_CHARS;
}

// A checkerboard path assigns (x + y) & 1, clearing even pixels that an
// earlier path set.
void fill_spans(RunState& state, bool checkerboard) {
  const int32_t size = state.size;
  for (int32_t y = 0; y < size; ++y) {
    const int32_t first_x = state.index_buffer[2 * y];
    const int32_t last_x = state.index_buffer[2 * y + 1];
    if (first_x == 0) continue;
    uint8_t* row = state.picture_buffer + static_cast<int64_t>(y) * size;
    for (int32_t x = first_x; x <= last_x; ++x) {
      row[x] = checkerboard ? static_cast<uint8_t>((x + y) & 1) : 1;
    }
  }
}

}  // namespace

double outline_value(RunState& state, int32_t offset) {
  const int32_t value = static_cast<int32_t>(state.read_cursor[offset]) - CHAR_ORIGIN;
  return static_cast<double>(value) * state.scale;
}

double lerp(RunState& state, double a, double b) {
  return a + (b - a) * state.t;
}

double bezier_coord(RunState& state) {
  const double p0 = outline_value(state, 0);
  const double p1 = outline_value(state, 2);
  const double p2 = outline_value(state, 4);
  const double p3 = outline_value(state, 6);
  const double q0 = lerp(state, p0, p1);
  const double q1 = lerp(state, p1, p2);
  const double q2 = lerp(state, p2, p3);
  const double r0 = lerp(state, q0, q1);
  const double r1 = lerp(state, q1, q2);
  return lerp(state, r0, r1);
}

void draw_outline(RunState& state) {
  int32_t path = 0;
  while (is_coordinate(state, path)) {
    std::memset(state.index_buffer, 0, sizeof(int32_t) * 2 * static_cast<size_t>(state.size));
    const int32_t final_point = sample_path(state, path);
    fill_spans(state, final_point < CHECKER_END);
    path = final_point + POINT_CHARS + 1;
  }
}

}  // namespace sixmaze::picture
