/*
 * Checks how command-line text becomes a run's dimensions, buffer sizes and seed. The first tests
 * call parse_int, read_dimensions and compute_sizes directly, giving each case its own RunState
 * where one is needed. The later ones run the program and compare its status and output, using an
 * in-process run where the seed itself must be seen. Number parsing underlies both halves, so a
 * change to its saturation shows up in the dimension and seed cases too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "driver/internal.h"
#include "tests/testkit.h"

namespace sixmaze::driver {
namespace {

// Parsing skips leading blanks, takes one sign directly followed by digits and stops at the first
// other character, so "- 5" gives 0. The long zero-padded 36 shows that saturation must depend on
// the value, not on the number of digits.
TEST(ParseInt, FollowsAtoiButSaturates) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"40", 40},
      {"40x", 40},
      {" \t+37", 37},
      {"-5", -5},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"2147483647", INT32_MAX},
      {"2147483648", INT32_MAX},
      {"4294967332", INT32_MAX},  // would wrap to 36 with 32-bit truncation
      {"-2147483648", INT32_MIN},
      {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX},
      {"00000000000000000000000000036", 36},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_int(c.text), c.value) << '"' << c.text << '"';
}

// Both limits are tested on each side: 36 and 12 are the smallest accepted values, 2047 the
// largest. 4294967332 is 2^32 + 36 and 4294967308 is 2^32 + 12, so truncating to 32 bits would let
// them pass, while saturation puts them above the limit.
TEST(ReadDimensions, AcceptsExactlyTheRange) {
  const struct {
    std::vector<const char*> args;
    bool accepted;
  } cases[] = {
      {{}, false},
      {{"36"}, false},
      {{"36", "12"}, true},
      {{"35", "12"}, false},
      {{"36", "11"}, false},
      {{"2047", "2047"}, true},
      {{"2048", "12"}, false},
      {{"36", "2048"}, false},
      {{"4294967332", "12"}, false},
      {{"36", "4294967308"}, false},
      {{"-40", "12"}, false},
      {{"x", "12"}, false},
      {{" +40x", "12junk"}, true},
      {{"36", "12", "seed", "extra"}, true},
  };
  for (const auto& c : cases) {
    // The program name fills slot 0, so a case without arguments still passes an argc of 1.
    std::vector<char*> argv = {const_cast<char*>("sixmaze")};
    for (const char* arg : c.args) argv.push_back(const_cast<char*>(arg));
    RunState state;
    EXPECT_EQ(read_dimensions(state, static_cast<int>(argv.size()), argv.data()), c.accepted)
        << c.args.size() << " arguments, first " << (c.args.empty() ? "-" : c.args[0]);
  }
}

// Cells count one extra column per row for the line feed: 36x12 gives 37 * 12 = 444. Each max_size
// listed equals 12 * sqrt(width * height) rounded up to a multiple of 6: for 36x12 that is 249.4,
// hence 252.
TEST(ComputeSizes, MatchesTheSizingTable) {
  const struct {
    int32_t width, height, cells, max_size;
  } cases[] = {
      {36, 12, 444, 252},           {37, 13, 494, 264},      {40, 20, 820, 342},
      {80, 24, 1944, 528},          {36, 2047, 75739, 3258}, {2047, 12, 24576, 1884},
      {2047, 2047, 4192256, 24564},
  };
  for (const auto& c : cases) {
    RunState state;
    state.width = c.width;
    state.height = c.height;
    compute_sizes(state);
    EXPECT_EQ(state.stride, c.width + 1);
    EXPECT_EQ(state.cells, c.cells) << c.width << "x" << c.height;
    EXPECT_EQ(state.max_size, c.max_size) << c.width << "x" << c.height;
  }
}

// The program as a process: statuses and exactly what it prints.
TEST(CommandLine, BadArgumentsPrintUsageWithItsLengthAsStatus) {
  const std::vector<std::vector<std::string>> bad = {{},
                                                     {"80"},
                                                     {"35", "12"},
                                                     {"36", "11"},
                                                     {"2048", "24"},
                                                     {"80", "2048"},
                                                     {"abc", "24"},
                                                     {"4294967332", "24"},
                                                     {"-80", "24"}};
  for (const auto& args : bad) {
    const test::Process p = test::run_program(args, "", "prog");
    // The usage line is 34 characters plus the program name, so "prog" makes 38.
    EXPECT_EQ(p.status, 38) << args.size();
    EXPECT_EQ(p.out, "prog {36<=w<2048} {12<=h<2048} [seed]\n");
    EXPECT_EQ(p.err, "");
  }
}

TEST(CommandLine, UsageStatusIsNeverSuccess) {
  // 222 + 34 = 256 characters, whose low byte would read as success.
  const test::Process p = test::run_program({"1"}, "", std::string(222, 'p'));
  // Confirms that the text really has the length whose low byte is zero; otherwise the status
  // check below would prove nothing.
  EXPECT_EQ(p.out.size(), 256u);
  EXPECT_NE(p.status, 0);
  const test::Process closed = test::run_program({"1"}, "-", "prog");
  EXPECT_NE(closed.status, 0);
}

// The seed that the run gives the generator: the third argument read like
// atoi, converted to unsigned 32 bits.
TEST(CommandLine, SeedArgumentIsReadLikeANumber) {
  // Saturation to signed 32 bits comes before the unsigned conversion, so "-1" becomes 4294967295
  // while "4294967295" itself stops at 2147483647.
  const struct {
    const char* argument;
    uint32_t seed;
  } cases[] = {{"0", 0u},
               {"letters", 0u},
               {"-1", 4294967295u},
               {"4294967295", 2147483647u},  // saturates like every argument
               {"-2147483648", 2147483648u},
               {" +7x", 7u}};
  for (const auto& c : cases) {
    const test::InProcessRun run = test::run_in_process({"40", "14", c.argument});
    EXPECT_EQ(run.status, 0) << c.argument;
    EXPECT_EQ(run.seed, c.seed) << c.argument;
  }
  const std::string zero = test::run_program({"40", "14", "0"}).out;
  EXPECT_EQ(test::run_program({"40", "14", "letters"}).out, zero);
  EXPECT_EQ(test::run_program({"40", "14", "7", "extra", "more"}).out,
            test::run_program({"40", "14", "7"}).out);
  // Without this inequality, a program that ignored its seed would pass the equalities above.
  EXPECT_NE(test::run_program({"40", "14", "7"}).out, zero);
  EXPECT_EQ(test::run_in_process({"40", "14", "-1"}).out,
            test::run_program({"40", "14", "-1"}).out);
}

TEST(CommandLine, SameSeedSameBytesAcrossProcesses) {
  const test::Process first = test::run_program({"80", "24", "12345"});
  const test::Process second = test::run_program({"80", "24", "12345"});
  EXPECT_EQ(first.status, 0);
  // 24 rows of 80 characters plus a line feed: 81 * 24 = 1944.
  EXPECT_EQ(first.out.size(), 1944u);
  EXPECT_EQ(first.out, second.out);
  EXPECT_EQ(first.err, "");
}

}  // namespace
}  // namespace sixmaze::driver
