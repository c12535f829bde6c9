// The largest maze through the whole in-process pipeline on the cave that
// gives the flood fill the most to mark: every draw makes floor, so one open
// region covers the grid. (A true checkerboard cannot reach the flood fill:
// the smoothing passes wipe it out; link_test floods such shapes directly.)
// Under the sanitizers a stack running past its buffer aborts; in every build
// the picture must decode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/internal.h"
#include "tests/reference_picture.h"
#include "tests/testkit.h"

namespace sixmaze::test {
namespace {

TEST(WorstGrid, AllFloorLargestMazeDecodesToTheDrawnPicture) {
  Grid run(MAX_DIMENSION, MAX_DIMENSION);
  run.use_script({32767});
  test::make_maze(run.state);
  const std::string maze = run.text();
  driver::search_size(run.state);
  const std::string text = finish_to_string(run.state);
  ASSERT_EQ(text.size(), static_cast<size_t>(run.state.cells));
  int64_t passages = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    ASSERT_EQ(text[i] == ' ', maze[i] == ' ') << i;
    passages += text[i] == ' ';
  }
  // One region: every interior cell was reached and is a passage.
  EXPECT_EQ(passages, int64_t{MAX_DIMENSION - 2} * (MAX_DIMENSION - 2));
  const Sixel image = decode_output(text);
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.width, run.state.size);
  ASSERT_TRUE(image.pixels == reference_pixels(run.state.size));
}

}  // namespace
}  // namespace sixmaze::test
