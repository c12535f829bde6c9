// Weaving: the header goes at the start of the first line, the band data on
// the wall positions after it in index order, and "$" on every wall position
// left before the two that the string terminator takes.
//
// The separators never change between attempts, so each wall position's
// stretch is measured once, by its entry (its rank among the wall
// positions): a probe's verdict counts the entries that the woven data would
// take, a repeat token needing its 3 or 4 entries to lie in one stretch, and
// only the final size is written.
#include <bit>
#include <cstring>

#include "driver/bytes.h"
#include "picture/picture.h"
#include "weave/internal.h"

namespace sixmaze::weave {

int32_t format_header(char (&out)[HEADER_ROOM], int32_t size) {
  char digits[10];
  int32_t count = 0;
  for (int32_t n = size; n != 0; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
  int32_t length = 0;
  for (const char* f = SIXEL_HEADER; *f != 0; ++f) {
    if (f[0] != '%' || f[1] != 'd') {
      out[length++] = *f;
      continue;
    }
    for (int32_t i = count - 1; i >= 0; --i) out[length++] = digits[i];
    ++f;
  }
  return length;
}

namespace {

bool is_separator(uint8_t c) {
  return c == ' ' || c == '\n';
}

constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;

// Words read from a band's last character on stay within its zero bytes.
static_assert(picture::BAND_TEXT_ZEROS >= static_cast<int32_t>(sizeof(uint64_t)));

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

// Wall positions from p, counted up to four (all that the token rule tells
// apart): bytes up to the next space, line feed or the zero byte.
int32_t stretch_from(const uint8_t* p) {
  int32_t n = 0;
  while (n < 4 && !is_separator(p[n]) && p[n] != 0) ++n;
  return n;
}

// One step of the weave: writes the token for the characters at `read` at
// `write`, advances `read` past the characters it stands for and returns
// the positions written.
int32_t emit_item(const uint8_t*& read, uint8_t* write) {
  const uint8_t c = *read;
  const bool long_enough = c != picture::GRAPHICS_NEW_LINE && long_run(read);
  // The stretch is measured only where a token could be written.
  const Token token = long_enough ? token_for(run_length(read), stretch_from(write)) : SINGLE;
  read += token.consumed;
  if (token.positions == 1) {
    *write = c;
    return 1;
  }
  write[0] = REPEAT_INTRODUCER;
  int32_t written = 1;
  if (token.positions == 4) write[written++] = digit(token.consumed / 10);
  write[written++] = digit(token.consumed % 10);
  write[written++] = c;
  return written;
}

// Writes the header; returns its length n (the WALL_MARK after it stands at
// index n, the first wall position for data). The header and the byte after
// it lie in the first line, all wall positions: 35 characters for sizes below
// 10000 in the narrowest maze, and sizes of five digits are tried only in
// mazes 339 or more wide.
int32_t write_header(RunState& state) {
  char header[HEADER_ROOM];
  const int32_t length = format_header(header, state.size);
  check_invariant(length < state.width, "the sixel header must fit the first line");
  std::memcpy(state.text_grid, header, static_cast<size_t>(length));
  state.text_grid[length] = WALL_MARK;
  return length;
}

// 0x80 in every byte of `word` that equals the byte of `pattern`, else 0.
uint64_t equal_bytes(uint64_t word, uint64_t pattern) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
  const uint64_t differ = word ^ pattern;
  return ~(((differ & LOW7) + LOW7) | differ | LOW7);
}

// The first wall position (or the zero byte) at or after p; gaps of passage
// are skipped eight bytes at a time. TextGrid has room for a word
// after its zero byte.
uint8_t* next_wall(uint8_t* p) {
  if (!is_separator(*p)) return p;  // the common case: inside a stretch
  constexpr uint64_t SPACES = EVERY_BYTE * ' ';
  constexpr uint64_t LINE_FEEDS = EVERY_BYTE * '\n';
  for (;; p += 8) {
    const uint64_t word = load_le64(p);
    const uint64_t walls =
        ~(equal_bytes(word, SPACES) | equal_bytes(word, LINE_FEEDS)) & (EVERY_BYTE << 7);
    if (walls != 0) return p + std::countr_zero(walls) / 8;
  }
}

// The first wall position at or after index cells - 3, where the string
// terminator goes: data or "$" there means the picture did not fit.
uint8_t* fit_limit(const RunState& state) {
  return state.text_grid + state.cells - 3;
}

int32_t header_length(int32_t size) {
  char header[HEADER_ROOM];
  return format_header(header, size);
}

// The most wall positions that the data of any picture at `size` can take,
// so that a size whose bound fits needs no sampling: at most size / 6 bands
// (rounded up), each at most `size` characters and its "-", and no character
// takes more than one position (a repeat token stands for more characters
// than it has).
int64_t longest_data(int32_t size) {
  const int64_t bands = (size + picture::BAND_ROWS - 1) / picture::BAND_ROWS;
  return bands * (size + 1);
}

void meter_band(RunCounter& runs, const picture::Band& band) {
  for (int32_t i = 0; i < band.count; ++i) {
    const picture::BandInterval& interval = band.intervals[i];
    const int32_t length = interval.end - interval.begin;
    const uint8_t first = interval.begin & 1 ? interval.odd : interval.even;
    if (interval.even == interval.odd || length == 1) {
      runs.add(first, length);
    } else {
      runs.add_alternating(first, (interval.end - 1) & 1 ? interval.odd : interval.even, length);
    }
  }
  runs.end_band();
}

}  // namespace

void meter_run(Meter& m, int32_t n) {
  while (n >= 4) {
    if (m.entry >= m.limit) return;
    const Token token = token_for(n, m.stretch[m.entry]);
    m.entry += token.positions;
    n -= token.consumed;
  }
  m.entry += n;  // the last one to three characters, singly
}

Meter start_meter(const RunState& state) {
  return {header_length(state.size), state.wall_count - 2, state.wall_stretches};
}

void begin_weave(RunState& state) {
  state.write_cursor = state.text_grid + write_header(state);
}

bool weave_text(RunState& state, const uint8_t* read) {
  uint8_t* write = state.write_cursor;
  uint8_t* const limit = fit_limit(state);
  while (*read != 0) {
    write += emit_item(read, write);
    write = next_wall(write);
    if (write >= limit) {
      state.write_cursor = write;
      return false;
    }
  }
  state.write_cursor = write;
  return true;
}

int32_t finish_weave(RunState& state) {
  uint8_t* write = state.write_cursor;
  uint8_t* const limit = fit_limit(state);
  while (write < limit) {
    *write++ = CARRIAGE_RETURN;
    write = next_wall(write);
  }
  state.write_cursor = write;
  return 1;
}

// A block of the text at a time: first whether each byte is a wall position,
// then each position's stretch up to four from the next three, stored at the
// entry counter, which moves on only past a wall position (a separator's
// zero is overwritten by the next wall's stretch, or lies past the last
// entry).
void measure_walls(RunState& state) {
  constexpr int32_t BLOCK = 1024;
  const uint8_t* text = state.text_grid;
  uint8_t* stretch = state.wall_stretches;
  uint8_t wall[BLOCK + 3];
  int32_t entry = 0;
  for (int32_t base = 0; base < state.cells; base += BLOCK) {
    const int32_t n = state.cells - base < BLOCK ? state.cells - base : BLOCK;
    const int32_t ahead = state.cells - base < n + 3 ? state.cells - base : n + 3;
    for (int32_t k = 0; k < ahead; ++k) wall[k] = is_separator(text[base + k]) ? 0 : 1;
    for (int32_t k = ahead; k < n + 3; ++k) wall[k] = 0;  // the zero byte after the text
    for (int32_t k = 0; k < n; ++k) {
      const int32_t run = wall[k] * (1 + wall[k + 1] * (1 + wall[k + 2] * (1 + wall[k + 3])));
      stretch[entry] = static_cast<uint8_t>(run);
      entry += wall[k];
    }
  }
  state.wall_count = entry;
}

// Bands are counted from the top; a probe that runs out of room stops
// there, and the band reader never samples the paths below.
int32_t outline_fits(RunState& state) {
  Meter meter = start_meter(state);
  if (meter.entry + longest_data(state.size) < meter.limit) return 1;
  RunCounter runs{meter};
  picture::begin_bands(state);
  while (const picture::Band* band = picture::next_band(state)) {
    meter_band(runs, *band);
    if (meter.entry >= meter.limit) return 0;
  }
  return 1;
}

int32_t weave_outline(RunState& state) {
  begin_weave(state);
  picture::begin_bands(state);
  while (const picture::Band* band = picture::next_band(state)) {
    if (!weave_text(state, picture::band_text(state, *band))) return 0;
  }
  return finish_weave(state);
}

}  // namespace sixmaze::weave
