// Cave grid: random noise at 2 * height rows, three 3x3 majority passes, and a
// fold of each row pair into one, on 64 cells per word (maze/cave_bits.h).
#include <array>
#include <cstring>

#include "driver/byte_lanes.h"
#include "driver/bytes.h"
#include "driver/wide_vectors.h"
#include "maze/cave_bits.h"
#include "maze/maze.h"

namespace sixmaze::maze {

namespace {

// A draw r makes a wall when r / 32767.0 <= 0.47, which holds exactly for the
// draws 0 to 15400: the integer test is the same decision without a division.
constexpr double WALL_CHANCE = 0.47;
constexpr int32_t LAST_WALL_DRAW = 15400;
static_assert(LAST_WALL_DRAW / rng::UNIT_DIVISOR <= WALL_CHANCE);
static_assert(!((LAST_WALL_DRAW + 1) / rng::UNIT_DIVISOR <= WALL_CHANCE));

constexpr int32_t SMOOTH_PASSES = 3;
constexpr uint64_t ALL_WALL = ~uint64_t{0};

// The default generator over k draws: state_{n+k} = multiplier * state_n +
// increment (mod 2^32).
struct Jump {
  uint32_t multiplier = 1;
  uint32_t increment = 0;
};

// `first`, then `second`.
constexpr Jump then(Jump first, Jump second) {
  return {second.multiplier * first.multiplier,
          second.multiplier * first.increment + second.increment};
}

constexpr Jump jump_of(int64_t draws) {
  Jump result;
  Jump power{rng::LCG_MULTIPLIER, rng::LCG_INCREMENT};
  for (; draws > 0; draws >>= 1) {
    if (draws & 1) result = then(result, power);
    power = then(power, power);
  }
  return result;
}

constexpr uint32_t advance(uint32_t state, Jump jump) {
  return jump.multiplier * state + jump.increment;
}

// The noise is drawn in LANES interleaved lanes: lane j makes the draws j,
// j + LANES, j + 2 * LANES, ... of a row, each step jumping LANES draws ahead.
// The lanes are independent, so the compiler turns the loop over them into
// vector code. In the byte form each lane's state is kept as two 16-bit
// halves, because the vector units of most targets multiply 16-bit numbers
// far better than 32-bit ones.
constexpr int32_t LANES = 32;
constexpr Jump LANE_STEP = jump_of(LANES);

// Lane j starts with the state that yields draw j: j + 1 steps on.
constexpr std::array<Jump, LANES> LANE_STARTS = [] {
  std::array<Jump, LANES> starts{};
  for (int32_t j = 0; j < LANES; ++j) starts[j] = jump_of(j + 1);
  return starts;
}();

// Writes the decisions of `draws` draws from `state` on to walls[0..]; the
// state itself is not advanced. With the state split as high * 2^16 + low
// and the jump's multiplier and increment as ah * 2^16 + al and ch * 2^16 +
// cl, one step is low' = (al * low + cl) mod 2^16 and high' = (al * low + cl)
// div 2^16 + al * high + ah * low + ch (mod 2^16). A draw is bits 16..30 of
// the state after its step, high & 0x7FFF.
SIXMAZE_INLINE void draw_walls(uint32_t state, uint8_t* walls, int32_t draws) {
  constexpr uint16_t al = LANE_STEP.multiplier & 0xFFFF;
  constexpr uint16_t ah = LANE_STEP.multiplier >> 16;
  constexpr uint16_t cl = LANE_STEP.increment & 0xFFFF;
  constexpr uint16_t ch = LANE_STEP.increment >> 16;
  uint16_t low[LANES];
  uint16_t high[LANES];
  for (int32_t j = 0; j < LANES; ++j) {
    const uint32_t lane = advance(state, LANE_STARTS[j]);
    low[j] = static_cast<uint16_t>(lane);
    high[j] = static_cast<uint16_t>(lane >> 16);
  }
  for (int32_t block = 0; block < draws; block += LANES) {
    for (int32_t j = 0; j < LANES; ++j) {
      walls[block + j] = (high[j] & 0x7FFF) <= LAST_WALL_DRAW ? 1 : 0;
      const uint16_t l = low[j];
      // Products in 32 bits: two 16-bit halves would multiply as int and
      // could overflow it.
      const uint32_t product = uint32_t{l} * al;
      const uint16_t product_low = static_cast<uint16_t>(product);
      const uint16_t product_high = static_cast<uint16_t>(product >> 16);
      const uint16_t next_low = static_cast<uint16_t>(product_low + cl);
      const uint16_t carry = next_low < cl ? 1 : 0;
      high[j] = static_cast<uint16_t>(product_high + carry + uint32_t{high[j]} * al +
                                      uint32_t{l} * ah + ch);
      low[j] = next_low;
    }
  }
}

// The same decisions one draw at a time from the run's generator (a test's
// scripted source).
void draw_walls_one_by_one(rng::Generator& random, uint8_t* walls, int32_t draws) {
  for (int32_t i = 0; i < draws; ++i) walls[i] = rng::rand(random) <= LAST_WALL_DRAW ? 1 : 0;
}

// Eight bytes of 0 or 1 (byte k at bits 8k..8k+7) to eight bits: the product
// moves byte k's bit to bit 56 + k, and no other term of it reaches bits 56
// to 63 or carries into them.
uint64_t pack_eight(uint64_t bytes) {
  return (bytes * 0x0102040810204080u) >> 56;
}

void pack_row(const uint8_t* walls, uint64_t* row, int32_t words) {
  for (int32_t k = 0; k < words; ++k) {
    uint64_t word = 0;
    for (int32_t g = 0; g < 8; ++g) {
      word |= pack_eight(load_le64(walls + k * WORD_BITS + 8 * g)) << (8 * g);
    }
    row[k] = word;
  }
}

// The interior columns 1 to width - 2 of each word of a row.
void interior_words(const RunState& state, uint64_t* interior) {
  for (int32_t k = 0; k < state.cave_row_words; ++k) {
    uint64_t mask = 0;
    for (int32_t b = 0; b < WORD_BITS; ++b) {
      const int32_t x = k * WORD_BITS + b;
      if (x >= 1 && x <= state.width - 2) mask |= uint64_t{1} << b;
    }
    interior[k] = mask;
  }
}

#ifdef SIXMAZE_BYTE_LANES
// The same draws straight into bits, where byte lanes exist: each lane's
// state whole, eight lanes to a vector, and the decisions of a vector
// gathered by the sign bits of its 32-bit lanes. A draw is bits 16..30 of
// the state after its step, so it is at most LAST_WALL_DRAW exactly when
// those bits, in place, lie below FIRST_FLOOR_STATE: then, and only then,
// their difference from it is negative (both lie below 2^31), and its sign
// bit is the decision, with no compare (which WebAssembly has only as a
// several-instruction unsigned one here).
using StateLanes = uint32_t __attribute__((vector_size(32)));
constexpr int32_t STATE_LANES = 8;
static_assert(LANES == 4 * STATE_LANES);
constexpr uint32_t DRAW_BITS = 0x7FFF0000u;
constexpr uint32_t FIRST_FLOOR_STATE = uint32_t{LAST_WALL_DRAW + 1} << 16;
static_assert(DRAW_BITS < 0x80000000u && FIRST_FLOOR_STATE < 0x80000000u);

// Bit j set where lane j draws a wall.
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE uint32_t wall_bits_of(StateLanes states) {
  const StateLanes signs = (states & DRAW_BITS) - FIRST_FLOOR_STATE;
#if defined(__wasm_simd128__)
  using Half = uint32_t __attribute__((vector_size(16)));
  const Half low = __builtin_shufflevector(signs, signs, 0, 1, 2, 3);
  const Half high = __builtin_shufflevector(signs, signs, 4, 5, 6, 7);
  return wasm_i32x4_bitmask(lanes_as<v128_t>(low)) | wasm_i32x4_bitmask(lanes_as<v128_t>(high))
                                                         << 4;
#else
  return static_cast<uint32_t>(_mm256_movemask_ps(__builtin_bit_cast(__m256, signs)));
#endif
}

// Draw i of `words` * 64 from `state` on to bit i % 64 of drawn[i / 64]; the
// state itself is not advanced.
SIXMAZE_BYTE_LANES_TARGET void draw_wall_bits(uint32_t state, uint64_t* drawn, int32_t words) {
  StateLanes lanes[4];
  for (int32_t j = 0; j < LANES; ++j) {
    lanes[j / STATE_LANES][j % STATE_LANES] = advance(state, LANE_STARTS[j]);
  }
  for (int32_t k = 0; k < words; ++k) {
    uint64_t word = 0;
    for (int32_t half = 0; half < 2; ++half) {
      uint32_t block = 0;
      for (int32_t v = 0; v < 4; ++v) block |= wall_bits_of(lanes[v]) << (STATE_LANES * v);
      word |= uint64_t{block} << (LANES * half);
      for (StateLanes& l : lanes) l = l * LANE_STEP.multiplier + LANE_STEP.increment;
    }
    drawn[k] = word;
  }
}
#endif

// One interior row of noise, as bytes first: column 0 and the columns from
// width - 1 on are walls, columns 1 to width - 2 draw one number each, left
// to right. The row is laid out as bytes, 1 wall and 0 floor, column x at
// byte x, in text_lines, which holds nothing before the maze text; the last
// block of lanes may write up to LANES - 1 bytes past the row's draws.
void fill_noise_row(RunState& state, uint64_t* row, Jump row_jump) {
  const int32_t draws = state.width - 2;
  const int32_t padded = state.cave_row_words * WORD_BITS;
  rng::Generator& random = state.random;
  uint8_t* const walls = state.text_lines;
  if (rng::is_default(random)) {
    draw_walls(random.state, walls + 1, draws);
    rng::skip_default(random, advance(random.state, row_jump), draws);
  } else {
    draw_walls_one_by_one(random, walls + 1, draws);
  }
  walls[0] = 1;
  std::memset(walls + draws + 1, 1, static_cast<size_t>(padded - draws - 1));
  pack_row(walls, row, state.cave_row_words);
}

#ifdef SIXMAZE_BYTE_LANES
// One interior row of noise straight into bits: draw i is column i + 1, and
// the frame columns are walls whatever their bits drew.
void fill_noise_bits_row(RunState& state, uint64_t* row, Jump row_jump, const uint64_t* interior) {
  const int32_t words = state.cave_row_words;
  uint64_t drawn[MAX_ROW_WORDS];
  draw_wall_bits(state.random.state, drawn, words);
  rng::skip_default(state.random, advance(state.random.state, row_jump), state.width - 2);
  uint64_t carried = 0;
  for (int32_t k = 0; k < words; ++k) {
    const uint64_t columns = drawn[k] << 1 | carried;
    carried = drawn[k] >> 63;
    row[k] = (columns & interior[k]) | ~interior[k];
  }
}
#endif

// The interior rows 1 to 2 * height - 2, in the form asked for where the
// default generator draws.
void fill_noise_rows(RunState& state, [[maybe_unused]] NoiseForm form) {
  const int32_t rows = 2 * state.height;
  const Jump row_jump = jump_of(state.width - 2);
#ifdef SIXMAZE_BYTE_LANES
  if (form == NoiseForm::BITS && rng::is_default(state.random)) {
    uint64_t interior[MAX_ROW_WORDS];
    interior_words(state, interior);
    for (int32_t y = 1; y < rows - 1; ++y) {
      fill_noise_bits_row(state, cave_row(state, y), row_jump, interior);
    }
    return;
  }
#endif
  for (int32_t y = 1; y < rows - 1; ++y) fill_noise_row(state, cave_row(state, y), row_jump);
}

void fill_wall_row(uint64_t* row, int32_t words) {
  for (int32_t k = 0; k < words; ++k) row[k] = ALL_WALL;
}

// A wall where at least 5 of the 9 cells of a 3x3 block are walls, from the
// walls per column of the three rows, 0 to 3, as a low and a high bit plane.
// Column sums of the left, middle and right column give low bits l0, c0, r0
// and high bits l1, c1, r1 (worth 2); the total is t0 + 2 * (k0 + u0) + 4 *
// u1, with t0, k0 the sum and carry of the low bits and u0, u1 those of the
// high bits.
SIXMAZE_INLINE uint64_t majority(uint64_t l0, uint64_t c0, uint64_t r0, uint64_t l1, uint64_t c1,
                                 uint64_t r1) {
  const uint64_t t0 = l0 ^ c0 ^ r0;
  const uint64_t k0 = (l0 & c0) | (r0 & (l0 ^ c0));
  const uint64_t u0 = l1 ^ c1 ^ r1;
  const uint64_t u1 = (l1 & c1) | (r1 & (l1 ^ c1));
  return (u1 & (t0 | k0 | u0)) | (t0 & k0 & u0);
}

}  // namespace

int64_t cave_bit_words(const RunState& state) {
  return int64_t{2} * state.height * state.cave_row_words;
}

void fill_noise(RunState& state, NoiseForm form) {
  check_invariant(form == NoiseForm::BYTES || has_byte_lanes(), "no noise bits here");
  static_assert(TEXT_LINES_SLACK >= LANES);
  check_invariant(text_lines_bytes(state) >= state.cave_row_words * WORD_BITS + LANES,
                  "text_lines holds a row of noise bytes");
  fill_wall_row(cave_row(state, 0), state.cave_row_words);
  fill_noise_rows(state, form);
  fill_wall_row(cave_row(state, 2 * state.height - 1), state.cave_row_words);
}

void fill_noise(RunState& state) {
  fill_noise(state, has_byte_lanes() ? NoiseForm::BITS : NoiseForm::BYTES);
}

// Every interior cell becomes a wall iff at least 5 of the 9 cells of its 3x3
// block were walls before the pass; frame cells stay walls. Row by row in
// place: the walls per column of rows y - 1, y and y + 1 are summed (the old
// row y - 1 kept aside), then shifted one column either way, with the bit
// carried over from the next word, for the block's left and right columns.
namespace {

SIXMAZE_INLINE void smooth_rows(RunState& state) {
  const int32_t words = state.cave_row_words;
  const int32_t last_row = 2 * state.height - 2;
  uint64_t interior[MAX_ROW_WORDS];
  uint64_t above[MAX_ROW_WORDS];
  // Column sums at index k + 1 for word k, a zero word on either side.
  uint64_t low[MAX_ROW_WORDS + 2] = {};
  uint64_t high[MAX_ROW_WORDS + 2] = {};
  interior_words(state, interior);
  std::memcpy(above, cave_row(state, 0), sizeof(uint64_t) * static_cast<size_t>(words));
  for (int32_t y = 1; y <= last_row; ++y) {
    uint64_t* row = cave_row(state, y);
    const uint64_t* below = cave_row(state, y + 1);
    for (int32_t k = 0; k < words; ++k) {
      const uint64_t a = above[k];
      const uint64_t b = row[k];
      const uint64_t c = below[k];
      low[k + 1] = a ^ b ^ c;
      high[k + 1] = (a & b) | (c & (a ^ b));
      above[k] = b;
    }
    for (int32_t k = 0; k < words; ++k) {
      const uint64_t l0 = low[k + 1] << 1 | low[k] >> 63;
      const uint64_t r0 = low[k + 1] >> 1 | low[k + 2] << 63;
      const uint64_t l1 = high[k + 1] << 1 | high[k] >> 63;
      const uint64_t r1 = high[k + 1] >> 1 | high[k + 2] << 63;
      const uint64_t walls = majority(l0, low[k + 1], r0, l1, high[k + 1], r1);
      row[k] = (walls & interior[k]) | ~interior[k];
    }
  }
}

void smooth_rows_baseline(RunState& state) {
  smooth_rows(state);
}

#ifdef SIXMAZE_WIDE_VECTORS
// Four words to an instruction instead of two.
SIXMAZE_AVX2 void smooth_rows_avx2(RunState& state) {
  smooth_rows(state);
}
#endif

}  // namespace

void smooth_pass(RunState& state) {
#ifdef SIXMAZE_WIDE_VECTORS
  if (has_avx2()) return smooth_rows_avx2(state);
#endif
  smooth_rows_baseline(state);
}

// Row k becomes rows 2k and 2k + 1 ORed (a wall in either makes a wall),
// stored as the OPEN plane; every target lies at or before its sources, so
// this runs in place. The REACHED plane after it starts empty.
void merge_row_pairs(RunState& state) {
  const int32_t words = state.cave_row_words;
  for (int32_t k = 0; k < state.height; ++k) {
    const uint64_t* upper = cave_row(state, 2 * k);
    const uint64_t* lower = upper + words;
    uint64_t* open = cave_row(state, k);
    for (int32_t i = 0; i < words; ++i) open[i] = ~(upper[i] | lower[i]);
  }
  std::memset(reached_row(state, 0), 0,
              sizeof(uint64_t) * static_cast<size_t>(state.height) * static_cast<size_t>(words));
}

void build_cave(RunState& state) {
  fill_noise(state);
  for (int32_t pass = 0; pass < SMOOTH_PASSES; ++pass) smooth_pass(state);
  merge_row_pairs(state);
}

}  // namespace sixmaze::maze
