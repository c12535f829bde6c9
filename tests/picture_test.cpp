#include "picture/picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/testkit.h"

namespace sixmaze::picture {
namespace {

// A picture buffer for one size, laid out as try_size leaves it.
struct Canvas {
  RunState state;
  std::vector<uint8_t> pixels;

  explicit Canvas(int32_t size) {
    const size_t side = std::max<size_t>(static_cast<size_t>(size) + 1, 252);  // as max_size
    pixels.assign(side * side, 0);
    state.size = size;
    state.scale = size / 90.0;
    state.picture_buffer = pixels.data();
  }
  uint8_t pixel(int32_t x, int32_t y) const { return pixel_at(state, x, y); }
  int32_t set_pixels() const {
    const std::vector<uint8_t> drawn = test::picture_pixels(state);
    return static_cast<int32_t>(std::count(drawn.begin(), drawn.end(), 1));
  }
  std::string bands() const { return reinterpret_cast<const char*>(pixels.data()); }
};

int32_t band_count(const std::string& bands) {
  int32_t count = 0;
  for (char c : bands) count += c == '-';
  return count;
}

TEST(OutlineText, HoldsSevenClosedPaths) {
  EXPECT_EQ(OutlineText.size(), 202u);
  EXPECT_EQ(std::count(OutlineText.begin(), OutlineText.end(), '\''), 8);
  const size_t starts[] = {0, 21, 42, 75, 120, 147, 174};
  const size_t finals[] = {18, 39, 72, 117, 144, 171, 198};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(OutlineText.substr(starts[i], 2), OutlineText.substr(finals[i], 2)) << "path " << i;
    EXPECT_EQ(OutlineText[finals[i] + 2], '\'');
  }
}

// Band text and bitmap of every size the search can try stay inside a
// PictureBuffer of max_size * max_size bytes (max_size > size, at least 252).
TEST(PictureLayout, FitsThePictureBufferAtEverySize) {
  for (int32_t size = 6; size <= 24563; ++size) {
    const int64_t side = std::max(size + 1, 252);
    ASSERT_LE(picture_bytes_needed(size), side * side) << size;
    ASSERT_EQ(picture_bitmap_offset(size) % 8, 0);
  }
}

TEST(DrawOutline, SetPixelsAndMaxRowAtKnownSizes) {
  const struct {
    int32_t size, set, max_row;
  } cases[] = {{6, 21, 5}, {12, 65, 11}, {90, 2700, 85}, {251, 20190, 238}};
  for (const auto& c : cases) {
    Canvas canvas(c.size);
    draw_outline(canvas.state);
    EXPECT_EQ(canvas.set_pixels(), c.set) << "size " << c.size;
    EXPECT_EQ(canvas.state.max_row, c.max_row) << "size " << c.size;
  }
}

TEST(DrawOutline, ExactPixelsAtSizeSix) {
  Canvas canvas(6);
  draw_outline(canvas.state);
  const char* rows[] = {".#.#..", ".##.#.", ".###.#", ".####.", ".####.", ".####."};
  for (int32_t y = 0; y < 6; ++y) {
    std::string row;
    for (int32_t x = 0; x < 6; ++x) row += canvas.pixel(x, y) ? '#' : '.';
    EXPECT_EQ(row, rows[y]) << "row " << y;
  }
}

TEST(DrawOutline, ColumnZeroStaysClearAndLoneEvenSampleLeavesRowClear) {
  for (int32_t size : {6, 7, 8, 19, 40}) {
    Canvas canvas(size);
    draw_outline(canvas.state);
    for (int32_t y = 0; y < size; ++y) ASSERT_EQ(canvas.pixel(0, y), 0) << size << " row " << y;
  }
  Canvas canvas(19);
  draw_outline(canvas.state);
  EXPECT_EQ(canvas.state.max_row, 18);
  for (int32_t x = 0; x < 19; ++x) EXPECT_EQ(canvas.pixel(x, 18), 0) << x;
}

TEST(DrawOutline, FirstSampleAtScaleOneIsTheStartPoint) {
  Canvas canvas(90);
  canvas.state.t = 0.0;
  canvas.state.read_cursor = reinterpret_cast<const uint8_t*>(OutlineText.data());
  EXPECT_EQ(bezier_coord(canvas.state), 15.0);
  canvas.state.read_cursor += 1;
  EXPECT_EQ(bezier_coord(canvas.state), 70.0);
  canvas.state.t = 0.5;  // (70 + 3 * 72 + 3 * 79 + 84) / 8, exact in binary
  EXPECT_EQ(bezier_coord(canvas.state), 75.875);
}

TEST(EncodeBands, ExactBandText) {
  const struct {
    int32_t size;
    const char* bands;
  } cases[] = {
      {6, "?~}|yC-"},
      {7, "?~}|ytG-?@-"},
      {12, "??I{y|iTiSg-?O~^^^N^MT-"},
      {19, "???OwsysiTiTiSiS-???@z~~~~~}|yTITI-??gS~^nNNNNNN[IC--"},
  };
  for (const auto& c : cases) {
    Canvas canvas(c.size);
    draw_outline(canvas.state);
    encode_bands(canvas.state);
    EXPECT_EQ(canvas.bands(), c.bands) << "size " << c.size;
    EXPECT_EQ(canvas.state.write_cursor, canvas.pixels.data() + canvas.bands().size());
  }
}

// On a buffer that earlier attempts left full of text, the encoder still ends
// its text with the zero bytes the weaver reads into.
TEST(EncodeBands, TextIsFollowedByItsZeroBytes) {
  for (int32_t size : {6, 7, 64, 65, 151, 1000}) {
    Canvas canvas(size);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), '~');
    clear_picture(canvas.state);
    draw_outline(canvas.state);
    encode_bands(canvas.state);
    const uint8_t* end = canvas.state.write_cursor;
    ASSERT_EQ(end, canvas.pixels.data() +
                       std::strlen(reinterpret_cast<const char*>(canvas.pixels.data())));
    for (int32_t i = 0; i < BAND_TEXT_ZEROS; ++i) EXPECT_EQ(end[i], 0) << size << " +" << i;
  }
}

