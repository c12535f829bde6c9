// Where the bitmap of one attempt lies in PictureBuffer, and access to it.
#include <cstring>

#include "picture/picture.h"

namespace sixmaze::picture {

namespace {

constexpr int32_t WORD_BITS = 64;
// The encoder stores a word's 64 characters at a time, and zeros follow the text.
constexpr int32_t TEXT_SLACK = 64;
static_assert(BAND_TEXT_ZEROS <= TEXT_SLACK);

int64_t align_to_word(int64_t bytes) {
  return (bytes + 7) / 8 * 8;
}

int64_t bitmap_rows(int32_t size) {
  return static_cast<int64_t>(size) + BAND_ROWS;
}

}  // namespace

int32_t picture_row_bytes(int32_t size) {
  return (size + WORD_BITS - 1) / WORD_BITS * 8;
}

// The longest band text: one band per six rows, `size` characters and "-"
// each, and the zero byte.
int64_t picture_bitmap_offset(int32_t size) {
  const int64_t bands = size / BAND_ROWS + 1;
  return align_to_word(bands * (size + 1) + 1 + TEXT_SLACK);
}

int64_t picture_span_offset(int32_t size) {
  return picture_bitmap_offset(size) + bitmap_rows(size) * picture_row_bytes(size);
}

int64_t picture_parameter_offset(int32_t size) {
  return picture_span_offset(size) + 2 * static_cast<int64_t>(size) * sizeof(int32_t);
}

int64_t picture_bytes_needed(int32_t size) {
  return picture_parameter_offset(size) +
         SAMPLES_PER_PIXEL * static_cast<int64_t>(size) * sizeof(double);
}

uint8_t* picture_bitmap(const RunState& state) {
  return state.picture_buffer + picture_bitmap_offset(state.size);
}

int32_t* span_table(RunState& state) {
  return reinterpret_cast<int32_t*>(state.picture_buffer + picture_span_offset(state.size));
}

double* parameter_table(RunState& state) {
  return reinterpret_cast<double*>(state.picture_buffer + picture_parameter_offset(state.size));
}

uint8_t pixel_at(const RunState& state, int32_t x, int32_t y) {
  const uint8_t* row =
      picture_bitmap(state) + static_cast<int64_t>(y) * picture_row_bytes(state.size);
  return static_cast<uint8_t>(row[x / 8] >> (x % 8) & 1);
}

void clear_picture(RunState& state) {
  const int32_t size = state.size;
  std::memset(picture_bitmap(state), 0,
              static_cast<size_t>(bitmap_rows(size) * picture_row_bytes(size)));
}

}  // namespace sixmaze::picture
