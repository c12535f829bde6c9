// The run's random generator: srand/rand with results 0..32767, as the maze
// expects. The default is the classic 32-bit linear congruential generator
// (state * 214013 + 2531011, bits 16..30), so a seed gives the same maze on
// every platform. Tests swap in another source through `draw`.
#pragma once

#include <cstdint>
#include <span>

namespace sixmaze::rng {

constexpr int32_t RAND_LIMIT = 32767;

// The default generator's step: state = state * LCG_MULTIPLIER + LCG_INCREMENT.
constexpr uint32_t LCG_MULTIPLIER = 214013u;
constexpr uint32_t LCG_INCREMENT = 2531011u;

struct Generator;
using DrawFunction = int32_t (*)(Generator&);

struct Generator {
  DrawFunction draw = nullptr;  // nullptr: the default generator
  uint32_t state = 0;
  std::span<const int32_t> script;  // values for scripted_draw
  int64_t draw_count = 0;           // every rand() call, whatever the source
};

// Test source: plays `script` in order, then repeats its last value (so a
// one-value script is a constant generator).
int32_t scripted_draw(Generator& gen);

inline void srand(Generator& gen, uint32_t seed) {
  gen.state = seed;
}

// One step of the default generator on its bare state.
inline int32_t lcg_next(uint32_t& state) {
  state = state * LCG_MULTIPLIER + LCG_INCREMENT;
  return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

inline int32_t rand(Generator& gen) {
  const int32_t value = gen.draw == nullptr ? lcg_next(gen.state) : gen.draw(gen);
  ++gen.draw_count;
  return value;
}

}  // namespace sixmaze::rng