TEST(EncodeBands, BandCountsAndLengths) {
  const struct {
    int32_t size, bands;
    size_t length;
  } cases[] = {{90, 15, 1024}, {129, 21, 2056}, {151, 24, 2682}, {251, 40, 7372}};
  for (const auto& c : cases) {
    Canvas canvas(c.size);
    draw_outline(canvas.state);
    encode_bands(canvas.state);
    const std::string bands = canvas.bands();
    EXPECT_EQ(band_count(bands), c.bands) << "size " << c.size;
    EXPECT_EQ(bands.size(), c.length) << "size " << c.size;
  }
  Canvas canvas(151);
  draw_outline(canvas.state);
  encode_bands(canvas.state);
  EXPECT_EQ(canvas.bands()[0], '-');
}

// Band text read back as pixels is the drawn picture: nothing dropped or
// shifted but the trailing "?" of each band.
TEST(EncodeBands, DecodesBackToTheDrawnPicture) {
  for (int32_t size : {6, 7, 8, 9, 13, 31, 151, 500, 2001}) {
    Canvas canvas(size);
    draw_outline(canvas.state);
    const std::vector<uint8_t> drawn = test::picture_pixels(canvas.state);
    encode_bands(canvas.state);
    const std::string bands = canvas.bands();
    ASSERT_EQ(bands.back(), '-');
    EXPECT_EQ(band_count(bands), canvas.state.max_row / 6 + 1);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(test::decode_bands(bands, size, decoded)) << "size " << size;
    EXPECT_EQ(decoded, drawn) << "size " << size;
  }
}

