// Two forms of a hot loop: where the platform says at no cost whether the
// processor has AVX2 (glibc on x86-64 keeps what it found at start-up), the
// loop is compiled twice, once with SIXMAZE_AVX2 and once for the baseline,
// and has_avx2() picks the form the processor has. Both forms compute the
// same values.
#pragma once

// The helpers of a twice-compiled loop are inlined into both forms.
#if defined(__GNUC__)
#define SIXMAZE_INLINE __attribute__((always_inline)) inline
#else
#define SIXMAZE_INLINE inline
#endif

// __GLIBC__ comes from <features.h>, which a unit may not have included yet.
#if defined(__has_include)
#if __has_include(<features.h>)
#include <features.h>
#endif
#endif

#if defined(__x86_64__) && defined(__GLIBC__) && defined(__GNUC__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define SIXMAZE_WIDE_VECTORS 1
// The header declares its tests with C's _Bool, which C++ has only as
// <stdbool.h> defines it: GCC's always does, clang's not in strict ISO mode.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define SIXMAZE_AVX2 __attribute__((target("avx2")))

namespace sixmaze {
inline bool has_avx2() {
  return CPU_FEATURE_ACTIVE(AVX2);
}
}  // namespace sixmaze
#endif
