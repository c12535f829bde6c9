// Weaving: the header goes at the start of the first line, the band data on
// the wall positions after it in index order, and "$" on every wall position
// left before the two that the string terminator takes.
//
// The separators never change between attempts, so each wall position's
// stretch is measured once, by its entry (its rank among the wall
// positions). A weave moves through the entries, a repeat token needing its
// 3 or 4 entries to lie in one stretch: a probe only counts them, and the
// final weave also writes each entry's byte, in entry order, which the
// output then places into the wall positions of its lines.
#include <array>
#include <bit>
#include <cstring>
#include <span>

#include "driver/byte_lanes.h"
#include "driver/bytes.h"
#include "maze/maze.h"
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

Form fastest_form() {
  return has_byte_lanes() ? Form::BYTE_LANES : Form::PORTABLE;
}

bool is_separator(uint8_t c) {
  return c == ' ' || c == '\n';
}

constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;

// 0x80 in every byte of `word` that equals the byte of `pattern`, else 0.
uint64_t equal_bytes(uint64_t word, uint64_t pattern) {
  constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7Fu;
  const uint64_t differ = word ^ pattern;
  return ~(((differ & LOW7) + LOW7) | differ | LOW7);
}

// Bit k set when byte k of the eight from p is a wall position.
uint32_t wall_mask(const uint8_t* p) {
  const uint64_t word = load_le64(p);
  const uint64_t separators =
      equal_bytes(word, EVERY_BYTE * ' ') | equal_bytes(word, EVERY_BYTE * '\n');
  const uint64_t walls = (~separators & (EVERY_BYTE << 7)) >> 7;
  return static_cast<uint32_t>((walls * 0x0102040810204080u) >> 56);  // byte k to bit k
}

// For each mask of eight positions (bit k: position k is a wall position),
// where each position's byte comes from: the k-th wall position takes woven
// byte k (0 to 7), every other position keeps its own byte (8 + its index);
// and how many woven bytes that takes.
struct Expansion {
  uint8_t from[8];
  uint8_t taken;
};
constexpr std::array<Expansion, 256> EXPANSIONS = [] {
  std::array<Expansion, 256> table{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    Expansion& e = table[mask];
    for (uint8_t k = 0; k < 8; ++k) e.from[k] = mask >> k & 1 ? e.taken++ : 8 + k;
  }
  return table;
}();

// The next bytes of `woven` into the wall positions among the eight at `text`
// (given by `mask`); returns how many it took. Each byte is picked on its
// own, without a chain from one to the next.
int32_t place_eight(uint8_t* text, const uint8_t* woven, uint32_t mask) {
  if (mask == 0xFF) {
    std::memcpy(text, woven, 8);
    return 8;
  }
  uint8_t both[16];
  std::memcpy(both, woven, 8);
  std::memcpy(both + 8, text, 8);
  const Expansion& e = EXPANSIONS[mask];
  for (int32_t k = 0; k < 8; ++k) text[k] = both[e.from[k]];
  return e.taken;
}

// How far a pass over the text has come: the next position and entry.
struct Progress {
  int32_t at = 0;
  int32_t entry = 0;
};

// The portable placing, eight positions at a time while a whole word of
// them is sure to be needed.
Progress place_by_words(std::span<uint8_t> text, const uint8_t* woven, int32_t count, Progress p) {
  const auto length = static_cast<int32_t>(text.size());
  while (p.entry + 8 <= count && p.at + 8 <= length) {
    p.entry += place_eight(&text[p.at], woven + p.entry, wall_mask(&text[p.at]));
    p.at += 8;
  }
  return p;
}

