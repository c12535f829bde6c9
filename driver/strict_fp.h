// Strict double arithmetic for the translation unit that includes this
// header first, before any other header. Truncated doubles pick the maze's
// cells and the picture's pixels, so every double operation must round to
// double on its own, as written: no contraction of a * b + c into a fused
// multiply-add, no reassociation, no reciprocals, no wider intermediates.
// The project's CMake flags say the same (-ffp-contract=off -fno-fast-math);
// this header is for builds without them.
//
// What it holds:
// - Refused at compile time, with any compiler: a build whose compiler
//   announces relaxed arithmetic by a predefined macro (__FAST_MATH__,
//   __FINITE_MATH_ONLY__ nonzero, __ASSOCIATIVE_MATH__, __RECIPROCAL_MATH__,
//   MSVC's _M_FP_FAST), or wider intermediates (FLT_EVAL_METHOD not 0, as
//   with the x87 unit). GCC announces -ffast-math, -Ofast,
//   -funsafe-math-optimizations, -fassociative-math, -freciprocal-math and
//   -ffinite-math-only; clang 14 announces -ffast-math, -Ofast,
//   -ffp-model=fast and -ffinite-math-only only.
// - GCC: `#pragma GCC optimize` turns contraction (GCC contracts by default
//   outside the ISO modes, and under -ffp-contract=fast) and the unsafe
//   optimisations off in every function that follows; it comes before any
//   other header, since a function inlined into one with other options may
//   be refused.
// - Clang: `#pragma clang fp contract(off)` and `reassociate(off)` hold its
//   default contraction, -ffp-contract=on and -fassociative-math. On x86,
//   `float_control(precise, on)` also holds -funsafe-math-optimizations and
//   -freciprocal-math (clang takes that pragma on POWER and SystemZ too,
//   where it is given untried, and on no other target).
// - MSVC-compatible compilers are given `#pragma float_control(precise, on)`
//   and `fp_contract(off)`, untried.
// - Refused at start-up: a build whose sampler rounds otherwise than written
//   on a small picture. The driver first compares the sampler's arithmetic
//   there with the compiler's constant evaluation of the same code
//   (picture::arithmetic_as_written), and on a mismatch says so on standard
//   error and exits with EXIT_INEXACT_ARITHMETIC, printing nothing. That
//   catches what no pragma holds: clang's -ffp-contract=fast, which
//   disregards every pragma (it fuses where the target has fused
//   multiply-add: x86 with FMA, Arm), and clang's
//   -funsafe-math-optimizations and -freciprocal-math on Arm.
#pragma once

#if defined(__FAST_MATH__) || defined(_M_FP_FAST) || defined(__ASSOCIATIVE_MATH__) || \
    defined(__RECIPROCAL_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "strict IEEE double arithmetic needed: build without fast or unsafe math"
#endif

#if defined(__clang__)
#if defined(__x86_64__) || defined(__i386__) || defined(__powerpc__) || defined(__s390x__)
#pragma float_control(precise, on)
#endif
#pragma STDC FP_CONTRACT OFF
#pragma clang fp contract(off)
#pragma clang fp reassociate(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off", "no-unsafe-math-optimizations", "no-reciprocal-math", \
                     "no-associative-math")
#elif defined(_MSC_VER)
#pragma float_control(precise, on)
#pragma fp_contract(off)
#endif

#include <cfloat>

static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not use wider intermediates");
