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

// The wall stretch at p, counted only up to `cap`: emit_run tells apart
// stretches of 2 or less, 3, and 4 or more.
int32_t stretch_up_to(const uint8_t* p, int32_t cap) {
  int32_t n = 0;
  while (n < cap && p[n] != 0 && !is_separator(p[n])) ++n;
  return n;
}

// Length of the run of the character at `run`, capped at MAX_RUN.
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

uint8_t digit(int32_t value) { return static_cast<uint8_t>('0' + value); }

// One call of emit_run on the two cursors (kept in locals by the hot loop).
// `stretch` measures the wall stretch at `write`, exactly or up to four.
template <typename Stretch>
void emit_item(const uint8_t*& read, uint8_t*& write, Stretch stretch) {
  const uint8_t c = *read;
  int32_t length;
  if (c == picture::GRAPHICS_NEW_LINE || !long_run(read) || (length = stretch(write)) <= 2) {
    *write++ = *read++;
    return;
  }
  int32_t n = run_length(read);
  *write++ = REPEAT_INTRODUCER;
  if (length >= 4 && n >= 10) {
    *write++ = digit(n / 10);
    *write++ = digit(n - 10 * (n / 10));
  } else {
    if (n > 9) n = 9;
    *write++ = digit(n);
  }
  read += n;
  *write++ = c;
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
    *p = is_separator(*p) ? *p : CARRIAGE_RETURN;
  }
  state.write_cursor = end;
  state.fits = 1;
}

// Run of equal kind (wall or separator) from each index below cells - 1,
// capped at 255: a capped run simply continues in the next entry.
uint8_t* run_table(const RunState& state) { return state.text_grid + state.cells + 1; }

constexpr int32_t MAX_TABLE_RUN = 255;

}  // namespace

// One pass from the end: a run grows while the kind stays the same.
void index_separators(RunState& state) {
  const uint8_t* text = state.text_grid;
  uint8_t* runs = run_table(state);
  int32_t run = 1;  // index cells - 1 is the last line feed
  bool separator = true;
  for (int32_t i = state.cells - 2; i >= 0; --i) {
    const bool here = is_separator(text[i]);
    run = here == separator && run < MAX_TABLE_RUN ? run + 1 : 1;
    separator = here;
    runs[i] = static_cast<uint8_t>(run);
  }
}

// A token is written only where it is shorter than the run and its 3 or 4
// bytes fit the wall stretch, so it never straddles a separator.
void emit_run(RunState& state) {
  emit_item(state.read_cursor, state.write_cursor, stretch_at);
}

int32_t skip_separators(RunState& state) {
  state.write_cursor += std::strspn(as_text(state.write_cursor), SEPARATOR_SET);
  state.fits = grid_index(state, state.write_cursor) < state.cells - 3 ? 1 : 0;
  return state.fits;
}

// The token loop: emit_run, then skip_separators and the fit check, on local
// cursors, a wall stretch at a time. Inside a stretch the next position is a
// wall, so only the fit limit matters; emit_run needs the stretch only up to
// four positions, read from the text itself; separators are jumped with the
// run table. A position at or past the fit limit stays there after any skip,
// so it is tested first.
int32_t weave_picture(RunState& state) {
  write_header(state);
  const uint8_t* read = state.picture_buffer;
  uint8_t* write = state.write_cursor;
  uint8_t* const grid = state.text_grid;
  const uint8_t* const runs = run_table(state);
  const uint8_t* const fit_limit = grid + state.cells - 3;
  const auto stretch = [](const uint8_t* p) { return stretch_up_to(p, 4); };
  int32_t fits = 1;
  while (*read != 0) {
    const uint8_t* const stretch_end = write + runs[write - grid];
    const uint8_t* const limit = stretch_end < fit_limit ? stretch_end : fit_limit;
    do {
      emit_item(read, write, stretch);
    } while (write < limit && *read != 0);
    if (write >= fit_limit) {
      fits = 0;
      break;
    }
    while (is_separator(*write)) write += runs[write - grid];
    if (write >= fit_limit) {
      fits = 0;
      break;
    }
  }
  state.read_cursor = read;
  state.write_cursor = write;
  state.fits = fits;
  if (fits) fill_carriage_returns(state);
  return state.fits;
}

}  // namespace sixmaze::weave
