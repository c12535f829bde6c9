#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "driver/internal.h"
#include "picture/internal.h"
#include "tests/reference_picture.h"
#include "tests/testkit.h"
#include "weave/weave.h"

namespace sixmaze::driver {
namespace {

using test::Grid;

TEST(SearchSize, BisectionTracesWithScriptedVerdicts) {
  const struct {
    int32_t max_size;
    std::vector<std::pair<int32_t, int32_t>> attempts;  // size, verdict
    int32_t final_size;
  } cases[] = {
      {252, {{129, 0}, {67, 0}, {36, 1}, {51, 0}, {43, 1}, {47, 0}, {45, 1}, {46, 0}}, 45},
      {264, {{135, 0}, {70, 0}, {38, 1}, {54, 0}, {46, 1}, {50, 1}, {52, 1}, {53, 1}}, 53},
  };
  for (const auto& c : cases) {
    RunState state;
    state.max_size = c.max_size;
    state.low_size = MIN_PICTURE_SIZE;
    state.high_size = c.max_size;
    for (auto [size, verdict] : c.attempts) {
      ASSERT_EQ(next_size(state), size) << "max_size " << c.max_size;
      state.size = size;
      take_verdict(state, verdict);
    }
    EXPECT_EQ(next_size(state), 0);
    EXPECT_EQ(state.low_size, c.final_size);
  }
}

using Attempts = std::vector<std::pair<int32_t, int32_t>>;  // size, verdict

// The probes of search_size, recorded, without its final weave.
Attempts probe_sizes(RunState& s) {
  s.low_size = MIN_PICTURE_SIZE;
  s.high_size = s.max_size;
  Attempts attempts;
  for (int32_t size = next_size(s); size != 0; size = next_size(s)) {
    attempts.push_back({size, try_size(s, size)});
    take_verdict(s, attempts.back().second);
  }
  return attempts;
}

// The output of a weave at `size` of spans sampled afresh, into the maze
// `grid` holds.
std::string woven_afresh(Grid& grid, int32_t size) {
  picture::prepare_attempt(grid.state, size);
  picture::sample_outline(grid.state);
  EXPECT_EQ(weave::weave_picture(grid.state, weave::Output::WRITE), 1);
  return test::finish_to_string(grid.state);
}

// A whole run in process with a constant generator, recording every attempt.
struct Traced {
  Attempts attempts;
  int32_t final_size = 0;
  std::string output;
};

Traced traced_run(int32_t value) {
  Grid run(36, 12);
  run.use_script({value});
  test::make_maze(run.state);
  RunState& s = run.state;
  Traced traced;
  traced.attempts = probe_sizes(s);
  weave_fitting_size(s);
  traced.final_size = s.size;
  traced.output = test::finish_to_string(s);
  return traced;
}

// A probe's counted verdict is what weaving that size gives, at every size a
// search could probe, for mazes of several shapes.
TEST(SearchSize, CountedVerdictIsTheWovenOne) {
  for (auto [width, height, seed] :
       {std::tuple{36, 12, 1u}, {80, 24, 2u}, {37, 200, 3u}, {300, 40, 4u}}) {
    Grid run(width, height);
    run.seed(seed);
    test::make_maze(run.state);
    RunState& s = run.state;
    for (int32_t size = MIN_PICTURE_SIZE; size < s.max_size; size += 1 + size / 16) {
      const int32_t counted = try_size(s, size);
      // The weave goes on from the spans the count left, sampled as far as
      // it counted, and writes what a weave of spans sampled afresh writes.
      // A writing weave uses the wall table up: it is measured again after.
      ASSERT_EQ(counted, weave::weave_picture(s, weave::Output::WRITE))
          << width << "x" << height << " size " << size;
      const std::string woven = run.woven();
      weave::measure_walls(s);
      picture::sample_outline(s);
      ASSERT_EQ(weave::weave_picture(s, weave::Output::WRITE), counted);
      ASSERT_EQ(run.woven(), woven) << width << "x" << height << " size " << size;
      weave::measure_walls(s);
    }
  }
}

// The counted verdict turns exactly where the woven data stop fitting: when
// the header and the data take r wall positions, the picture fits once the
// maze has r + 3 of them (one "$" and the two of the terminator), counted
// from the band reader's intervals as they come, alternating ones included.
TEST(SearchSize, CountedVerdictTurnsWhereTheWovenDataEnd) {
  for (auto [width, height, seed] : {std::tuple{600, 200, 3u}, {90, 300, 5u}}) {
    Grid run(width, height);
    run.seed(seed);
    test::make_maze(run.state);
    RunState& s = run.state;
    search_size(s);
    const int32_t largest = s.size;
    const int32_t walls = s.wall_count;
    for (int32_t size = MIN_PICTURE_SIZE; size <= largest; size += 1 + size / 64) {
      picture::prepare_attempt(s, size);
      weave::measure_walls(s);
      ASSERT_EQ(weave::weave_picture(s, weave::Output::WRITE), 1) << size;
      const std::string text = run.woven();
      weave::measure_walls(s);
      const std::string woven = text.substr(0, text.find(weave::CARRIAGE_RETURN));
      const auto taken = static_cast<int32_t>(woven.size()) -
                         static_cast<int32_t>(std::count(woven.begin(), woven.end(), ' ')) -
                         static_cast<int32_t>(std::count(woven.begin(), woven.end(), '\n'));
      s.wall_count = taken + 2;
      EXPECT_EQ(weave::weave_picture(s, weave::Output::COUNT), 0)
          << width << "x" << height << " size " << size;
      s.wall_count = taken + 3;
      EXPECT_EQ(weave::weave_picture(s, weave::Output::COUNT), 1)
          << width << "x" << height << " size " << size;
      s.wall_count = walls;
    }
  }
}

// A probe that fits without sampling (its longest possible data fit) leaves
// no spans of its size: after it, the final weave samples afresh instead of
// weaving the spans an earlier, larger probe left.
TEST(SearchSize, FinalWeaveAfterAProbeThatFitsUnsampled) {
  Grid searched(300, 40);
  searched.seed(4);
  test::make_maze(searched.state);
  search_size(searched.state);
  const int32_t largest = searched.state.size;

  Grid run(300, 40);
  run.seed(4);
  test::make_maze(run.state);
  RunState& s = run.state;
  ASSERT_EQ(try_size(s, largest), 1);  // counted band by band, every path sampled
  ASSERT_EQ(s.segments_sampled, picture::SEGMENT_COUNT);
  const int32_t small = 30;
  ASSERT_LT(30 + (small + 5) / 6 * (small + 1), s.wall_count / 2);  // fits for certain
  ASSERT_EQ(try_size(s, small), 1);
  s.low_size = small;
  weave_fitting_size(s);
  const std::string output = test::finish_to_string(s);

  Grid fresh(300, 40);
  fresh.seed(4);
  test::make_maze(fresh.state);
  EXPECT_EQ(output, woven_afresh(fresh, small));
}

// The final weave reads the spans that the probe of its size left: the
// probes after that fit sample other sizes into the other span region, so
// the fit's spans are still whole when the search ends, and the text woven
// from them is what spans sampled afresh at that size give. The searches end
// on failures after the fit (one, two, and a second fit between), and on a
// fit.
TEST(SearchSize, FinalWeaveReadsTheSpansOfItsOwnProbe) {
  const struct {
    int32_t width, height;
    uint32_t seed;        // 0: every draw zero
    Attempts last_tried;  // the search's last attempts
  } cases[] = {
      {36, 12, 0, {{70, 1}, {72, 0}, {71, 0}}},
      {300, 200, 1, {{798, 1}, {799, 0}}},
      {601, 97, 7, {{774, 1}, {796, 0}, {785, 0}, {779, 0}, {776, 1}, {777, 0}}},
      {80, 24, 2, {{138, 1}, {139, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " seed " +
                 std::to_string(c.seed));
    Grid run(c.width, c.height);
    Grid fresh(c.width, c.height);
    for (Grid* grid : {&run, &fresh}) {
      c.seed == 0 ? grid->use_script({0}) : grid->seed(c.seed);
      test::make_maze(grid->state);
    }
    RunState& s = run.state;
    const Attempts attempts = probe_sizes(s);
    ASSERT_GE(attempts.size(), c.last_tried.size());
    EXPECT_TRUE(std::equal(c.last_tried.rbegin(), c.last_tried.rend(), attempts.rbegin()));
    const bool in_use = s.spans_size == s.low_size;
    EXPECT_TRUE(in_use || s.other_spans_size == s.low_size);
    EXPECT_EQ(in_use ? s.segments_sampled : s.other_segments_sampled, picture::SEGMENT_COUNT);
    weave_fitting_size(s);
    EXPECT_EQ(test::finish_to_string(s), woven_afresh(fresh, s.low_size));
  }
}

TEST(WholeRun, EveryDrawZeroGivesAPictureOfSeventy) {
  const Traced traced = traced_run(0);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{129, 0}, {67, 1}, {98, 0}, {82, 0},
                                                             {74, 0},  {70, 1}, {72, 0}, {71, 0}};
  EXPECT_EQ(traced.attempts, expected);
  EXPECT_EQ(traced.final_size, 70);
  const std::string& text = traced.output;
  ASSERT_EQ(text.size(), 444u);
  const std::string header = "\x1bPq\"1;1;70;70#1;2;100;100;100#1";
  EXPECT_EQ(text.substr(0, 36), header + "!32?_");
  EXPECT_EQ(text.substr(444 - 6), "$$$\x1b\\\n");
  EXPECT_NE(text[444 - 7], '$');
  EXPECT_EQ(text, test::run_scripted(36, 12, {0}));
}

TEST(WholeRun, EveryDrawMaximalGivesAPictureOfTwentyOne) {
  const Traced traced = traced_run(32767);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{129, 0}, {67, 0}, {36, 0}, {21, 1},
                                                             {28, 0},  {24, 0}, {22, 0}};
  EXPECT_EQ(traced.attempts, expected);
  EXPECT_EQ(traced.final_size, 21);
  const std::string& text = traced.output;
  ASSERT_EQ(text.size(), 444u);
  EXPECT_EQ(text.substr(0, 31), "\x1bPq\"1;1;21;21#1;2;100;100;100#1");
  for (int32_t y = 1; y <= 10; ++y) {
    const std::string line = text.substr(y * 37, 37);
    EXPECT_NE(line[0], ' ');
    EXPECT_EQ(line.substr(1, 34), std::string(34, ' ')) << "line " << y;
    EXPECT_NE(line[35], ' ');
    EXPECT_EQ(line[36], '\n');
  }
  EXPECT_EQ(text.substr(444 - 4), "$\x1b\\\n");
  EXPECT_NE(text[444 - 5], '$');
}

// Every property of a finished text, checked against the maze it was woven into.
void expect_valid_output(int32_t width, int32_t height, uint32_t seed) {
  SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " seed " +
               std::to_string(seed));
  Grid run(width, height);
  run.seed(seed);
  test::make_maze(run.state);
  const std::string maze = run.text();
  search_size(run.state);
  const std::string text = test::finish_to_string(run.state);
  const int32_t stride = width + 1;
  ASSERT_EQ(text.size(), static_cast<size_t>(run.state.cells));
  for (int32_t i = 0; i < run.state.cells; ++i) {
    const char c = text[i];
    if (i % stride == width) {
      ASSERT_EQ(c, '\n') << i;
      continue;
    }
    ASSERT_EQ(c == ' ', maze[i] == ' ') << i;
    const bool allowed = c == ' ' || (c >= '?' && c <= '~') || c == '-' || c == '!' ||
                         (c >= '0' && c <= '9') || c == '$' || c == '\x1b' || c == '\\' ||
                         c == '"' || c == ';' || c == '#' || c == 'P' || c == 'q';
    ASSERT_TRUE(allowed) << "byte " << int(static_cast<unsigned char>(c)) << " at " << i;
  }
  const int32_t size = run.state.size;
  const std::string header =
      "\x1bPq\"1;1;" + std::to_string(size) + ";" + std::to_string(size) + "#1;2;100;100;100#1";
  ASSERT_EQ(text.substr(0, header.size()), header);
  ASSERT_EQ(text.substr(text.size() - 3), "\x1b\\\n");
  const test::Sixel image = test::decode_output(text);
  ASSERT_EQ(image.error, "");
  ASSERT_EQ(image.width, size);
  ASSERT_EQ(image.height, size);
  ASSERT_TRUE(image.pixels == test::reference_pixels(size));
}

TEST(WholeRun, OutputPropertiesAcrossSizesAndSeeds) {
  for (int32_t width : {36, 37, 41, 64, 80, 133, 200, 311}) {
    for (int32_t height : {12, 13, 24, 57, 120}) {
      for (uint32_t seed : {1u, 0xFFFFFFFFu})
        expect_valid_output(width, height, seed * width + height);
    }
  }
}

TEST(WholeRun, OutputPropertiesAtTheExtremes) {
  expect_valid_output(2047, 12, 7);
  expect_valid_output(36, 2047, 7);
  expect_valid_output(1000, 700, 3);
}

TEST(WholeRun, OutputPropertiesAtTheLargestSize) {
  expect_valid_output(2047, 2047, 2047);
}

TEST(WholeRun, SameSeedSameBytes) {
  EXPECT_EQ(test::run_scripted(120, 50, {5, 9000, 30000}),
            test::run_scripted(120, 50, {5, 9000, 30000}));
  Grid a(100, 30);
  Grid b(100, 30);
  a.seed(77);
  b.seed(77);
  test::make_maze(a.state);
  test::make_maze(b.state);
  search_size(a.state);
  search_size(b.state);
  EXPECT_EQ(test::finish_to_string(a.state), test::finish_to_string(b.state));
}

// A weave that left its cursor anywhere but before the terminator's two
// positions would print a broken stream: the run stops with a message.
TEST(Output, MisplacedTerminatorIsAnInternalError) {
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32) && !defined(SIXMAZE_EMULATOR)
  Grid run(36, 12);
  run.seed(1);
  test::make_maze(run.state);
  search_size(run.state);
  run.state.write_cursor -= 1;
  EXPECT_EXIT(finish_output(run.state), testing::ExitedWithCode(EXIT_INTERNAL_ERROR),
              "sixmaze: internal error: the weave must leave its cursor");
#else
  GTEST_SKIP() << "needs death tests in a forked child on the machine itself";
#endif
}

