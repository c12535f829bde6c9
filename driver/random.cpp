#include "driver/random.h"

namespace sixmaze::rng {

int32_t lcg_draw(Generator& gen) {
  gen.state = gen.state * 214013u + 2531011u;
  return static_cast<int32_t>((gen.state >> 16) & 0x7FFFu);
}

int32_t scripted_draw(Generator& gen) {
  if (gen.script.empty()) return 0;
  const int64_t last = static_cast<int64_t>(gen.script.size()) - 1;
  const int64_t at = gen.draw_count < last ? gen.draw_count : last;
  return gen.script[static_cast<size_t>(at)];
}

void srand(Generator& gen, uint32_t seed) {
  gen.state = seed;
}

int32_t rand(Generator& gen) {
  const int32_t value = gen.draw(gen);
  ++gen.draw_count;
  return value;
}

}  // namespace sixmaze::rng