// The portable measuring of a line, a block at a time: first
// whether each byte is a wall position, then each position's stretch up to
// four from the next three, as its room (a stretch of two counts as one),
// stored at the entry counter, which moves on only past a wall position (a
// separator's zero is overwritten by the next wall's room, or lies past the
// last entry), from `entry` on. Returns the entry after the last.
int32_t measure_by_blocks(std::span<const uint8_t> line, uint8_t* stretch, int32_t entry) {
  constexpr int32_t BLOCK = 1024;
  const uint8_t* text = line.data();
  const auto length = static_cast<int32_t>(line.size());
  uint8_t wall[BLOCK + 3];
  for (int32_t base = 0; base < length; base += BLOCK) {
    const int32_t n = length - base < BLOCK ? length - base : BLOCK;
    const int32_t ahead = length - base < n + 3 ? length - base : n + 3;
    for (int32_t k = 0; k < ahead; ++k) wall[k] = is_separator(text[base + k]) ? 0 : 1;
    for (int32_t k = ahead; k < n + 3; ++k) wall[k] = 0;  // past the line
    for (int32_t k = 0; k < n; ++k) {
      const int32_t run = wall[k] * (1 + wall[k + 1] * (1 + wall[k + 2] * (1 + wall[k + 3])));
      stretch[entry] = static_cast<uint8_t>(run - static_cast<int32_t>(run == 2));
      entry += wall[k];
    }
  }
  return entry;
}

#ifdef SIXMAZE_BYTE_LANES
// Eight-bit masks to byte shuffle controls, byte k of a word in bits 8k to
// 8k + 7. PACKS: byte r is the index of the r-th set bit (a left-pack of the
// set positions); RANKS: byte k is the number of set bits below bit k (for a
// set bit, the packed byte it takes).
constexpr std::array<uint64_t, 256> PACKS = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    uint32_t packed = 0;
    for (uint32_t k = 0; k < 8; ++k) {
      if (mask >> k & 1) table[mask] |= uint64_t{k} << 8 * packed++;
    }
  }
  return table;
}();
constexpr std::array<uint64_t, 256> RANKS = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    for (uint32_t k = 0; k < 8; ++k)
      table[mask] |= uint64_t(std::popcount(mask & ((1u << k) - 1))) << 8 * k;
  }
  return table;
}();

// 0xFF in each of the sixteen text bytes that is a wall position, else 0.
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE ByteLanes walls_of(ByteLanes bytes) {
  return ~(equal_lanes(bytes, ' ') | equal_lanes(bytes, '\n'));
}

// The wall lanes of the sixteen positions K after those of `wall`, the last
// K of them from `next` (the sixteen after `wall`'s).
template <int K>
SIXMAZE_INLINE ByteLanes walls_ahead(ByteLanes wall, ByteLanes next) {
  return __builtin_shufflevector(wall, next, K, K + 1, K + 2, K + 3, K + 4, K + 5, K + 6, K + 7,
                                 K + 8, K + 9, K + 10, K + 11, K + 12, K + 13, K + 14, K + 15);
}

// The stretches of sixteen positions (their wall lanes `wall`, and `next`
// of the sixteen after them), packed at `entry` in position order with two
// overlapping eight-byte stores (the bytes after the packed ones lie in
// entries still to come); returns the next entry. Each wall lane is 0xFF,
// minus one: a position's stretch is minus the sum of whether it and the
// next one, two and three positions all are walls, and its room that less
// one where it is two.
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE int32_t measure_sixteen(ByteLanes wall, ByteLanes next,
                                                                 uint8_t* table, int32_t entry) {
  const ByteLanes two = wall & walls_ahead<1>(wall, next);
  const ByteLanes three = two & walls_ahead<2>(wall, next);
  const ByteLanes four = three & walls_ahead<3>(wall, next);
  const ByteLanes run = ByteLanes{} - wall - two - three - four;
  const ByteLanes stretch = run + equal_lanes(run, 2);  // 0xFF, less one, where two
  const uint32_t mask = top_bits(wall);
  const uint32_t low = mask & 0xFF;
  const uint32_t high = mask >> 8;
  const ByteLanes packed =
      shuffle_bytes(stretch, byte_lanes_of(PACKS[low], PACKS[high] + EVERY_BYTE * 8));
  std::memcpy(table + entry, &packed, 8);
  entry += std::popcount(low);
  const uint64_t high_packed = high_word(packed);
  std::memcpy(table + entry, &high_packed, 8);
  return entry + std::popcount(high);
}

