/*
 * Rebuilds the picture directly from the outline characters as an independent answer for tests.
 * trace_outline walks the paths and samples each curve into one span per row; reference_row fills
 * those spans, and the band and pixel functions are built on its rows. The traced outline is only
 * read after that, so one trace can serve many rows.
 */
#include "tests/reference_picture.h"

#include <algorithm>

#include "picture/internal.h"

namespace sixmaze::test {

namespace {

// A character's value: its code less that of "'", times the scale.
double value_at(size_t offset, double scale) {
  return (picture::OutlineText[offset] - 39) * scale;
}

// Each operation has its own statement and rounding. Fusing the product with the sum would round
// once and could push a coordinate across a whole number, which truncation turns into another
// pixel.
double lerp_literal(double a, double b, double t) {
  const double difference = b - a;
  const double product = difference * t;
  return a + product;
}

void sample_segment(ReferenceOutline& outline, ReferencePath& path, size_t segment, double scale) {
  const int32_t size = outline.size;
  // t runs from 0 up to but not including 1; a segment's end point is sampled as the start of the
  // next one.
  for (int32_t k = 0; k < 4 * size; ++k) {
    const double t = static_cast<double>(k) / (static_cast<double>(size) * 4.0);
    const auto x = static_cast<int32_t>(reference_coordinate(segment, scale, t));
    const auto y = static_cast<int32_t>(reference_coordinate(segment + 1, scale, t));
    if (y > outline.max_row) outline.max_row = y;
    ReferenceSpan& span = path.rows[static_cast<size_t>(y)];
    span.first_x = span.first_x != 0 ? std::min(span.first_x, x) : x;
    span.last_x = std::max(span.last_x, x);
  }
}

}  // namespace

// x and y characters alternate, so the four control points of one axis lie two characters apart.
double reference_coordinate(size_t start, double scale, double t) {
  const double p0 = value_at(start, scale), p1 = value_at(start + 2, scale);
  const double p2 = value_at(start + 4, scale), p3 = value_at(start + 6, scale);
  const double q0 = lerp_literal(p0, p1, t), q1 = lerp_literal(p1, p2, t);
  const double q2 = lerp_literal(p2, p3, t);
  return lerp_literal(lerp_literal(q0, q1, t), lerp_literal(q1, q2, t), t);
}

ReferenceOutline trace_outline(int32_t size) {
  ReferenceOutline outline;
  outline.size = size;
  const double scale = size / picture::OUTLINE_UNITS;
  size_t start = 0;
  while (value_at(start, scale) > 0.0) {
    ReferencePath path;
    path.rows.assign(static_cast<size_t>(size), ReferenceSpan{});
    size_t final_point = start;
    // A zero value here means the path has a single point: nothing is sampled and its rows stay
    // empty.
    if (value_at(start + 2, scale) > 0.0) {
      size_t segment = start;
      for (;;) {
        sample_segment(outline, path, segment, scale);
        // Segments share end points, so the next would start at segment + 6 and have its second
        // point at segment + 8; a zero there ends the path.
        if (!(value_at(segment + 8, scale) > 0.0)) break;
        segment += 6;
      }
      final_point = segment + 6;
    }
    path.checkerboard = final_point < static_cast<size_t>(picture::CHECKER_END);
    outline.paths.push_back(std::move(path));
    // Skips the last point's x and y and the zero after them. A one-segment path at 0 has points
    // at 0, 2, 4 and 6, its zero at 8, and the next path at 9.
    start = final_point + 3;
  }
  return outline;
}

std::vector<uint8_t> reference_row(const ReferenceOutline& outline, int32_t y) {
  std::vector<uint8_t> row(static_cast<size_t>(outline.size), 0);
  if (y >= outline.size) return row;
  for (const ReferencePath& path : outline.paths) {
    const ReferenceSpan& span = path.rows[static_cast<size_t>(y)];
    if (span.first_x == 0) continue;
    for (int32_t x = span.first_x; x <= span.last_x; ++x) {
      // Later paths overwrite earlier ones, and a checkerboard writes its zeros too.
      row[static_cast<size_t>(x)] = path.checkerboard ? static_cast<uint8_t>((x + y) & 1) : 1;
    }
  }
  return row;
}

std::string reference_band(const ReferenceOutline& outline, int32_t top) {
  std::vector<std::vector<uint8_t>> rows;
  for (int32_t i = 0; i < 6; ++i) rows.push_back(reference_row(outline, top + i));
  std::string band;
  size_t keep = 0;
  for (int32_t x = 0; x < outline.size; ++x) {
    int32_t bits = 0;
    for (int32_t i = 0; i < 6; ++i)
      bits |= rows[static_cast<size_t>(i)][static_cast<size_t>(x)] << i;
    // Row 0 is the lowest bit: rows 0 and 2 set give bits 5 and the character 68, 'D'.
    band += static_cast<char>(63 + bits);
    // Trailing blank columns are cut, so an empty band is just "-".
    if (bits != 0) keep = band.size();
  }
  return band.substr(0, keep) + "-";
}

std::string reference_bands(int32_t size) {
  const ReferenceOutline outline = trace_outline(size);
  std::string text;
  for (int32_t top = 0; top <= outline.max_row; top += 6) text += reference_band(outline, top);
  return text;
}

std::vector<uint8_t> reference_pixels(int32_t size) {
  const ReferenceOutline outline = trace_outline(size);
  std::vector<uint8_t> pixels;
  for (int32_t y = 0; y < size; ++y) {
    const std::vector<uint8_t> row = reference_row(outline, y);
    pixels.insert(pixels.end(), row.begin(), row.end());
  }
  return pixels;
}

}  // namespace sixmaze::test
