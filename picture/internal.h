// Internal to the picture renderer and its tests: the outline itself, the
// layout of PictureBuffer during an attempt, and the sampler's rounding step.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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

// The curve stays inside the hull of its points, so no sample of a path lies
// above its smallest y value.
constexpr int32_t top_of(int32_t start) {
  int32_t top = OutlineText[start + 1] - CHAR_ORIGIN;
  for (int32_t i = 1; i <= 3 * segments_of(start); ++i) {
    const int32_t y = OutlineText[start + POINT_CHARS * i + 1] - CHAR_ORIGIN;
    top = y < top ? y : top;
  }
  return top;
}

constexpr int32_t count_paths() {
  int32_t count = 0;
  for (int32_t at = 0; OutlineText[at] > PATH_END; at = next_path(at)) ++count;
  return count;
}
static_assert(count_paths() == PATH_COUNT);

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

// The paths from the topmost down (by `top`), the order in which
// sample_paths_through takes them.
constexpr std::array<int32_t, PATH_COUNT> PATHS_TOP_DOWN = [] {
  std::array<int32_t, PATH_COUNT> order{};
  for (int32_t p = 0; p < PATH_COUNT; ++p) order[p] = p;
  for (int32_t i = 1; i < PATH_COUNT; ++i) {
    for (int32_t j = i; j > 0 && PATHS[order[j - 1]].top > PATHS[order[j]].top; --j) {
      const int32_t swapped = order[j];
      order[j] = order[j - 1];
      order[j - 1] = swapped;
    }
  }
  return order;
}();

// PictureBuffer during an attempt at state.size, as typed regions laid out
// one after the other (each a multiple of eight bytes long, in the byte
// order of the machine that runs the attempt, never shared with another):
// room for one band's text and its zero bytes; the band sweep's column
// tables, which every sweep leaves clear; the span tables of the PATH_COUNT
// paths, row by row: row y holds each path's pair first_x, last_x in turn
// (first_x 0: no span in that row). path_spans gives a path's pair in row 0;
// its pair in row y lies SPAN_ROW_INTS * y integers further.
constexpr int32_t SPAN_ROW_INTS = 2 * PATH_COUNT;
int32_t* path_spans(const RunState& state, int32_t path);

// The sixels of a band's columns from a sweep position on, from the paths
// that cover each of its rows there (bit 7 i + p: path p covers row top + i).
BandInterval sixels_of(uint64_t covering, int32_t top);

// Clears the column tables for the columns of state.size that no earlier
// attempt has cleared (clear_columns counts those that are), so that the
// buffer need not start clear and memory no attempt reaches stays untouched.
void clear_column_tables(RunState& state);

// a + (b - a) * t with each of its three operations rounded to double: the
// step of de Casteljau's construction whose rounding decides the pixels.
double lerp(double a, double b, double t);

}  // namespace sixmaze::picture