// The wall positions of line y as bits, a word of columns at a time (bit
// x % 64 of word x / 64 for column x): the columns below width that are no
// passage. The word after the line's is zero.
void wall_words(const RunState& state, int32_t y, uint64_t* walls) {
  const uint64_t* passages = maze::passage_row(state, y);
  const int32_t words = state.cave_row_words;
  for (int32_t word = 0; word < words; ++word) {
    const int32_t columns = state.width - word * maze::WORD_BITS;  // of this word and after
    const uint64_t in_line = columns >= maze::WORD_BITS ? ~uint64_t{0}
                             : columns > 0 ? ~uint64_t{0} >> (maze::WORD_BITS - columns)
                                           : 0;
    walls[word] = ~passages[word] & in_line;
  }
  walls[words] = 0;
}

// Line y straight from its maze bits, a word of 64 positions at a time in
// four groups of sixteen: the wall lanes of each group and of the one after
// it (the first of the next word).
SIXMAZE_BYTE_LANES_TARGET int32_t measure_by_lanes(const RunState& state, int32_t y, uint8_t* table,
                                                   int32_t entry) {
  uint64_t walls[maze::MAX_ROW_WORDS + 1];
  wall_words(state, y, walls);
  const int32_t words = (state.width + maze::WORD_BITS - 1) / maze::WORD_BITS;
  ByteLanes first = lanes_of_bits(byte_lanes_of(walls[0], 0), 0);
  for (int32_t word = 0; word < words; ++word) {
    const ByteLanes bits = byte_lanes_of(walls[word], 0);
    const ByteLanes second = lanes_of_bits(bits, 1);
    const ByteLanes third = lanes_of_bits(bits, 2);
    const ByteLanes fourth = lanes_of_bits(bits, 3);
    const ByteLanes next = lanes_of_bits(byte_lanes_of(walls[word + 1], 0), 0);
    entry = measure_sixteen(first, second, table, entry);
    entry = measure_sixteen(second, third, table, entry);
    entry = measure_sixteen(third, fourth, table, entry);
    entry = measure_sixteen(fourth, next, table, entry);
    first = next;
  }
  return entry;
}

// The next woven bytes into the wall positions of the sixteen at `at`: each
// wall lane takes the woven byte of its rank, every other keeps its byte.
// Returns the next entry.
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE int32_t place_sixteen(uint8_t* at, const uint8_t* woven,
                                                               int32_t entry) {
  const ByteLanes text = load_byte_lanes(at);
  const ByteLanes wall = walls_of(text);
  const uint32_t mask = top_bits(wall);
  const uint32_t low = mask & 0xFF;
  const uint64_t high_ranks = RANKS[mask >> 8] + EVERY_BYTE * std::popcount(low);
  const ByteLanes placed =
      shuffle_bytes(load_byte_lanes(woven + entry), byte_lanes_of(RANKS[low], high_ranks));
  store_byte_lanes(at, (placed & wall) | (text & ~wall));
  return entry + std::popcount(mask);
}

// Sixteen positions at a time while sixteen woven bytes are sure to be
// needed.
SIXMAZE_BYTE_LANES_TARGET Progress place_by_lanes(std::span<uint8_t> text, const uint8_t* woven,
                                                  int32_t count, Progress p) {
  uint8_t* const at = text.data();
  const auto length = static_cast<int32_t>(text.size());
  for (; p.entry + 16 <= count && p.at + 16 <= length; p.at += 16)
    p.entry = place_sixteen(at + p.at, woven, p.entry);
  return p;
}
#endif

uint8_t digit(int32_t value) {
  return static_cast<uint8_t>('0' + value);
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

// A token's bytes, or the character alone.
void write_token(uint8_t* at, const Token& token, uint8_t c) {
  if (token.positions == 1) {
    at[0] = c;
    return;
  }
  at[0] = REPEAT_INTRODUCER;
  int32_t written = 1;
  if (token.positions == 4) at[written++] = digit(token.consumed / 10);
  at[written++] = digit(token.consumed % 10);
  at[written] = c;
}

// n bytes alternating from a on: a word of eight at a time, the rest singly
// (the bytes after them are entries still to be read).
void write_alternating(uint8_t* at, uint8_t a, uint8_t b, int32_t n) {
  const uint64_t pair = a | uint64_t{b} << 8;
  const uint64_t word = pair * 0x0001000100010001u;
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) store_le64(at + i, word);
  for (; i < n; ++i) at[i] = i & 1 ? b : a;
}

