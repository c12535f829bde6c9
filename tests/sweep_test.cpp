// Runs the built binary over a table of (width, height, seed) cases, the four
// corners of the accepted range among them, and checks each text through the
// test decoder. Built with the sanitize preset this is the AddressSanitizer +
// UndefinedBehaviorSanitizer sweep: any report aborts the child and fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/reference_picture.h"
#include "tests/testkit.h"

namespace sixmaze::test {
namespace {

struct Case {
  int32_t width;
  int32_t height;
  int32_t seed;
};

constexpr int32_t SHARDS = 8;

// The corners, then 200 cases from a fixed generator. Sides are drawn as
// min + range * u^3 so that most cases are small (cheap under the sanitizers)
// while every part of the range is still reached.
std::vector<Case> sweep_cases() {
  std::vector<Case> cases = {{36, 12, 1}, {2047, 12, 2}, {36, 2047, 3}, {2047, 2047, 4}};
  uint64_t state = 0x5EED5EEDu;
  auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<uint32_t>(state >> 32);
  };
  auto side = [&](int32_t low) {
    const double u = next() / 4294967296.0;
    return low + static_cast<int32_t>((2047 - low + 1) * u * u * u);
  };
  for (int i = 0; i < 200; ++i) {
    const int32_t width = side(36);
    const int32_t height = side(12);
    cases.push_back({width, height, static_cast<int32_t>(next())});
  }
  return cases;
}

class BinarySweep : public testing::TestWithParam<int32_t> {};

TEST_P(BinarySweep, EveryCaseGivesTheDrawnPicture) {
  const std::vector<Case> cases = sweep_cases();
  for (size_t i = static_cast<size_t>(GetParam()); i < cases.size(); i += SHARDS) {
    const Case& c = cases[i];
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " seed " +
                             std::to_string(c.seed);
    SCOPED_TRACE(name);
    const Process p =
        run_program({std::to_string(c.width), std::to_string(c.height), std::to_string(c.seed)});
    ASSERT_EQ(p.status, 0) << p.err;
    ASSERT_EQ(p.err, "");
    ASSERT_EQ(p.out.size(), static_cast<size_t>((c.width + 1) * c.height));
    for (int32_t y = 0; y < c.height; ++y) {
      ASSERT_EQ(p.out[static_cast<size_t>(y) * (c.width + 1) + c.width], '\n') << "line " << y;
    }
    const Sixel image = decode_output(p.out);
    ASSERT_EQ(image.error, "");
    ASSERT_EQ(image.width, image.height);
    ASSERT_TRUE(image.pixels == reference_pixels(image.width));
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, BinarySweep, testing::Range(0, SHARDS));

}  // namespace
}  // namespace sixmaze::test
