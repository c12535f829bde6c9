// Internal to the weaver and its tests: the header, the token rule and the
// one consumer of runs that both counts and writes a weave.
#pragma once

#include <cstdint>

#include "driver/byte_lanes.h"
#include "picture/picture.h"
#include "weave/weave.h"

namespace sixmaze::weave {

// Writes SIXEL_HEADER with `size` (positive) for each "%d", as printf
// would, without printf, whose machinery costs a short run more than the
// whole header. Returns the length.
constexpr int32_t HEADER_ROOM = sizeof SIXEL_HEADER + 2 * 10;
int32_t format_header(char (&out)[HEADER_ROOM], int32_t size);

// What one step of the weave writes for a run of `run` equal characters
// (none of them "-") at a wall position with `room` positions up to the next
// separator (counted up to four, or the wall table's room, which gives the
// same tokens): a repeat token "!<count><char>" where the
// run and the stretch allow one, else the character alone.
struct Token {
  int32_t positions;  // wall positions taken: 1, 3 or 4
  int32_t consumed;   // characters of the run it stands for
};
constexpr Token SINGLE = {1, 1};
// Worked out by arithmetic rather than branches: the stretch lengths at
// successive tokens follow the maze, which no branch predictor learns.
constexpr Token token_for(int32_t run, int32_t room) {
  const int32_t n = run < MAX_RUN ? run : MAX_RUN;
  const int32_t one_digit = n < 9 ? n : 9;
  const int32_t repeat = run >= 4 && room >= 3;  // a token at all
  const int32_t two_digits = repeat & (room >= 4) & (n >= 10);
  return {1 + 2 * repeat + two_digits, 1 + repeat * (one_digit - 1) + two_digits * (n - one_digit)};
}

// A weave in progress, by entries (ranks among the wall positions): `entry`
// is the next one free, after the header and the data so far, and the data
// fit while it stays below `limit`. A writing weave writes each entry's byte
// at table[entry], over the stretch that entry had: every entry's stretch is
// read before its byte is written. Runs of equal characters may arrive in
// pieces; the one still open is `run_char` times `run_length`.
struct Weaver {
  int32_t entry = 0;
  int32_t limit = 0;
  uint8_t* table = nullptr;  // wall_stretches
  bool writing = false;
  uint8_t run_char = 0;
  int32_t run_length = 0;
};

// The weave of state.size before its data: the header counted, and for a
// writing weave written, on the first entries (all in the first line).
Weaver start_weave(RunState& state, Output output);

// A run of n equal sixel characters: tokens where the stretch allows, single
// copies where it does not, the last one to three characters singly. Stops
// looking for tokens once out of room, since the verdict is made.
void emit_run(Weaver& w, uint8_t c, int32_t n);

// Pieces of a band's runs, in column order: `count` copies of c; `count`
// (two or more) alternating characters from `first` on, whose neighbours
// differ from them; the band's end, which closes its last run and writes
// its "-"; and the end of data that do not end with a band.
void add_run(Weaver& w, uint8_t c, int32_t count);
void add_alternating(Weaver& w, uint8_t first, uint8_t second, int32_t count);
void end_band(Weaver& w);
void end_data(Weaver& w);

// One band's intervals as those pieces, then its end.
void weave_band(Weaver& w, const picture::Band& band);

inline bool in_room(const Weaver& w) {
  return w.entry < w.limit;
}

// The two byte passes over the text come in two forms with the same results:
// PORTABLE on every target, and BYTE_LANES, sixteen positions at a time
// with byte shuffles, where has_byte_lanes() (driver/byte_lanes.h) says
// this build and processor have it. measure_walls and the state's
// place_woven_bytes take the fastest form there is.
enum class Form : uint8_t { PORTABLE, BYTE_LANES };
void measure_walls(RunState& state, Form form);

// The bytes of `woven` from `entry` on, up to entry `count`, into the wall
// positions of `text` (lines of maze text) in index order. Returns the entry
// after the last placed.
int32_t place_woven_bytes(std::span<uint8_t> text, const uint8_t* woven, int32_t entry,
                          int32_t count, Form form);

// After data that fit: "$" on every entry left before the limit;
// write_cursor ends on the limit, the entry where the terminator goes.
// Returns 1, the fits flag.
int32_t finish_weave(RunState& state, const Weaver& w);

}  // namespace sixmaze::weave
