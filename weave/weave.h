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

// Moves one BandText character, or one run as "!<count><char>", from
// read_cursor to write_cursor.
void emit_run(RunState& state);

// Advances write_cursor past spaces and line feeds; sets and returns the fits
// flag: 1 while write_cursor stays below index cells - 3.
int32_t skip_separators(RunState& state);

// The fits flag of the picture sampled at state.size (picture::sample_outline)
// or of a whole BandText, computed from the wall stretches without writing
// anything: what weaving it would return.
int32_t outline_fits(const RunState& state);
int32_t text_fits(const RunState& state, const uint8_t* bands);

// Weaves the header and the band text into TextGrid and returns the fits flag:
// weave_picture the BandText at the start of PictureBuffer, weave_outline the
// bands of the picture sampled at state.size, written a band at a time.
int32_t weave_picture(RunState& state);
int32_t weave_outline(RunState& state);

}  // namespace sixmaze::weave
