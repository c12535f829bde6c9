// Weaving: the header goes at the start of the first line, the band data on
// the wall positions after it in index order, and "$" on every wall position
// left before the two that the string terminator takes.
#include "weave/weave.h"

#include <cstdio>
#include <cstring>

#include "picture/picture.h"

namespace sixmaze::weave {

namespace {

const char* as_text(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

bool is_separator(uint8_t c) { return c == ' ' || c == '\n'; }

// Wall positions from p up to the next separator or the zero byte.
int32_t stretch_at(const uint8_t* p) {
  return static_cast<int32_t>(std::strcspn(as_text(p), SEPARATOR_SET));
}

// Length of the run of the character at read_cursor, capped at MAX_RUN.
int32_t run_length(const uint8_t* run) {
  const uint8_t c = *run;
  int32_t n = 0;
  while (run[n] == c && n <= MAX_RUN - 1) ++n;
  return n;
}

// At least four equal characters from `run` on (none of them the zero byte).
bool long_run(const uint8_t* run) {
  const uint8_t c = run[0];
  return run[1] == c && run[2] == c && run[3] == c;
}

void copy_one(RunState& state) { *state.write_cursor++ = *state.read_cursor++; }

uint8_t digit(int32_t value) { return static_cast<uint8_t>('0' + value); }

// emit_run with the wall stretch at write_cursor already known.
void emit_item(RunState& state, int32_t stretch) {
  const uint8_t* run = state.read_cursor;
  if (*run == picture::GRAPHICS_NEW_LINE || !long_run(run) || stretch <= 2) {
    return copy_one(state);
  }
  int32_t n = run_length(run);
  *state.write_cursor++ = REPEAT_INTRODUCER;
  if (stretch >= 4 && n >= 10) {
    *state.write_cursor++ = digit(n / 10);
    *state.write_cursor++ = digit(n - 10 * (n / 10));
  } else {
    if (n > 9) n = 9;
    *state.write_cursor++ = digit(n);
  }
  state.read_cursor += n - 1;
  copy_one(state);
}

void write_header(RunState& state) {
  char* grid = reinterpret_cast<char*>(state.text_grid);
  const int length = std::snprintf(grid, static_cast<size_t>(state.stride), SIXEL_HEADER,
                                   state.size, state.size);
  state.text_grid[length] = WALL_MARK;  // over snprintf's zero byte
  state.write_cursor = state.text_grid + length;
}

// "$" on every wall position from write_cursor through index cells - 4.
void fill_carriage_returns(RunState& state) {
  uint8_t* const end = state.text_grid + state.cells - 3;
  for (uint8_t* p = state.write_cursor; p < end; ++p) {
    if (!is_separator(*p)) *p = CARRIAGE_RETURN;
  }
  state.write_cursor = end;
  state.fits = 1;
}

}  // namespace

// A token is written only where it is shorter than the run and its 3 or 4
// bytes fit the wall stretch, so it never straddles a separator.
void emit_run(RunState& state) { emit_item(state, stretch_at(state.write_cursor)); }

int32_t skip_separators(RunState& state) {
  state.write_cursor += std::strspn(as_text(state.write_cursor), SEPARATOR_SET);
  state.fits = grid_index(state, state.write_cursor) < state.cells - 3 ? 1 : 0;
  return state.fits;
}

// The token loop works a wall stretch at a time: inside a stretch no
// separator needs skipping and the stretch left for emit_run is its distance
// to the stretch end, so only the fit limit (index cells - 3) is checked after
// each item. The result is that of emit_run and skip_separators in turn.
int32_t weave_picture(RunState& state) {
  write_header(state);
  state.read_cursor = state.picture_buffer;
  state.fits = 1;
  const uint8_t* const fit_limit = state.text_grid + state.cells - 3;
  while (*state.read_cursor != 0) {
    const uint8_t* const stretch_end = state.write_cursor + stretch_at(state.write_cursor);
    const uint8_t* const limit = stretch_end < fit_limit ? stretch_end : fit_limit;
    do {
      emit_item(state, static_cast<int32_t>(stretch_end - state.write_cursor));
    } while (state.write_cursor < limit && *state.read_cursor != 0);
    if (state.write_cursor < limit) break;  // data used up on a wall position
    if (skip_separators(state) == 0) return 0;
  }
  fill_carriage_returns(state);
  return state.fits;
}

}  // namespace sixmaze::weave
