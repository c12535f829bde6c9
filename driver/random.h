// The run's random generator: srand/rand with results 0..RAND_LIMIT, as the
// maze expects. The default is the classic 32-bit linear congruential
// generator (state * 214013 + 2531011, bits 16..30), so a seed gives the same
// maze on every platform. A test may inject another source of numbers.
#pragma once

#include <cstdint>

namespace sixmaze::rng {

constexpr int32_t RAND_LIMIT = 32767;  // the largest result
// A result r as a unit fraction: r / UNIT_DIVISOR, in double precision.
constexpr double UNIT_DIVISOR = RAND_LIMIT;

// The default generator's step: state = state * LCG_MULTIPLIER + LCG_INCREMENT.
constexpr uint32_t LCG_MULTIPLIER = 214013u;
constexpr uint32_t LCG_INCREMENT = 2531011u;

// An injected source: returns its next number, 0..RAND_LIMIT.
using DrawFunction = int32_t (*)(void* source);

struct Generator {
  uint32_t state = 0;           // the default generator's state
  DrawFunction draw = nullptr;  // an injected source, or nullptr for the default
  void* source = nullptr;       // what `draw` is called with
  int64_t draws = 0;            // numbers drawn so far, from either
};

inline void srand(Generator& gen, uint32_t seed) {
  gen.state = seed;
}

// One step of the default generator on its bare state.
inline int32_t lcg_next(uint32_t& state) {
  state = state * LCG_MULTIPLIER + LCG_INCREMENT;
  return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

inline int32_t rand(Generator& gen) {
  ++gen.draws;
  return gen.draw == nullptr ? lcg_next(gen.state) : gen.draw(gen.source);
}

// Whether the numbers come from the default generator, which a caller may
// then compute in bulk from its state (and hand back with skip_default).
inline bool is_default(const Generator& gen) {
  return gen.draw == nullptr;
}

// The default generator after `count` numbers that the caller computed
// itself from gen.state, ending in `state_after`.
inline void skip_default(Generator& gen, uint32_t state_after, int64_t count) {
  gen.state = state_after;
  gen.draws += count;
}

}  // namespace sixmaze::rng
