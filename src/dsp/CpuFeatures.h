#pragma once

// What the processor offers beyond the SSE2 baseline, asked at run time: the
// plug-in is built for any x86-64, and a stage picks a wider path only where
// these say so. Message thread (the stages ask once, when they are made).

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define K417_HAS_AVX_DISPATCH 1
// Marks a function compiled for AVX alone: no FMA, so the compiler cannot
// fuse a multiplication and an addition and change a result.
#define K417_TARGET_AVX __attribute__ ((target ("avx")))
// The same for AVX2 (which includes AVX), again without FMA.
#define K417_TARGET_AVX2 __attribute__ ((target ("avx2")))
#else
#define K417_HAS_AVX_DISPATCH 0
#define K417_TARGET_AVX
#define K417_TARGET_AVX2
#endif

// True where AVX instructions and the operating system's saving of their
// registers are both available.
inline bool cpuHasAvx() noexcept
{
#if K417_HAS_AVX_DISPATCH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
#else
    return false;
#endif
}

// True where AVX2 and the saving of its registers are both available.
inline bool cpuHasAvx2() noexcept
{
#if K417_HAS_AVX_DISPATCH
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0 && __builtin_cpu_supports ("avx2") != 0;
#else
    return false;
#endif
}
