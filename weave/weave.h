// Picture weaver: writes the sixel header and BandText, with repeat tokens,
// into the wall positions of the maze text, never over a space or line feed,
// fills the rest with "$" and reports whether the picture fitted.
#pragma once

#include <cstdint>

#include "driver/sixmaze.h"

namespace sixmaze::weave {

// ESC P q, raster attributes 1:1 size x size, colour register 1 white, select it.
constexpr char SIXEL_HEADER[] = "\x1bPq\"1;1;%d;%d#1;2;100;100;100#1";

constexpr int32_t MAX_RUN = 99;  // a repeat count has at most two digits
constexpr uint8_t REPEAT_INTRODUCER = '!';
constexpr uint8_t CARRIAGE_RETURN = '$';  // sixel no-op at a band's left edge

// Counts the wall positions of the maze text (wall_count) and records each
// one's wall stretch, counted up to four, for the verdicts. The separators
// never change between attempts, so this runs once per maze text.
void measure_walls(RunState& state);

// The fits flag (1 or 0) of the picture at state.size, counted from the wall
// stretches without writing anything: what weave_outline would return. It
// samples the outline itself, from the top, only as far as it counts, and not
// at all where even the longest data a picture of that size can have fit.
int32_t outline_fits(RunState& state);

// Weaves the header and the bands of the picture sampled at state.size into
// the wall positions of TextGrid, a band at a time, then "$" on the rest;
// leaves write_cursor where the terminator goes and returns the fits flag.
int32_t weave_outline(RunState& state);

}  // namespace sixmaze::weave
