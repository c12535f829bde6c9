// The weave written straight from its rules, for comparison with the
// program's: the header, then one emit_run and one skip_separators at a
// time, then "$" up to the fit limit, reading a whole BandText. Beside it,
// the program's own weave and counted verdict of such a whole BandText,
// fed to the program's weaver piece by piece.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "driver/sixmaze.h"
#include "picture/picture.h"
#include "weave/internal.h"

namespace sixmaze::test {

// The bytes a weave passes over and never writes, space and line feed, as a
// character set for strspn and strcspn.
constexpr char SEPARATOR_SET[] = " \n";

// Index of a position in TextGrid.
inline int32_t grid_index(const RunState& state, const uint8_t* p) {
  return static_cast<int32_t>(p - state.text_grid);
}

struct ReferenceWeave {
  RunState& state;
  const uint8_t* read_cursor = nullptr;
  uint8_t* write_cursor = nullptr;
  int32_t fits = 0;

  const char* at_write() const { return reinterpret_cast<const char*>(write_cursor); }

  void copy_one() { *write_cursor++ = *read_cursor++; }

  // One character, or one run of four or more as "!<count><char>" where the
  // wall stretch at write_cursor holds it.
  void emit_run() {
    const uint8_t c = *read_cursor;
    if (c == picture::GRAPHICS_NEW_LINE) return copy_one();
    int32_t n = 0;
    while (read_cursor[n] == c && n <= 98) ++n;
    if (n <= 3) return copy_one();
    const auto stretch = static_cast<int32_t>(std::strcspn(at_write(), SEPARATOR_SET));
    if (stretch <= 2) return copy_one();
    *write_cursor++ = weave::REPEAT_INTRODUCER;
    if (stretch >= 4 && n >= 10) {
      *write_cursor++ = static_cast<uint8_t>('0' + n / 10);
      *write_cursor++ = static_cast<uint8_t>('0' + (n - 10 * (n / 10)));
    } else {
      if (n > 9) n = 9;
      *write_cursor++ = static_cast<uint8_t>('0' + n);
    }
    read_cursor += n - 1;
    copy_one();
  }

  int32_t skip_separators() {
    write_cursor += std::strspn(at_write(), SEPARATOR_SET);
    fits = grid_index(state, write_cursor) < state.cells - 3 ? 1 : 0;
    return fits;
  }

  int32_t weave(const uint8_t* bands) {
    char* grid = reinterpret_cast<char*>(state.text_grid);
    const int header = std::snprintf(grid, static_cast<size_t>(state.stride), weave::SIXEL_HEADER,
                                     state.size, state.size);
    state.text_grid[header] = WALL_MARK;
    write_cursor = state.text_grid + header;
    read_cursor = bands;
    fits = 1;
    while (*read_cursor != 0) {
      emit_run();
      if (!skip_separators()) return 0;
    }
    do {
      fits = skip_separators();
      *write_cursor++ = weave::CARRIAGE_RETURN;
    } while (grid_index(state, write_cursor) < state.cells - 3);
    return fits;
  }
};

// Weaves `bands` (a BandText followed by its zero bytes) as the reference
// does; leaves the write cursor in state.write_cursor.
inline int32_t reference_weave(RunState& state, const uint8_t* bands) {
  ReferenceWeave weave{state};
  const int32_t fits = weave.weave(bands);
  state.write_cursor = weave.write_cursor;
  return fits;
}

// Feeds a whole BandText to the program's weaver in the pieces the band
// reader gives: runs of one character, and stretches of two alternating
// characters, which the weaver takes as a whole. Returns the fits flag.
inline int32_t program_weave(RunState& state, const uint8_t* bands, weave::Output output) {
  weave::measure_walls(state);
  weave::Weaver w = weave::start_weave(state, output);
  for (const uint8_t* at = bands; *at != 0;) {
    const uint8_t a = at[0];
    const uint8_t b = at[1];
    if (a == picture::GRAPHICS_NEW_LINE) {
      weave::end_band(w);
      ++at;
      continue;
    }
    int32_t length = 1;
    if (b == a) {
      while (at[length] == a) ++length;
      weave::add_run(w, a, length);
    } else if (b != 0 && b != picture::GRAPHICS_NEW_LINE) {
      while (at[length] == (length & 1 ? b : a)) ++length;
      weave::add_alternating(w, a, b, length);
    } else {
      weave::add_run(w, a, 1);
    }
    at += length;
  }
  weave::end_data(w);
  if (!weave::in_room(w)) return 0;
  return output == weave::Output::WRITE ? weave::finish_weave(state, w) : 1;
}

// The program's weave of a whole BandText; on a fit, the text and the write
// cursor as the reference leaves them.
inline int32_t weave_band_text(RunState& state, const uint8_t* bands) {
  return program_weave(state, bands, weave::Output::WRITE);
}

// The program's counted verdict for a whole band text.
inline int32_t counted_fit(RunState& state, const uint8_t* bands) {
  return program_weave(state, bands, weave::Output::COUNT);
}

}  // namespace sixmaze::test
