// The program's sampler and band text against the picture written straight
// from the outline format (tests/reference_picture.h): the same span table
// for every path, the same largest sampled row and, a band at a time, the
// same text for every band.
#include <gtest/gtest.h>

#include <string>

#include "picture/internal.h"
#include "tests/reference_picture.h"
#include "tests/testkit.h"

namespace sixmaze::picture {
namespace {

void expect_reference_bands(int32_t size) {
  const test::SampledOutline sampled(size);
  const test::ReferenceOutline reference = test::trace_outline(size);
  ASSERT_EQ(reference.paths.size(), static_cast<size_t>(PATH_COUNT));
  ASSERT_EQ(sampled.state.max_row, reference.max_row) << "size " << size;
  for (int32_t p = 0; p < PATH_COUNT; ++p) {
    const SpanEnd* spans = picture_regions(sampled.state).spans + 2 * p;
    const std::vector<test::ReferenceSpan>& rows = reference.paths[static_cast<size_t>(p)].rows;
    for (int32_t y = 0; y < size; ++y) {
      const test::ReferenceSpan& row = rows[static_cast<size_t>(y)];
      ASSERT_TRUE(spans[SPAN_ROW_INTS * y] == row.first_x &&
                  spans[SPAN_ROW_INTS * y + 1] == row.last_x)
          << "size " << size << ", path " << p + 1 << ", row " << y << ": span "
          << spans[SPAN_ROW_INTS * y] << ".." << spans[SPAN_ROW_INTS * y + 1] << ", expected "
          << row.first_x << ".." << row.last_x;
    }
  }
  for (int32_t top = 0; top <= reference.max_row; top += BAND_ROWS) {
    ASSERT_EQ(sampled.band(top), test::reference_band(reference, top))
        << "size " << size << ", band at row " << top;
  }
}

TEST(OutlineReference, EverySmallSize) {
  for (int32_t size = 6; size <= 700; ++size) expect_reference_bands(size);
}

TEST(OutlineReference, SizesUpToTheLargest) {
  for (int32_t size : {997, 1000, 2047, 2048, 3001, 4099, 6579, 9215, 12285, 24563}) {
    expect_reference_bands(size);
  }
}

}  // namespace
}  // namespace sixmaze::picture
