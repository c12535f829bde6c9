// One benchmark per stage of a run, at a small, a middle, a large and the
// largest maze.
// Each stage runs on the state the earlier stages leave, restored from a copy
// outside the timed region.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/internal.h"
#include "maze/maze.h"
#include "picture/internal.h"
#include "weave/internal.h"

namespace sixmaze {
namespace {

constexpr uint32_t SEED = 1;

// A run with its buffers, its maze text and the size its search ends on.
struct Fixture {
  RunState state;
  std::vector<uint64_t> maze_bits;  // maze_bits after maze generation
  std::vector<uint64_t> cave;       // cave_bits after build_cave
  int32_t final_size = 0;

  Fixture(int32_t width, int32_t height) {
    state.width = width;
    state.height = height;
    driver::compute_sizes(state);
    if (!driver::allocate_buffers(state)) std::abort();
    rng::srand(state.random, SEED);
    maze::build_cave(state);
    cave.assign(state.cave_bits, state.cave_bits + maze::cave_bit_words(state));
    maze::link_regions(state);
    maze::write_maze_text(state);
    weave::measure_walls(state);
    maze_bits.assign(state.maze_bits, state.maze_bits + maze::maze_bit_words(state));
    driver::search_size(state);
    final_size = state.size;
    weave::measure_walls(state);  // the final weave used the table up
  }
  ~Fixture() { driver::release_buffers(state); }

  void restore_maze() {
    std::memcpy(state.maze_bits, maze_bits.data(), maze_bits.size() * sizeof(uint64_t));
  }
  // The cave bits share their buffer with the maze bits and PictureBuffer:
  // the band reader starts afresh after the cave is written.
  void restore_cave() {
    std::memcpy(state.cave_bits, cave.data(), cave.size() * sizeof(uint64_t));
    picture::forget_buffer(state);
  }
  void prepare_attempt(int32_t size) { picture::prepare_attempt(state, size); }
  // The next attempt samples afresh, as an attempt at a new size does.
  void forget_spans() { picture::forget_spans(state); }
};

// Built on first use, so a filtered run builds only the mazes it needs.
Fixture& fixture(int64_t width, int64_t height) {
  if (width == 80 && height == 24) {
    static Fixture small(80, 24);
    return small;
  }
  if (width == 300 && height == 200) {
    static Fixture medium(300, 200);
    return medium;
  }
  if (width == 1000 && height == 1000) {
    static Fixture large(1000, 1000);
    return large;
  }
  static Fixture largest(2047, 2047);
  return largest;
}

void maze_sizes(benchmark::internal::Benchmark* b) {
  b->Args({80, 24})->Args({300, 200})->Args({1000, 1000})->Args({2047, 2047});
  b->Unit(benchmark::kMillisecond);
}

void BM_Cave(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) {
    rng::srand(f.state.random, SEED);
    maze::build_cave(f.state);
  }
  f.restore_maze();
  picture::forget_buffer(f.state);
}
BENCHMARK(BM_Cave)->Apply(maze_sizes);

void BM_Linking(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) {
    bench.PauseTiming();
    f.restore_cave();
    bench.ResumeTiming();
    maze::link_regions(f.state);
    maze::write_maze_text(f.state);
  }
  f.restore_maze();
}
BENCHMARK(BM_Linking)->Apply(maze_sizes);

// The table of wall stretches that every verdict counts against.
void BM_MeasureWalls(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) weave::measure_walls(f.state);
}
BENCHMARK(BM_MeasureWalls)->Apply(maze_sizes);

// The same table by the form every target has.
void BM_MeasureWallsPortable(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) weave::measure_walls(f.state, weave::Form::PORTABLE);
}
BENCHMARK(BM_MeasureWallsPortable)->Apply(maze_sizes);

// The final weave's last pass, as the output is printed but for the
// printing: "$" after the header, then a chunk of lines at a time, the maze
// text from its bits with every entry's byte on its wall position.
void place_woven(benchmark::State& bench, weave::Form form) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  RunState& s = f.state;
  s.size = f.final_size;
  const weave::Weaver w = weave::start_weave(s, weave::Output::WRITE);
  std::memset(w.table + w.entry, weave::CARRIAGE_RETURN, static_cast<size_t>(w.limit - w.entry));
  for (auto _ : bench) {
    int32_t entry = 0;
    uint8_t* const chunk = driver::text_chunk(s);
    for (int32_t row = 0; row < s.height; row += s.chunk_lines) {
      const int32_t rows = std::min(s.chunk_lines, s.height - row);
      const auto length = static_cast<size_t>(rows) * static_cast<size_t>(s.stride);
      maze::write_text_lines(s, row, rows, chunk);
      entry = weave::place_woven_bytes({chunk, length}, w.table, entry, s.wall_count, form);
    }
    benchmark::DoNotOptimize(entry);
  }
  weave::measure_walls(s);
}
void BM_PlaceWoven(benchmark::State& bench) {
  place_woven(bench, has_byte_lanes() ? weave::Form::BYTE_LANES : weave::Form::PORTABLE);
}
BENCHMARK(BM_PlaceWoven)->Apply(maze_sizes);
void BM_PlaceWovenPortable(benchmark::State& bench) {
  place_woven(bench, weave::Form::PORTABLE);
}
BENCHMARK(BM_PlaceWovenPortable)->Apply(maze_sizes);

