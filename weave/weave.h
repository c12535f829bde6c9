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

// Lists the wall positions of the maze text in index order (WallTable, in
// IndexBuffer, ended by an entry for index cells) and sets wall_count. The
// separators never change between attempts, so this runs once per maze text;
// weave_picture needs it.
void index_walls(RunState& state);

// Moves one BandText character, or one run as "!<count><char>", from
// read_cursor to write_cursor.
void emit_run(RunState& state);

// Advances write_cursor past spaces and line feeds; sets and returns the fits
// flag: 1 while write_cursor stays below index cells - 3.
int32_t skip_separators(RunState& state);

// Weaves the current attempt; returns the fits flag.
int32_t weave_picture(RunState& state);

}  // namespace sixmaze::weave