TEST(Output, WriteFailuresExitNonZeroWithAMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "needs /dev/full and a closed descriptor as on POSIX systems";
#endif
  // The woven text, and the usage line after a bad command line.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"80", "24", "1"}, {}}) {
    for (const char* target : {"/dev/full", "-"}) {
      const test::Process p = test::run_program(args, target);
      EXPECT_EQ(p.status, 1) << target << " with " << args.size() << " arguments";
      EXPECT_NE(p.err.find("sixmaze: cannot write output"), std::string::npos) << target << p.err;
    }
  }
}

// The text goes out a chunk of whole lines at a time: a write that fails
// after the first chunk is reported like any other, and what went out before
// it is that chunk of the text.
TEST(Output, WriteFailureAfterTheFirstChunkIsReported) {
#ifdef _WIN32
  GTEST_SKIP() << "needs fmemopen";
#else
  Grid run(600, 200);  // chunks of 109 lines: 65,509 bytes and 54,691
  run.seed(7);
  test::make_maze(run.state);
  search_size(run.state);
  const std::string whole = test::finish_to_string(run.state);
  ASSERT_EQ(whole.size(), 120200u);
  ASSERT_EQ(run.state.chunk_lines, 109);
  std::vector<char> room(80 * 1024);
  std::FILE* file = fmemopen(room.data(), room.size(), "w");
  ASSERT_NE(file, nullptr);
  std::setvbuf(file, nullptr, _IONBF, 0);
  run.state.out = file;
  EXPECT_EQ(finish_output(run.state), EXIT_WRITE_FAILED);
  run.state.out = stdout;
  std::fclose(file);
  EXPECT_EQ(std::string(room.data(), 65509), whole.substr(0, 65509));
#endif
}

// A full non-blocking output (EAGAIN) is waited on, not a failure: a slow
// reader gets the whole text, here printed in two chunks of lines, and the
// status is 0.
TEST(Output, NonBlockingOutputWaitsForASlowReader) {
#if defined(__linux__) && !defined(SIXMAZE_EMULATOR)
  const test::Process p = test::run_program_on_full_pipe({"600", "200", "7"});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.err, "");
  const std::string whole = test::run_program({"600", "200", "7"}).out;
  EXPECT_TRUE(p.out == whole) << p.out.size() << " of " << whole.size() << " bytes";
#else
  GTEST_SKIP() << "needs Linux's pipe size and process states, natively";
#endif
}

}  // namespace
}  // namespace sixmaze::driver
