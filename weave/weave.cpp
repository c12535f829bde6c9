// Weaving: the header goes at the start of the first line, the band data on
// the wall positions after it in index order, and "$" on every wall position
// left before the two that the string terminator takes.
#include "weave/weave.h"

#include <cstdio>
#include <cstring>

#include "picture/picture.h"

namespace sixmaze::weave {

namespace {

// Length of the run of the character at read_cursor, capped at MAX_RUN.
int32_t run_length(const RunState& state) {
  const uint8_t c = *state.read_cursor;
  int32_t n = 0;
  while (state.read_cursor[n] == c && n <= MAX_RUN - 1) ++n;
  return n;
}

// Wall positions from write_cursor to the next separator.
int32_t wall_stretch(const RunState& state) {
  return static_cast<int32_t>(
      std::strcspn(reinterpret_cast<const char*>(state.write_cursor), SEPARATOR_SET));
}

void copy_one(RunState& state) {
  *state.write_cursor++ = *state.read_cursor++;
}

uint8_t digit(int32_t value) {
  return static_cast<uint8_t>('0' + value);
}

int32_t fit_limit(const RunState& state) {
  return state.cells - 3;
}

}  // namespace

// A token is written only where it is shorter than the run and its 3 or 4
// bytes fit the wall stretch, so it never straddles a separator.
void emit_run(RunState& state) {
  if (*state.read_cursor == picture::GRAPHICS_NEW_LINE) return copy_one(state);
  int32_t n = run_length(state);
  if (n <= 3) return copy_one(state);
  const int32_t stretch = wall_stretch(state);
  if (stretch <= 2) return copy_one(state);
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

int32_t skip_separators(RunState& state) {
  state.write_cursor +=
      std::strspn(reinterpret_cast<const char*>(state.write_cursor), SEPARATOR_SET);
  state.fits = grid_index(state, state.write_cursor) < fit_limit(state) ? 1 : 0;
  return state.fits;
}

namespace {

void write_header(RunState& state) {
  char* grid = reinterpret_cast<char*>(state.text_grid);
  const int length =
      std::snprintf(grid, static_cast<size_t>(state.stride), SIXEL_HEADER, state.size, state.size);
  state.text_grid[length] = WALL_MARK;  // over snprintf's zero byte
  state.write_cursor = state.text_grid + length;
}

}  // namespace

int32_t weave_picture(RunState& state) {
  write_header(state);
  state.read_cursor = state.picture_buffer;
  state.fits = 1;
  while (*state.read_cursor != 0) {
    emit_run(state);
    if (skip_separators(state) == 0) return 0;
  }
  do {
    skip_separators(state);
    *state.write_cursor++ = CARRIAGE_RETURN;
  } while (grid_index(state, state.write_cursor) < fit_limit(state));
  return state.fits;
}

}  // namespace sixmaze::weave
