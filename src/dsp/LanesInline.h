#pragma once

// Arithmetic on lanes is always inlined: the per-sample loops keep their state
// in registers and a call there would spill them all, and a wider form must be
// compiled as part of its caller (which carries the instruction-set target).
#if defined(_MSC_VER)
#define K417_LANES_INLINE __forceinline
#else
#define K417_LANES_INLINE inline __attribute__ ((always_inline))
#endif

// The same for a lambda inside such a loop, written after its parameter list
// (with no noexcept: GCC wants the attribute after it, clang before).
#if defined(_MSC_VER)
#define K417_LAMBDA_INLINE
#else
#define K417_LAMBDA_INLINE __attribute__ ((always_inline))
#endif