// Room left for written bytes: none at or past the limit.
int32_t writable(const Weaver& w, int32_t n) {
  const int32_t room = w.limit - w.entry;
  return n < room ? n : (room > 0 ? room : 0);
}

void emit_singles(Weaver& w, uint8_t c, int32_t n) {
  if (w.writing) std::memset(w.table + w.entry, c, static_cast<size_t>(writable(w, n)));
  w.entry += n;
}

// Most runs are one to three characters, single copies that need no call.
void flush_run(Weaver& w) {
  if (w.run_length < 4) {
    emit_singles(w, w.run_char, w.run_length);
  } else {
    emit_run(w, w.run_char, w.run_length);
  }
  w.run_char = 0;
  w.run_length = 0;
}

// The next band's weave walks the wall table on from w.entry, each load
// waiting for the one before, and between two bands the band reader sweeps
// and samples. The lines that band will read (about as many entries as this
// one took, at most MOST_ENTRIES_AHEAD, none past the fit limit) are asked
// for now, so that they arrive during the band reader's work rather than
// one by one during the walk.
constexpr int32_t CACHE_LINE = 64;
constexpr int32_t MOST_ENTRIES_AHEAD = 4096;

void prefetch_next_band(const Weaver& w, int32_t band_entries) {
  const int32_t room = w.limit - w.entry;
  const int32_t most = band_entries < MOST_ENTRIES_AHEAD ? band_entries : MOST_ENTRIES_AHEAD;
  const int32_t ahead = most < room ? most : room;
  for (int32_t offset = 0; offset < ahead; offset += CACHE_LINE) {
    __builtin_prefetch(w.table + w.entry + offset);
  }
}

}  // namespace

void weave_band(Weaver& w, const picture::Band& band) {
  const int32_t first_entry = w.entry;
  for (int32_t i = 0; i < band.count; ++i) {
    const picture::BandInterval& interval = band.intervals[i];
    const int32_t length = interval.end - interval.begin;
    // The character of each parity, picked without a branch: the parity of
    // the interval's start follows no pattern.
    const auto flip = static_cast<uint8_t>(interval.even ^ interval.odd);
    const auto first = static_cast<uint8_t>(interval.even ^ (flip & -(interval.begin & 1)));
    if (flip == 0 || length == 1) {
      add_run(w, first, length);
    } else {
      add_alternating(w, first, static_cast<uint8_t>(first ^ flip), length);
    }
  }
  end_band(w);
  prefetch_next_band(w, w.entry - first_entry);
}

int32_t fit_limit(const RunState& state) {
  return state.wall_count - TERMINATOR_POSITIONS;
}

Weaver start_weave(RunState& state, Output output) {
  char header[HEADER_ROOM];
  const int32_t length = format_header(header, state.size);
  // The header lies in the first line, all wall positions: 35 characters
  // for sizes below 10000 in the narrowest maze, and sizes of five digits
  // are tried only in mazes 339 or more wide.
  check_invariant(length < state.width, "the sixel header must fit the first line");
  Weaver w;
  w.entry = length;
  w.limit = fit_limit(state);
  w.table = state.wall_stretches;
  w.writing = output == Output::WRITE;
  if (w.writing) std::memcpy(w.table, header, static_cast<size_t>(length));
  return w;
}

void emit_run(Weaver& w, uint8_t c, int32_t n) {
  if (w.writing) {
    while (n >= 4 && in_room(w)) {
      const Token token = token_for(n, w.table[w.entry]);
      write_token(w.table + w.entry, token, c);
      w.entry += token.positions;
      n -= token.consumed;
    }
    emit_singles(w, c, n);
    return;
  }
  // Counting only: the entry stays in a register, which the writing loop's
  // byte stores (that may alias the Weaver) do not allow. While ten or more
  // characters are left, each token takes as many positions as the room at
  // its first (a single, three or four), so that the chain from one token to
  // the next is a load and an add; the token stands for 1, 9 or up to 99.
  const uint8_t* at = w.table + w.entry;
  const uint8_t* const end = w.table + w.limit;
  while (n >= 10 && at < end) {
    const int32_t room = *at;
    at += room;
    const int32_t consumed = 1 + (room & 2) * 4 + (room >> 2) * (MAX_RUN - 1);
    n = n > consumed ? n - consumed : 0;
  }
  int32_t entry = static_cast<int32_t>(at - w.table);
  while (n >= 4 && entry < w.limit) {
    const Token token = token_for(n, w.table[entry]);
    entry += token.positions;
    n -= token.consumed;
  }
  w.entry = entry + n;
}

