// Internal to the picture renderer: its hot loops are compiled twice, for
// AVX2 (four doubles or eight integers per instruction) and for the
// baseline, where the platform says at no cost which one the processor has:
// glibc on x86-64 keeps what it found at start-up. Each double operation
// rounds the same in both forms (AVX2 brings no fused multiply-add).
#pragma once

#include <cstdint>  // glibc's version macros

// (glibc's <sys/platform/x86.h> declares C's _Bool, which GCC's C++ takes
// and clang's does not: clang builds keep the baseline form only.)
#if defined(__x86_64__) && defined(__GLIBC__) && defined(__GNUC__) && !defined(__clang__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define SIXMAZE_WIDE_VECTORS 1
#include <sys/platform/x86.h>
#define SIXMAZE_AVX2 __attribute__((target("avx2")))
#endif

// The helpers of a twice-compiled loop are inlined into both forms.
#if defined(__GNUC__)
#define SIXMAZE_INLINE [[gnu::always_inline]] inline
#else
#define SIXMAZE_INLINE inline
#endif

namespace sixmaze::picture {

// Whether the processor runs the AVX2 forms.
inline bool has_wide_vectors() {
#ifdef SIXMAZE_WIDE_VECTORS
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return false;
#endif
}

}  // namespace sixmaze::picture