// The whole maze generator: build_cave, link_regions and write_maze_text.
void BM_MazeGeneration(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) {
    f.state.random = rng::Generator{};
    rng::srand(f.state.random, SEED);
    maze::build_cave(f.state);
    maze::link_regions(f.state);
    maze::write_maze_text(f.state);
  }
  f.restore_maze();
  picture::forget_buffer(f.state);  // the cave was written over the picture's tables
  weave::measure_walls(f.state);
}
BENCHMARK(BM_MazeGeneration)->Apply(maze_sizes);

void BM_Sample(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) {
    f.prepare_attempt(f.final_size);
    picture::sample_outline(f.state);
  }
  bench.counters["size"] = f.final_size;
}
BENCHMARK(BM_Sample)->Apply(maze_sizes);

// The fixture with the outline sampled at the size its search ends on.
Fixture& sampled_fixture(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  f.prepare_attempt(f.final_size);
  picture::sample_outline(f.state);
  return f;
}

// Every band of the final size, as the sweep over span ends gives it.
void BM_Bands(benchmark::State& bench) {
  Fixture& f = sampled_fixture(bench);
  for (auto _ : bench) {
    picture::begin_bands(f.state);
    while (const picture::Band* band = picture::next_band(f.state)) {
      benchmark::DoNotOptimize(band->count);
    }
  }
}
BENCHMARK(BM_Bands)->Apply(maze_sizes);

// A verdict at the final size, sampling included.
void BM_Verdict(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  f.prepare_attempt(f.final_size);
  for (auto _ : bench) {
    f.forget_spans();
    benchmark::DoNotOptimize(weave::weave_picture(f.state, weave::Output::COUNT));
  }
}
BENCHMARK(BM_Verdict)->Apply(maze_sizes);

// The counting of a verdict at the final size alone, over its bands taken
// once: the runs, the tokens and the entries they take.
void BM_Count(benchmark::State& bench) {
  Fixture& f = sampled_fixture(bench);
  std::vector<picture::Band> bands;
  picture::begin_bands(f.state);
  while (const picture::Band* band = picture::next_band(f.state)) bands.push_back(*band);
  for (auto _ : bench) {
    weave::Weaver w = weave::start_weave(f.state, weave::Output::COUNT);
    for (const picture::Band& band : bands) weave::weave_band(w, band);
    benchmark::DoNotOptimize(w.entry);
  }
  bench.counters["bands"] = static_cast<double>(bands.size());
}
BENCHMARK(BM_Count)->Apply(maze_sizes);

// The search's first and dearest attempt, at the middle of 6..max_size.
void BM_FirstAttempt(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  const int32_t size = (driver::MIN_PICTURE_SIZE + f.state.max_size) / 2;
  for (auto _ : bench) {
    f.forget_spans();
    benchmark::DoNotOptimize(driver::try_size(f.state, size));
  }
  bench.counters["size"] = size;
}
BENCHMARK(BM_FirstAttempt)->Apply(maze_sizes);

// The whole size search on the maze: every probe, then the final weave.
void BM_Search(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  for (auto _ : bench) {
    driver::search_size(f.state);
    bench.PauseTiming();
    weave::measure_walls(f.state);  // the final weave used the table up
    f.forget_spans();               // no probe finds the spans of the last search
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_Search)->Apply(maze_sizes);

// The final weave: counted and written by entry.
void BM_Weave(benchmark::State& bench) {
  Fixture& f = sampled_fixture(bench);
  for (auto _ : bench) {
    benchmark::DoNotOptimize(weave::weave_picture(f.state, weave::Output::WRITE));
    bench.PauseTiming();
    weave::measure_walls(f.state);
    bench.ResumeTiming();
  }
}
BENCHMARK(BM_Weave)->Apply(maze_sizes);

void BM_WholeRun(benchmark::State& bench) {
  Fixture& f = fixture(bench.range(0), bench.range(1));
  std::FILE* sink = std::fopen("/dev/null", "w");
  f.state.out = sink;
  for (auto _ : bench) {
    f.state.random = rng::Generator{};
    rng::srand(f.state.random, SEED);
    driver::generate_maze(f.state);
    weave::measure_walls(f.state);
    driver::search_size(f.state);
    driver::finish_output(f.state);
  }
  std::fclose(sink);
  f.state.out = stdout;
}
BENCHMARK(BM_WholeRun)->Apply(maze_sizes);

}  // namespace
}  // namespace sixmaze
