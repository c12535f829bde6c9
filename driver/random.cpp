/*
 * Looks up a draw in a script without advancing draw_count.
 */
#include "driver/random.h"

namespace sixmaze::rng {

int32_t scripted_draw(Generator& gen) {
  if (gen.script.empty()) return 0;
  const int64_t last = static_cast<int64_t>(gen.script.size()) - 1;
  // Past the end the last entry repeats: with 3, count 5 reads index 2.
  const int64_t at = gen.draw_count < last ? gen.draw_count : last;
  return gen.script[static_cast<size_t>(at)];
}

}  // namespace sixmaze::rng
