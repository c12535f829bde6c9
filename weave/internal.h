// Internal to the weaver and its tests: the steps of a weave that writes,
// and the counter that gives a weave's verdict without writing.
#pragma once

#include <cstdint>

#include "weave/weave.h"

namespace sixmaze::weave {

// Writes SIXEL_HEADER with `size` (positive) for each "%d", as printf
// would, without printf, whose machinery costs a short run more than the
// whole header. Returns the length.
constexpr int32_t HEADER_ROOM = sizeof SIXEL_HEADER + 2 * 10;
int32_t format_header(char (&out)[HEADER_ROOM], int32_t size);

// What one step of the weave writes for a run of `run` equal characters
// (none of them "-") at a wall position with `room` positions up to the next
// separator (counted up to four): a repeat token "!<count><char>" where the
// run and the stretch allow one, else the character alone. The weave and
// the counted verdict both follow this rule.
struct Token {
  int32_t positions;  // wall positions taken: 1, 3 or 4
  int32_t consumed;   // characters of the run it stands for
};
constexpr Token SINGLE = {1, 1};
constexpr Token token_for(int32_t run, int32_t room) {
  if (run < 4 || room <= 2) return SINGLE;
  const int32_t n = run < MAX_RUN ? run : MAX_RUN;
  if (room >= 4 && n >= 10) return {4, n};  // two digits
  return {3, n < 9 ? n : 9};                // one digit
}

// The verdict of a weave without writing it: `entry` counts the wall
// positions that the header and the data written so far take, in the order
// the weave fills them; the data fit while it stays below `limit`.
struct Meter {
  int32_t entry = 0;
  int32_t limit = 0;
  const uint8_t* stretch = nullptr;  // wall_stretches
};

// The meter of a weave at state.size, before its data: the header's
// positions counted.
Meter start_meter(const RunState& state);

// A run of n equal sixel characters, as the weave writes it: tokens where the
// stretch allows, single copies where it does not, the last one to three
// characters singly. Stops early once out of room, since the verdict is made.
void meter_run(Meter& m, int32_t n);

// Runs of equal characters in a band, fed a piece at a time; a run never
// reaches across a "-", so each band starts afresh.
struct RunCounter {
  Meter& meter;
  uint8_t c = 0;
  int32_t n = 0;

  void add(uint8_t character, int32_t count) {
    if (character == c) {
      n += count;
      return;
    }
    meter_run(meter, n);
    c = character;
    n = count;
  }
  // `count` alternating characters: only the first and the last can join
  // a neighbour's run; the ones between are single copies.
  void add_alternating(uint8_t first, uint8_t last, int32_t count) {
    add(first, 1);
    meter_run(meter, n);
    meter.entry += count - 2;
    c = last;
    n = 1;
  }
  void end_band() {
    meter_run(meter, n);
    meter.entry += 1;  // the "-", always a single copy
    c = 0;
    n = 0;
  }
};

// The header at the start of the first line, then write_cursor on the first
// data position, the WALL_MARK after it.
void begin_weave(RunState& state);

// Weaves one piece of band text (ending in its zero bytes) at write_cursor;
// false when the data reach the fit limit. A piece ends at a band's end, so
// no run reaches into the next piece.
bool weave_text(RunState& state, const uint8_t* read);

// "$" on every wall position left before the fit limit; write_cursor ends
// on the limit, where the terminator goes. Returns 1, the fits flag.
int32_t finish_weave(RunState& state);

}  // namespace sixmaze::weave