// Encoding column by column from a copy of the pixels: the word-wise encoder,
// writing ahead of the bitmap it reads, must give the same text.
std::string encode_from_copy(const std::vector<uint8_t>& pixels, int32_t size, int32_t max_row) {
  std::string text;
  for (int32_t top = 0; top <= max_row; top += 6) {
    std::string band;
    size_t keep = 0;
    for (int32_t x = 0; x < size; ++x) {
      int32_t bits = 0;
      for (int32_t i = 0; i < 6; ++i) {
        const int32_t y = top + i;
        if (y < size && pixels[static_cast<size_t>(y) * size + x]) bits |= 1 << i;
      }
      band += static_cast<char>(63 + bits);
      if (bits) keep = band.size();
    }
    text += band.substr(0, keep) + "-";
  }
  return text;
}

TEST(EncodeBands, MatchesEncodingFromACopy) {
  std::vector<int32_t> sizes;
  for (int32_t size = 6; size <= 400; size += 7) sizes.push_back(size);
  for (int32_t size : {1024, 2999, 4096, 7001}) sizes.push_back(size);
  for (int32_t size : sizes) {
    Canvas canvas(size);
    draw_outline(canvas.state);
    const std::vector<uint8_t> copy = test::picture_pixels(canvas.state);
    encode_bands(canvas.state);
    ASSERT_EQ(canvas.bands(), encode_from_copy(copy, size, canvas.state.max_row)) << size;
  }
}

// The band text of the encoder, for the bitmap that draw_outline draws.
std::string encoded_bands(int32_t size) {
  std::vector<uint8_t> buffer(static_cast<size_t>(picture_bytes_needed(size)), 0);
  RunState state;
  state.size = size;
  state.scale = size / 90.0;
  state.picture_buffer = buffer.data();
  draw_outline(state);
  encode_bands(state);
  return reinterpret_cast<const char*>(buffer.data());
}

// The band text that the program weaves: sampled spans, a band at a time.
struct SampledOutline {
  RunState state;
  std::vector<uint8_t> store;

  explicit SampledOutline(int32_t size) : store(static_cast<size_t>(outline_store_bytes(size))) {
    state.size = size;
    state.scale = size / 90.0;
    state.picture_buffer = store.data();
    sample_outline(state);
  }
  std::string band(int32_t top) const {
    const int32_t length = write_band(state, top, band_buffer(state));
    return std::string(reinterpret_cast<const char*>(band_buffer(state)), length);
  }
  std::string bands() const {
    std::string text;
    for (int32_t top = 0; top <= state.max_row; top += BAND_ROWS) text += band(top);
    return text;
  }
};

TEST(BandsFromSpans, EqualTheEncodedBitmapAtEverySize) {
  for (int32_t size = 6; size <= 700; ++size) {
    ASSERT_EQ(SampledOutline(size).bands(), encoded_bands(size)) << "size " << size;
  }
  for (int32_t size : {1000, 2047, 3001, 4099, 6579, 9215, 12285}) {
    ASSERT_EQ(SampledOutline(size).bands(), encoded_bands(size)) << "size " << size;
  }
}

TEST(BandsFromSpans, MaxRowIsTheDrawnOne) {
  for (int32_t size : {6, 7, 19, 90, 251}) {
    Canvas canvas(size);
    draw_outline(canvas.state);
    EXPECT_EQ(SampledOutline(size).state.max_row, canvas.state.max_row) << size;
  }
}

// The largest size the program ever tries, a band at a time: the same bands
// as the encoder's text for the drawn bitmap.
TEST(EncodeBands, LargestSizeRoundTrips) {
  const int32_t size = 24563;  // max_size - 1 at 2047 x 2047
  const SampledOutline sampled(size);
  const std::string encoded = encoded_bands(size);
  size_t at = 0;
  for (int32_t top = 0; top <= sampled.state.max_row; top += BAND_ROWS) {
    const std::string band = sampled.band(top);
    ASSERT_EQ(encoded.compare(at, band.size(), band), 0) << "band at row " << top;
    at += band.size();
  }
  EXPECT_EQ(at, encoded.size());
}

}  // namespace
}  // namespace sixmaze::picture
