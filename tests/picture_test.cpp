#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/internal.h"
#include "tests/reference_picture.h"
#include "tests/testkit.h"

namespace sixmaze::picture {
namespace {

int32_t band_count(const std::string& bands) {
  return static_cast<int32_t>(std::count(bands.begin(), bands.end(), '-'));
}

TEST(OutlineText, HoldsSevenClosedPaths) {
  EXPECT_EQ(OutlineText.size(), 202u);
  EXPECT_EQ(std::count(OutlineText.begin(), OutlineText.end(), '\''), 8);
  const int32_t starts[] = {0, 21, 42, 75, 120, 147, 174};
  const int32_t finals[] = {18, 39, 72, 117, 144, 171, 198};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(OutlineText.substr(starts[i], 2), OutlineText.substr(finals[i], 2)) << "path " << i;
    EXPECT_EQ(OutlineText[finals[i] + 2], '\'');
    EXPECT_EQ(PATHS[i].start, starts[i]);
    EXPECT_EQ(PATHS[i].checkerboard, i < 3) << "path " << i;
  }
  const int32_t tops[] = {68, 61, 2, 20, 68, 68, 66};  // smallest y of each path's points
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(PATHS[i].top, tops[i]) << "path " << i;
}

// A band reader at the size of `whole`, begun on a store of its own.
struct LazyReader {
  std::vector<uint64_t> store;
  RunState state;
  explicit LazyReader(const test::SampledOutline& whole) : store(whole.store.size()) {
    state.max_size = whole.state.max_size;
    state.picture_buffer = store.data();
    prepare_attempt(state, whole.state.size);
    begin_bands(state);
  }
};

// The band reader samples a segment at a time from the top (whole paths in
// order at the small sizes where a sample can fall in column 0): each band
// it gives is the band of the whole outline sampled at once, the rows down
// to it are complete, and it stops after the last band. A reader that stops
// after the first band leaves the lower segments unsampled.
TEST(BandReader, GivesTheBandsOfTheWholeOutlineSampledLazily) {
  for (int32_t size : {6, 7, 8, 9, 10, 90, 251, 1000, 6579}) {
    const test::SampledOutline whole(size);
    LazyReader reader(whole);
    RunState& state = reader.state;
    const SpanEnd* expected = picture_regions(whole.state).spans;
    const SpanEnd* got = picture_regions(state).spans;
    int32_t bands = 0;
    for (int32_t top = 0;; top += BAND_ROWS, ++bands) {
      const Band* band = next_band(state);
      if (band == nullptr) break;
      ASSERT_EQ(band->top, top);
      const int32_t rows = std::min(top + BAND_ROWS, size);
      ASSERT_TRUE(std::equal(got, got + SPAN_ROW_INTS * rows, expected)) << size << " band " << top;
      ASSERT_EQ(test::band_text(*band), whole.band(top)) << size;
    }
    EXPECT_EQ(bands, whole.state.max_row / BAND_ROWS + 1) << size;
    EXPECT_EQ(state.segments_sampled, SEGMENT_COUNT) << size;
  }
}

// At the first band that the topmost path reaches, only those of its
// segments that reach the band are sampled, not the whole path.
TEST(BandReader, SamplesOnlyTheSegmentsThatReachTheBand) {
  const test::SampledOutline whole(1000);
  LazyReader reader(whole);
  RunState& state = reader.state;
  const PathInfo& topmost = PATHS[PATHS_TOP_DOWN[0]];
  const auto first_row = static_cast<int32_t>(topmost.top * state.scale) - 1;
  while (state.band_top + BAND_ROWS <= first_row) ASSERT_NE(next_band(state), nullptr);
  EXPECT_EQ(state.segments_sampled, 0);
  ASSERT_NE(next_band(state), nullptr);
  EXPECT_GT(state.segments_sampled, 0);
  EXPECT_LT(state.segments_sampled, topmost.segments);
}

// The regions of PictureBuffer lie in order without overlap inside the store
// at every max_size, wherever the store starts, the band with room for its
// intervals, and the span regions and the knot scratch each on a page of its
// own.
TEST(OutlineStore, RegionsFitTheStoreAtEveryMaxSize) {
  constexpr size_t PAGE_WORDS = 512;
  std::vector<uint64_t> store(static_cast<size_t>(outline_store_words(24564)) + PAGE_WORDS);
  const auto at = [](const void* p) { return reinterpret_cast<uintptr_t>(p); };
  for (const size_t start : {size_t{0}, size_t{1}, size_t{300}}) {
    RunState state;
    state.picture_buffer = store.data() + start;
    for (int32_t max_size = 6; max_size <= 24564; ++max_size) {
      state.max_size = max_size;
      ASSERT_LE(outline_store_words(max_size), outline_store_words(24564));
      const PictureRegions r = picture_regions(state);
      ASSERT_GE(at(r.column_changes) - at(r.band), sizeof(Band));
      ASSERT_GE(at(r.column_set) - at(r.column_changes), 8u * uintptr_t(max_size + 1));
      ASSERT_GE(at(r.spans) - at(r.column_set), 8u * uintptr_t((max_size + 1 + 63) / 64));
      state.span_region = 1;
      const SpanEnd* const other_spans = picture_regions(state).spans;
      state.span_region = 0;
      ASSERT_GE(at(other_spans) - at(r.spans),
                sizeof(SpanEnd) * uintptr_t(SPAN_ROW_INTS * max_size));
      ASSERT_GE(at(r.knot_scratch) - at(other_spans),
                sizeof(SpanEnd) * uintptr_t(SPAN_ROW_INTS * max_size));
      ASSERT_LE(at(r.knot_scratch) - at(r.band) + 8u * uintptr_t(knot_scratch_words()),
                8u * uintptr_t(outline_store_words(max_size)))
          << max_size;
      ASSERT_TRUE(at(r.spans) % 4096 == 0 && at(other_spans) % 4096 == 0 &&
                  at(r.knot_scratch) % 4096 == 0)
          << "start " << start << ", max_size " << max_size;
    }
  }
}

// PictureBuffer need not start clear: the column tables and the span rows
// are cleared as attempts first reach them, larger and smaller sizes in any
// order. A reader that stops early leaves the rows below untouched, and one
// that comes back to that size goes on from the rows it cleared.
TEST(OutlineStore, BandsFromAStoreThatStartsDirty) {
  constexpr int32_t max_size = 300;
  constexpr uint64_t DIRT = 0xA5A5A5A5A5A5A5A5u;
  std::vector<uint64_t> store(static_cast<size_t>(outline_store_words(max_size)), DIRT);
  RunState state;
  state.max_size = max_size;
  state.picture_buffer = store.data();
  // low_size as a size search has it: the reader keeps that size's spans in
  // the other region while it samples the next.
  const struct {
    int32_t size, bands, low_size;  // bands read, 0 for all
  } reads[] = {{40, 0, 0},  {251, 2, 40}, {12, 0, 0},   {251, 0, 12}, {299, 3, 12},
               {90, 0, 12}, {12, 0, 12},  {299, 0, 90}, {7, 0, 0}};
  for (const auto& read : reads) {
    state.low_size = read.low_size;
    prepare_attempt(state, read.size);
    begin_bands(state);
    std::string bands;
    int32_t count = 0;
    for (; read.bands == 0 || count < read.bands; ++count) {
      const Band* band = next_band(state);
      if (band == nullptr) break;
      bands += test::band_text(*band);
    }
    const test::SampledOutline whole(read.size);
    std::string expected;
    for (int32_t i = 0; i < count; ++i) expected += whole.band(BAND_ROWS * i);
    EXPECT_EQ(bands, expected) << read.size;
    if (read.bands != 0) {
      const SpanEnd* last_row = picture_regions(state).spans + SPAN_ROW_INTS * (read.size - 1);
      EXPECT_EQ(static_cast<uint16_t>(last_row[0]), static_cast<uint16_t>(DIRT)) << read.size;
    }
  }
}

TEST(Picture, SetPixelsAndMaxRowAtKnownSizes) {
  const struct {
    int32_t size, set, max_row;
  } cases[] = {{6, 21, 5}, {12, 65, 11}, {90, 2700, 85}, {251, 20190, 238}};
  for (const auto& c : cases) {
    const test::SampledOutline sampled(c.size);
    const std::vector<uint8_t> pixels = sampled.pixels();
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 1), c.set) << "size " << c.size;
    EXPECT_EQ(sampled.state.max_row, c.max_row) << "size " << c.size;
  }
}

