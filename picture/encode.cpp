// Sixel band encoder: one character per column for every band of six rows,
// written from the first byte of PictureBuffer, ahead of the bitmap it reads.
// Columns past the band's last set pixel would be dropped, so they are not
// encoded at all. Eight columns are encoded at once: byte k of SPREAD[b] is bit k of b, so
// adding SPREAD[row i byte] << i for the six rows gives the eight characters'
// bits, with bit 0 from the band's top row.
#include <array>
#include <bit>
#include <cstring>

#include "driver/bytes.h"
#include "picture/picture.h"

namespace sixmaze::picture {

namespace {

constexpr std::array<uint64_t, 256> SPREAD = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (uint32_t k = 0; k < 8; ++k) table[b] |= uint64_t{(b >> k) & 1} << (8 * k);
  }
  return table;
}();

constexpr uint64_t EMPTY_SIXELS = 0x0101010101010101u * SIXEL_BASE;

// Eight characters for byte `block` of the band's six rows; `any` collects
// their set pixels.
uint64_t encode_block(const uint8_t* rows, int32_t row_bytes, int32_t block, uint32_t& any) {
  uint64_t sixels = EMPTY_SIXELS;
  any = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) {
    const uint8_t bits = rows[i * row_bytes + block];
    any |= bits;
    sixels += SPREAD[bits] << i;
  }
  return sixels;
}

bool word_is_empty(const uint8_t* rows, int32_t row_bytes, int32_t word) {
  uint64_t bits = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) {
    bits |= load_le64(rows + i * row_bytes + 8 * word);
  }
  return bits == 0;
}

// Encodes one band whose top row is `rows`, 64 columns (one bitmap word) at a
// time, up to the last word with a set pixel; a word without any is 64 "?".
// Returns the position after the band's last character with a pixel set.
uint8_t* encode_band(uint8_t* out, const uint8_t* rows, int32_t row_bytes) {
  int32_t words = row_bytes / 8;
  while (words > 0 && word_is_empty(rows, row_bytes, words - 1)) --words;
  uint8_t* end_mark = out;
  for (int32_t word = 0; word < words; ++word) {
    uint8_t* column = out + 64 * word;
    if (word_is_empty(rows, row_bytes, word)) {
      std::memset(column, SIXEL_BASE, 64);
      continue;
    }
    for (int32_t block = 8 * word; block < 8 * word + 8; ++block, column += 8) {
      uint32_t any;
      const uint64_t sixels = encode_block(rows, row_bytes, block, any);
      store_le64(column, sixels);
      if (any != 0) end_mark = column + std::bit_width(any);
    }
  }
  return end_mark;
}

}  // namespace

// Characters after a band's last set column are all "?" and are dropped: the
// "-" goes right after the end mark.
void encode_bands(RunState& state) {
  const int32_t row_bytes = picture_row_bytes(state.size);
  const uint8_t* bitmap = picture_bitmap(state);
  uint8_t* out = state.picture_buffer;
  for (int32_t top = 0; top <= state.max_row; top += BAND_ROWS) {
    out = encode_band(out, bitmap + static_cast<int64_t>(top) * row_bytes, row_bytes);
    *out++ = GRAPHICS_NEW_LINE;
  }
  std::memset(out, 0, BAND_TEXT_ZEROS);  // inside the slack behind the longest text
  state.write_cursor = out;
}

}  // namespace sixmaze::picture
