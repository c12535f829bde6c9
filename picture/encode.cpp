// Sixel band encoder: one character per column for every band of six rows,
// written over the pixels from the first byte of PictureBuffer. The write
// position never passes a pixel still to be read, since a band of `size + 1`
// characters replaces six rows of `size` pixels.
#include "picture/picture.h"

namespace sixmaze::picture {

namespace {

uint8_t sixel_at(const uint8_t* column, int32_t size) {
  int32_t bits = 0;
  for (int32_t i = 0; i < BAND_ROWS; ++i) bits |= column[static_cast<int64_t>(i) * size] << i;
  return static_cast<uint8_t>(SIXEL_BASE + bits);
}

}  // namespace

void encode_bands(RunState& state) {
  const int32_t size = state.size;
  state.write_cursor = state.picture_buffer;
  for (int32_t top = 0; top <= state.max_row; top += BAND_ROWS) {
    const uint8_t* band = state.picture_buffer + static_cast<int64_t>(top) * size;
    uint8_t* end_mark = state.write_cursor;
    for (int32_t x = 0; x < size; ++x) {
      const uint8_t c = sixel_at(band + x, size);
      *state.write_cursor++ = c;
      if (c > SIXEL_BASE) end_mark = state.write_cursor;
    }
    state.write_cursor = end_mark;  // drop the trailing "?"
    *state.write_cursor++ = GRAPHICS_NEW_LINE;
  }
  *state.write_cursor = 0;
}

}  // namespace sixmaze::picture