TEST(Picture, ExactPixelsAtSizeSix) {
  const std::vector<uint8_t> pixels = test::SampledOutline(6).pixels();
  const char* rows[] = {".#.#..", ".##.#.", ".###.#", ".####.", ".####.", ".####."};
  for (int32_t y = 0; y < 6; ++y) {
    std::string row;
    for (int32_t x = 0; x < 6; ++x) row += pixels[static_cast<size_t>(y * 6 + x)] ? '#' : '.';
    EXPECT_EQ(row, rows[y]) << "row " << y;
  }
}

TEST(Picture, ColumnZeroStaysClearAndLoneEvenSampleLeavesRowClear) {
  for (int32_t size : {6, 7, 8, 19, 40}) {
    const std::vector<uint8_t> pixels = test::SampledOutline(size).pixels();
    for (int32_t y = 0; y < size; ++y) {
      ASSERT_EQ(pixels[static_cast<size_t>(y * size)], 0) << size << " row " << y;
    }
  }
  const test::SampledOutline sampled(19);
  EXPECT_EQ(sampled.state.max_row, 18);
  const std::vector<uint8_t> pixels = sampled.pixels();
  for (int32_t x = 0; x < 19; ++x) EXPECT_EQ(pixels[static_cast<size_t>(18 * 19 + x)], 0) << x;
}

