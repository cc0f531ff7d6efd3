#pragma once

#include <cmath>

#include "dsp/TwoLanes.h"

// How a per-sample loop takes e^x or ln x of two independent values at once
// (two TwoLanes, or two doubles in the scalar form): the narrow form one after
// the other, the wide form both pairs of lanes in one four-lane AVX register.
// The loop passes one of the two as a template argument: its baseline form
// the narrow one, its AVX2 form the wide one. The four-lane functions are the
// two-lane ones on more lanes, so both forms give the same results to the bit.
struct LanePairsNarrow
{
    template <typename Value>
    static K417_LANES_INLINE void exp (Value& a, Value& b) noexcept
    {
        using std::exp;
        a = exp (a);
        b = exp (b);
    }

    template <typename Value>
    static K417_LANES_INLINE void log (Value& a, Value& b) noexcept
    {
        using std::log;
        a = log (a);
        b = log (b);
    }
};

// Only for code compiled for AVX2 (inlined into a function marked
// K417_TARGET_AVX2). Written on the compiler's vector types rather than AVX
// intrinsics, so that the curve helpers between the loop and these functions
// need no target of their own: they are all inlined into the AVX2 loop.
struct LanePairsWide
{
    typedef double FourDoubles __attribute__ ((vector_size (32)));

    static K417_LANES_INLINE void exp (TwoLanes& a, TwoLanes& b) noexcept
    {
        onFourLanes (
            a, b, [] (const FourDoubles& x, FourDoubles& y) K417_LAMBDA_INLINE { two_lanes_detail::expLanes (x, y); });
    }

    static K417_LANES_INLINE void log (TwoLanes& a, TwoLanes& b) noexcept
    {
        onFourLanes (
            a, b, [] (const FourDoubles& x, FourDoubles& y) K417_LAMBDA_INLINE { two_lanes_detail::logLanes (x, y); });
    }

private:
    // a and b as the low and high halves of four lanes, through a function of four lanes, and back.
    template <typename Function>
    static K417_LANES_INLINE void onFourLanes (TwoLanes& a, TwoLanes& b, Function&& function) noexcept
    {
        const FourDoubles x = __builtin_shufflevector (a.v, b.v, 0, 1, 2, 3);
        FourDoubles y;
        function (x, y);
        a = __builtin_shufflevector (y, y, 0, 1);
        b = __builtin_shufflevector (y, y, 2, 3);
    }
};
