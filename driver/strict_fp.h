// Strict double arithmetic for the translation unit that includes this
// header first, before any other header. Truncated doubles pick the maze's
// cells and the picture's pixels, so every double operation must round to
// double on its own, as written: no contraction of a * b + c into a fused
// multiply-add, no reassociation, no reciprocals, no wider intermediates,
// whatever flags a build passes. The project's CMake flags say the same
// (-ffp-contract=off -fno-fast-math); this guard holds without them.
//
// What each compiler honours:
// - GCC ignores the standard FP_CONTRACT pragma in C++ and contracts by
//   default (-ffp-contract=fast). `#pragma GCC optimize` sets the options of
//   every function that follows, so it comes before any other header (a
//   function inlined into one with other options may be refused). It cannot
//   undo -ffast-math (the macros below refuse that build); it does undo
//   -freciprocal-math and -fassociative-math given alone.
// - Clang honours `#pragma clang fp contract(off)` (its default for C++ is
//   contraction within a statement) and `reassociate(off)`, and the standard
//   pragma; -ffast-math defines __FAST_MATH__ there too.
// - MSVC-compatible compilers honour `#pragma fp_contract(off)` and
//   `float_control(precise, on)`; /fp:fast defines _M_FP_FAST.
// - Wide evaluation (the x87 unit) shows in FLT_EVAL_METHOD, which the
//   sampler checks.
#pragma once

#if defined(__FAST_MATH__) || defined(_M_FP_FAST)
#error "strict IEEE double arithmetic needed: build without fast-math (-ffast-math, -Ofast)"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "strict IEEE double arithmetic needed: build without -ffinite-math-only (fast-math)"
#endif

#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#pragma clang fp contract(off)
#pragma clang fp reassociate(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off", "no-reciprocal-math", "no-associative-math")
#elif defined(_MSC_VER)
#pragma fp_contract(off)
#pragma float_control(precise, on)
#endif
