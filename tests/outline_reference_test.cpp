// draw_outline against a rasteriser written directly from the outline format:
// every coordinate read from its character, t = k / (size * 4.0), de
// Casteljau one rounded operation at a time, spans per row, fills assigned
// path by path. It works a row at a time, so it can check the largest sizes
// without a second full-size picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "picture/picture.h"
#include "tests/testkit.h"

namespace sixmaze::picture {
namespace {

struct Span {
  int32_t first_x = 0;
  int32_t last_x = 0;
};

struct Path {
  std::vector<Span> rows;
  bool checkerboard = false;
};

struct Reference {
  std::vector<Path> paths;
  int32_t max_row = 0;
};

double value_at(size_t offset, double scale) {
  return (OutlineText[offset] - 39) * scale;
}

double lerp_literal(double a, double b, double t) {
  const double difference = b - a;
  const double product = difference * t;
  return a + product;
}

double coordinate(size_t start, double scale, double t) {
  const double p0 = value_at(start, scale), p1 = value_at(start + 2, scale);
  const double p2 = value_at(start + 4, scale), p3 = value_at(start + 6, scale);
  const double q0 = lerp_literal(p0, p1, t), q1 = lerp_literal(p1, p2, t);
  const double q2 = lerp_literal(p2, p3, t);
  return lerp_literal(lerp_literal(q0, q1, t), lerp_literal(q1, q2, t), t);
}

Reference trace_outline(int32_t size) {
  Reference ref;
  const double scale = size / 90.0;
  size_t path = 0;
  while (value_at(path, scale) > 0.0) {
    Path p;
    p.rows.assign(static_cast<size_t>(size), Span{});
    size_t final_point = path;
    if (value_at(path + 2, scale) > 0.0) {
      size_t segment = path;
      for (;;) {
        for (int32_t k = 0; k < 4 * size; ++k) {
          const double t = static_cast<double>(k) / (static_cast<double>(size) * 4.0);
          const int32_t x = static_cast<int32_t>(coordinate(segment, scale, t));
          const int32_t y = static_cast<int32_t>(coordinate(segment + 1, scale, t));
          if (y > ref.max_row) ref.max_row = y;
          Span& span = p.rows[static_cast<size_t>(y)];
          span.first_x = span.first_x != 0 ? std::min(span.first_x, x) : x;
          span.last_x = std::max(span.last_x, x);
        }
        if (!(value_at(segment + 8, scale) > 0.0)) break;
        segment += 6;
      }
      final_point = segment + 6;
    }
    p.checkerboard = final_point < static_cast<size_t>(CHECKER_END);
    ref.paths.push_back(std::move(p));
    path = final_point + 3;
  }
  return ref;
}

// Row y of the picture: each path's span assigned over the ones before it.
std::vector<uint8_t> reference_row(const Reference& ref, int32_t size, int32_t y) {
  std::vector<uint8_t> row(static_cast<size_t>(size), 0);
  for (const Path& p : ref.paths) {
    const Span& span = p.rows[static_cast<size_t>(y)];
    if (span.first_x == 0) continue;
    for (int32_t x = span.first_x; x <= span.last_x; ++x) {
      row[static_cast<size_t>(x)] = p.checkerboard ? static_cast<uint8_t>((x + y) & 1) : 1;
    }
  }
  return row;
}

void expect_same_picture(int32_t size) {
  std::vector<uint8_t> buffer(static_cast<size_t>(picture_bytes_needed(size)), 0);
  RunState state;
  state.size = size;
  state.scale = size / 90.0;
  state.picture_buffer = buffer.data();
  clear_picture(state);
  draw_outline(state);
  const Reference ref = trace_outline(size);
  ASSERT_EQ(ref.paths.size(), 7u);
  ASSERT_EQ(state.max_row, ref.max_row) << "size " << size;
  const uint8_t* bitmap = buffer.data() + picture_bitmap_offset(size);
  std::vector<uint8_t> drawn(static_cast<size_t>(size));
  for (int32_t y = 0; y < size; ++y) {
    const uint8_t* bits = bitmap + static_cast<int64_t>(y) * picture_row_bytes(size);
    for (int32_t x = 0; x < size; ++x) drawn[static_cast<size_t>(x)] = bits[x / 8] >> (x % 8) & 1;
    const std::vector<uint8_t> expected = reference_row(ref, size, y);
    if (drawn == expected) continue;
    const auto x =
        std::mismatch(drawn.begin(), drawn.end(), expected.begin()).first - drawn.begin();
    FAIL() << "size " << size << ": pixel " << x << "," << y << " differs";
  }
}

TEST(OutlineReference, EverySmallSize) {
  for (int32_t size = 6; size <= 320; ++size) expect_same_picture(size);
}

TEST(OutlineReference, SizesUpToTheLargest) {
  for (int32_t size : {997, 2048, 4099, 6579, 12285, 24563}) expect_same_picture(size);
}

}  // namespace
}  // namespace sixmaze::picture
