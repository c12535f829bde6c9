// Sixel band encoder: one character per column for every band of six rows,
// written from the first byte of PictureBuffer, ahead of the bitmap it reads.
// Eight columns are encoded at once: byte k of SPREAD[b] is bit k of b, so
// adding SPREAD[row i byte] << i for the six rows gives the eight characters'
// bits, with bit 0 from the band's top row.
#include <array>
#include <bit>
#include <cstring>

#include "picture/picture.h"

namespace sixmaze::picture {

static_assert(std::endian::native == std::endian::little, "columns are stored low byte first");

namespace {

constexpr std::array<uint64_t, 256> SPREAD = [] {
  std::array<uint64_t, 256> table{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (uint32_t k = 0; k < 8; ++k) table[b] |= uint64_t{(b >> k) & 1} << (8 * k);
  }
  return table;
}();

constexpr uint64_t EMPTY_SIXELS = 0x0101010101010101u * SIXEL_BASE;

// Encodes one band whose top row is `rows`; returns the position after its
// last character that has a pixel set (the band's end mark).
uint8_t* encode_band(uint8_t* out, const uint8_t* rows, int32_t row_bytes, int32_t size) {
  uint8_t* end_mark = out;
  const int32_t blocks = (size + 7) / 8;
  for (int32_t block = 0; block < blocks; ++block) {
    uint64_t sixels = EMPTY_SIXELS;
    uint32_t any = 0;
    for (int32_t i = 0; i < BAND_ROWS; ++i) {
      const uint8_t bits = rows[i * row_bytes + block];
      any |= bits;
      sixels += SPREAD[bits] << i;
    }
    std::memcpy(out + 8 * block, &sixels, sizeof sixels);
    if (any != 0) end_mark = out + 8 * block + std::bit_width(any);
  }
  return end_mark;
}

}  // namespace

// Characters after a band's last set column are all "?" and are dropped: the
// "-" goes right after the end mark.
void encode_bands(RunState& state) {
  const int32_t size = state.size;
  const int32_t row_bytes = picture_row_bytes(size);
  const uint8_t* bitmap = state.picture_buffer + picture_bitmap_offset(size);
  uint8_t* out = state.picture_buffer;
  for (int32_t top = 0; top <= state.max_row; top += BAND_ROWS) {
    out = encode_band(out, bitmap + static_cast<int64_t>(top) * row_bytes, row_bytes, size);
    *out++ = GRAPHICS_NEW_LINE;
  }
  *out = 0;
  state.write_cursor = out;
}

}  // namespace sixmaze::picture
