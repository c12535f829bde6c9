// The weave written straight from its rules, for comparison with the
// program's: the header, then one emit_run and one skip_separators at a
// time, then "$" up to the fit limit, reading a whole BandText, in a maze
// text of its own. Beside it, the program's own weave and counted verdict of
// such a whole BandText, fed to the program's weaver piece by piece, and the
// maze text moved into and out of the program's maze bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/sixmaze.h"
#include "maze/maze.h"
#include "picture/picture.h"
#include "weave/internal.h"

namespace sixmaze::test {

// A maze text of the state's dimensions (`cells` bytes: a space for a
// passage, a line feed ending each line, any other byte a wall) into
// state.maze_bits.
inline void load_maze_text(RunState& state, const uint8_t* text) {
  const int32_t words = state.cave_row_words;
  std::fill(state.maze_bits, state.maze_bits + int64_t{state.height} * words, 0);
  for (int32_t y = 0; y < state.height; ++y) {
    for (int32_t x = 0; x < state.width; ++x) {
      if (text[y * state.stride + x] != ' ') continue;
      state.maze_bits[y * words + x / maze::WORD_BITS] |= uint64_t{1} << (x % maze::WORD_BITS);
    }
  }
}

// The maze text of state.maze_bits, `cells` bytes and a zero byte.
inline std::vector<uint8_t> maze_text(const RunState& state) {
  std::vector<uint8_t> text(static_cast<size_t>(state.cells) + maze::TEXT_LINES_SLACK);
  maze::write_text_lines(state, 0, state.height, text.data());
  text.resize(static_cast<size_t>(state.cells) + 1);
  text.back() = 0;
  return text;
}

// The maze text with the woven bytes by entry, up to write_cursor, on its
// wall positions: what a fitting weave prints but the terminator.
inline std::vector<uint8_t> woven_text(const RunState& state) {
  std::vector<uint8_t> text = maze_text(state);
  weave::place_woven_bytes({text.data(), static_cast<size_t>(state.cells)}, state.wall_stretches, 0,
                           state.write_cursor, weave::Form::PORTABLE);
  return text;
}

// The bytes a weave passes over and never writes, space and line feed, as a
// character set for strspn and strcspn.
constexpr char SEPARATOR_SET[] = " \n";

// The reference weaves into `grid`, a maze text of `cells` bytes and a zero
// byte.
struct ReferenceWeave {
  RunState& state;
  uint8_t* grid = nullptr;
  const uint8_t* read_cursor = nullptr;
  uint8_t* write_cursor = nullptr;
  int32_t fits = 0;

  int32_t index(const uint8_t* p) const { return static_cast<int32_t>(p - grid); }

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
    fits = index(write_cursor) < state.cells - 3 ? 1 : 0;
    return fits;
  }

  int32_t weave(const uint8_t* bands) {
    const int header =
        std::snprintf(reinterpret_cast<char*>(grid), static_cast<size_t>(state.stride),
                      weave::SIXEL_HEADER, state.size, state.size);
    grid[header] = WALL_MARK;
    write_cursor = grid + header;
    read_cursor = bands;
    fits = 1;
    while (*read_cursor != 0) {
      emit_run();
      if (!skip_separators()) return 0;
    }
    do {
      fits = skip_separators();
      *write_cursor++ = weave::CARRIAGE_RETURN;
    } while (index(write_cursor) < state.cells - 3);
    return fits;
  }
};

// Weaves `bands` (a BandText followed by its zero bytes) into `text` (a maze
// text and its zero byte) as the reference does. Returns the fits flag.
inline int32_t reference_weave(RunState& state, std::vector<uint8_t>& text, const uint8_t* bands) {
  ReferenceWeave weave{state, text.data()};
  return weave.weave(bands);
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

// The program's weave of a whole BandText; on a fit, woven_text is the text
// the reference leaves.
inline int32_t weave_band_text(RunState& state, const uint8_t* bands) {
  return program_weave(state, bands, weave::Output::WRITE);
}

// The program's counted verdict for a whole band text.
inline int32_t counted_fit(RunState& state, const uint8_t* bands) {
  return program_weave(state, bands, weave::Output::COUNT);
}

}  // namespace sixmaze::test
