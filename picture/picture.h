// Picture renderer: rasterises the built-in outline at `size` pixels into a
// bitmap in PictureBuffer and encodes it as sixel band text at the start of
// the same buffer.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "driver/sixmaze.h"

namespace sixmaze::picture {

// Seven closed cubic Bezier paths in a 90 x 90 square. Each character is one
// coordinate (code - 39); "'" ends a path, a second "'" ends the outline.
constexpr std::string_view OutlineText =
    "6m2o1v7{;~E|DvCq:k6m'bhbkcqhsmurnnhkdbdbh'L/U/T)a+n-q7sFtM{NtVga;M8A55@/"
    "L/'DM>H:A?>D;LCRJWPWU`X`Y`[_]h`bj^mSuFt>j3ZDPDM':r;s<t>t?q@oEoFnElDk>k<n:r'"
    "bmdmelfkgkiminhpdrbraqanbm'bmcncqbr]r[oYlZj[i]i^k_mbm''";

// Paths whose final point starts before this offset are filled as a
// checkerboard, the rest solid.
constexpr int32_t CHECKER_END = 73;

constexpr int32_t SAMPLES_PER_PIXEL = 4;  // Bezier steps per segment per pixel of size
constexpr int32_t BAND_ROWS = 6;          // pixel rows in one sixel
constexpr uint8_t SIXEL_BASE = 63;        // "?": a sixel with no pixel set
constexpr uint8_t GRAPHICS_NEW_LINE = '-';

// Zero bytes after BandText, its terminator first: the weaver reads runs a
// word (eight characters) at a time and must find defined bytes there.
constexpr int32_t BAND_TEXT_ZEROS = 1 + 8;

// PictureBuffer during one attempt, for the attempt's size:
// - from byte 0, room for the longest band text, which the encoder writes
//   while it still reads pixels;
// - from picture_bitmap_offset, the bitmap: row y of `size` pixels is
//   picture_row_bytes(size) bytes (whole 64-bit words), pixel x is bit x % 8 of
//   byte x / 8 of its row on every machine (the rasteriser writes whole words
//   little-endian, see driver/bytes.h), and rows continue six past the
//   picture, so that the last band reads zeros;
// - from picture_span_offset, the SpanTable of the path being drawn: a pair
//   first_x, last_x of 32-bit integers per pixel row;
// - from picture_parameter_offset, the 4 * size sample parameters
//   t = k / (size * 4.0), the same for every segment, computed once a draw.
// IndexBuffer meanwhile holds the weaver's table of wall positions.
int32_t picture_row_bytes(int32_t size);
int64_t picture_bitmap_offset(int32_t size);
int64_t picture_span_offset(int32_t size);
int64_t picture_parameter_offset(int32_t size);
int64_t picture_bytes_needed(int32_t size);
uint8_t* picture_bitmap(const RunState& state);
int32_t* span_table(RunState& state);
double* parameter_table(RunState& state);
uint8_t pixel_at(const RunState& state, int32_t x, int32_t y);

// The paths of OutlineText, read at compile time: where each starts and
// whether it is filled as a checkerboard. A coordinate is a character above
// "'"; a path goes on while the character after a point is one.
struct PathInfo {
  int32_t start = 0;
  bool checkerboard = false;
};

// Offset of the final point of the path that starts at `start`.
constexpr int32_t final_point_of(int32_t start) {
  int32_t point = start;
  while (OutlineText[point + 2] > '\'') point += 6;
  return point;
}

constexpr int32_t count_paths() {
  int32_t count = 0;
  for (int32_t at = 0; OutlineText[at] > '\''; at = final_point_of(at) + 3) ++count;
  return count;
}

constexpr int32_t PATH_COUNT = 7;
static_assert(count_paths() == PATH_COUNT);

constexpr std::array<PathInfo, PATH_COUNT> PATHS = [] {
  std::array<PathInfo, PATH_COUNT> paths{};
  int32_t at = 0;
  for (PathInfo& path : paths) {
    path.start = at;
    path.checkerboard = final_point_of(at) < CHECKER_END;
    at = final_point_of(at) + 3;
  }
  return paths;
}();

// The attempt store in PictureBuffer, for the attempt's size: the 4 * size
// sample parameters, then PATH_COUNT SpanTables (a pair first_x, last_x of
// 32-bit integers per pixel row), then room for one band's text and its
// zero bytes. outline_store_bytes(max_size) covers every size tried.
int64_t outline_store_bytes(int32_t size);
double* outline_parameters(const RunState& state);
int32_t* path_spans(const RunState& state, int32_t path);
uint8_t* band_buffer(const RunState& state);

// Samples every path of the outline at state.size into its SpanTable and
// raises state.max_row to the lowest sampled row. The pixels are never
// stored: a band's text follows from the spans of its six rows.
void sample_outline(RunState& state);

// Columns begin..end - 1 of one band: even columns hold the sixel `even`, odd
// columns `odd` (equal where no checkerboard row is involved).
struct BandInterval {
  int32_t begin = 0;
  int32_t end = 0;
  uint8_t even = SIXEL_BASE;
  uint8_t odd = SIXEL_BASE;
};
// A band of six rows has at most two span ends per row and path, so at most
// that many intervals between them, and one before the first.
constexpr int32_t MAX_BAND_INTERVALS = 2 * BAND_ROWS * PATH_COUNT + 1;

// The band whose top row is `top`, after sample_outline, as intervals that
// cover its text from column 0 up to its last set pixel (none for an empty
// band); returns their number.
int32_t band_intervals(const RunState& state, int32_t top, BandInterval* intervals);

// Writes the band's text, "-" included, at `out`; returns its length.
int32_t write_band(const RunState& state, int32_t top, uint8_t* out);

// Clears the bitmap for state.size: the only bytes that must be zero before a
// draw (the span table is cleared per path, the parameters are written).
void clear_picture(RunState& state);

// Draws the outline at state.size into the cleared bitmap and raises
// state.max_row to the lowest sampled row.
void draw_outline(RunState& state);

// Pieces of the sampler, exposed for tests: the coordinate at state.t of the
// segment whose start coordinate is at read_cursor; the scaled value of the
// character `offset` places after read_cursor; a + (b - a) * t.
double bezier_coord(RunState& state);
double outline_value(RunState& state, int32_t offset);
double lerp(RunState& state, double a, double b);

// Writes BandText for the drawn picture from the first byte of PictureBuffer,
// followed by BAND_TEXT_ZEROS zero bytes; write_cursor ends on the first.
void encode_bands(RunState& state);

}  // namespace sixmaze::picture
