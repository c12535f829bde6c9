// Sixteen bytes at a time, for passes over the text: the compiler's vector
// type (GCC and clang) for loads, compares and bit operations, and the two
// operations it has no operator for, a byte shuffle by a control vector and
// the mask of each byte's top bit. They exist where the target has them at
// no cost to ask: WebAssembly SIMD, and the AVX2 form of a twice-compiled
// loop (driver/wide_vectors.h), both little-endian. Code using them is
// compiled with SIXMAZE_BYTE_LANES_TARGET and keeps a portable form beside.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/wide_vectors.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#define SIXMAZE_BYTE_LANES 1
#define SIXMAZE_BYTE_LANES_TARGET
#elif defined(SIXMAZE_WIDE_VECTORS)
#include <immintrin.h>
#define SIXMAZE_BYTE_LANES 1
#define SIXMAZE_BYTE_LANES_TARGET SIXMAZE_AVX2
#endif

namespace sixmaze {

// Whether this build and processor run the forms built on ByteLanes.
inline bool has_byte_lanes() {
#if defined(__wasm_simd128__)
  return true;
#elif defined(SIXMAZE_BYTE_LANES)
  return has_avx2();
#else
  return false;
#endif
}

}  // namespace sixmaze

#ifdef SIXMAZE_BYTE_LANES
namespace sixmaze {

static_assert(std::endian::native == std::endian::little);

using ByteLanes = uint8_t __attribute__((vector_size(16)));
using WordLanes = uint64_t __attribute__((vector_size(16)));

// The same sixteen bytes as another vector type (the compiler's builtin:
// emscripten's library has no std::bit_cast).
template <typename To, typename From>
SIXMAZE_INLINE To lanes_as(From from) {
  static_assert(sizeof(To) == sizeof(From));
  return __builtin_bit_cast(To, from);
}

SIXMAZE_INLINE ByteLanes load_byte_lanes(const uint8_t* from) {
  ByteLanes lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

SIXMAZE_INLINE void store_byte_lanes(uint8_t* to, ByteLanes lanes) {
  std::memcpy(to, &lanes, sizeof lanes);
}

// Bytes 0 to 7 from `low` (byte k is bits 8k to 8k + 7), 8 to 15 from `high`.
SIXMAZE_INLINE ByteLanes byte_lanes_of(uint64_t low, uint64_t high) {
  return lanes_as<ByteLanes>(WordLanes{low, high});
}

SIXMAZE_INLINE uint64_t low_word(ByteLanes lanes) {
  return lanes_as<WordLanes>(lanes)[0];
}

SIXMAZE_INLINE uint64_t high_word(ByteLanes lanes) {
  return lanes_as<WordLanes>(lanes)[1];
}

// 0xFF in each byte of `lanes` that equals c, else 0.
SIXMAZE_INLINE ByteLanes equal_lanes(ByteLanes lanes, uint8_t c) {
  const ByteLanes all_c = ByteLanes{} + c;
  return lanes_as<ByteLanes>(lanes == all_c);
}

// Byte k of the result is byte control[k] of `lanes` (every control byte
// below 16).
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE ByteLanes shuffle_bytes(ByteLanes lanes,
                                                                 ByteLanes control) {
#if defined(__wasm_simd128__)
  return lanes_as<ByteLanes>(
      wasm_i8x16_swizzle(lanes_as<v128_t>(lanes), lanes_as<v128_t>(control)));
#else
  return lanes_as<ByteLanes>(
      _mm_shuffle_epi8(lanes_as<__m128i>(lanes), lanes_as<__m128i>(control)));
#endif
}

// 0xFF in byte k where bit 16 * group + k of `word` (a 64-bit word in the
// low half of the lanes; group 0 to 3) is set, else 0: the group's two bytes
// spread over eight lanes each, each lane's own bit picked.
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE ByteLanes lanes_of_bits(ByteLanes word, int32_t group) {
  constexpr uint64_t EVERY_BYTE = 0x0101010101010101u;
  constexpr uint64_t BIT_OF_BYTE = 0x8040201008040201u;  // byte k: bit k
  const auto first = static_cast<uint64_t>(2 * group);
  const ByteLanes spread =
      shuffle_bytes(word, byte_lanes_of(EVERY_BYTE * first, EVERY_BYTE * (first + 1)));
  const ByteLanes bit = byte_lanes_of(BIT_OF_BYTE, BIT_OF_BYTE);
  return lanes_as<ByteLanes>((spread & bit) == bit);
}

// Bit k set when the top bit of byte k is.
SIXMAZE_BYTE_LANES_TARGET SIXMAZE_INLINE uint32_t top_bits(ByteLanes lanes) {
#if defined(__wasm_simd128__)
  return wasm_i8x16_bitmask(lanes_as<v128_t>(lanes));
#else
  return static_cast<uint32_t>(_mm_movemask_epi8(lanes_as<__m128i>(lanes)));
#endif
}

}  // namespace sixmaze
#endif
