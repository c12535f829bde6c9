// libFuzzer target for the weaver: the input picks a maze text (its
// dimensions and where its passages are), a picture size for the header and
// a band text made of runs. The program's weave must give the same verdict
// as the weave written straight from its rules, and on a fit place the same
// bytes; the program's counted verdict must agree with both, and its wall
// table with the one of the portable form.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "tests/reference_weave.h"
#include "weave/weave.h"

namespace {

using sixmaze::RunState;
namespace weave = sixmaze::weave;

// Reads the fuzzer's bytes in order; zeros once they run out.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t byte() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

// A maze text with the properties the weaver relies on: the first and the
// last line and the first and last column are walls; inside, passages where
// the input says.
void make_maze_text(Input& in, RunState& state, std::vector<uint8_t>& grid) {
  const uint32_t density = in.byte();
  for (int32_t y = 0; y < state.height; ++y) {
    for (int32_t x = 0; x < state.width; ++x) {
      const bool frame = y == 0 || y == state.height - 1 || x == 0 || x == state.width - 1;
      const bool passage = !frame && in.byte() < density;
      grid[static_cast<size_t>(y * state.stride + x)] = passage ? ' ' : sixmaze::WALL_MARK;
    }
    grid[static_cast<size_t>(y * state.stride + state.width)] = '\n';
  }
  grid[static_cast<size_t>(state.cells)] = 0;
}

// Band text as runs: a character ("-" or a sixel) and how often it repeats.
std::string make_band_text(Input& in, int32_t longest) {
  std::string text;
  while (!in.done() && static_cast<int32_t>(text.size()) < longest) {
    const uint32_t pick = in.byte();
    const char c = pick < 24 ? '-' : static_cast<char>('?' + pick % 64);
    const uint32_t repeat = c == '-' ? 1 : 1 + in.byte() % 130;
    text.append(repeat, c);
  }
  return text;
}

[[noreturn]] void fail(const char* what, const RunState& state, const std::string& bands) {
  std::fprintf(stderr, "weave check failed: %s; %dx%d size %d, band text %zu bytes: %s\n", what,
               state.width, state.height, state.size, bands.size(), bands.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  RunState state;
  state.width = 36 + static_cast<int32_t>(in.byte() % 64);
  state.height = 12 + static_cast<int32_t>(in.byte() % 40);
  state.stride = state.width + 1;
  state.cells = state.stride * state.height;
  state.cave_row_words = sixmaze::maze::row_words_for(state.stride);
  state.chunk_lines = 1;
  state.size = 6 + static_cast<int32_t>((in.byte() << 8 | in.byte()) % 9994);  // up to 4 digits
  std::vector<uint8_t> maze(static_cast<size_t>(state.cells) + 16, 0);
  make_maze_text(in, state, maze);
  const std::string bands = make_band_text(in, 4 * state.cells);
  std::vector<uint8_t> band_text(bands.size() + 1, 0);
  std::memcpy(band_text.data(), bands.data(), bands.size());
  std::vector<uint8_t> stretches(static_cast<size_t>(weave::wall_table_bytes(state)));
  std::vector<uint64_t> bits(static_cast<size_t>(sixmaze::maze::maze_bit_words(state)));
  std::vector<uint8_t> lines(static_cast<size_t>(sixmaze::maze::text_lines_bytes(state)));
  state.wall_stretches = stretches.data();
  state.maze_bits = bits.data();
  state.text_lines = lines.data();
  sixmaze::test::load_maze_text(state, maze.data());

  weave::measure_walls(state, weave::Form::PORTABLE);
  const std::vector<uint8_t> portable(stretches.begin(), stretches.begin() + state.wall_count);
  weave::measure_walls(state);
  if (!std::equal(portable.begin(), portable.end(), stretches.begin()) ||
      state.wall_count != static_cast<int32_t>(portable.size()))
    fail("wall tables differ", state, bands);
  const int32_t counted = sixmaze::test::counted_fit(state, band_text.data());
  const int32_t fast = sixmaze::test::weave_band_text(state, band_text.data());

  std::vector<uint8_t> plain_text(maze.begin(), maze.begin() + state.cells + 1);
  const int32_t plain = sixmaze::test::reference_weave(state, plain_text, band_text.data());

  if (fast != plain) fail("verdicts differ", state, bands);
  if (counted != plain) fail("counted verdict differs", state, bands);
  if (plain == 1 && sixmaze::test::woven_text(state) != plain_text)
    fail("woven bytes differ", state, bands);
  return 0;
}
