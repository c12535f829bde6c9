// sixmaze: one run is a pipeline of stages over one RunState. Each stage is a
// free function of its subsystem that takes the state, reads some of its
// fields and buffers and writes others; nothing else passes between them.
//
//   stage                        reads                       writes
//   driver::read_dimensions      argv                        width, height
//   driver::compute_sizes        width, height               stride, cells, max_size,
//                                                            cave_row_words, chunk_lines
//   driver::allocate_buffers     the sizes                   every buffer below
//   maze::build_cave             random                      cave_bits: the cave at
//                                                            double height, folded
//                                                            (text_lines: a noise row,
//                                                            in the byte form)
//   maze::link_regions           cave_bits, random           cave_bits, flood_stack,
//                                                            flood_pending
//   maze::write_maze_text        cave_bits                   maze_bits: the maze text
//   weave::measure_walls         maze_bits (the portable     wall_stretches, wall_count
//                                form a line at a time in
//                                text_lines)
//   driver::search_size, for each probed size:
//     picture::prepare_attempt   -                           size, scale
//     weave::weave_picture,      wall_stretches, wall_count, (the probe's verdict)
//       counting                 the bands it counts, from the band reader
//                                (picture::begin_bands, next_band): picture_buffer,
//                                spans_size, segments_sampled, max_row,
//                                cleared_rows, band_top, clear_columns,
//                                span_region, other_*, low_size
//   then, at low_size, the largest size that fitted:
//     picture::prepare_attempt   -                           size, scale
//     weave::weave_picture,      the bands (as above; the    write_cursor,
//       writing                  spans of the probe at this  wall_stretches (used up:
//                                size kept), wall_stretches  the woven bytes by entry)
//   driver::finish_output        maze_bits, wall_stretches,  wall_stretches (the
//                                write_cursor, chunk_lines   terminator), picture_buffer
//                                                            (the picture done with): the
//                                                            woven text, a chunk of lines
//                                                            at a time; out
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/random.h"

namespace sixmaze {

// Byte of a wall position in the maze text, before the picture is woven in.
constexpr uint8_t WALL_MARK = 0x01;

// Limits of the command line.
constexpr int32_t MIN_WIDTH = 36;
constexpr int32_t MIN_HEIGHT = 12;
constexpr int32_t MAX_DIMENSION = 2047;

// The picture's bound: its square may hold this many pixels per text cell,
// a square of PICTURE_SIDE_PER_CELL pixels a side.
constexpr int32_t PICTURE_SIDE_PER_CELL = 12;
constexpr int32_t PIXELS_PER_CELL = PICTURE_SIDE_PER_CELL * PICTURE_SIDE_PER_CELL;

// The record of a run. Each field says which stage writes it and which read
// it; the buffers are allocated once, sized for the run, and never resized.
struct RunState {
  int32_t width = 0;           // read_dimensions; every stage
  int32_t height = 0;          // read_dimensions; every stage
  int32_t stride = 0;          // compute_sizes: width + 1, a line with its line feed; every stage
  int32_t cells = 0;           // compute_sizes: stride * height, bytes of the text; every stage
  int32_t max_size = 0;        // compute_sizes: bound of the sizes tried; search, picture layout
  int32_t cave_row_words = 0;  // compute_sizes: 64-bit words per cave row; the maze generator
  uint32_t seed = 0;           // run, from the command line or the address fallback; srand

  int32_t low_size = 0;    // search_size: largest size known to fit; weave_fitting_size
  int32_t high_size = 0;   // search_size: smallest size known not to fit
  int32_t size = 0;        // prepare_attempt: the attempt's picture side; picture, weave
  double scale = 0.0;      // prepare_attempt: size / OUTLINE_UNITS, units to pixels; sampler
  int32_t wall_count = 0;  // measure_walls: wall positions of the maze text; the verdicts

  // The band reader's progress (picture::begin_bands, next_band), in the span region of
  // PictureBuffer in use; other_* hold the same for the other region.
  int32_t spans_size = 0;        // the size whose spans the region holds, 0 for none
  int32_t segments_sampled = 0;  // segments sampled at spans_size, in the sampler's order
  int32_t max_row = 0;           // lowest pixel row of any sample at spans_size
  int32_t cleared_rows = 0;      // span rows from row 0 cleared at spans_size
  int32_t band_top = 0;          // top row of the next band to read
  int32_t clear_columns = 0;     // columns of the band sweep's tables known clear
  int32_t span_region = 0;       // the span region in use, 0 or 1
  int32_t other_spans_size = 0;
  int32_t other_segments_sampled = 0;
  int32_t other_max_row = 0;
  int32_t other_cleared_rows = 0;

  uint64_t* maze_bits = nullptr;       // height rows of cave_row_words words: the maze text, a
                                       // set bit a passage; in cave_bits, over the cave's OPEN
                                       // plane, once the maze text is written
  uint8_t* text_lines = nullptr;       // maze::text_lines_bytes: a line of the text, built from
                                       // maze_bits where a stage reads it, or a row of noise
  int32_t chunk_lines = 0;             // compute_sizes: lines printed at a time
  uint64_t* picture_buffer = nullptr;  // outline_store_words(max_size): spans, sweep; in the
                                       // cave_bits buffer after maze_bits, once the maze text
                                       // is written; then a chunk of the printed text
  uint8_t* wall_stretches = nullptr;  // weave::wall_table_bytes: each wall position's room (1, 3 or
                                      // 4); the final weave's bytes by entry
  uint64_t* cave_bits = nullptr;      // the cave as bits (maze/cave_bits.h)
  int32_t* flood_stack = nullptr;     // flood_stack_entries: tiles the flood has yet to visit
  uint64_t* flood_pending = nullptr;  // flood_stack_entries: each tile's rows waiting for it

  int32_t write_cursor = 0;  // weave_picture: the entry where the terminator goes; finish_output

  rng::Generator random;    // seeded by run; drawn by the maze generator only
  std::FILE* out = stdout;  // run's caller; usage line and finish_output
};

// A broken invariant of the program itself (never a bad input): prints what
// broke to standard error and ends the run with EXIT_INTERNAL_ERROR, before
// anything is printed to standard output.
constexpr int EXIT_INTERNAL_ERROR = 70;
[[noreturn]] void invariant_failed(const char* what);
inline void check_invariant(bool holds, const char* what) {
  if (!holds) invariant_failed(what);
}

}  // namespace sixmaze
