// Picture renderer: samples the built-in outline at `size` pixels into one
// span table per path, and writes the sixel band text of any band from those
// spans, so that no bitmap of the picture is ever stored.
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::picture {

constexpr int32_t PATH_COUNT = 7;           // closed paths in the built-in outline
constexpr int32_t BAND_ROWS = 6;            // pixel rows in one sixel
constexpr uint8_t SIXEL_BASE = 63;          // "?": a sixel with no pixel set
constexpr uint8_t GRAPHICS_NEW_LINE = '-';  // ends every band
// Zero bytes a reader may find after a band's text, its terminator first:
// the weaver reads runs a word (eight characters) at a time.
constexpr int32_t BAND_TEXT_ZEROS = 1 + 8;

// Bytes of PictureBuffer for attempts at every size below `max_size`.
int64_t outline_store_bytes(int32_t max_size);

// The outline is drawn in a square of this many units a side.
constexpr double OUTLINE_UNITS = 90.0;

// Sets up an attempt at `size` pixels: size and scale (outline units to
// pixels), no path sampled yet; sampling then starts max_row afresh.
void prepare_attempt(RunState& state, int32_t size);

// Samples every path of the outline at state.size into its span table in
// PictureBuffer and raises state.max_row to the lowest sampled row.
void sample_outline(RunState& state);

// The same a path at a time, for a reader that goes down the bands and may
// stop early: start_sampling clears the span tables and max_row, and
// sample_paths_through(state, row) samples every path not yet sampled that
// can reach a row up to `row`, so that rows 0 to `row` are complete.
void start_sampling(RunState& state);
void sample_paths_through(RunState& state, int32_t row);
// Whether a band whose top row is `top` exists: some sample reaches it or a
// path below it is still to be sampled.
bool band_exists(const RunState& state, int32_t top);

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

// The band whose top row is `top`, after sample_outline, as intervals that
// cover its text from column 0 up to its last set pixel (none for an empty
// band); returns their number.
int32_t band_intervals(const RunState& state, int32_t top, BandInterval* intervals);

// Room in PictureBuffer for one band's text and BAND_TEXT_ZEROS after it.
uint8_t* band_buffer(const RunState& state);

// Writes the band's text, "-" included, at `out`; returns its length.
int32_t write_band(const RunState& state, int32_t top, uint8_t* out);

}  // namespace sixmaze::picture
