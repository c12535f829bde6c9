// Picture renderer: samples the built-in outline at `size` pixels into one
// span table per path, and gives the sixel bands of the picture from the top
// down, straight from those spans, so that no bitmap is ever stored.
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::picture {

constexpr int32_t PATH_COUNT = 7;           // closed paths in the built-in outline
constexpr int32_t BAND_ROWS = 6;            // pixel rows in one sixel
constexpr uint8_t SIXEL_BASE = 63;          // "?": a sixel with no pixel set
constexpr uint8_t GRAPHICS_NEW_LINE = '-';  // ends every band

// The outline is drawn in a square of this many units a side.
constexpr double OUTLINE_UNITS = 90.0;

// Whether this build's double arithmetic rounds as the source is written:
// the sampler's arithmetic on a small picture, run by the build and
// evaluated by the compiler as constants, which rounds each operation on its
// own. False for a build that fuses or takes reciprocals where the source
// cannot stop it (driver/strict_fp.h).
bool arithmetic_as_written();

// 64-bit words of PictureBuffer for attempts at every size below `max_size`.
int64_t outline_store_words(int32_t max_size);

// Sets up an attempt at `size` pixels: size and scale (outline units to
// pixels).
void prepare_attempt(RunState& state, int32_t size);

// Columns begin..end - 1 of one band: even columns hold the sixel `even`, odd
// columns `odd` (equal where no checkerboard row is involved).
struct BandInterval {
  int32_t begin = 0;
  int32_t end = 0;
  uint8_t even = SIXEL_BASE;
  uint8_t odd = SIXEL_BASE;
};
// Two span ends per row and path, and the interval before the first.
constexpr int32_t MAX_BAND_INTERVALS = 2 * BAND_ROWS * PATH_COUNT + 1;

// One band of the picture: its top row, and intervals that cover its text
// from column 0 up to its last set pixel (none for an empty band).
struct Band {
  int32_t top = 0;
  int32_t count = 0;
  BandInterval intervals[MAX_BAND_INTERVALS];
};

// The bands of the picture at state.size, from the top down. begin_bands
// starts at row 0, keeping what is already sampled at this size (the spans
// of the largest size known to fit, state.low_size, outlast the attempts at
// other sizes after it); next_band gives the next band (in PictureBuffer,
// valid until the next call), sampling the paths that reach it first, and
// null once past the last band.
// A reader may stop early: the paths below are then never sampled.
void begin_bands(RunState& state);
const Band* next_band(RunState& state);

// PictureBuffer was written by another stage (the cave bits share it): the
// band reader keeps nothing of it and clears its column tables again.
void forget_buffer(RunState& state);

}  // namespace sixmaze::picture
