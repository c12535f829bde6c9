// Picture weaver: writes the sixel header and the band data, with repeat
// tokens, into the wall positions of the maze text, never over a space or
// line feed, fills the rest with "$" and reports whether the picture fitted.
#pragma once

#include <cstdint>
#include <span>

#include "driver/sixmaze.h"

namespace sixmaze::weave {

// ESC P q, raster attributes 1:1 size x size, colour register 1 white, select it.
constexpr char SIXEL_HEADER[] = "\x1bPq\"1;1;%d;%d#1;2;100;100;100#1";

// ESC "\", the string terminator that ends the image: the run driver writes
// it on the last two wall positions of the text (the last line is all wall),
// which data or "$" must leave free.
constexpr char STRING_TERMINATOR[] = "\x1b\\";
constexpr int32_t TERMINATOR_POSITIONS = sizeof STRING_TERMINATOR - 1;

constexpr int32_t MAX_RUN = 99;  // a repeat count has at most two digits
constexpr uint8_t REPEAT_INTRODUCER = '!';
constexpr uint8_t CARRIAGE_RETURN = '$';  // sixel no-op at a band's left edge

// Bytes of the wall table (RunState::wall_stretches): an entry for every
// position the text may have, and room for the wide stores of a line's last
// positions.
constexpr int32_t WALL_TABLE_SLACK = 16;
inline int64_t wall_table_bytes(const RunState& state) {
  return int64_t{state.cells} + WALL_TABLE_SLACK;
}

// Counts the wall positions of the maze text (wall_count) and records each
// one's room by its entry (its rank among the wall positions): how many
// positions of its wall stretch lie from it on, as the repeat tokens see
// them: 4 for four or more, 3 for three, 1 for one or two (a token needs
// three), which is also the positions that the token of a long run takes
// there. The separators never change between attempts, so this runs once
// per maze text, and again after a weave that writes.
void measure_walls(RunState& state);

// What a weave does with the tokens it works out: count the wall positions
// they take (a probe's verdict), or also write them into the wall table.
enum class Output : uint8_t { COUNT, WRITE };

// The one fit limit, in entries: the data and "$" fit while they stay below
// it, and a weave that fitted leaves write_cursor on it, where the
// terminator goes.
int32_t fit_limit(const RunState& state);

// Weaves the picture sampled at state.size: the header, then its bands from
// the top, run by run, through the wall positions. Returns the fits flag (1
// or 0). Counting stops as soon as the data are out of room, and needs no
// sampling where even the longest data a picture of that size can have fit.
// Writing, on a fit, leaves the header, the data and "$" by entry in the
// wall table, over the rooms (which measure_walls must build again before
// another weave), up to write_cursor, the entry where the terminator goes.
int32_t weave_picture(RunState& state, Output output);

// The woven bytes by entry (the wall table after a writing weave), from
// `entry` on, into the wall positions of `lines`, whole lines of the maze
// text in order, up to wall_count entries. Returns the entry after the last
// placed.
int32_t place_woven_bytes(RunState& state, std::span<uint8_t> lines, int32_t entry);

}  // namespace sixmaze::weave
