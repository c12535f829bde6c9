// The weave written straight from its rules, for comparison with the fast
// forms: the header, then one emit_run and one skip_separators at a time, then
// "$" up to the fit limit. Reads the BandText at the start of PictureBuffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/sixmaze.h"
#include "weave/weave.h"

namespace sixmaze::test {

inline int32_t reference_weave(RunState& state) {
  char* grid = reinterpret_cast<char*>(state.text_grid);
  const int header = std::snprintf(grid, static_cast<size_t>(state.stride), weave::SIXEL_HEADER,
                                   state.size, state.size);
  state.text_grid[header] = WALL_MARK;
  state.write_cursor = state.text_grid + header;
  state.read_cursor = state.picture_buffer;
  state.fits = 1;
  while (*state.read_cursor != 0) {
    weave::emit_run(state);
    if (!weave::skip_separators(state)) return 0;
  }
  do {
    state.fits = weave::skip_separators(state);
    *state.write_cursor++ = weave::CARRIAGE_RETURN;
  } while (grid_index(state, state.write_cursor) < state.cells - 3);
  return state.fits;
}

}  // namespace sixmaze::test
