// The picture written straight from the outline format, for comparison with
// the program's sampler and band writer: every coordinate read from its
// character, t = k / (size * 4.0), de Casteljau one rounded operation at a
// time, spans per row, fills assigned path by path, and sixels encoded column
// by column. It works a row and a band at a time, so it checks the largest
// sizes without a full-size picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sixmaze::test {

struct ReferenceSpan {
  int32_t first_x = 0;  // 0: no span in this row
  int32_t last_x = 0;
};

struct ReferencePath {
  std::vector<ReferenceSpan> rows;
  bool checkerboard = false;
};

// Every path's spans at `size`, and the largest sampled row.
struct ReferenceOutline {
  int32_t size = 0;
  std::vector<ReferencePath> paths;
  int32_t max_row = 0;
};

ReferenceOutline trace_outline(int32_t size);

// One coordinate (x at `start`, y at `start` + 1) of the segment at `start`.
double reference_coordinate(size_t start, double scale, double t);

// Row y of the picture, one byte (0 or 1) per pixel; rows past the picture
// are clear.
std::vector<uint8_t> reference_row(const ReferenceOutline& outline, int32_t y);

// The text of the band whose top row is `top`, "-" included; and the whole
// band text, every band from row 0 to the one holding max_row.
std::string reference_band(const ReferenceOutline& outline, int32_t top);
std::string reference_bands(int32_t size);

// The whole picture, size * size bytes, for sizes small enough to hold.
std::vector<uint8_t> reference_pixels(int32_t size);

}  // namespace sixmaze::test
