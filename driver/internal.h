// Internal to the run driver and its tests: the steps of one run.
#pragma once

#include <cstdint>

#include "driver/driver.h"

namespace sixmaze::driver {

// The smallest picture size, the search's lower bound; it always fits.
constexpr int32_t MIN_PICTURE_SIZE = 6;

// atoi's grammar (leading white space, optional sign, digits, the rest
// ignored), saturating to INT32_MAX / INT32_MIN instead of overflowing.
int32_t parse_int(const char* text);

// Width and height from the command line; false when they are not accepted.
bool read_dimensions(RunState& state, int argc, char** argv);

// stride, cells and max_size from width and height.
void compute_sizes(RunState& state);

// Requests every buffer of the run; false (with none kept) when any is missing.
bool allocate_buffers(RunState& state);
void release_buffers(RunState& state);

// Maze generation: build_cave, link_regions, write_maze_text.
void generate_maze(RunState& state);

// Size search over try_size, then weave_fitting_size: leaves the weave of
// the largest size found to fit in the wall table.
void search_size(RunState& state);
// The verdict of one size, counted without writing.
int32_t try_size(RunState& state, int32_t size);
// Steps of the search: the size to try next (0 once the bounds are
// adjacent), and the bounds moved by the verdict of the attempt at state.size.
int32_t next_size(const RunState& state);
void take_verdict(RunState& state, int32_t fits);
// Weaves the picture at low_size, the largest size known to fit; returns
// the fits flag, which is therefore 1.
int32_t weave_fitting_size(RunState& state);

// Where the printed text is built, a chunk of lines (text_chunk_bytes) at a
// time: PictureBuffer, whose pages the attempts have touched. Its picture
// is done with once the final weave has written the wall table, and is
// forgotten here.
uint8_t* text_chunk(RunState& state);

// Writes the string terminator and prints the woven text to state.out; returns 0, or
// EXIT_WRITE_FAILED (with a message on standard error) when the write fails.
int32_t finish_output(RunState& state);

}  // namespace sixmaze::driver
