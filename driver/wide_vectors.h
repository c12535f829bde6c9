// Two forms of a hot loop: where the platform says at no cost whether the
// processor has AVX2 (glibc on x86-64 keeps what it found at start-up), the
// loop is compiled twice, once with SIXMAZE_AVX2 and once for the baseline,
// and has_avx2() picks the form the processor has. Both forms compute the
// same values. (glibc's <sys/platform/x86.h> declares C's _Bool, which GCC's
// C++ takes and clang's does not: clang builds keep the baseline form only.)
#pragma once

// The helpers of a twice-compiled loop are inlined into both forms.
#if defined(__GNUC__)
#define SIXMAZE_INLINE [[gnu::always_inline]] inline
#else
#define SIXMAZE_INLINE inline
#endif

#if defined(__x86_64__) && defined(__GLIBC__) && defined(__GNUC__) && !defined(__clang__) && \
    (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
#define SIXMAZE_WIDE_VECTORS 1
#include <sys/platform/x86.h>
#define SIXMAZE_AVX2 __attribute__((target("avx2")))

namespace sixmaze {
inline bool has_avx2() {
  return CPU_FEATURE_ACTIVE(AVX2);
}
}  // namespace sixmaze
#endif