void add_run(Weaver& w, uint8_t c, int32_t count) {
  if (c == w.run_char) {
    w.run_length += count;
    return;
  }
  flush_run(w);
  w.run_char = c;
  w.run_length = count;
}

// Only the first and the last character can join a neighbour's run; the ones
// between are single copies, alternating from `second` on.
void add_alternating(Weaver& w, uint8_t first, uint8_t second, int32_t count) {
  add_run(w, first, 1);
  flush_run(w);
  const int32_t between = count - 2;
  if (w.writing) write_alternating(w.table + w.entry, second, first, writable(w, between));
  w.entry += between;
  w.run_char = between & 1 ? first : second;
  w.run_length = 1;
}

void end_band(Weaver& w) {
  flush_run(w);
  emit_singles(w, picture::GRAPHICS_NEW_LINE, 1);
}

void end_data(Weaver& w) {
  flush_run(w);
}

int32_t finish_weave(RunState& state, const Weaver& w) {
  std::memset(w.table + w.entry, CARRIAGE_RETURN, static_cast<size_t>(w.limit - w.entry));
  state.write_cursor = w.limit;
  return 1;
}

namespace {

// One line: from its bits in the wide form, else from its text, written in
// text_lines.
int32_t measure_line(RunState& state, int32_t y, int32_t entry, [[maybe_unused]] Form form) {
#ifdef SIXMAZE_BYTE_LANES
  if (form == Form::BYTE_LANES) return measure_by_lanes(state, y, state.wall_stretches, entry);
#endif
  maze::write_text_lines(state, y, 1, state.text_lines);
  const std::span<const uint8_t> line{state.text_lines, static_cast<size_t>(state.stride)};
  return measure_by_blocks(line, state.wall_stretches, entry);
}

}  // namespace

void measure_walls(RunState& state, Form form) {
  check_invariant(form == Form::PORTABLE || has_byte_lanes(), "no byte lanes here");
  int32_t entry = 0;
  for (int32_t y = 0; y < state.height; ++y) entry = measure_line(state, y, entry, form);
  state.wall_count = entry;
}

void measure_walls(RunState& state) {
  measure_walls(state, fastest_form());
}

// The wide form, then words, then the last few bytes one position at a time.
int32_t place_woven_bytes(std::span<uint8_t> text, const uint8_t* woven, int32_t entry,
                          int32_t count, Form form) {
  check_invariant(form == Form::PORTABLE || has_byte_lanes(), "no byte lanes here");
  Progress p{0, entry};
#ifdef SIXMAZE_BYTE_LANES
  if (form == Form::BYTE_LANES) p = place_by_lanes(text, woven, count, p);
#endif
  p = place_by_words(text, woven, count, p);
  const auto length = static_cast<int32_t>(text.size());
  for (; p.entry < count && p.at < length; ++p.at) {
    if (!is_separator(text[p.at])) text[p.at] = woven[p.entry++];
  }
  return p.entry;
}

int32_t place_woven_bytes(RunState& state, std::span<uint8_t> lines, int32_t entry) {
  return place_woven_bytes(lines, state.wall_stretches, entry, state.wall_count, fastest_form());
}

// Bands come from the top; a weave that runs out of room stops there, and
// the band reader never samples the paths below.
int32_t weave_picture(RunState& state, Output output) {
  Weaver w = start_weave(state, output);
  if (output == Output::COUNT && w.entry + longest_data(state.size) < w.limit) return 1;
  picture::begin_bands(state);
  while (const picture::Band* band = picture::next_band(state)) {
    weave_band(w, *band);
    if (!in_room(w)) return 0;
  }
  return w.writing ? finish_weave(state, w) : 1;
}

}  // namespace sixmaze::weave
