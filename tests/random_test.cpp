/*
 * Checks the generator's sequence from a known seed, its range and repeatability, and a scripted
 * source of draws behind the same rand and srand calls.
 */
#include "driver/random.h"

#include <gtest/gtest.h>

#include "tests/testkit.h"

namespace sixmaze::rng {
namespace {

TEST(Generator, DefaultIsTheClassicLcg) {
  Generator gen;
  srand(gen, 1);
  const int32_t expected[] = {41, 18467, 6334, 26500, 19169};
  for (int32_t value : expected) EXPECT_EQ(rand(gen), value);
  EXPECT_EQ(gen.draws, 5);
}

TEST(Generator, ResultsStayInRangeAndSeedsRestart) {
  Generator a;
  Generator b;
  srand(a, 0xDEADBEEF);
  srand(b, 0xDEADBEEF);
  for (int i = 0; i < 100000; ++i) {
    const int32_t value = rand(a);
    ASSERT_GE(value, 0);
    ASSERT_LE(value, RAND_LIMIT);
    ASSERT_EQ(value, rand(b));
  }
}

TEST(Generator, ScriptPlaysInOrderThenRepeatsItsLastValue) {
  test::Script script{{7, 32767, 0}};
  Generator gen = test::scripted_generator(script);
  srand(gen, 99);  // seeding does not disturb a script
  // Three scripted values serve five draws: the final 0 comes back twice more, and draws still
  // counts to 5.
  const int32_t expected[] = {7, 32767, 0, 0, 0};
  for (int32_t value : expected) EXPECT_EQ(rand(gen), value);
  EXPECT_EQ(gen.draws, 5);
}

}  // namespace
}  // namespace sixmaze::rng