// Four lanes with `value` in lane `lane`, truncated by the sampler's
// four-lane truncation, lane for lane against static_cast.
void expect_lanes_truncate_as_static_cast(double value, int32_t lane) {
  double in[LANES] = {3.5, 7.25, 11.0, 19.75};
  in[lane] = value;
  int32_t out[LANES];
  store_lanes(out, truncate_lanes(load_lanes(in)));
  for (int32_t i = 0; i < LANES; ++i) {
    EXPECT_EQ(out[i], static_cast<int32_t>(in[i])) << value << " in lane " << lane;
  }
}

// Each value in every lane position (the WebAssembly form gathers two
// halves).
TEST(Lanes, TruncateAsStaticCastInEveryLane) {
  const std::vector<double> values = {0.0,     0.25,     0.9999999999, 1.0,          1.5,
                                      -0.75,   -1.0,     -2.5,         4095.5,       32767.999,
                                      40000.0, -40000.0, 2147483647.0, -2147483648.0};
  for (const double value : values) {
    for (int32_t lane = 0; lane < LANES; ++lane) expect_lanes_truncate_as_static_cast(value, lane);
  }
}

TEST(ReferenceOutline, FirstSampleAtScaleOneIsTheStartPoint) {
  EXPECT_EQ(test::reference_coordinate(0, 1.0, 0.0), 15.0);
  EXPECT_EQ(test::reference_coordinate(1, 1.0, 0.0), 70.0);
  // (70 + 3 * 72 + 3 * 79 + 84) / 8, exact in binary
  EXPECT_EQ(test::reference_coordinate(1, 1.0, 0.5), 75.875);
}

// The sixels of a sweep position, worked out for all six rows at once, are
// what the rule gives row by row: the last path covering a pixel decides it,
// solid, or a checkerboard set where x + y is odd. Every set of paths in
// every row, the other rows filled with a changing mix, at both parities.
BandInterval plain_sixels(uint64_t covering, int32_t top) {
  int32_t bits[2] = {0, 0};  // even and odd columns
  for (int32_t i = 0; i < BAND_ROWS; ++i) {
    const uint64_t paths = covering >> (7 * i) & 0x7F;
    if (paths == 0) continue;
    int32_t last = PATH_COUNT - 1;
    while (!(paths >> last & 1)) --last;
    for (int32_t column = 0; column < 2; ++column) {
      if (!PATHS[last].checkerboard || ((column + top + i) & 1) == 1) bits[column] |= 1 << i;
    }
  }
  BandInterval sixels;
  sixels.even = static_cast<uint8_t>(SIXEL_BASE + bits[0]);
  sixels.odd = static_cast<uint8_t>(SIXEL_BASE + bits[1]);
  return sixels;
}

