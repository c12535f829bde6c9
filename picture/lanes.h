// Four doubles at a time, for the knot sampler's loops: the compiler's
// vector types (GCC and clang), which each target lowers to what it has
// (one AVX register, two SSE2 or WebAssembly SIMD registers, or scalar
// operations), every lane rounded as the same operation on one double.
// Include after driver/strict_fp.h, as every unit that computes with doubles.
#pragma once

#include <cstdint>

#include "driver/wide_vectors.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// Values of these types pass only between functions inlined into one
// another, never across a call whose convention would differ with AVX.
#if defined(__clang__)
#if __has_warning("-Wpsabi")
#pragma clang diagnostic ignored "-Wpsabi"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace sixmaze::picture {

constexpr int32_t LANES = 4;

using DoubleLanes = double __attribute__((vector_size(LANES * sizeof(double))));
using IntLanes = int32_t __attribute__((vector_size(LANES * sizeof(int32_t))));

SIXMAZE_INLINE DoubleLanes load_lanes(const double* from) {
  DoubleLanes lanes;
  __builtin_memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

SIXMAZE_INLINE IntLanes load_lanes(const int32_t* from) {
  IntLanes lanes;
  __builtin_memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

SIXMAZE_INLINE void store_lanes(double* to, DoubleLanes lanes) {
  __builtin_memcpy(to, &lanes, sizeof lanes);
}

SIXMAZE_INLINE void store_lanes(int32_t* to, IntLanes lanes) {
  __builtin_memcpy(to, &lanes, sizeof lanes);
}

// parameter() of four samples.
SIXMAZE_INLINE DoubleLanes parameter(IntLanes k, double divisor) {
  return __builtin_convertvector(k, DoubleLanes) / divisor;
}

// Truncation toward zero of lanes whose values all lie within int32_t's
// range (the caller's premise), as static_cast<int32_t> of each. WebAssembly
// has a vector instruction only for the saturating truncation, which V8
// makes five instructions for two lanes; instead each value is rounded
// toward zero as a double and 1.5 * 2^52 added, which is exact for integers
// below 2^31 in magnitude and leaves the integer in two's complement in the
// sum's low 32 bits (the sum lies in [2^52, 2^53), where a unit is 1).
SIXMAZE_INLINE IntLanes truncate_lanes(DoubleLanes values) {
#if defined(__wasm_simd128__)
  constexpr double INTEGER_BIAS = 6755399441055744.0;  // 1.5 * 2^52
  using Pair = double __attribute__((vector_size(2 * sizeof(double))));
  const Pair low = __builtin_shufflevector(values, values, 0, 1);
  const Pair high = __builtin_shufflevector(values, values, 2, 3);
  const v128_t bias = wasm_f64x2_splat(INTEGER_BIAS);
  const v128_t low_sum = wasm_f64x2_add(wasm_f64x2_trunc(__builtin_bit_cast(v128_t, low)), bias);
  const v128_t high_sum = wasm_f64x2_add(wasm_f64x2_trunc(__builtin_bit_cast(v128_t, high)), bias);
  return __builtin_bit_cast(IntLanes, wasm_i32x4_shuffle(low_sum, high_sum, 0, 2, 4, 6));
#else
  return __builtin_convertvector(values, IntLanes);
#endif
}

// Bit i set where lane i of `mask` (all bits set or none) is set: one
// instruction on WebAssembly SIMD and SSE2, four tests elsewhere.
SIXMAZE_INLINE uint32_t lane_bits(IntLanes mask) {
#if defined(__wasm_simd128__)
  return wasm_i32x4_bitmask(__builtin_bit_cast(v128_t, mask));
#elif defined(__SSE2__)
  return static_cast<uint32_t>(
      _mm_movemask_ps(_mm_castsi128_ps(__builtin_bit_cast(__m128i, mask))));
#else
  uint32_t bits = 0;
  for (int32_t lane = 0; lane < LANES; ++lane) bits |= (mask[lane] != 0 ? 1U : 0U) << lane;
  return bits;
#endif
}

}  // namespace sixmaze::picture
