// Weaving: the header goes at the start of the first line, the band data on
// the wall positions after it in index order, and "$" on every wall position
// left before the two that the string terminator takes.
//
// The separators never change between attempts, so the wall positions are
// listed once (WallTable, in IndexBuffer): the k-th byte of woven data goes to
// the k-th wall position, a repeat token needs its 3 or 4 positions to be
// consecutive entries, and the fit test is a count of entries.
#include "weave/weave.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "driver/bytes.h"
#include "picture/picture.h"

namespace sixmaze::weave {

namespace {

const char* as_text(const uint8_t* p) {
  return reinterpret_cast<const char*>(p);
}

bool is_separator(uint8_t c) {
  return c == ' ' || c == '\n';
}

// Wall positions from p up to the next separator or the zero byte.
int32_t stretch_at(const uint8_t* p) {
  return static_cast<int32_t>(std::strcspn(as_text(p), SEPARATOR_SET));
}

constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;

// Length of the run of the character at `run`, capped at MAX_RUN, eight
// characters at a time: the first byte that differs from the run's character
// ends it. BandText is followed by BAND_TEXT_ZEROS zero bytes, so the words
// read past its end hold defined bytes, and its terminator always ends the
// run.
int32_t run_length(const uint8_t* run) {
  const uint64_t repeated = EVERY_BYTE * run[0];
  for (int32_t n = 0; n < MAX_RUN; n += 8) {
    const uint64_t differs = load_le64(run + n) ^ repeated;
    if (differs != 0) {
      const int32_t length = n + std::countr_zero(differs) / 8;
      return length < MAX_RUN ? length : MAX_RUN;
    }
  }
  return MAX_RUN;
}

// At least four equal characters from `run` on (none of them the zero byte).
bool long_run(const uint8_t* run) {
  uint32_t four;
  std::memcpy(&four, run, sizeof four);
  return four == 0x01010101u * run[0];
}

uint8_t digit(int32_t value) {
  return static_cast<uint8_t>('0' + value);
}

// One call of emit_run: writes at `write` and advances `read`; returns the
// number of bytes written (1, 3 or 4). `stretch()` gives the wall stretch at
// `write`, exactly or counted up to four, which is all the rule tells apart.
template <typename Stretch>
int32_t emit_item(const uint8_t*& read, uint8_t* write, Stretch stretch) {
  const uint8_t c = *read;
  int32_t length;
  if (c == picture::GRAPHICS_NEW_LINE || !long_run(read) || (length = stretch()) <= 2) {
    *write = *read++;
    return 1;
  }
  int32_t n = run_length(read);
  write[0] = REPEAT_INTRODUCER;
  int32_t written = 1;
  if (length >= 4 && n >= 10) {
    write[written++] = digit(n / 10);
    write[written++] = digit(n - 10 * (n / 10));
  } else {
    if (n > 9) n = 9;
    write[written++] = digit(n);
  }
  read += n;
  write[written++] = c;
  return written;
}

// Writes the header; returns its length n (the WALL_MARK after it stands at
// index n, the first wall position for data).
int32_t write_header(RunState& state) {
  char* grid = reinterpret_cast<char*>(state.text_grid);
  const int length =
      std::snprintf(grid, static_cast<size_t>(state.stride), SIXEL_HEADER, state.size, state.size);
  state.text_grid[length] = WALL_MARK;  // over snprintf's zero byte
  return length;
}

// Entries of the wall table whose index is below cells - 3: the last two wall
// positions, the two columns before the final line feed, hold the terminator.
int32_t fit_entries(const RunState& state) {
  return state.wall_count - 2;
}

// Consecutive wall positions from entry k, counted up to four. The table ends
// with an entry for index `cells`, which never continues a stretch.
int32_t consecutive_walls(const int32_t* walls, int32_t k) {
  int32_t n = 1;
  while (n < 4 && walls[k + n] == walls[k] + n) ++n;
  return n;
}

}  // namespace

void index_walls(RunState& state) {
  const uint8_t* text = state.text_grid;
  int32_t* walls = state.index_buffer;
  int32_t count = 0;
  for (int32_t i = 0; i < state.cells; ++i) {
    walls[count] = i;
    count += is_separator(text[i]) ? 0 : 1;
  }
  walls[count] = state.cells;
  state.wall_count = count;
}

// A token is written only where it is shorter than the run and its 3 or 4
// bytes fit the wall stretch, so it never straddles a separator.
void emit_run(RunState& state) {
  const uint8_t* write = state.write_cursor;
  state.write_cursor +=
      emit_item(state.read_cursor, state.write_cursor, [write] { return stretch_at(write); });
}

int32_t skip_separators(RunState& state) {
  state.write_cursor += std::strspn(as_text(state.write_cursor), SEPARATOR_SET);
  state.fits = grid_index(state, state.write_cursor) < state.cells - 3 ? 1 : 0;
  return state.fits;
}

// The token loop: emit_run, skip_separators and the fit test, on entries of
// the wall table. The first line is all wall positions, so the data start at
// entry n, index n.
int32_t weave_picture(RunState& state) {
  uint8_t* const grid = state.text_grid;
  const int32_t* const walls = state.index_buffer;
  const int32_t limit = fit_entries(state);
  const uint8_t* read = state.picture_buffer;
  int32_t entry = write_header(state);
  int32_t fits = 1;
  while (*read != 0) {
    entry += emit_item(read, grid + walls[entry],
                       [walls, entry] { return consecutive_walls(walls, entry); });
    if (entry >= limit) {
      fits = 0;
      break;
    }
  }
  if (fits) {
    for (; entry < limit; ++entry) grid[walls[entry]] = CARRIAGE_RETURN;
  }
  state.read_cursor = read;
  state.write_cursor = grid + walls[entry];
  state.fits = fits;
  return fits;
}

}  // namespace sixmaze::weave