TEST(Bands, SixelsOfEveryRowMatchThePlainRule) {
  uint64_t mix = 0x9E3779B97F4A7C15u;
  for (int32_t top = 0; top < 2; ++top) {
    for (int32_t row = 0; row < BAND_ROWS; ++row) {
      for (uint64_t paths = 0; paths < 128; ++paths) {
        mix = mix * 6364136223846793005u + 1442695040888963407u;
        const uint64_t others = (mix >> 20) & 0x3FFFFFFFFFFu & ~(uint64_t{0x7F} << (7 * row));
        const uint64_t covering = others | paths << (7 * row);
        const BandInterval fast = sixels_of(covering, top);
        const BandInterval plain = plain_sixels(covering, top);
        ASSERT_EQ(fast.even, plain.even) << top << " " << row << " " << paths;
        ASSERT_EQ(fast.odd, plain.odd) << top << " " << row << " " << paths;
        const BandInterval alone = sixels_of(paths << (7 * row), top);
        ASSERT_EQ(alone.even, plain_sixels(paths << (7 * row), top).even) << top << " " << row;
        ASSERT_EQ(alone.odd, plain_sixels(paths << (7 * row), top).odd) << top << " " << row;
      }
    }
  }
}

TEST(Bands, ExactBandText) {
  const struct {
    int32_t size;
    const char* bands;
  } cases[] = {
      {6, "?~}|yC-"},
      {7, "?~}|ytG-?@-"},
      {12, "??I{y|iTiSg-?O~^^^N^MT-"},
      {19, "???OwsysiTiTiSiS-???@z~~~~~}|yTITI-??gS~^nNNNNNN[IC--"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::SampledOutline(c.size).bands(), c.bands) << c.size;
}

TEST(Bands, BandCountsAndLengths) {
  const struct {
    int32_t size, bands;
    size_t length;
  } cases[] = {{90, 15, 1024}, {129, 21, 2056}, {151, 24, 2682}, {251, 40, 7372}};
  for (const auto& c : cases) {
    const std::string bands = test::SampledOutline(c.size).bands();
    EXPECT_EQ(band_count(bands), c.bands) << "size " << c.size;
    EXPECT_EQ(bands.size(), c.length) << "size " << c.size;
  }
  EXPECT_EQ(test::SampledOutline(151).bands()[0], '-');
}

// Band text read back as pixels is the reference picture: nothing dropped or
// shifted but the trailing "?" of each band.
TEST(Bands, DecodeBackToTheReferencePicture) {
  for (int32_t size : {6, 7, 8, 9, 13, 31, 151, 500, 2001}) {
    const test::SampledOutline sampled(size);
    const std::string bands = sampled.bands();
    ASSERT_EQ(bands.back(), '-');
    EXPECT_EQ(band_count(bands), sampled.state.max_row / 6 + 1);
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(test::decode_bands(bands, size, decoded)) << "size " << size;
    EXPECT_EQ(decoded, test::reference_pixels(size)) << "size " << size;
  }
}

// The intervals of a band cover it from column 0 to its last set pixel, in
// order, each with the sixels its columns show.
TEST(Bands, IntervalsCoverTheBandInOrder) {
  for (int32_t size : {6, 19, 151, 1000}) {
    test::SampledOutline sampled(size);
    begin_bands(sampled.state);
    while (const Band* band = next_band(sampled.state)) {
      const std::string text = test::band_text(*band);
      int32_t column = 0;
      for (int32_t i = 0; i < band->count; ++i) {
        ASSERT_EQ(band->intervals[i].begin, column) << size << " band " << band->top;
        ASSERT_LT(band->intervals[i].begin, band->intervals[i].end);
        column = band->intervals[i].end;
      }
      ASSERT_EQ(column + 1, static_cast<int32_t>(text.size())) << size << " band " << band->top;
      ASSERT_TRUE(band->count == 0 || text[static_cast<size_t>(column - 1)] != '?');
    }
  }
}

}  // namespace
}  // namespace sixmaze::picture
